// ImageTests.cpp -- texture file decoding: DDS layouts, stb formats, DXT blocks, clamping.
#include "engine/mxCImage.h"

#include <gtest/gtest.h>
#include <stb_dxt.h>
#include <stb_image_write.h>

#include <cstring>
#include <vector>

namespace
{
	void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
	{
		for (int i = 0; i < 4; ++i)
			v[at + i] = uint8_t(x >> (8 * i));
	}

	// A DDS header; pixel bytes are appended by the caller.
	std::vector<uint8_t> DdsHeader(uint32_t w, uint32_t h, uint32_t mips, uint32_t fourcc, bool alpha, uint32_t caps2 = 0,
	                               uint32_t depth = 0)
	{
		std::vector<uint8_t> d(128, 0);
		std::memcpy(d.data(), "DDS ", 4);
		Put32(d, 4, 124);
		Put32(d, 8, 0x1007 | (mips > 1 ? 0x20000 : 0) | (depth ? 0x800000 : 0));
		Put32(d, 12, h);
		Put32(d, 16, w);
		Put32(d, 24, depth);
		Put32(d, 28, mips);
		Put32(d, 76, 32);
		if (fourcc)
		{
			Put32(d, 80, 0x4);
			Put32(d, 84, fourcc);
		}
		else
		{
			Put32(d, 80, 0x40 | (alpha ? 1 : 0));
			Put32(d, 88, 32);
			Put32(d, 92, 0x00FF0000);
			Put32(d, 96, 0x0000FF00);
			Put32(d, 100, 0x000000FF);
			Put32(d, 104, alpha ? 0xFF000000 : 0);
		}
		Put32(d, 112, caps2);
		return d;
	}

