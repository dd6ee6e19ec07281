// mxCTextureManager.cpp -- textures by name, found through the search paths, decoded and made on the device, falling
// back to the built-ins.
#include "engine/mxCTextureManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCImage.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace
{
	const mxSRegistryTexts kTextureTexts = {
	    "mxCTextureManager",
	    ".\\mxCTextureManager.cpp",
	    " Creating texture: %s\n",
	    " Destroying texture: %s\n",
	    "Failed to destroy texture: %s\n",
	    "Found not destroyed texture: %s, reference count: %d\n",
	    nullptr,
	    nullptr,
	};

	const char kBlackName[] = "mx_embedded_black";
	// Create stops its fallback on this prefix, so each name in kBuiltins has to begin with it. A
	// built-in without it that failed to build would send Create back to black and, if black
	// failed too, round again without end.
	const char kBuiltinPrefix[] = "mx_embedded_";

	// A 2 x 2 uncompressed 24-bit TGA of one colour.
	constexpr std::array<uint8_t, 30> SolidTga(uint8_t r, uint8_t g, uint8_t b)
	{
		// 18 header bytes plus 4 pixels of 3 bytes make the 30. Sizes are little-endian 16-bit
		// values, so setting the low byte alone gives 2, and the pixels are stored blue first.
		std::array<uint8_t, 30> t{};
		t[2] = 2;   // uncompressed true colour
		t[12] = 2;  // width
		t[14] = 2;  // height
		t[16] = 24; // bits per pixel
		for (size_t p = 18; p < 30; p += 3)
		{
			t[p] = b;
			t[p + 1] = g;
			t[p + 2] = r;
		}
		return t;
	}

	// A DXT1 cube map, 4 x 4 per face, three levels, black: every block has both end colours
	// 0 and every index 0.
	constexpr std::array<uint8_t, 128 + 6 * 3 * 8> BlackCubeDds()
	{
		// 128 bytes are the magic and the 124-byte header. After them come 6 faces of 3 levels (4
		// x 4, 2 x 2, 1 x 1), and each level still takes one whole 8-byte block, so 144 zero bytes
		// of blocks follow.
		std::array<uint8_t, 128 + 6 * 3 * 8> d{};
		// Writes little-endian by shifts, which works in a constant expression: 0x20534444 becomes
		// the bytes 44 44 53 20.
		auto put = [&d](size_t at, uint32_t v)
		{
			d[at] = uint8_t(v);
			d[at + 1] = uint8_t(v >> 8);
			d[at + 2] = uint8_t(v >> 16);
			d[at + 3] = uint8_t(v >> 24);
		};
		put(0, 0x20534444); // "DDS "
		put(4, 124);        // header size
		put(8,
		    0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // caps, height, width, pixel format, mip count, linear size
		put(12, 4);                                        // height
		put(16, 4);                                        // width
		put(20, 8);                                        // linear size of the top level
		put(28, 3);                                        // mip levels
		put(76, 32);                                       // pixel format size
		put(80, 0x4);                                      // four-cc
		put(84, 0x31545844);                               // "DXT1"
		put(108, 0x1000 | 0x8 | 0x400000);                 // texture, complex, mip map
		put(112, 0x200 | 0xFC00);                          // cube map, all six faces
		return d;
	}

	constexpr auto kBlackTga = SolidTga(0, 0, 0);
	constexpr auto kDarkGreyTga = SolidTga(31, 31, 31);
	constexpr auto kLightBlueTga = SolidTga(127, 127, 255);
	constexpr auto kWhiteTga = SolidTga(255, 255, 255);
	constexpr auto kBlackCubeDds = BlackCubeDds();

	// pData points at the constant arrays above, which live as long as the program. Built-ins go
	// through Create with data, so they need no search path and no file.
	struct SBuiltin
	{
		const char* pszName;
		uint32_t uType;
		const uint8_t* pData;
		uint32_t uSize;
	};
	// Creation order; Shutdown destroys them in the reverse.
	const SBuiltin kBuiltins[5] = {
	    {kBlackName, mxCTextureManager::TYPE_2D, kBlackTga.data(), uint32_t(kBlackTga.size())},
	    {"mx_embedded_cubeblack", mxCTextureManager::TYPE_CUBE, kBlackCubeDds.data(), uint32_t(kBlackCubeDds.size())},
	    {"mx_embedded_darkgrey", mxCTextureManager::TYPE_2D, kDarkGreyTga.data(), uint32_t(kDarkGreyTga.size())},
	    {"mx_embedded_lightblue", mxCTextureManager::TYPE_2D, kLightBlueTga.data(), uint32_t(kLightBlueTga.size())},
	    {"mx_embedded_white", mxCTextureManager::TYPE_2D, kWhiteTga.data(), uint32_t(kWhiteTga.size())},
	};

	const char* const kPatterns[4] = {"%s/%s.dds", "%s/%s.tga", "%s/%s.png", "%s/%s.bmp"};

	// Null while the core or its D3D object does not exist; both Build and Release have to cope
	// with that.
	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// 64-bit hash of a file's bytes, four lanes at a time so that it keeps pace with
	// reading them; equal bytes and size mean one device texture.
	uint64_t HashBytes(const uint8_t* p, size_t n)
	{
		constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
		// The size seeds two lanes, so inputs that differ only in length start from different
		// states.
		uint64_t lane[4] = {n, kMul, ~n, kMul ^ 0x5bd1e995};
		auto mix = [](uint64_t h, uint64_t v)
		{
			h ^= v * 0xBF58476D1CE4E5B9ull;
			h = (h << 31) | (h >> 33);
			return h * 0x94D049BB133111EBull;
		};
		size_t i = 0;
		// Whole 32-byte blocks go through the lanes and the rest is mixed in byte by byte: 70
		// bytes are two rounds and a tail of 6. The memcpy allows p to have any alignment.
		for (; i + 32 <= n; i += 32)
			for (int k = 0; k < 4; ++k)
			{
				uint64_t v;
				std::memcpy(&v, p + i + 8 * k, 8);
				lane[k] = mix(lane[k], v);
			}
		uint64_t h = lane[0] ^ mix(lane[1], lane[2]) ^ mix(lane[3], kMul);
		for (; i < n; ++i)
			h = mix(h, p[i]);
		h ^= h >> 29;
		return h * kMul;
	}

	gfx::EFormat DeviceFormat(mxCImage::EStorage storage)
	{
		switch (storage)
		{
		case mxCImage::EStorage::DXT1:
			return gfx::EFormat::DXT1;
		case mxCImage::EStorage::DXT3:
			return gfx::EFormat::DXT3;
		case mxCImage::EStorage::DXT5:
			return gfx::EFormat::DXT5;
		default:
			return gfx::EFormat::A8R8G8B8;
		}
	}

	// Levels down to 1 x 1 x 1, counted on the largest side: 256 x 64 x 1 gives 9. The 4 x 4 black
	// cube gives 3, exactly what its file holds, so Build keeps it compressed.
	uint32_t FullChain(uint32_t w, uint32_t h, uint32_t d)
	{
		uint32_t levels = 1;
		for (uint32_t m = std::max({w, h, d}); m > 1; m >>= 1)
			++levels;
		return levels;
	}
} // namespace

// Makes no textures: the built-ins wait for the first Create, which therefore has to come after
// the device exists. A block size of 0 is raised to 1.
bool mxCTextureManager::Init(uint32_t slotsPerBlock)
{
	*this = mxCTextureManager();
	std::memset(m_aszPaths, 0, sizeof(m_aszPaths));
	std::memset(m_apBuiltins, 0, sizeof(m_apBuiltins));
	m_bMipmaps = true;
	return m_Registry.Init(kTextureTexts, slotsPerBlock ? slotsPerBlock : 1);
}

void mxCTextureManager::Shutdown()
{
	if (!m_Registry.IsInitialized())
		return;
	m_Registry.LogShutdown();
	// Each built-in gives back only the reference CreateBuiltins took. One that callers still hold
	// survives this loop and is freed by ReleaseAll. Release reads m_Shared, so the manager may be
	// reset only after both.
	for (int i = 4; i >= 0; --i)
		if (m_apBuiltins[i])
			m_Registry.Destroy(m_apBuiltins[i], [this](mxCTexture& t) { Release(t); });
	m_Registry.ReleaseAll([this](mxCTexture& t) { Release(t); });
	*this = mxCTextureManager();
}

void mxCTextureManager::SetPath(const char* format, ...)
{
	char list[256] = {};
	if (format)
	{
		va_list args;
		va_start(args, format);
		// The list is formatted before the old paths are cleared, so an argument may come from
		// GetPath. Text past 255 characters is cut off. A null format leaves the list empty and so
		// just removes every path.
		std::vsnprintf(list, sizeof(list), format, args);
		va_end(args);
	}
	std::memset(m_aszPaths, 0, sizeof(m_aszPaths));
	m_uPathCount = 0;
	// Splits in place: "data;mods/;" gives "data" and "mods".
	for (char* entry = list; entry;)
	{
		char* next = std::strchr(entry, ';');
		if (next)
			*next++ = '\0';
		// An empty entry (a trailing ";") names no directory.
		if (*entry)
		{
			if (m_uPathCount >= kMaxPaths)
			{
				mxLogContext(".\\mxCTextureManager.cpp", "mxCTextureManager::SetPath", __LINE__);
				mxLogError("To many texture paths, maximum is 32\n");
				return;
			}
			char* path = m_aszPaths[m_uPathCount++];
			mxStrCopy(path, 256, entry);
			// kPatterns puts its own slash between path and name, so one trailing slash is taken
			// off here.
			size_t length = std::strlen(path);
			if (length > 0 && path[length - 1] == '/')
				path[length - 1] = '\0';
		}
		entry = next;
	}
}

bool mxCTextureManager::CreateBuiltins()
{
	// Set before the loop because the loop calls Create, which would otherwise come back here
	// without end. It also means a failed set is not tried again until the manager is initialised
	// anew.
	m_bBuiltinsCreated = true;
	bool all = true;
	for (int i = 0; i < 5; ++i)
	{
		m_apBuiltins[i] = Create(kBuiltins[i].pszName, kBuiltins[i].uType, kBuiltins[i].pData, kBuiltins[i].uSize);
		all = all && m_apBuiltins[i];
	}
	if (!all)
	{
		// Nothing could stand in for a missing texture: the application ends.
		if (mxCCore* core = mxCCore::GetInstance())
			core->SetQuit(true);
	}
	return all;
}

mxCTexture* mxCTextureManager::Create(const char* name, uint32_t type, const void* data, uint32_t size)
{
	if (!m_Registry.IsInitialized())
		return nullptr;
	if (!m_bBuiltinsCreated)
		CreateBuiltins();
	if (!name || !*name)
		return Create(kBlackName, TYPE_2D);

	char working[256];
	mxStrCopy(working, name);
	const size_t length = std::strlen(working);
	// The name without extension is the registry key, so "rock.tga" and "rock" are one texture.
	// Only a dot exactly four characters from the end counts: "rock.jpeg" stays whole.
	if (length >= 4 && working[length - 4] == '.')
		working[length - 4] = '\0';

	bool notFound = false;
	mxCTexture* texture =
	    m_Registry.Create(working, ERegistryRepeat::AddReference,
	                      [&](mxCTexture& record) { return Build(record, name, working, type, data, size, notFound); });
	if (texture)
		return texture;
	// A built-in that fails returns null instead of falling back, which ends the recursion when
	// black itself cannot be made.
	if (strncasecmp(working, kBuiltinPrefix, sizeof(kBuiltinPrefix) - 1) == 0)
		return nullptr;
	return Create(kBlackName, TYPE_2D);
}

void mxCTextureManager::Release(mxCTexture& record)
{
	// With two names on one device texture, the first release lowers uUsers from 2 to 1 and only
	// clears the record's pointer; the second reaches 0, drops the entry and frees the texture.
	// The erase invalidates the iterator, hence the break.
	for (auto it = m_Shared.begin(); it != m_Shared.end(); ++it)
		if (it->pTexture == record.m_pTexture)
		{
			if (--it->uUsers > 0)
			{
				record.m_pTexture = nullptr;
				return;
			}
			m_Shared.erase(it);
			break;
		}
	// Without a device the pointer is just forgotten, so textures should be released while the
	// device still exists.
	if (gfx::Device* device = CurrentDevice())
		device->ReleaseTexture(record.m_pTexture);
	record.m_pTexture = nullptr;
}

// Gets the bytes, looks for a device texture already made from them, and only then decodes, adapts
// and uploads. Every failure comes before a device texture exists, so a false return leaves
// nothing to free.
bool mxCTextureManager::Build(mxCTexture& record, const char* name, const char* working, uint32_t type,
                              const void* data, uint32_t size, bool& notFound)
{
	// The file's bytes are read in place: the caller's, or the file system's buffer.
	struct SFree
	{
		void operator()(uint8_t* p) const { std::free(p); }
	};
	// Stays empty when the caller passes data, so the caller's buffer is never freed here.
	std::unique_ptr<uint8_t, SFree> file;
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	uint32_t byteCount = size;
	if (!data)
	{
		mxCCore* core = mxCCore::GetInstance();
		mxCFileSystem* fs = core ? core->GetFileSystem() : nullptr;
		bool found = false;
		// Path order outranks extension order: "rock.bmp" in the first path wins over "rock.dds"
		// in the second. The first file that loads ends the search, even if it then fails to
		// decode.
		for (uint32_t p = 0; fs && p < m_uPathCount && !found; ++p)
			for (const char* pattern : kPatterns)
			{
				// Large enough for the longest case: 255 for the path, a slash, 255 for the name,
				// 4 for the extension and the terminator make 516.
				char path[600];
				std::snprintf(path, sizeof(path), pattern, m_aszPaths[p], working);
				uint32_t fileSize = 0;
				if (uint8_t* loaded = fs->FileLoad(path, &fileSize))
				{
					file.reset(loaded);
					bytes = loaded;
					byteCount = fileSize;
					found = true;
					break;
				}
			}
		if (!found)
		{
			notFound = true;
			mxLogContext(".\\mxCTextureManager.cpp", "mxCTextureManager::Create", __LINE__);
			mxLogError("Failed to create texture: %s. File not found\n", working);
			return false;
		}
	}

	auto fail = [&](const char* reason)
	{
		mxLogContext(".\\mxCTextureManager.cpp", "mxCTextureManager::Create", __LINE__);
		mxLogError("Failed to create texture: %s\n", name);
		if (reason && *reason)
		{
			mxLogContext(".\\mxCTextureManager.cpp", "mxCTextureManager::Create", __LINE__);
			mxLogError("Texture %s: %s\n", working, reason);
		}
		return false;
	};

	gfx::Device* device = CurrentDevice();
	// Hashed before decoding, so a repeat costs a read and a hash but no decode or upload.
	const uint64_t hash = HashBytes(bytes, byteCount);
	// Type and mipmap setting belong to the match because the same bytes give a different device
	// texture under each. A match needs no device, which is why the device is checked only further
	// down.
	for (SShared& shared : m_Shared)
		if (shared.uHash == hash && shared.uSize == byteCount && shared.uType == type && shared.bMipmaps == m_bMipmaps)
		{
			// The same bytes made this texture before, and say the same of it.
			record.m_Info = shared.Info;
			record.m_bHasAlpha = shared.bHasAlpha;
			record.m_pTexture = shared.pTexture;
			record.m_uFilter = m_bMipmaps ? mxCTexture::kFilterAnisotropic : mxCTexture::kFilterPoint;
			++shared.uUsers;
			return true;
		}

	mxCImage image;
	if (!image.Load(bytes, byteCount))
		return fail(image.GetError());
	// Frees a loaded file before decompression and upload need more memory; bytes would dangle, so
	// it is cleared.
	file.reset();
	bytes = nullptr;
	// A copy, taken before the image is clamped or decompressed, so the record describes the file
	// rather than what was uploaded.
	const mxSImageInfo source = image.GetInfo();

	if (!device)
		return fail("there is no device to create it on");
	if (type == TYPE_CUBE && image.GetFaceCount() != 6)
		return fail("the file is not a cube map");
	if (type == TYPE_VOLUME && image.GetStorage() != mxCImage::EStorage::BGRA8)
		image.Decompress(); // the device keeps no compressed volumes

	const gfx::Caps& caps = device->GetCaps();
	// Clamped before the chain is measured, since the full length depends on the final size: 8192
	// needs 14 levels, 4096 only 13.
	image.Clamp(caps.maxTextureWidth, caps.maxTextureHeight);
	// A compressed file without its own chain is decompressed so the chain can be built.
	const mxSImageInfo& info = image.GetInfo();
	if (m_bMipmaps && image.GetStorage() != mxCImage::EStorage::BGRA8 &&
	    image.GetLevelCount() < FullChain(info.uWidth, info.uHeight, info.uDepth))
		image.Decompress();

	// Face by face, level by level, as the device reads it; a single level is handed over
	// as it is.
	const uint32_t faces = type == TYPE_CUBE ? 6 : 1;
	// Taken after the last Decompress, because it refers into the image's own storage.
	const auto& top = image.GetLevel(0, 0);
	// img only points at the data, so this buffer and the image have to outlive CreateTexture.
	std::vector<uint8_t> pixels;
	gfx::Device::ImageData img{};
	if (faces == 1 && image.GetLevelCount() == 1)
	{
		img.pData = top.Bytes.data();
		img.size = top.Bytes.size();
	}
	else
	{
		for (uint32_t f = 0; f < faces; ++f)
			for (uint32_t l = 0; l < image.GetLevelCount(); ++l)
			{
				const auto& level = image.GetLevel(f, l);
				pixels.insert(pixels.end(), level.Bytes.begin(), level.Bytes.end());
			}
		img.pData = pixels.data();
		img.size = pixels.size();
	}
	img.format = DeviceFormat(image.GetStorage());
	img.width = top.uWidth;
	img.height = top.uHeight;
	img.depth = type == TYPE_VOLUME ? top.uDepth : 1;
	img.levels = image.GetLevelCount();
	const gfx::ETextureType deviceType = type == TYPE_CUBE     ? gfx::ETextureType::Cube
	                                     : type == TYPE_VOLUME ? gfx::ETextureType::Volume
	                                                           : gfx::ETextureType::Texture2D;
	// The last argument 0 asks for the whole mip chain, 1 for the top level alone.
	record.m_pTexture = device->CreateTexture(deviceType, img, img.width, img.height, m_bMipmaps ? 0 : 1);
	if (!record.m_pTexture)
		return fail(gfx::LastError().c_str());

	record.m_Info = source;
	record.m_uFilter = m_bMipmaps ? mxCTexture::kFilterAnisotropic : mxCTexture::kFilterPoint;
	// Judged by the file's format, so a DXT1 file decompressed to BGRA8 above still counts as
	// having no alpha.
	record.m_bHasAlpha = source.eFormat == IMAGE_FORMAT_A8R8G8B8 || source.eFormat == IMAGE_FORMAT_DXT5;
	// Listed only once the texture exists, with this record as its first user. The values follow
	// the field order of SShared.
	m_Shared.push_back({record.m_pTexture, hash, byteCount, type, 1, m_bMipmaps, record.m_bHasAlpha, source});
	return true;
}

void mxCTextureManager::Destroy(mxCTexture*& texture)
{
	// A pointer kept past Shutdown is cleared without being looked at, since its record is gone.
	if (!m_Registry.IsInitialized())
	{
		texture = nullptr;
		return;
	}
	// Pointer and count are read before the registry call, which may free the record and change
	// the caller's pointer.
	mxCTexture* target = texture;
	const bool lastReference = target && target->m_szName[0] && target->m_iRefCount == 1;
	m_Registry.Destroy(texture, [this](mxCTexture& t) { Release(t); });
	// A built-in freed by its callers' destroys must not be destroyed again at shutdown
	// through a slot that may hold another texture by then.
	if (lastReference)
		for (mxCTexture*& builtin : m_apBuiltins)
			if (builtin == target)
				builtin = nullptr;
}
