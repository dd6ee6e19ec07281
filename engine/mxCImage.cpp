// mxCImage.cpp -- DDS parsing, stb_image decoding, DXT decoding and size clamping.
#include "engine/mxCImage.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstring>

namespace
{
	// Textures larger than this on a side are refused before anything is allocated; no
	// device this game runs on takes more, and it keeps a hostile header from asking for
	// gigabytes.
	constexpr uint32_t kMaxSide = 16384;

	// Assembles the value byte by byte, so p may have any alignment. Each byte is widened before
	// its shift, which keeps the top one out of the sign bit of an int.
	uint32_t Read32(const uint8_t* p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// Header offsets of a DDS file, from the start of the file (after the 4-byte magic the
	// 124-byte header follows; pixel data starts at 128).
	enum : uint32_t
	{
		DDS_FLAGS = 8, DDS_HEIGHT = 12, DDS_WIDTH = 16, DDS_DEPTH = 24, DDS_MIPCOUNT = 28,
		DDS_PF_FLAGS = 80, DDS_PF_FOURCC = 84, DDS_PF_BITS = 88,
		DDS_PF_RMASK = 92, DDS_PF_GMASK = 96, DDS_PF_BMASK = 100, DDS_PF_AMASK = 104,
		DDS_CAPS2 = 112, DDS_DATA = 128,
	};
	constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
	constexpr uint32_t DDSD_DEPTH = 0x800000;
	constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
	constexpr uint32_t DDPF_FOURCC = 0x4;
	constexpr uint32_t DDPF_RGB = 0x40;
	constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
	constexpr uint32_t DDSCAPS2_ALLFACES = 0xFC00;
	constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

	// Number of mip levels down to 1x1x1, set by the longest side: 256x64x1 gives 9 (256, 128, ...
	// 1), and 300 also gives 9, because halving rounds down.
	uint32_t FullChain(uint32_t w, uint32_t h, uint32_t d)
	{
		uint32_t levels = 1;
		for (uint32_t m = std::max({w, h, d}); m > 1; m >>= 1)
			++levels;
		return levels;
	}

	// Unpacks a 5:6:5 colour into 8-bit B, G, R.
	void Expand565(uint16_t c, uint8_t out[3])
	{
		// The top bits are repeated in the freed low bits so that full intensity stays full: 31
		// becomes 248 | 7 = 255, and 63 becomes 252 | 3 = 255. A plain shift would stop at 248 or
		// 252.
		const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
		out[0] = uint8_t((b << 3) | (b >> 2));
		out[1] = uint8_t((g << 2) | (g >> 4));
		out[2] = uint8_t((r << 3) | (r >> 2));
	}

	// The colour half of a DXT block into 16 BGRA pixels; DXT1 alone has the 3-colour mode
	// with transparent black.
	void DecodeColourBlock(const uint8_t* b, bool dxt1, uint8_t px[16][4])
	{
		const uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
		uint8_t pal[4][4] = {};
		Expand565(c0, pal[0]);
		Expand565(c1, pal[1]);
		pal[0][3] = pal[1][3] = 255;
		// The order of the two packed colours selects the mode. DXT3 and DXT5 take the four-colour
		// branch whatever the order, since their alpha comes from a separate half of the block.
		if (c0 > c1 || !dxt1)
		{
			for (int i = 0; i < 3; ++i)
			{
				pal[2][i] = uint8_t((2 * pal[0][i] + pal[1][i]) / 3);
				pal[3][i] = uint8_t((pal[0][i] + 2 * pal[1][i]) / 3);
			}
			pal[2][3] = pal[3][3] = 255;
		}
		else
		{
			for (int i = 0; i < 3; ++i)
				pal[2][i] = uint8_t((pal[0][i] + pal[1][i]) / 2);
			pal[2][3] = 255;
			pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
		}
		// Two bits per pixel, row by row from the lowest bits: pixel 5 (second row, second column)
		// takes bits 10 and 11 as its palette index.
		const uint32_t bits = Read32(b + 4);
		for (int i = 0; i < 16; ++i)
			std::memcpy(px[i], pal[(bits >> (2 * i)) & 3], 4);
	}
}

// Drops levels already added, so a failed load leaves no partial picture behind. m_Info is not
// reset here; LoadStb may have filled it by then.
bool mxCImage::Fail(const char* reason)
{
	m_pszError = reason;
	m_Faces.clear();
	return false;
}

// Byte size of one mip level with all its slices, computed in 64 bits. DXT sizes round up to whole
// 4x4 blocks: a 5x5 DXT1 level takes 2 * 2 * 8 = 32 bytes, and a 1x1 DXT5 level still takes 16. A
// depth of 0 counts as one slice.
uint64_t mxCImage::LevelBytes(EStorage storage, uint32_t width, uint32_t height, uint32_t depth)
{
	const uint64_t slices = std::max(depth, 1u);
	if (storage == EStorage::BGRA8)
		return uint64_t(width) * height * 4 * slices;
	const uint64_t blocks = uint64_t((width + 3) / 4) * ((height + 3) / 4);
	return blocks * (storage == EStorage::DXT1 ? 8 : 16) * slices;
}

// Decodes one slice into tightly packed BGRA rows. The caller must provide LevelBytes(storage,
// width, height, 1) bytes of blocks and width * height * 4 bytes of room in out; nothing is
// checked here.
void mxCImage::DecodeDXT(EStorage storage, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out)
{
	const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
	const uint32_t blockSize = storage == EStorage::DXT1 ? 8 : 16;
	for (uint32_t by = 0; by < bh; ++by)
		for (uint32_t bx = 0; bx < bw; ++bx)
		{
			const uint8_t* b = blocks + (uint64_t(by) * bw + bx) * blockSize;
			uint8_t px[16][4];
			// DXT3 and DXT5 blocks put 8 bytes of alpha before the colour half. The colour step
			// also writes an alpha value, so the alpha branches below have to run after it.
			DecodeColourBlock(storage == EStorage::DXT1 ? b : b + 8, storage == EStorage::DXT1, px);
			if (storage == EStorage::DXT3)
			{
				for (int i = 0; i < 16; ++i)
				{
					// Two pixels share a byte, the even one in the low four bits. Multiplying by
					// 17 spreads 0..15 over 0..255: 8 becomes 136, 15 becomes 255.
					const uint8_t nibble = (b[i / 2] >> ((i & 1) * 4)) & 15;
					px[i][3] = uint8_t(nibble * 17);
				}
			}
			else if (storage == EStorage::DXT5)
			{
				const uint8_t a0 = b[0], a1 = b[1];
				uint8_t pal[8] = {a0, a1};
				// With a0 > a1 six values are interpolated between the ends: 200 and 60 give 180
				// for entry 2, (6 * 200 + 60) / 7, down to 80 for entry 7. Otherwise four are, and
				// entries 6 and 7 become fully transparent and fully opaque: 50 and 100 give 60,
				// 70, 80 and 90.
				if (a0 > a1)
					for (int i = 1; i < 7; ++i)
						pal[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
				else
				{
					for (int i = 1; i < 5; ++i)
						pal[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
					pal[6] = 0;
					pal[7] = 255;
				}
				// The six bytes after the end values hold sixteen 3-bit indices. Some straddle a
				// byte border, so they are gathered into one 48-bit number first.
				uint64_t bits = 0;
				for (int i = 0; i < 6; ++i)
					bits |= uint64_t(b[2 + i]) << (8 * i);
				for (int i = 0; i < 16; ++i)
					px[i][3] = pal[(bits >> (3 * i)) & 7];
			}
			for (int i = 0; i < 16; ++i)
			{
				// Blocks at the right and bottom edges can reach past the picture. At width 6 the
				// second block covers columns 4 to 7, and its columns 6 and 7 are dropped instead
				// of spilling into the next row.
				const uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
				if (x < width && y < height)
					std::memcpy(out + (uint64_t(y) * width + x) * 4, px[i], 4);
			}
		}
}

namespace
{
	// stb_image reads a TGA whose pixels end early as if the rest were black: a cut or
	// damaged texture would load without a word. The pixel data the header promises must
	// all be there, plain or run-length coded.
	bool TgaDataIsComplete(const uint8_t* data, uint32_t size)
	{
		if (size < 18)
			return false;
		const uint32_t idLength = data[0], mapType = data[1], type = data[2];
		const uint32_t mapLength = uint32_t(data[5]) | uint32_t(data[6]) << 8, mapBits = data[7];
		const uint64_t width = uint32_t(data[12]) | uint32_t(data[13]) << 8;
		const uint64_t height = uint32_t(data[14]) | uint32_t(data[15]) << 8;
		const uint32_t pixelBytes = (uint32_t(data[16]) + 7) / 8;
		// Pixels start after the 18-byte header, the id field and the colour map. A map of 256
		// entries at 24 bits moves them by 768 bytes.
		uint64_t at = 18 + idLength + (mapType ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
		const uint64_t pixels = width * height;
		// With zero bytes per pixel the sums below would ask for no data, and an empty body would
		// count as complete.
		if (pixelBytes == 0)
			return false;
		// Types below 8 are not run-length coded, so one sum settles it: 64x64 at 24 bits with no
		// id or map needs 18 + 12288 bytes.
		if (type < 8)
			return at + pixels * pixelBytes <= size;
		for (uint64_t done = 0; done < pixels;)
		{
			if (at >= size)
				return false;
			const uint8_t packet = data[at++];
			// The low seven bits hold the count less one, and the high bit marks a run, which
			// stores one pixel for the whole count. 0x83 is four pixels from one stored value;
			// 0x03 is four stored pixels.
			const uint64_t count = (packet & 0x7Fu) + 1u;
			at += (packet & 0x80u) ? pixelBytes : count * pixelBytes;
			if (at > size)
				return false;
			// May pass the pixel total when the last packet is longer than needed;
			// DecodeTrueColourTga cuts such a packet to what is left.
			done += count;
		}
		return true;
	}
}

namespace
{
	// True-colour TGA files of 24 or 32 bits, plain or run-length coded, without a colour
	// map, read straight into B,G,R,A rows (TGA's own byte order). Every texture the game
	// ships is one of these; the rest go through stb_image. Returns false when the file is
	// another kind; the pixel data has already been found complete.
	bool DecodeTrueColourTga(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out)
	{
		const uint32_t idLength = data[0], mapType = data[1], type = data[2];
		const uint32_t width = uint32_t(data[12]) | uint32_t(data[13]) << 8;
		const uint32_t height = uint32_t(data[14]) | uint32_t(data[15]) << 8;
		const uint32_t bits = data[16], descriptor = data[17];
		// Descriptor bit 0x10 means rows run from right to left, which the writer below does not
		// handle.
		if (mapType != 0 || (type != 2 && type != 10) || (bits != 24 && bits != 32) || (descriptor & 0x10) ||
		    width == 0 || height == 0)
			return false;
		const uint32_t pixelBytes = bits / 8;
		const size_t pixels = size_t(width) * height;
		// With bit 0x20 clear the first stored row is the bottom one, so writing starts at the
		// last output row and moves up.
		const bool bottomUp = !(descriptor & 0x20);
		const uint8_t* in = data + 18 + idLength;
		const uint8_t* const end = data + size;
		out.resize(pixels * 4);
		// Pixels are written row by row straight to their place, whichever way the rows
		// are stored; a packet may run on into the next row.
		const size_t row = size_t(width) * 4;
		uint32_t y = 0, x = 0;
		uint8_t* o = out.data() + (bottomUp ? height - 1 : 0) * row;
		// Builds the pixel as one number whose bytes land in memory as B, G, R, A. Files of 24
		// bits carry no alpha and get 255.
		auto texel = [pixelBytes](const uint8_t* px)
		{
			return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
			       (pixelBytes == 4 ? uint32_t(px[3]) : 255u) << 24;
		};
		// Advances past n pixels just written in this row (n never crosses its end).
		auto advance = [&](uint32_t n)
		{
			x += n;
			o += size_t(n) * 4;
			// After the final row y equals height and o is left where it is, so no pointer outside
			// the buffer is formed.
			if (x == width && ++y < height)
			{
				x = 0;
				o = out.data() + (bottomUp ? height - 1 - y : y) * row;
			}
		};
		// count raw pixels from in.
		auto copy = [&](const uint8_t* from, size_t count)
		{
			while (count > 0)
			{
				// Cut at the row end, because in a bottom-up file the next row lies before this
				// one in memory and a longer copy would land in the wrong place.
				const uint32_t n = uint32_t(std::min<size_t>(count, width - x));
				if (pixelBytes == 4)
					std::memcpy(o, from, size_t(n) * 4);
				else
					for (uint32_t i = 0; i < n; ++i)
					{
						const uint32_t v = texel(from + 3 * size_t(i));
						std::memcpy(o + 4 * size_t(i), &v, 4);
					}
				from += size_t(n) * pixelBytes;
				count -= n;
				advance(n);
			}
		};
		if (type == 2)
		{
			// No length test here: this relies on TgaDataIsComplete having run first, as LoadStb
			// does.
			copy(in, pixels);
			return true;
		}
		for (size_t done = 0; done < pixels;)
		{
			if (in >= end)
				return false;
			const uint8_t packet = *in++;
			// Limited to the pixels still missing, so an overlong last packet cannot write past
			// out.
			size_t count = std::min<size_t>((packet & 0x7Fu) + 1u, pixels - done);
			done += count;
			if (packet & 0x80u)
			{
				if (size_t(end - in) < pixelBytes)
					return false;
				const uint32_t v = texel(in);
				in += pixelBytes;
				while (count > 0)
				{
					const uint32_t n = uint32_t(std::min<size_t>(count, width - x));
					for (uint32_t i = 0; i < n; ++i)
						std::memcpy(o + 4 * size_t(i), &v, 4);
					count -= n;
					advance(n);
				}
			}
			else
			{
				if (size_t(end - in) < count * pixelBytes)
					return false;
				copy(in, count);
				in += count * pixelBytes;
			}
		}
		return true;
	}
}

// Describes an image without keeping its pixels. A DDS goes through LoadDDS in a temporary image,
// so info is filled when that accepts the whole file; other kinds have their header read by
// stb_image. On failure info is left unchanged.
bool mxCImage::ReadInfo(const uint8_t* data, uint32_t size, mxSImageInfo& info)
{
	mxCImage image;
	if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
	{
		// The DDS parser validates the whole layout; pixel bytes are only referenced.
		if (!image.LoadDDS(data, size))
			return false;
		info = image.m_Info;
		return true;
	}
	int w = 0, h = 0, n = 0;
	if (!data || size == 0 || !stbi_info_from_memory(data, int(size), &w, &h, &n))
		return false;
	if (w <= 0 || h <= 0 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide)
		return false;
	info = {};
	info.uWidth = uint32_t(w);
	info.uHeight = uint32_t(h);
	info.uDepth = 1;
	info.uMipLevels = 1;
	info.eResourceType = IMAGE_RESOURCE_TEXTURE;
	// Follows the channel count in the file, not the memory layout: LoadStb stores four channels
	// even for a grey image reported as L8.
	info.eFormat = n == 4 ? IMAGE_FORMAT_A8R8G8B8 : n == 3 ? IMAGE_FORMAT_R8G8B8 : n == 2 ? IMAGE_FORMAT_A8L8 : IMAGE_FORMAT_L8;
	// TGA has no signature at its start, so it is what remains once PNG and BMP are ruled out.
	if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0)
		info.eFileFormat = IMAGE_FILE_PNG;
	else if (size >= 2 && data[0] == 'B' && data[1] == 'M')
		info.eFileFormat = IMAGE_FILE_BMP;
	else
		info.eFileFormat = IMAGE_FILE_TGA;
	return true;
}

bool mxCImage::Load(const uint8_t* data, uint32_t size)
{
	*this = mxCImage();
	if (!data || size == 0)
		return Fail("no data");
	if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
		return LoadDDS(data, size);
	return LoadStb(data, size);
}

// ReadInfo runs first because its size limit must hold before pixels are allocated, and because
// the file kind it finds decides whether the TGA checks apply.
bool mxCImage::LoadStb(const uint8_t* data, uint32_t size)
{
	if (!ReadInfo(data, size, m_Info))
		return Fail("not a readable TGA, PNG or BMP image");
	if (m_Info.eFileFormat == IMAGE_FILE_TGA && !TgaDataIsComplete(data, size))
		return Fail("TGA pixel data is shorter than its header says");
	m_eStorage = EStorage::BGRA8;
	m_Faces.assign(1, {});
	if (m_Info.eFileFormat == IMAGE_FILE_TGA)
	{
		// The direct decoder gets the first try. When it declines, this level is discarded with
		// whatever was written to it, and stb_image decodes the file from the start.
		SLevel level{m_Info.uWidth, m_Info.uHeight, 1, {}};
		if (DecodeTrueColourTga(data, size, level.Bytes))
		{
			m_Faces[0].push_back(std::move(level));
			return true;
		}
	}
	int w = 0, h = 0, n = 0;
	// Asking for four channels makes stb_image expand grey and RGB sources, so one loop serves
	// them all. It delivers R, G, B, A, hence the exchange of bytes 0 and 2.
	uint8_t* rgba = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
	if (!rgba)
		return Fail(stbi_failure_reason());
	SLevel level{uint32_t(w), uint32_t(h), 1, {}};
	level.Bytes.resize(size_t(w) * h * 4);
	for (size_t i = 0; i < size_t(w) * h; ++i)
	{
		level.Bytes[i * 4 + 0] = rgba[i * 4 + 2];
		level.Bytes[i * 4 + 1] = rgba[i * 4 + 1];
		level.Bytes[i * 4 + 2] = rgba[i * 4 + 0];
		level.Bytes[i * 4 + 3] = rgba[i * 4 + 3];
	}
	stbi_image_free(rgba);
	m_Faces[0].push_back(std::move(level));
	return true;
}

// Validates the header, picks a storage kind, then copies each level. Both callers have matched
// the magic and pass a fresh image. m_eStorage and m_Info are set at the end, so a refused file
// leaves them untouched.
bool mxCImage::LoadDDS(const uint8_t* data, uint32_t size)
{
	if (size < DDS_DATA || Read32(data + 4) != 124)
		return Fail("DDS header is truncated or has the wrong size");
	const uint32_t flags = Read32(data + DDS_FLAGS);
	const uint32_t width = Read32(data + DDS_WIDTH), height = Read32(data + DDS_HEIGHT);
	const uint32_t caps2 = Read32(data + DDS_CAPS2);
	const bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
	// Both flags are needed; otherwise the depth field is ignored and the image counts as one
	// slice deep.
	const bool volume = (caps2 & DDSCAPS2_VOLUME) != 0 && (flags & DDSD_DEPTH) != 0;
	const uint32_t depth = volume ? std::max(Read32(data + DDS_DEPTH), 1u) : 1;
	if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || depth > kMaxSide)
		return Fail("DDS size is zero or too large");
	if (cube && ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || width != height))
		return Fail("DDS cube map must have six square faces");
	if (cube && volume)
		return Fail("DDS cannot be both a cube map and a volume");

	uint32_t levels = (flags & DDSD_MIPMAPCOUNT) ? Read32(data + DDS_MIPCOUNT) : 1;
	// A stored count of 0 becomes 1, and an exaggerated one is cut to the full chain, which bounds
	// the loop below.
	levels = std::clamp(levels, 1u, FullChain(width, height, depth));

	const uint32_t pfFlags = Read32(data + DDS_PF_FLAGS);
	EStorage storage = EStorage::BGRA8;
	uint32_t format = IMAGE_FORMAT_UNKNOWN;
	bool swapRB = false, forceOpaque = false;
	if (pfFlags & DDPF_FOURCC)
	{
		format = Read32(data + DDS_PF_FOURCC);
		if (format == IMAGE_FORMAT_DXT1)
			storage = EStorage::DXT1;
		else if (format == IMAGE_FORMAT_DXT3)
			storage = EStorage::DXT3;
		else if (format == IMAGE_FORMAT_DXT5)
			storage = EStorage::DXT5;
		else
			return Fail("DDS compression is not DXT1, DXT3 or DXT5");
	}
	else if ((pfFlags & DDPF_RGB) && Read32(data + DDS_PF_BITS) == 32)
	{
		const uint32_t r = Read32(data + DDS_PF_RMASK), g = Read32(data + DDS_PF_GMASK), b = Read32(data + DDS_PF_BMASK);
		// Alpha counts when it is flagged and fills the top byte; any other mask makes the image
		// opaque.
		const bool alpha = (pfFlags & DDPF_ALPHAPIXELS) && Read32(data + DDS_PF_AMASK) == 0xFF000000u;
		// Red in the third byte of a little-endian pixel is already B, G, R, A in memory. The
		// mirrored masks mean R, G, B, A and need bytes 0 and 2 swapped.
		if (r == 0x00FF0000u && g == 0x0000FF00u && b == 0x000000FFu)
			swapRB = false;
		else if (r == 0x000000FFu && g == 0x0000FF00u && b == 0x00FF0000u)
			swapRB = true;
		else
			return Fail("DDS 32-bit layout is not A8R8G8B8 or X8R8G8B8");
		format = alpha ? IMAGE_FORMAT_A8R8G8B8 : IMAGE_FORMAT_X8R8G8B8;
		forceOpaque = !alpha;
	}
	else
		return Fail("DDS pixel format is not supported");

	// Walk the layout once, checking every level lies inside the file before copying.
	const uint32_t faces = cube ? 6 : 1;
	// Kept in 64 bits because a volume within the side limit can still describe 16384 * 16384 *
	// 16384 * 4 bytes, far beyond 32 bits.
	uint64_t offset = DDS_DATA;
	m_Faces.assign(faces, {});
	for (uint32_t f = 0; f < faces; ++f)
	{
		// Each face stores its whole mip chain before the next face begins, so sizes restart here
		// while offset runs on.
		uint32_t w = width, h = height, d = depth;
		for (uint32_t l = 0; l < levels; ++l)
		{
			const uint64_t bytes = LevelBytes(storage, w, h, d);
			if (offset + bytes > size)
				return Fail("DDS pixel data is shorter than its header says");
			SLevel level{w, h, d, std::vector<uint8_t>(data + offset, data + offset + bytes)};
			if (storage == EStorage::BGRA8 && (swapRB || forceOpaque))
				for (size_t i = 0; i < level.Bytes.size(); i += 4)
				{
					if (swapRB)
						std::swap(level.Bytes[i], level.Bytes[i + 2]);
					if (forceOpaque)
						level.Bytes[i + 3] = 255;
				}
			m_Faces[f].push_back(std::move(level));
			offset += bytes;
			// A side that reaches 1 stays there while the others shrink: 8x2 is followed by 4x1,
			// 2x1 and 1x1.
			w = std::max(w / 2, 1u);
			h = std::max(h / 2, 1u);
			d = std::max(d / 2, 1u);
		}
	}
	m_eStorage = storage;
	m_Info = {width, height, depth, levels, format,
	          cube ? IMAGE_RESOURCE_CUBE : volume ? IMAGE_RESOURCE_VOLUME : IMAGE_RESOURCE_TEXTURE, IMAGE_FILE_DDS};
	return true;
}

// Turns every level of every face into BGRA8 in place and does nothing when they already are.
// m_Info keeps the file's format, so m_eStorage is what tells how the bytes are laid out.
void mxCImage::Decompress()
{
	if (m_eStorage == EStorage::BGRA8)
		return;
	for (auto& face : m_Faces)
		for (auto& level : face)
		{
			std::vector<uint8_t> out(size_t(level.uWidth) * level.uHeight * 4 * level.uDepth);
			// Slices of a volume are compressed one by one, so both strides are those of a single
			// slice.
			const uint64_t sliceIn = LevelBytes(m_eStorage, level.uWidth, level.uHeight, 1);
			const uint64_t sliceOut = uint64_t(level.uWidth) * level.uHeight * 4;
			for (uint32_t s = 0; s < level.uDepth; ++s)
				DecodeDXT(m_eStorage, level.Bytes.data() + s * sliceIn, level.uWidth, level.uHeight,
				          out.data() + s * sliceOut);
			level.Bytes = std::move(out);
		}
	m_eStorage = EStorage::BGRA8;
}

// Brings the top level within the limits, each side on its own, so proportions may change:
// 1024x512 with limits of 256 becomes 256x256. Sides of 1 grow to 2.
void mxCImage::Clamp(uint32_t maxWidth, uint32_t maxHeight)
{
	if (m_Faces.empty())
		return;
	// Also keeps the upper bound of the clamps below from falling under their lower bound of 2,
	// which std::clamp does not allow.
	maxWidth = std::max(maxWidth, 2u);
	maxHeight = std::max(maxHeight, 2u);
	const uint32_t w = m_Info.uWidth, h = m_Info.uHeight;
	const uint32_t tw = std::clamp(w, 2u, maxWidth), th = std::clamp(h, 2u, maxHeight);
	if (tw == w && th == h)
		return;

	// A stored smaller level of exactly the wanted size is used as it is.
	for (uint32_t l = 1; l < GetLevelCount(); ++l)
	{
		const SLevel& level = m_Faces[0][l];
		if (level.uWidth == tw && level.uHeight == th)
		{
			// The faces share one chain of sizes, so the same number of leading levels goes from
			// each. Compressed data stays compressed: 1024x1024 with limits of 256 just loses two
			// levels.
			for (auto& face : m_Faces)
				face.erase(face.begin(), face.begin() + l);
			m_Info.uWidth = tw;
			m_Info.uHeight = th;
			// In a volume the depth has been halved along with the other sides, so it is taken
			// from the new top level.
			m_Info.uDepth = m_Faces[0][0].uDepth;
			m_Info.uMipLevels = GetLevelCount();
			return;
		}
	}

	// Otherwise resample the top level; the device rebuilds the smaller levels.
	Decompress();
	// Each slice is resized by itself and the depth stays as it was. The strides of 0 tell the
	// resizer that rows are tightly packed.
	for (auto& face : m_Faces)
	{
		SLevel& top = face[0];
		SLevel scaled{tw, th, top.uDepth, std::vector<uint8_t>(size_t(tw) * th * 4 * top.uDepth)};
		for (uint32_t s = 0; s < top.uDepth; ++s)
			stbir_resize_uint8(top.Bytes.data() + size_t(s) * w * h * 4, int(w), int(h), 0,
			                   scaled.Bytes.data() + size_t(s) * tw * th * 4, int(tw), int(th), 0, 4);
		// The old smaller levels go too, since their sizes no longer follow from the new top.
		face.assign(1, std::move(scaled));
	}
	m_Info.uWidth = tw;
	m_Info.uHeight = th;
	m_Info.uMipLevels = 1;
}
