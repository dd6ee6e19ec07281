// mxCTextureManager.h -- the reference-counted registry of textures: search paths, file loading, the five built-ins as
// every fallback.
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/mxCTexture.h"

#include <cstdint>
#include <vector>

class mxCTextureManager
{
public:
	static constexpr uint32_t kMaxPaths = 32;

	enum EType : uint32_t
	{
		TYPE_2D = 0,
		TYPE_VOLUME = 1,
		TYPE_CUBE = 2,
	};

	// Mipmaps start on.
	bool Init(uint32_t slotsPerBlock);
	// Destroys the built-ins first (white, light blue, dark grey, black cube, black), then
	// reports and frees whatever is left.
	void Shutdown();

	// printf-style list separated by ";" that replaces every search path; a trailing "/" of
	// each is dropped. Past 32 paths the rest is refused with an error.
	void SetPath(const char* format, ...) __attribute__((format(printf, 2, 3)));
	uint32_t GetPathCount() const { return m_uPathCount; }
	const char* GetPath(uint32_t index) const { return index < m_uPathCount ? m_aszPaths[index] : nullptr; }

	// Textures made afterwards get a whole mip chain (and the anisotropic filter) or one level
	// (and the point filter).
	void SetMipmaps(bool mipmaps) { m_bMipmaps = mipmaps; }
	bool GetMipmaps() const { return m_bMipmaps; }

	// name with or without a three-letter extension. Without data every search path is tried
	// with ".dds", ".tga", ".png", ".bmp" in this order; with data the bytes are used. A
	// texture that cannot be found or made is a new reference to "mx_embedded_black" (the
	// caller destroys it like any other); an empty name too. The first call makes the
	// built-ins; if one of them fails the core's quit flag is set.
	mxCTexture* Create(const char* name, uint32_t type = TYPE_2D, const void* data = nullptr, uint32_t size = 0);
	void Destroy(mxCTexture*& texture);

	uint32_t GetCount() const { return m_Registry.GetCount(); }
	const mxCRegistry<mxCTexture>& GetRegistry() const { return m_Registry; }

private:
	bool CreateBuiltins();
	bool Build(mxCTexture& record, const char* name, const char* working, uint32_t type, const void* data,
	           uint32_t size, bool& notFound);

	// Frees the record's device texture, or only drops its use when other names share it.
	void Release(mxCTexture& record);

	// A device texture made from one file's bytes, shared by every name whose file holds
	// exactly those bytes (characters share their normal maps under their own names).
	struct SShared
	{
		gfx::Texture* pTexture;
		uint64_t uHash;
		uint32_t uSize, uType, uUsers;
		bool bMipmaps, bHasAlpha;
		mxSImageInfo Info;
	};

	char m_aszPaths[kMaxPaths][256];
	std::vector<SShared> m_Shared;
	mxCRegistry<mxCTexture> m_Registry;
	// black, black cube, dark grey, light blue, white
	mxCTexture* m_apBuiltins[5];
	uint8_t m_uPathCount = 0;
	bool m_bMipmaps = false;
	bool m_bBuiltinsCreated = false;
};
