// mxCPluginUVAnimation.h -- scrolls texture coordinate 0 of whole materials of model meshes at a constant speed.
//
// Each frame's Update rewrites the material's vertices in the mesh's vertex buffer as the
// file's coordinates plus the accumulated offset, so the offset is absolute whatever the
// frame rate was. An entry does not own its material: whoever adds a material removes it
// before the model holding it is destroyed.
#pragma once

#include <cstdint>

struct mxSMaterial;

class mxCPluginUVAnimation
{
public:
	struct SEntry
	{
		mxSMaterial* pMaterial;  // null marks a free entry
		float        fOffsetU, fOffsetV;
		float        fSpeedU, fSpeedV;  // texture units per second
	};
	static constexpr uint32_t kGrowth = 8;

	// Always true; entries are added 8 at a time from now on.
	bool Init();
	// Drops every entry without a word and frees the array.
	void Shutdown();

	// Null when the material is already registered (its entry keeps its speeds and
	// offsets). The pointer is valid only until a later Add grows the array.
	SEntry* Add(mxSMaterial* material, float speedU, float speedV);
	void    Remove(mxSMaterial* material);
	void    Update(float dt);

	uint32_t      GetCount() const { return m_uCount; }
	uint32_t      GetCapacity() const { return m_uCapacity; }
	const SEntry* GetEntry(uint32_t i) const { return i < m_uCapacity ? &m_pEntries[i] : nullptr; }

private:
	SEntry*  m_pEntries = nullptr;
	uint32_t m_uGrowth = 0;
	uint32_t m_uCapacity = 0;
	uint32_t m_uCount = 0;  // 1 + the last used entry's index, 0 when none is used
};
