// mxCArena.cpp -- one zero-filled allocation carved into the arrays of a loaded resource.
#include "engine/mxCArena.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool mxCArena::Allocate()
{
	Free();
	m_uUsed = 0;
	const size_t bytes = m_uNeeded ? m_uNeeded : kAlign;
	m_pBlock = static_cast<uint8_t*>(std::aligned_alloc(kAlign, Rounded(bytes)));
	if (!m_pBlock)
		return false;
	std::memset(m_pBlock, 0, Rounded(bytes));
	return true;
}

void* mxCArena::CarveBytes(uint64_t bytes)
{
	if (bytes == 0 || !m_pBlock)
		return nullptr;
	const size_t size = Rounded(bytes);
	if (size > m_uNeeded - m_uUsed)
		return nullptr;  // carving more than was reserved is a loader bug; never overrun
	void* p = m_pBlock + m_uUsed;
	m_uUsed += size;
	return p;
}

void mxCArena::Free()
{
	FreeBlock(m_pBlock);
	m_pBlock = nullptr;
}

void mxCArena::FreeBlock(void* block)
{
	std::free(block);
}
