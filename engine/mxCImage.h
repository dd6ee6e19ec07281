// mxCImage.h -- texture files decoded into pixel surfaces the device can upload.
//
// DDS (DXT1/3/5, A8R8G8B8, X8R8G8B8, cube maps, volumes, mip chains) and true-colour TGA
// (24 or 32 bits, plain or run-length coded, no colour map) are read by our own code; other
// TGAs, PNG and BMP go through stb_image. Nothing in a file is trusted: every size
// and count is checked against the bytes that are actually there.
#pragma once

#include <cstdint>
#include <vector>

// Source formats, numbered as the Direct3D formats they stand for.
enum EImageFormat : uint32_t
{
	IMAGE_FORMAT_UNKNOWN = 0,
	IMAGE_FORMAT_R8G8B8 = 20,
	IMAGE_FORMAT_A8R8G8B8 = 21,
	IMAGE_FORMAT_X8R8G8B8 = 22,
	IMAGE_FORMAT_L8 = 50,
	IMAGE_FORMAT_A8L8 = 51,
	IMAGE_FORMAT_DXT1 = 0x31545844,  // 'DXT1'
	IMAGE_FORMAT_DXT3 = 0x33545844,
	IMAGE_FORMAT_DXT5 = 0x35545844,
};

enum EImageResource : uint32_t
{
	IMAGE_RESOURCE_TEXTURE = 3,
	IMAGE_RESOURCE_VOLUME = 4,
	IMAGE_RESOURCE_CUBE = 5,
};

enum EImageFileFormat : uint32_t
{
	IMAGE_FILE_BMP = 0,
	IMAGE_FILE_TGA = 2,
	IMAGE_FILE_PNG = 3,
	IMAGE_FILE_DDS = 4,
};

// What a loader learns about a file before making a texture of it.
struct mxSImageInfo
{
	uint32_t uWidth;
	uint32_t uHeight;
	uint32_t uDepth;
	uint32_t uMipLevels;
	uint32_t eFormat;        // EImageFormat of the source
	uint32_t eResourceType;  // EImageResource
	uint32_t eFileFormat;    // EImageFileFormat
};

class mxCImage
{
public:
	// How the pixels are held: 32-bit B,G,R,A bytes (A8R8G8B8 in memory), or DXT blocks.
	enum class EStorage { BGRA8, DXT1, DXT3, DXT5 };

	struct SLevel
	{
		uint32_t uWidth;
		uint32_t uHeight;
		uint32_t uDepth;
		std::vector<uint8_t> Bytes;  // slices one after another for volumes
	};

	// Decodes a whole file. On failure returns false and leaves a reason in GetError().
	bool Load(const uint8_t* data, uint32_t size);

	// Reads only the header information (no pixel decode for DDS).
	static bool ReadInfo(const uint8_t* data, uint32_t size, mxSImageInfo& info);

	// Scales the image so that width and height lie within [2, maxWidth] × [2, maxHeight].
	// Compressed images use a smaller level of their own chain when one fits, and are
	// decompressed to BGRA8 otherwise.
	void Clamp(uint32_t maxWidth, uint32_t maxHeight);

	// Converts DXT storage to BGRA8 (every face and level).
	void Decompress();

	const mxSImageInfo& GetInfo() const { return m_Info; }
	EStorage GetStorage() const { return m_eStorage; }
	uint32_t GetFaceCount() const { return static_cast<uint32_t>(m_Faces.size()); }
	uint32_t GetLevelCount() const { return m_Faces.empty() ? 0 : static_cast<uint32_t>(m_Faces[0].size()); }
	const SLevel& GetLevel(uint32_t face, uint32_t level) const { return m_Faces[face][level]; }
	const char* GetError() const { return m_pszError; }

	// Bytes of one level of the given storage and size (DXT rounds up to 4 × 4 blocks).
	static uint64_t LevelBytes(EStorage storage, uint32_t width, uint32_t height, uint32_t depth);
	// Decodes one DXT level into BGRA8.
	static void DecodeDXT(EStorage storage, const uint8_t* blocks, uint32_t width, uint32_t height,
	                      uint8_t* bgraOut);

private:
	bool LoadDDS(const uint8_t* data, uint32_t size);
	bool LoadStb(const uint8_t* data, uint32_t size);
	bool Fail(const char* reason);

	mxSImageInfo m_Info = {};
	EStorage m_eStorage = EStorage::BGRA8;
	std::vector<std::vector<SLevel>> m_Faces;  // one face, or six for a cube
	const char* m_pszError = "";
};
