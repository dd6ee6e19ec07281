// ScreenTestSupport.cpp -- the screen-space test fixture, texture file makers and picture comparison.
#include "tests/ScreenTestSupport.h"

#include "engine/mxCD3D.h"

#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>

namespace screentest
{
	namespace
	{
		// Builds small TGA and DDS files in memory, opens a window and device for drawing in pixel
		// coordinates, and judges the drawn picture against one computed on the CPU. A test calls
		// OpenScreen first, since it stores the size that Expected uses and begins the scene;
		// after drawing, it hands ReadBack and Expected to Matches. Colours are packed with alpha
		// in the top byte and blue in the lowest, while pictures hold red, green, blue and alpha
		// bytes in that order, so Expected has to reorder them.
		void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
		{
			d[at] = uint8_t(v);
			d[at + 1] = uint8_t(v >> 8);
			d[at + 2] = uint8_t(v >> 16);
			d[at + 3] = uint8_t(v >> 24);
		}

		// The 128 bytes are a four-byte magic and a 124-byte header, so offsets here count from
		// the start of the file, four more than within the header. Of the pixel format only its
		// size, 32 at offset 76, is set; the caller must fill the rest from offset 80 on.
		std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t levels)
		{
			std::vector<uint8_t> d(128, 0);
			Put32(d, 0, 0x20534444);
			Put32(d, 4, 124);
			Put32(d, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
			Put32(d, 12, height);
			Put32(d, 16, width);
			Put32(d, 28, levels);
			Put32(d, 76, 32);
			Put32(d, 108, 0x1000);
			return d;
		}
	} // namespace

	Pixels Solid(uint32_t width, uint32_t height, uint32_t argb)
	{
		return Pixels(size_t(width) * height, argb);
	}

	std::vector<uint8_t> Tga(uint32_t width, uint32_t height, const Pixels& argb, bool alpha)
	{
		std::vector<uint8_t> t(18, 0);
		t[2] = 2;
		t[12] = uint8_t(width);
		t[13] = uint8_t(width >> 8);
		t[14] = uint8_t(height);
		t[15] = uint8_t(height >> 8);
		t[16] = alpha ? 32 : 24;
		t[17] = uint8_t(0x20 | (alpha ? 8 : 0)); // top row first
		// Going from the low byte up gives blue, green, red, the order TGA stores: 0xFF102030
		// becomes 30 20 10, with FF after it when alpha is kept.
		for (uint32_t c : argb)
		{
			t.push_back(uint8_t(c));
			t.push_back(uint8_t(c >> 8));
			t.push_back(uint8_t(c >> 16));
			if (alpha)
				t.push_back(uint8_t(c >> 24));
		}
		return t;
	}

	std::vector<uint8_t> Dds(uint32_t width, uint32_t height, const Pixels& argb, bool alpha)
	{
		std::vector<uint8_t> d = DdsHeader(width, height, 1);
		Put32(d, 80, 0x40 | (alpha ? 0x1 : 0));
		Put32(d, 88, 32);
		Put32(d, 92, 0x00FF0000);
		Put32(d, 96, 0x0000FF00);
		Put32(d, 100, 0x000000FF);
		// Without alpha a pixel still takes four bytes; the zero mask is what tells a reader to
		// ignore the top one.
		Put32(d, 104, alpha ? 0xFF000000 : 0);
		for (uint32_t c : argb)
			for (int b = 0; b < 4; ++b)
				d.push_back(uint8_t(c >> (8 * b)));
		return d;
	}

	std::vector<uint8_t> DdsBlocks(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t levels,
	                               const std::vector<uint8_t>& block)
	{
		std::vector<uint8_t> d = DdsHeader(width, height, levels);
		Put32(d, 80, 0x4);
		Put32(d, 84, fourcc);
		for (uint32_t l = 0; l < levels; ++l)
		{
			// Sides halve per level but stop at 1, and rounding up to whole 4 x 4 blocks gives
			// even a 1 x 1 level one block. An 8 x 8 texture with 4 levels gets 4, 1, 1 and 1
			// blocks.
			uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
			uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
			for (uint32_t b = 0; b < blocks; ++b)
				d.insert(d.end(), block.begin(), block.end());
		}
		return d;
	}

