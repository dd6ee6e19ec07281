// mxCRenderList.cpp -- a growable list of meshes with a sort key: what a world or zone will draw.
#include "engine/mxCRenderList.h"

#include "engine/mxCMesh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps mesh pointers with float keys in one heap array. Add scans for the mesh, then fills the
// first hole or appends, growing the array when it is full; Remove closes holes by moving last
// entries forward, which disturbs any sorted order. Keys are computed only in Add, so both sorts
// use the distances as they stood when each mesh was listed.
bool mxCRenderList::Add(mxCMesh* mesh, const mxCVector3* cameraPosition)
{
	if (!mesh || Contains(mesh))
		return true;
	uint32_t slot = m_uCount;
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (!m_pEntries[i].pMesh)
		{
			slot = i;
			break;
		}
	if (slot == m_uCapacity)
	{
		const uint32_t step = m_uGrowStep ? m_uGrowStep : 32;
		const uint32_t capacity = m_uCapacity + step;
		auto* entries = static_cast<SEntry*>(std::calloc(capacity, sizeof(SEntry)));
		// The old array is untouched until here, so a failed allocation leaves the list as it was.
		if (!entries)
			return false;
		if (m_uCount)
			std::memcpy(entries, m_pEntries, sizeof(SEntry) * m_uCount);
		std::free(m_pEntries);
		m_pEntries = entries;
		m_uCapacity = capacity;
	}
	float key = 0.0f;
	if (cameraPosition)
	{
		mxCSphere sphere;
		mesh->GetWorldSphere(sphere);
		key = (sphere.m_vCenter - *cameraPosition).LengthSquared();
		if (!(key == key))
			key = 0.0f;  // a sphere of NaNs must not break the sort's ordering
	}
	m_pEntries[slot] = {mesh, key};
	if (slot >= m_uCount)
		m_uCount = slot + 1;
	return true;
}

void mxCRenderList::Remove(mxCMesh* mesh)
{
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pMesh == mesh)
			m_pEntries[i] = {};
	// Empty entries at the end go first, so that the last counted entry is a real mesh that can
	// fill a hole. Taking B from A, B, C moves C to index 1 and leaves a count of 2.
	while (m_uCount > 0 && !m_pEntries[m_uCount - 1].pMesh)
		--m_uCount;
	for (uint32_t i = 0; i < m_uCount; ++i)
	{
		if (m_pEntries[i].pMesh)
			continue;
		m_pEntries[i] = m_pEntries[m_uCount - 1];
		m_pEntries[m_uCount - 1] = {};
		--m_uCount;
		while (m_uCount > 0 && !m_pEntries[m_uCount - 1].pMesh)
			--m_uCount;
	}
}

bool mxCRenderList::Contains(const mxCMesh* mesh) const
{
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pMesh == mesh)
			return true;
	return false;
}

void mxCRenderList::Clear()
{
	if (m_pEntries)
		std::memset(m_pEntries, 0, sizeof(SEntry) * m_uCapacity);
	m_uCount = 0;
}

void mxCRenderList::SortAscending()
{
	// Stable, so meshes with equal keys, such as those listed without a camera, keep their order.
	std::stable_sort(m_pEntries, m_pEntries + m_uCount, [](const SEntry& a, const SEntry& b) { return a.fKey < b.fKey; });
}

void mxCRenderList::SortDescending()
{
	std::stable_sort(m_pEntries, m_pEntries + m_uCount, [](const SEntry& a, const SEntry& b) { return a.fKey > b.fKey; });
}

void mxCRenderList::Free()
{
	std::free(m_pEntries);
	m_pEntries = nullptr;
	m_uCapacity = m_uCount = 0;
}