	void AppendBGRA(std::vector<uint8_t>& d, uint32_t pixels, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
	{
		for (uint32_t i = 0; i < pixels; ++i)
			d.insert(d.end(), {b, g, r, a});
	}

	std::vector<uint8_t> ToMemory(int (*writer)(stbi_write_func*, void*, int, int, int, const void*), int w, int h,
	                              int comp, const std::vector<uint8_t>& pixels)
	{
		std::vector<uint8_t> out;
		writer([](void* ctx, void* data, int size) {
			auto* v = static_cast<std::vector<uint8_t>*>(ctx);
			v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
		}, &out, w, h, comp, pixels.data());
		return out;
	}

	int WritePng(stbi_write_func* f, void* c, int w, int h, int comp, const void* d)
	{
		return stbi_write_png_to_func(f, c, w, h, comp, d, 0);
	}
}

TEST(Image, UncompressedDdsKeepsItsFormatAndForcesOpaqueWithoutAlpha)
{
	const struct { bool alpha; uint32_t format; uint8_t expectedAlpha; } cases[] = {
		{true, IMAGE_FORMAT_A8R8G8B8, 0x40},
		{false, IMAGE_FORMAT_X8R8G8B8, 0xFF},
	};
	for (const auto& c : cases)
	{
		auto dds = DdsHeader(4, 2, 1, 0, c.alpha);
		AppendBGRA(dds, 8, 10, 20, 30, 0x40);
		mxCImage image;
		ASSERT_TRUE(image.Load(dds.data(), uint32_t(dds.size()))) << image.GetError();
		EXPECT_EQ(image.GetInfo().eFormat, c.format);
		EXPECT_EQ(image.GetInfo().eFileFormat, IMAGE_FILE_DDS);
		const auto& px = image.GetLevel(0, 0).Bytes;
		ASSERT_EQ(px.size(), 32u);
		EXPECT_EQ(px[0], 10);
		EXPECT_EQ(px[2], 30);
		EXPECT_EQ(px[3], c.expectedAlpha);
	}
}

TEST(Image, DxtBlocksDecodeToTheirColours)
{
	// One opaque red block compressed by stb, and a DXT5 block with a constant alpha.
	uint8_t rgba[16 * 4];
	for (int i = 0; i < 16; ++i)
	{
		rgba[i * 4 + 0] = 255;
		rgba[i * 4 + 1] = 0;
		rgba[i * 4 + 2] = 0;
		rgba[i * 4 + 3] = 128;
	}
	uint8_t dxt1[8], dxt5[16];
	stb_compress_dxt_block(dxt1, rgba, 0, STB_DXT_NORMAL);
	stb_compress_dxt_block(dxt5, rgba, 1, STB_DXT_NORMAL);

	uint8_t out[16 * 4];
	mxCImage::DecodeDXT(mxCImage::EStorage::DXT1, dxt1, 4, 4, out);
	EXPECT_EQ(out[0], 0);    // blue
	EXPECT_EQ(out[2], 255);  // red
	EXPECT_EQ(out[3], 255);
	mxCImage::DecodeDXT(mxCImage::EStorage::DXT5, dxt5, 4, 4, out);
	EXPECT_EQ(out[2], 255);
	EXPECT_NEAR(out[3], 128, 2);
}

TEST(Image, CubeMapWithMipChainAndTruncatedFilesAreRefused)
{
	// The engine's black cube: DXT1, 4 × 4 faces, three levels (4, 2, 1) -> 3 blocks a face.
	auto cube = DdsHeader(4, 4, 3, IMAGE_FORMAT_DXT1, false, 0x200 | 0xFC00);
	cube.resize(cube.size() + 6 * 3 * 8, 0);
	mxCImage image;
	ASSERT_TRUE(image.Load(cube.data(), uint32_t(cube.size()))) << image.GetError();
	EXPECT_EQ(image.GetInfo().eResourceType, IMAGE_RESOURCE_CUBE);
	EXPECT_EQ(image.GetFaceCount(), 6u);
	EXPECT_EQ(image.GetLevelCount(), 3u);
	EXPECT_EQ(image.GetLevel(5, 2).uWidth, 1u);

	// Every shortening of the file is refused, never read past.
	for (size_t cut = 1; cut <= 8 * 3; cut += 7)
	{
		std::vector<uint8_t> shorter(cube.begin(), cube.end() - long(cut));
		EXPECT_FALSE(image.Load(shorter.data(), uint32_t(shorter.size())));
	}

	// Headers that claim absurd sizes or too many levels.
	auto huge = DdsHeader(1u << 30, 4, 1, IMAGE_FORMAT_DXT1, false);
	EXPECT_FALSE(image.Load(huge.data(), uint32_t(huge.size())));
	auto manyMips = DdsHeader(2, 2, 40, 0, true);
	AppendBGRA(manyMips, 4 + 1, 0, 0, 0, 0);
	ASSERT_TRUE(image.Load(manyMips.data(), uint32_t(manyMips.size())));
	EXPECT_EQ(image.GetLevelCount(), 2u);
}

TEST(Image, StbFormatsReportTheirSourceFormat)
{
	const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
	auto tga = ToMemory(stbi_write_tga_to_func, 2, 2, 3, rgb);
	mxCImage image;
	ASSERT_TRUE(image.Load(tga.data(), uint32_t(tga.size()))) << image.GetError();
	EXPECT_EQ(image.GetInfo().eFormat, IMAGE_FORMAT_R8G8B8);
	EXPECT_EQ(image.GetInfo().eFileFormat, IMAGE_FILE_TGA);
	const auto& px = image.GetLevel(0, 0).Bytes;
	EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 8)), (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255}));

	const std::vector<uint8_t> rgba(4 * 4 * 4, 100);
	auto png = ToMemory(WritePng, 4, 4, 4, rgba);
	ASSERT_TRUE(image.Load(png.data(), uint32_t(png.size())));
	EXPECT_EQ(image.GetInfo().eFormat, IMAGE_FORMAT_A8R8G8B8);
	EXPECT_EQ(image.GetInfo().eFileFormat, IMAGE_FILE_PNG);

	const uint8_t junk[] = {1, 2, 3, 4, 5};
	EXPECT_FALSE(image.Load(junk, sizeof(junk)));
}

