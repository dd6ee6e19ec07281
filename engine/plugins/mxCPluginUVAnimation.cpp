// mxCPluginUVAnimation.cpp -- texture coordinate scrolling of registered materials.
#include "engine/plugins/mxCPluginUVAnimation.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMesh.h"
#include "engine/mxLog.h"
#include "platform/GraphicsDevice.h"

#include <cstring>

// Scrolls texture coordinates by keeping an offset per registered material and rewriting that
// material's vertices on each Update. Entries live in an array that Add grows and in which Remove
// leaves holes for later use. The unscrolled coordinates are read from the mesh's own vertex array
// and the result goes to its vertex buffer, so rounding does not build up in the vertices. Add
// returns null until Init has set the growth step.
bool mxCPluginUVAnimation::Init()
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginUVAnimation\n");
	m_pEntries = nullptr;
	m_uCapacity = m_uCount = 0;
	m_uGrowth = kGrowth;
	return true;
}

void mxCPluginUVAnimation::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginUVAnimation\n");
	delete[] m_pEntries;
	m_pEntries = nullptr;
	m_uGrowth = m_uCapacity = m_uCount = 0;
}

mxCPluginUVAnimation::SEntry* mxCPluginUVAnimation::Add(mxSMaterial* material, float speedU, float speedV)
{
	if (!material)
		return nullptr;
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pMaterial == material)
			return nullptr;
	// The capacity serves as the "no free entry" value. With entries A, free, C the search yields
	// 1 and the count stays 3, since the count only moves when the new index lies beyond it.
	uint32_t index = m_uCapacity;
	for (uint32_t i = 0; i < m_uCapacity; ++i)
		if (!m_pEntries[i].pMaterial)
		{
			index = i;
			break;
		}
	if (index == m_uCapacity)
	{
		// Full (so without holes): grow, and take the first new entry.
		if (!m_uGrowth)
			return nullptr;
		const uint32_t capacity = m_uCapacity + m_uGrowth;
		SEntry* entries = new SEntry[capacity];
		// Zeroing marks the new entries as free, because a null material means an unused one.
		std::memset(entries, 0, sizeof(SEntry) * capacity);
		if (m_pEntries)
			std::memcpy(entries, m_pEntries, sizeof(SEntry) * m_uCount);
		delete[] m_pEntries;
		m_pEntries = entries;
		index = m_uCount;
		m_uCapacity = capacity;
	}
	if (index + 1 > m_uCount)
		m_uCount = index + 1;
	m_pEntries[index] = {material, 0.0f, 0.0f, speedU, speedV};
	return &m_pEntries[index];
}

void mxCPluginUVAnimation::Remove(mxSMaterial* material)
{
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pMaterial == material)
			m_pEntries[i].pMaterial = nullptr;
	// Recomputed from the top because removing the last used entry can expose holes below it: with
	// A, free, C, removing C drops the count from 3 to 1, not 2. It stays 0 when nothing is left.
	m_uCount = 0;
	for (uint32_t i = m_uCapacity; i > 0; --i)
		if (m_pEntries[i - 1].pMaterial)
		{
			m_uCount = i;
			break;
		}
}

void mxCPluginUVAnimation::Update(float dt)
{
	gfx::Device* device = nullptr;
	for (uint32_t i = 0; i < m_uCount; ++i)
	{
		SEntry& entry = m_pEntries[i];
		if (!entry.pMaterial)
			continue;
		// The offset advances before the mesh checks, so a material whose buffer cannot be locked
		// this frame resumes at the right place later.
		entry.fOffsetU = float(double(entry.fOffsetU) + double(entry.fSpeedU) * double(dt));
		entry.fOffsetV = float(double(entry.fOffsetV) + double(entry.fSpeedV) * double(dt));
		const mxSMaterial& material = *entry.pMaterial;
		const mxCMesh* mesh = material.pMesh;
		// A material reaching past its mesh's vertices is left alone rather than read past them.
		if (!mesh || !mesh->m_pVertexBuffer || !mesh->m_pVertices || !material.uVertexCount ||
		    uint64_t(material.uFirstVertex) + material.uVertexCount > mesh->m_uVertexCount)
			continue;
		if (!device)
		{
			mxCCore* core = mxCCore::GetInstance();
			device = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
			if (!device)
				return;
		}
		auto* locked = static_cast<mxSVertex*>(device->Lock(mesh->m_pVertexBuffer, material.uFirstVertex * mxCMesh::kVertexSize,
		                                                    material.uVertexCount * mxCMesh::kVertexSize));
		if (!locked)
			continue;
		const mxSVertex* source = mesh->m_pVertices + material.uFirstVertex;
		for (uint32_t k = 0; k < material.uVertexCount; ++k)
		{
			locked[k].afUV0[0] = float(double(source[k].afUV0[0]) + double(entry.fOffsetU));
			locked[k].afUV0[1] = float(double(source[k].afUV0[1]) + double(entry.fOffsetV));
		}
		device->Unlock(mesh->m_pVertexBuffer);
	}
}
