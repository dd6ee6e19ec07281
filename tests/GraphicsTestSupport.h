// GraphicsTestSupport.h -- a hidden window with a real device for graphics tests, and picture comparison.
#pragma once

#include "platform/GraphicsDevice.h"
#include "tests/TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest
{
	struct Image
	{
		uint32_t             width = 0, height = 0;
		std::vector<uint8_t> rgba;  // top row first
		// A8R8G8B8 of one pixel.
		uint32_t At(uint32_t x, uint32_t y) const;
	};

	// Pixel projection of the engine's screen-space camera: (0, 0) top left, (w, h) bottom right.
	void PixelProjection(float out[16], float width, float height);

	struct SScreenVertex
	{
		float    x, y, z;
		uint32_t color;
		float    u, v;
	};
	// The four corners of a w x h quad centred on (cx, cy), shifted by half a pixel as the
	// quad manager draws it, as a triangle strip.
	void Quad(SScreenVertex out[4], float cx, float cy, float w, float h, uint32_t color);

	// Opens SDL video (offscreen driver), a hidden window and a device of the given size.
	class GraphicsTest : public test::EngineTest
	{
	protected:
		void SetUp() override;
		void TearDown() override;
		bool OpenDevice(uint32_t width, uint32_t height, bool multisample = false);
		void CloseDevice();
		Image ReadBack(gfx::Surface* surface = nullptr);
		// Draws a screen-space quad with the fixed-function path through the pixel camera.
		void DrawQuad(float cx, float cy, float w, float h, uint32_t color);
		// Writes actual and difference pictures next to the test output when they differ by more
		// than tolerance in any channel of more than maxBad pixels.
		bool Matches(const Image& actual, const Image& expected, int tolerance, uint32_t maxBad, const std::string& name);

		void*          m_pWindow = nullptr;
		gfx::Device*   m_pDevice = nullptr;
		gfx::VertexDecl* m_pScreenDecl = nullptr;
	};
}
