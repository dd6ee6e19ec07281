// mxCLinkedArrays.h -- the chained blocks of fixed-size slots behind every registry.
//
// Blocks are added, never reallocated, so a slot's address stays valid for as long as it
// is in use: game code keeps pointers straight into these blocks.
#pragma once

#include <cstddef>
#include <cstdint>

class mxCLinkedArrays
{
public:
	// One allocation: this header followed directly by its zero-filled slots.
	struct SBlock
	{
		SBlock*  pNewer;      // toward the head; null for the head
		SBlock*  pOlder;      // away from the head; null for the first block ever made
		void*    pElements;   // first slot, directly behind the header
		uint32_t uCapacity;
		uint32_t uUsed;
		uint32_t uHighWater;  // 1 + index of the last slot in use; scans stop below it

		uint8_t* Slot(uint32_t index, uint32_t elementSize) const
		{
			return static_cast<uint8_t*>(pElements) + static_cast<size_t>(index) * elementSize;
		}
	};

	bool  Create(uint32_t elementSize, uint32_t elementsPerBlock);
	// Inserts a new block at the head and returns its first slot, already counted as taken.
	void* AddArray();
	// Frees every empty block while more than one block exists.
	void  FreeEmptyArrays();
	// Frees the storage; with more than one block still in use it reports and leaks them.
	void  Destroy();

	SBlock*  GetHead() const { return m_pHead; }
	uint32_t GetElementSize() const { return m_uElementSize; }
	uint32_t GetElementsPerBlock() const { return m_uElementsPerBlock; }
	uint32_t GetBlockCount() const { return m_uBlockCount; }

	// Recounts a block's high-water mark by scanning all of its slots with isUsed.
	template <class FIsUsed>
	void RecomputeHighWater(SBlock* block, FIsUsed isUsed) const
	{
		block->uHighWater = 0;
		for (uint32_t i = 0; i < block->uCapacity; ++i)
			if (isUsed(block->Slot(i, m_uElementSize)))
				block->uHighWater = i + 1;
	}

private:
	SBlock* NewBlock();

	SBlock*  m_pHead = nullptr;
	uint32_t m_uElementSize = 0;
	uint32_t m_uElementsPerBlock = 0;
	uint32_t m_uBlockCount = 0;
};
