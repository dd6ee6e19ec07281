// mxCLinkedArrays.cpp -- block chain storage of the registries.
#include "engine/mxCLinkedArrays.h"

#include "engine/mxLog.h"

#include <cstdlib>
#include <cstring>

// Returns an unlinked block. The zero fill leaves its links null and its counts at 0, and the
// caller does the chaining.
mxCLinkedArrays::SBlock* mxCLinkedArrays::NewBlock()
{
	// The header is padded so the slots behind it are aligned for any record type.
	constexpr size_t kHeader = (sizeof(SBlock) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
	// Padding takes a 40-byte header to 48 when the strictest alignment is 16. The cast makes the
	// product size_t rather than 32 bits wide.
	const size_t bytes = kHeader + static_cast<size_t>(m_uElementSize) * m_uElementsPerBlock;
	auto* raw = static_cast<uint8_t*>(std::calloc(1, bytes));
	if (!raw)
		return nullptr;
	auto* block = reinterpret_cast<SBlock*>(raw);
	block->pElements = raw + kHeader;
	block->uCapacity = m_uElementsPerBlock;
	return block;
}

bool mxCLinkedArrays::Create(uint32_t elementSize, uint32_t elementsPerBlock)
{
	m_uElementSize = elementSize;
	// At least one slot per block, since AddArray always hands out the first.
	m_uElementsPerBlock = elementsPerBlock ? elementsPerBlock : 1;
	m_pHead = NewBlock();
	m_uBlockCount = m_pHead ? 1 : 0;
	return m_pHead != nullptr;
}

void* mxCLinkedArrays::AddArray()
{
	SBlock* block = NewBlock();
	if (!block)
		return nullptr;
	// Both links are set while m_pHead still names the old head. If the allocation failed, the
	// chain is unchanged.
	block->pOlder = m_pHead;
	if (m_pHead)
		m_pHead->pNewer = block;
	m_pHead = block;
	++m_uBlockCount;
	block->uUsed = 1;
	block->uHighWater = 1;
	return block->pElements;
}

// Walks from the newest block to the oldest and stops at one block, even an empty one. Of three
// empty blocks, the oldest remains.
void mxCLinkedArrays::FreeEmptyArrays()
{
	SBlock* block = m_pHead;
	while (block && m_uBlockCount > 1)
	{
		// Read before the block may be freed.
		SBlock* older = block->pOlder;
		if (block->uHighWater == 0)
		{
			if (block->pNewer)
				block->pNewer->pOlder = block->pOlder;
			if (block->pOlder)
				block->pOlder->pNewer = block->pNewer;
			if (block == m_pHead)
				m_pHead = block->pOlder;
			std::free(block);
			--m_uBlockCount;
		}
		block = older;
	}
}

// Empty blocks go first, then a single remaining block is freed whether or not its slots are in
// use.
void mxCLinkedArrays::Destroy()
{
	FreeEmptyArrays();
	if (m_uBlockCount > 1)
	{
		mxLogContext(".\\mxCLinkedArrays.cpp", "mxCLinkedArrays::Destroy", __LINE__);
		mxLogError("Can't free linked array: NumArrays > 1\n");
		return;
	}
	std::free(m_pHead);
	m_pHead = nullptr;
	m_uBlockCount = 0;
}