	bool Near(uint32_t a, uint32_t b, int tolerance)
	{
		for (int shift = 0; shift < 24; shift += 8)
			if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
				return false;
		return true;
	}

	void ScreenTest::OpenScreen(uint16_t width, uint16_t height, uint32_t clearColor)
	{
		m_uWidth = width;
		m_uHeight = height;
		MakeWindow(width, height);
		m_Core.SetVSync(false);
		ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
		gfx::Device* d = Device();
		float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		gfxtest::PixelProjection(proj, width, height);
		d->SetTransform(gfx::ETransform::Projection, proj);
		d->SetTransform(gfx::ETransform::View, id);
		d->SetTransform(gfx::ETransform::World, id);
		// The device wrapper turns the scissor test on; the pass covers the whole screen.
		d->SetScissorRect({0, 0, width, height});
		d->BeginScene();
		Clear(clearColor);
	}

	void ScreenTest::Clear(uint32_t color)
	{
		Device()->Clear(gfx::ClearTarget | gfx::ClearZBuffer, color, 1.0f, 0);
	}

	gfx::Device* ScreenTest::Device() const
	{
		return m_Core.GetD3D()->GetDevice();
	}

	gfxtest::Image ScreenTest::ReadBack() const
	{
		gfxtest::Image img;
		Device()->ReadPixels(Device()->GetBackBuffer(), img.rgba, img.width, img.height);
		return img;
	}

	gfxtest::Image ScreenTest::Expected(uint32_t clear, const std::vector<SRect>& rects) const
	{
		gfxtest::Image img;
		img.width = m_uWidth;
		img.height = m_uHeight;
		img.rgba.resize(size_t(m_uWidth) * m_uHeight * 4);
		for (uint32_t y = 0; y < m_uHeight; ++y)
			for (uint32_t x = 0; x < m_uWidth; ++x)
			{
				// Where rectangles overlap the last one in the list wins, as if they were drawn in
				// order.
				uint32_t c = clear;
				for (const SRect& r : rects)
					if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
						c = r.argb;
				uint8_t* p = &img.rgba[(size_t(y) * m_uWidth + x) * 4];
				p[0] = uint8_t(c >> 16);
				p[1] = uint8_t(c >> 8);
				p[2] = uint8_t(c);
				p[3] = 255;
			}
		return img;
	}

	bool ScreenTest::Matches(const gfxtest::Image& actual, const gfxtest::Image& expected, int tolerance,
	                         uint32_t maxBad, const std::string& name) const
	{
		if (actual.width != expected.width || actual.height != expected.height)
		{
			ADD_FAILURE() << name << ": size " << actual.width << "x" << actual.height << " against " << expected.width
			              << "x" << expected.height;
			return false;
		}
		// Starting at 255 keeps the difference picture opaque, because the loop writes only the
		// three colour channels.
		std::vector<uint8_t> diff(actual.rgba.size(), 255);
		uint32_t bad = 0;
		for (size_t i = 0; i < actual.rgba.size(); i += 4)
		{
			bool off = false;
			for (int c = 0; c < 3; ++c)
			{
				int d = std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c]));
				// Differences are shown four times as strong: 10 becomes 40, and 64 or more is
				// held at 255.
				diff[i + c] = uint8_t(std::min(255, d * 4));
				off = off || d > tolerance;
			}
			bad += off ? 1 : 0;
		}
		if (bad <= maxBad)
			return true;
		std::filesystem::path dir = std::filesystem::path(FLOEBRAWL_BINARY_DIR) / "test-output";
		// With an error code the call does not throw, so a folder that cannot be made still leads
		// to the failure message below.
		std::error_code ec;
		std::filesystem::create_directories(dir, ec);
		int w = int(actual.width), h = int(actual.height);
		stbi_write_png((dir / (name + "_actual.png")).c_str(), w, h, 4, actual.rgba.data(), w * 4);
		stbi_write_png((dir / (name + "_expected.png")).c_str(), w, h, 4, expected.rgba.data(), w * 4);
		stbi_write_png((dir / (name + "_diff.png")).c_str(), w, h, 4, diff.data(), w * 4);
		ADD_FAILURE() << name << ": " << bad << " pixels differ; pictures in " << dir.string();
		return false;
	}
} // namespace screentest