// A TGA whose pixels end before the header's size is refused, plain or run-length coded,
// instead of loading with its missing part black.
TEST(Image, TruncatedTgaFilesAreRefused)
{
	std::vector<uint8_t> rgb(8 * 8 * 3);
	for (size_t i = 0; i < rgb.size(); ++i)
		rgb[i] = uint8_t(i * 37 + (i >> 3) * 11);
	for (int rle : {0, 1})
	{
		stbi_write_tga_with_rle = rle;
		const auto tga = ToMemory(stbi_write_tga_to_func, 8, 8, 3, rgb);
		mxCImage image;
		ASSERT_TRUE(image.Load(tga.data(), uint32_t(tga.size()))) << rle << ": " << image.GetError();
		for (size_t cut : {tga.size() - 1, tga.size() / 2, size_t(19)})
		{
			EXPECT_FALSE(image.Load(tga.data(), uint32_t(cut))) << "rle " << rle << ", " << cut << " bytes";
			EXPECT_STRNE(image.GetError(), "") << cut;
		}
	}
	stbi_write_tga_with_rle = 1;
}

TEST(Image, ClampUsesAStoredLevelOrResamplesAndNeverGoesBelowTwo)
{
	auto dds = DdsHeader(8, 8, 4, 0, true);
	AppendBGRA(dds, 64, 1, 1, 1, 255);
	AppendBGRA(dds, 16, 2, 2, 2, 255);
	AppendBGRA(dds, 4, 3, 3, 3, 255);
	AppendBGRA(dds, 1, 4, 4, 4, 255);
	mxCImage image;
	ASSERT_TRUE(image.Load(dds.data(), uint32_t(dds.size())));
	image.Clamp(4, 4);
	EXPECT_EQ(image.GetInfo().uWidth, 4u);
	EXPECT_EQ(image.GetLevel(0, 0).Bytes[0], 2);  // the stored 4 × 4 level
	EXPECT_EQ(image.GetLevelCount(), 3u);

	const std::vector<uint8_t> rgb(16 * 8 * 3, 200);
	auto tga = ToMemory(stbi_write_tga_to_func, 16, 8, 3, rgb);
	ASSERT_TRUE(image.Load(tga.data(), uint32_t(tga.size())));
	image.Clamp(4, 4);
	EXPECT_EQ(image.GetInfo().uWidth, 4u);
	EXPECT_EQ(image.GetInfo().uHeight, 4u);
	EXPECT_EQ(image.GetLevel(0, 0).Bytes.size(), 64u);
	EXPECT_NEAR(image.GetLevel(0, 0).Bytes[0], 200, 1);

	const std::vector<uint8_t> one = {5, 6, 7};
	auto tiny = ToMemory(stbi_write_tga_to_func, 1, 1, 3, one);
	ASSERT_TRUE(image.Load(tiny.data(), uint32_t(tiny.size())));
	image.Clamp(2048, 2048);
	EXPECT_EQ(image.GetInfo().uWidth, 2u);
	EXPECT_EQ(image.GetInfo().uHeight, 2u);
}

