// mxCTexture.h -- one texture of the texture manager's registry: the device texture behind a name and what its file
// said.
#pragma once

#include "engine/mxCImage.h"

#include <cstdint>

namespace gfx
{
	struct Texture;
}

class mxCTexture
{
public:
	// Sampler filter values, numbered as the device's filters.
	static constexpr uint32_t kFilterPoint = 1;
	static constexpr uint32_t kFilterAnisotropic = 3;

	gfx::Texture* GetTexture() const { return m_pTexture; }
	const char* GetName() const { return m_szName; }
	uint32_t GetFilter() const { return m_uFilter; }
	bool HasAlpha() const { return m_bHasAlpha; }
	const mxSImageInfo& GetInfo() const { return m_Info; }

	gfx::Texture* m_pTexture; // 2-D, volume or cube; owned
	char m_szName[256];       // the requested name without its extension
	mxSImageInfo m_Info;      // as the source file gave it (before any clamping)
	int m_iRefCount;
	uint32_t m_uFilter; // kFilterAnisotropic when made with mipmaps, kFilterPoint otherwise
	bool m_bHasAlpha;   // the source was A8R8G8B8 or DXT5
};
