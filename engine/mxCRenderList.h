// mxCRenderList.h -- a growable list of meshes with a sort key: what a world or zone will draw.
//
// Plain storage inside zero-filled records (worlds and zones): the owner calls Free before
// its memory goes away. The array only grows, so clearing it every frame allocates nothing.
#pragma once

#include "engine/mxCVector3.h"

#include <cstdint>

class mxCMesh;

class mxCRenderList
{
public:
	struct SEntry
	{
		mxCMesh* pMesh;
		float    fKey;
	};

	void SetGrowStep(uint32_t step) { m_uGrowStep = step ? step : 1; }
	// Lists the mesh unless it is there already. Listed with a camera position, the key is
	// the squared distance from it to the mesh's world sphere centre (0 without one).
	// False only when memory for a longer list is not there.
	bool Add(mxCMesh* mesh, const mxCVector3* cameraPosition = nullptr);
	// Takes out every entry of the mesh; the last entries fill the holes.
	void Remove(mxCMesh* mesh);
	bool Contains(const mxCMesh* mesh) const;
	void Clear();
	void SortAscending();
	void SortDescending();
	void Free();

	uint32_t GetCount() const { return m_uCount; }
	mxCMesh* GetMesh(uint32_t i) const { return i < m_uCount ? m_pEntries[i].pMesh : nullptr; }
	const SEntry* GetEntries() const { return m_pEntries; }

private:
	SEntry*  m_pEntries;
	uint32_t m_uGrowStep;
	uint32_t m_uCapacity;
	uint32_t m_uCount;
};
