// mxCArena.h -- one zero-filled allocation carved into the arrays of a loaded resource.
//
// Loaders first add up what they will carve (Reserve, in the order they will Carve), then
// allocate once and carve in the same order; every array starts on a 16-byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>

class mxCArena
{
public:
	static constexpr size_t kAlign = 16;

	static size_t Rounded(uint64_t bytes) { return static_cast<size_t>((bytes + kAlign - 1) & ~uint64_t(kAlign - 1)); }

	// Counting pass: the bytes that count elements of size bytes will take.
	void Reserve(uint64_t count, uint64_t size) { m_uNeeded += Rounded(count * size); }
	size_t GetNeeded() const { return m_uNeeded; }

	// Allocates GetNeeded() zeroed bytes; false when the memory is not there.
	bool Allocate();
	// The next array of count elements (null for none); the block is owned by the caller
	// from Release on.
	template <class T>
	T* Carve(uint64_t count)
	{
		return static_cast<T*>(CarveBytes(count * sizeof(T)));
	}
	void* CarveBytes(uint64_t bytes);
	void* Release()
	{
		void* block = m_pBlock;
		m_pBlock = nullptr;
		return block;
	}
	// Frees a block that was not released.
	void Free();

	static void FreeBlock(void* block);

private:
	uint8_t* m_pBlock = nullptr;
	size_t   m_uNeeded = 0;
	size_t   m_uUsed = 0;
};
