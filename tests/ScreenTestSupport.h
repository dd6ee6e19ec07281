// ScreenTestSupport.h -- an engine core with a real device in a screen-space pass, picture comparison and small texture
// files, for the 2-D tests.
#pragma once

#include "tests/EngineGraphicsTestSupport.h"
#include "tests/GraphicsTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace screentest
{
	// A8R8G8B8 pixels, top row first.
	using Pixels = std::vector<uint32_t>;

	// An uncompressed TGA, top row first (24 bits unless alpha).
	std::vector<uint8_t> Tga(uint32_t width, uint32_t height, const Pixels& argb, bool alpha);
	// An uncompressed DDS, A8R8G8B8 (alpha) or X8R8G8B8, one level.
	std::vector<uint8_t> Dds(uint32_t width, uint32_t height, const Pixels& argb, bool alpha);
	// A DXT DDS whose every block is the given 8 (DXT1) or 16 (DXT5) bytes; levels as asked.
	std::vector<uint8_t> DdsBlocks(uint32_t fourcc, uint32_t width, uint32_t height, uint32_t levels,
	                               const std::vector<uint8_t>& block);
	Pixels Solid(uint32_t width, uint32_t height, uint32_t argb);

	class ScreenTest : public gfxtest::EngineGraphicsTest
	{
	protected:
		// Window, device, a begun scene cleared to clearColor, and the pixel projection of the
		// screen-space pass ((0, 0) top left, (width, height) bottom right).
		void OpenScreen(uint16_t width, uint16_t height, uint32_t clearColor = 0xFF000000);
		void Clear(uint32_t color);
		gfx::Device* Device() const;
		gfxtest::Image ReadBack() const;
		// The picture of width x height in clear, with rectangles [x0, x1) x [y0, y1) filled.
		struct SRect
		{
			uint32_t x0, y0, x1, y1, argb;
		};
		gfxtest::Image Expected(uint32_t clear, const std::vector<SRect>& rects) const;
		// Compares with a tolerance per channel (alpha ignored); on failure writes
		// <name>_actual.png, <name>_expected.png and <name>_diff.png under the build's
		// test-output folder.
		bool Matches(const gfxtest::Image& actual, const gfxtest::Image& expected, int tolerance, uint32_t maxBad,
		             const std::string& name) const;

		uint16_t m_uWidth = 0, m_uHeight = 0;
	};

	// Red, green and blue channels of an A8R8G8B8 value, within tolerance of each other.
	bool Near(uint32_t a, uint32_t b, int tolerance);
} // namespace screentest
