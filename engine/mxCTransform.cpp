// mxCTransform.cpp -- attaching, detaching and updating nodes of the scene hierarchy.
#include "engine/mxCTransform.h"

#include "engine/mxLog.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<mxCTransform>,
              "cameras and lights embed a transform in their zero-filled registry records");

mxCTransform::mxCTransform()
{
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
	m_Local.SetIdentity();
	m_World.SetIdentity();
}

void mxCTransform::Reset()
{
	Detach();
	RemoveAllChildren();
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
	m_Local.SetIdentity();
	m_World.SetIdentity();
}

bool mxCTransform::AddChild(mxCTransform* child)
{
	if (!child)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to add child, no child given\n");
		return false;
	}
	if (child->m_pParent == this)
	{
		mxLOGCONTEXT;
		mxLogWarning("Failed to add child, already childed to this parent\n");
		return false;
	}
	if (child->m_pParent)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to add child, already childed to another parent\n");
		return false;
	}
	// A loop in the hierarchy would make every recursive update run forever.
	for (const mxCTransform* node = this; node; node = node->m_pParent)
	{
		if (node == child)
		{
			mxLOGCONTEXT;
			mxLogError("Failed to add child, the child is this node or one of its parents\n");
			return false;
		}
	}

	const uint32_t count = m_uChildCount + 1;
	auto** children = static_cast<mxCTransform**>(std::malloc(sizeof(mxCTransform*) * count));
	if (!children)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to add child, out of memory for %u children\n", count);
		return false;
	}
	if (m_uChildCount)
		std::memcpy(children, m_ppChildren, sizeof(mxCTransform*) * m_uChildCount);
	std::free(m_ppChildren);
	children[count - 1] = child;
	m_ppChildren = children;
	m_uChildCount = count;

	child->m_pParent = this;
	child->UpdateWorld(true);
	return true;
}

bool mxCTransform::RemoveChild(mxCTransform* child)
{
	if (!child || child->m_pParent != this)
		return false;
	uint32_t index = 0;
	while (index < m_uChildCount && m_ppChildren[index] != child)
		++index;
	if (index == m_uChildCount)
	{
		// Only a byte copy of a linked node gets here: the child names this node as its
		// parent but this node does not hold it. Cutting the stale link is all that is safe.
		mxLOGCONTEXT;
		mxLogError("Failed to remove child, it is not in its parent's child list\n");
		child->m_pParent = nullptr;
		return false;
	}

	const uint32_t count = m_uChildCount - 1;
	if (count == 0)
	{
		std::free(m_ppChildren);
		m_ppChildren = nullptr;
	}
	else
	{
		auto** children = static_cast<mxCTransform**>(std::malloc(sizeof(mxCTransform*) * count));
		if (children)
		{
			std::memcpy(children, m_ppChildren, sizeof(mxCTransform*) * index);
			std::memcpy(children + index, m_ppChildren + index + 1, sizeof(mxCTransform*) * (count - index));
			std::free(m_ppChildren);
			m_ppChildren = children;
		}
		else
		{
			// Out of memory: close the gap in the old, larger array rather than fail a detach.
			std::memmove(m_ppChildren + index, m_ppChildren + index + 1, sizeof(mxCTransform*) * (count - index));
		}
	}
	m_uChildCount = count;

	child->m_pParent = nullptr;
	child->UpdateWorld(true);
	return true;
}

void mxCTransform::RemoveAllChildren()
{
	mxCTransform** children = m_ppChildren;
	const uint32_t count = m_uChildCount;
	m_ppChildren = nullptr;
	m_uChildCount = 0;
	for (uint32_t i = 0; i < count; ++i)
	{
		children[i]->m_pParent = nullptr;
		children[i]->UpdateWorld(true);
	}
	std::free(children);
}

void mxCTransform::UpdateWorld(bool recursive)
{
	if (m_pParent)
		m_World.Multiply(m_Local, m_pParent->m_World);
	else
		m_World = m_Local;
	if (recursive)
		for (uint32_t i = 0; i < m_uChildCount; ++i)
			m_ppChildren[i]->UpdateWorld(true);
}
