// mxCTransform.h -- node of the scene hierarchy: local and world matrix, parent and children.
//
// Everything placed in the world hangs from one: model nodes, cameras, lights, and the
// game's players, eggs, nests and effects. world := local × parent's world (local alone for
// a root). The owner writes m_Local and calls UpdateWorld when done; until then m_World
// holds the previous value.
//
// Transforms live inside their owners, including zero-filled registry records, so the type
// stays trivially copyable: it has no destructor and copying it copies the links as they
// are. The owner ends a node with Reset (which detaches it from its parent and its
// children and releases the children array) before the memory goes away, and never keeps
// two live copies of a linked node.
#pragma once

#include "engine/mxCMatrix.h"

#include <cstdint>

class mxCTransform
{
public:
	// Zero-filled, both matrices identity: a root without children.
	mxCTransform();

	// Detaches this node from its parent and every child from it (each child's world then
	// becomes its local), releases the children array, and returns to the constructor's
	// state. Also right for a zero-filled record, which has nothing to detach.
	void Reset();

	// Hangs child last under this node and updates the child's subtree at once. Refused,
	// with a message and nothing changed, when the child is already this node's (warning),
	// has another parent (error), is null, or is this node or one of its ancestors.
	bool AddChild(mxCTransform* child);
	// Takes child out of this node's children, keeping the order of the others; its world
	// becomes its local. A node that is not this one's child is ignored.
	bool RemoveChild(mxCTransform* child);
	void RemoveAllChildren();
	// Leaves the parent, if there is one.
	void Detach()
	{
		if (m_pParent)
			m_pParent->RemoveChild(this);
	}

	// world := local × parent's world, or local without a parent; when recursive, then
	// every child in order, recursively. The parent's world is taken as it stands.
	void UpdateWorld(bool recursive);

	mxCTransform* GetParent() const { return m_pParent; }
	uint32_t GetChildCount() const { return m_uChildCount; }
	mxCTransform* GetChild(uint32_t index) const { return index < m_uChildCount ? m_ppChildren[index] : nullptr; }
	mxCTransform* const* GetChildren() const { return m_ppChildren; }

private:
	// Exactly m_uChildCount entries, reallocated on every add and remove; null when empty.
	mxCTransform** m_ppChildren;
	mxCTransform* m_pParent;

public:
	uint32_t m_uUserValue; // the owner's; the engine never reads it
	mxCMatrix m_Local;
	mxCMatrix m_World;

private:
	uint32_t m_uChildCount;
};
