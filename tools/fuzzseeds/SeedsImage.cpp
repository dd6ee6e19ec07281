// SeedsImage.cpp -- seeds for the texture decoder: a small DDS of each kind, TGA, PNG and BMP pictures.
#include "tools/fuzzseeds/Seeds.h"

#include <stb_image_write.h>

#include <cstring>

namespace
{
	using seeds::SSeed;
	using Bytes = std::vector<uint8_t>;

	// Overwrites four bytes in place, low byte first; at + 4 must not pass the end of d.
	void Put32(Bytes& d, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			d[at + i] = uint8_t(v >> (8 * i));
	}

	// A DDS header; caps2 makes cube maps (0xFE00) and volumes (0x200000).
	Bytes DdsHeader(uint32_t w, uint32_t h, uint32_t depth, uint32_t levels, uint32_t caps2)
	{
		// Four bytes of signature and a 124-byte header. Offsets below count from the start of the
		// file, and fields that are not set stay zero.
		Bytes d(128, 0);
		Put32(d, 0, 0x20534444);
		Put32(d, 4, 124);
		Put32(d, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | (depth > 1 ? 0x800000 : 0));
		Put32(d, 12, h);
		Put32(d, 16, w);
		Put32(d, 24, depth);
		Put32(d, 28, levels);
		Put32(d, 76, 32);
		Put32(d, 108, 0x1000);
		Put32(d, 112, caps2);
		return d;
	}

	Bytes DdsDxt(uint32_t fourcc, uint32_t w, uint32_t h, uint32_t levels, uint32_t faces, size_t blockBytes)
	{
		// Six faces make a cube map; any other count leaves the cube flags out.
		Bytes d = DdsHeader(w, h, 1, levels, faces == 6 ? 0xFE00 : 0);
		Put32(d, 80, 0x4);
		Put32(d, 84, fourcc);
		uint8_t seed = 1;
		for (uint32_t f = 0; f < faces; ++f)
			for (uint32_t l = 0; l < levels; ++l)
			{
				// Each level halves the size but never goes below 1, so 8 wide gives 8, 4, 2, 1.
				const uint32_t lw = w >> l ? w >> l : 1, lh = h >> l ? h >> l : 1;
				// Blocks cover 4 x 4 pixels and partial ones count in full. An 8 x 8 picture with
				// four levels and 8-byte blocks takes 32 + 8 + 8 + 8 = 56 bytes. All levels of one
				// face come before the next face.
				const size_t bytes = size_t((lw + 3) / 4) * ((lh + 3) / 4) * blockBytes;
				// Each byte follows from the one before (1, 40, 47, ...), so the filler varies but
				// is the same on every run.
				for (size_t i = 0; i < bytes; ++i)
					d.push_back(seed = uint8_t(seed * 33 + 7));
			}
		return d;
	}

	Bytes DdsArgb(uint32_t w, uint32_t h, uint32_t depth, bool alpha)
	{
		// More than one slice turns the picture into a volume; it has a single level either way.
		Bytes d = DdsHeader(w, h, depth, 1, depth > 1 ? 0x200000 : 0);
		Put32(d, 80, 0x40 | (alpha ? 0x1 : 0));
		Put32(d, 88, 32);
		Put32(d, 92, 0x00FF0000);
		Put32(d, 96, 0x0000FF00);
		Put32(d, 100, 0x000000FF);
		Put32(d, 104, alpha ? 0xFF000000 : 0);
		for (uint32_t i = 0; i < w * h * depth * 4; ++i)
			d.push_back(uint8_t(i * 37));
		return d;
	}

	// A small colourful picture: comp 3 (RGB) or 4 (RGBA).
	Bytes Picture(uint32_t w, uint32_t h, int comp)
	{
		Bytes p;
		for (uint32_t y = 0; y < h; ++y)
			for (uint32_t x = 0; x < w; ++x)
			{
				// The ramps stop short of 255: at width 6 the last column has 5 * 255 / 6 = 212.
				p.push_back(uint8_t(x * 255 / w));
				p.push_back(uint8_t(y * 255 / h));
				p.push_back(uint8_t((x ^ y) * 40));
				if (comp == 4)
					p.push_back(uint8_t(128 + x * 8));
			}
		return p;
	}

	// The encoder may hand over its output in several pieces, so each is added at the end in the
	// order it comes.
	void Append(void* context, void* data, int size)
	{
		auto* out = static_cast<Bytes*>(context);
		const auto* p = static_cast<const uint8_t*>(data);
		out->insert(out->end(), p, p + size);
	}

	// Any kind other than png and bmp ends up as a TGA, run-length coded only for tga-rle.
	Bytes Encoded(const char* kind, uint32_t w, uint32_t h, int comp)
	{
		const Bytes pixels = Picture(w, h, comp);
		Bytes out;
		if (std::strcmp(kind, "png") == 0)
			stbi_write_png_to_func(Append, &out, int(w), int(h), comp, pixels.data(), int(w) * comp);
		else if (std::strcmp(kind, "bmp") == 0)
			stbi_write_bmp_to_func(Append, &out, int(w), int(h), comp, pixels.data());
		else
		{
			// This switch is a global of the library, so it is set for this one picture and put
			// back to 1, its default, afterwards.
			stbi_write_tga_with_rle = std::strcmp(kind, "tga-rle") == 0 ? 1 : 0;
			stbi_write_tga_to_func(Append, &out, int(w), int(h), comp, pixels.data());
			stbi_write_tga_with_rle = 1;
		}
		return out;
	}

	std::vector<SSeed> ImageSeeds()
	{
		return {
		    {"dxt1_8x8_mips.dds", DdsDxt(0x31545844, 8, 8, 4, 1, 8)},
		    {"dxt5_8x4.dds", DdsDxt(0x35545844, 8, 4, 1, 1, 16)},
		    {"dxt3_4x4.dds", DdsDxt(0x33545844, 4, 4, 1, 1, 16)},
		    {"cube_dxt1_4x4.dds", DdsDxt(0x31545844, 4, 4, 3, 6, 8)},
		    {"a8r8g8b8_4x4.dds", DdsArgb(4, 4, 1, true)},
		    {"x8r8g8b8_volume.dds", DdsArgb(2, 2, 2, false)},
		    {"rgb_6x4.tga", Encoded("tga", 6, 4, 3)},
		    {"rgba_rle_5x3.tga", Encoded("tga-rle", 5, 3, 4)},
		    {"rgba_7x5.png", Encoded("png", 7, 5, 4)},
		    {"rgb_5x5.bmp", Encoded("bmp", 5, 5, 3)},
		};
	}

	const seeds::STarget kTargets[] = {
	    {"fuzz_image", ImageSeeds},
	};
} // namespace

const seeds::STargetGroup seeds::g_ImageTargets = {kTargets, sizeof(kTargets) / sizeof(kTargets[0])};