namespace
{
	// A true-colour TGA of w × h pixels given top row first as B,G,R,A; stored bottom-up
	// unless topDown, run-length coded when rle (a run for each stretch of equal pixels,
	// raw packets between them), with an image id of idLength bytes before the pixels.
	std::vector<uint8_t> TrueColourTga(uint32_t w, uint32_t h, const std::vector<uint8_t>& bgra, uint32_t bits,
	                                   bool rle, bool topDown, uint8_t idLength)
	{
		const uint32_t n = bits / 8;
		std::vector<uint8_t> t(18, 0);
		t[0] = idLength;
		t[2] = rle ? 10 : 2;
		t[12] = uint8_t(w);
		t[13] = uint8_t(w >> 8);
		t[14] = uint8_t(h);
		t[15] = uint8_t(h >> 8);
		t[16] = uint8_t(bits);
		t[17] = uint8_t((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0));
		t.insert(t.end(), idLength, 0x5A);
		std::vector<const uint8_t*> order;
		for (uint32_t r = 0; r < h; ++r)
		{
			const uint32_t y = topDown ? r : h - 1 - r;
			for (uint32_t x = 0; x < w; ++x)
				order.push_back(&bgra[(size_t(y) * w + x) * 4]);
		}
		auto same = [&](size_t a, size_t b) { return std::memcmp(order[a], order[b], n) == 0; };
		for (size_t i = 0; i < order.size();)
		{
			size_t run = 1;
			while (rle && i + run < order.size() && run < 128 && same(i, i + run))
				++run;
			if (rle && run > 1)
			{
				t.push_back(uint8_t(0x80 | (run - 1)));
				t.insert(t.end(), order[i], order[i] + n);
				i += run;
				continue;
			}
			size_t raw = 1;
			while (rle && i + raw < order.size() && raw < 128 && !(i + raw + 1 < order.size() && same(i + raw, i + raw + 1)))
				++raw;
			if (!rle)
				raw = order.size();
			if (rle)
				t.push_back(uint8_t(raw - 1));
			for (size_t k = 0; k < raw; ++k)
				t.insert(t.end(), order[i + k], order[i + k] + n);
			i += raw;
		}
		return t;
	}
}

// The game's own pictures (24- and 32-bit true colour, plain or run-length coded, either
// row order) come out as the same B,G,R,A rows whichever way they were stored.
TEST(Image, TrueColourTgaDecodesToTopDownBgraRows)
{
	const uint32_t w = 5, h = 3;
	std::vector<uint8_t> bgra;
	for (uint32_t i = 0; i < w * h; ++i)
	{
		// Pixels 5-9 (the middle row) are equal, so run-length coding has a run across them.
		const uint32_t v = i >= 5 && i < 10 ? 99 : i;
		bgra.insert(bgra.end(), {uint8_t(v * 3), uint8_t(v * 5 + 1), uint8_t(v * 7 + 2), uint8_t(255 - v)});
	}
	for (uint32_t bits : {24u, 32u})
		for (bool rle : {false, true})
			for (bool topDown : {false, true})
				for (uint8_t id : {uint8_t(0), uint8_t(3)})
				{
					const auto tga = TrueColourTga(w, h, bgra, bits, rle, topDown, id);
					mxCImage image;
					ASSERT_TRUE(image.Load(tga.data(), uint32_t(tga.size())))
					    << bits << " rle " << rle << " top " << topDown << ": " << image.GetError();
					EXPECT_EQ(image.GetInfo().eFormat, bits == 32 ? IMAGE_FORMAT_A8R8G8B8 : IMAGE_FORMAT_R8G8B8);
					std::vector<uint8_t> expected = bgra;
					if (bits == 24)
						for (size_t i = 3; i < expected.size(); i += 4)
							expected[i] = 255;
					EXPECT_EQ(image.GetLevel(0, 0).Bytes, expected)
					    << bits << " bits, rle " << rle << ", top-down " << topDown << ", id " << int(id);
				}
}

// A run-length packet that runs past the last pixel ends the picture there.
TEST(Image, TgaRunPastTheLastPixelStopsAtIt)
{
	std::vector<uint8_t> tga(18, 0);
	tga[2] = 10;
	tga[12] = 2;
	tga[14] = 2;
	tga[16] = 24;
	tga[17] = 0x20;
	tga.insert(tga.end(), {0x80 | 9, 10, 20, 30});  // ten pixels for a picture of four
	mxCImage image;
	ASSERT_TRUE(image.Load(tga.data(), uint32_t(tga.size()))) << image.GetError();
	EXPECT_EQ(image.GetLevel(0, 0).Bytes,
	          (std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
}
