// GraphicsTestSupport.cpp -- hidden SDL window, device, read-back and picture comparison for graphics tests.
#include "tests/GraphicsTestSupport.h"

#include <SDL2/SDL.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace gfxtest
{
	// Packs the stored R, G, B, A bytes into one ARGB word: bytes 10, 20, 30, 40 (hex) give
	// 0x40102030. Nothing checks the range, so x must be below width and y below height.
	uint32_t Image::At(uint32_t x, uint32_t y) const
	{
		// Widening y first keeps the row offset from wrapping in 32 bits.
		const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
		return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
	}

	// Matrix for row vectors, translation in the last four values: x becomes 2x/w - 1 and y
	// becomes 1 - 2y/h. At w = 640, x = 0 lands on -1 and x = 640 on 1. Neither size may be 0.
	void PixelProjection(float m[16], float w, float h)
	{
		// Ortho(w, h, -1, 1) x Scaling(1, -1, 1) x Translation(-1, 1, 0).
		const float r[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1};
		std::memcpy(m, r, sizeof(r));
	}

	// Corners go top left, top right, bottom left, bottom right, the order a two-triangle strip
	// needs to cover the rectangle. With cx = 10 and w = 4, x runs from 7.5 to 11.5.
	void Quad(SScreenVertex out[4], float cx, float cy, float w, float h, uint32_t color)
	{
		float hw = w * 0.5f, hh = h * 0.5f;
		out[0] = {cx - hw - 0.5f, cy - hh - 0.5f, 0, color, 0, 0};
		out[1] = {cx + hw - 0.5f, cy - hh - 0.5f, 0, color, 1, 0};
		out[2] = {cx - hw - 0.5f, cy + hh - 0.5f, 0, color, 0, 1};
		out[3] = {cx + hw - 0.5f, cy + hh - 0.5f, 0, color, 1, 1};
	}

	void GraphicsTest::SetUp()
	{
		// A fatal assertion: without video the test body does not run.
		ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
		// A reference of our own keeps the GL library loaded when the window goes (see TearDown).
		SDL_GL_LoadLibrary(nullptr);
	}

	void GraphicsTest::TearDown()
	{
		// Video stays up until the process ends: quitting it unloads the GL driver, and the
		// leak checker could then no longer tell the driver's own small leaks from ours.
		CloseDevice();
	}

	// Gives up at the first step that fails. Call CloseDevice before opening a second device, as
	// the members are simply overwritten.
	bool GraphicsTest::OpenDevice(uint32_t width, uint32_t height, bool multisample)
	{
		gfx::SetWindowHints();
		SDL_Window* w = SDL_CreateWindow("test", 0, 0, static_cast<int>(width), static_cast<int>(height),
		                                 gfx::WindowFlags() | SDL_WINDOW_HIDDEN);
		if (!w)
			return false;
		// Stored before the device is created, so that CloseDevice still destroys the window if
		// that fails.
		m_pWindow = w;
		gfx::PresentParams pp;
		pp.width = width;
		pp.height = height;
		pp.vsync = false;
		pp.multisample = multisample;
		pp.window = w;
		m_pDevice = gfx::System::CreateDevice(0, pp);
		if (!m_pDevice)
			return false;
		m_pScreenDecl = m_pDevice->CreateVertexDecl(gfx::kScreenVertex, 3);
		return m_pScreenDecl != nullptr;
	}

	// The device goes before the window it was created on. Clearing the pointers makes a second
	// call harmless, as when a test closes the device itself and TearDown follows.
	void GraphicsTest::CloseDevice()
	{
		if (m_pDevice)
			m_pDevice->Release();
		m_pDevice = nullptr;
		m_pScreenDecl = nullptr;
		if (m_pWindow)
			SDL_DestroyWindow(static_cast<SDL_Window*>(m_pWindow));
		m_pWindow = nullptr;
	}

	// A null surface means the back buffer.
	Image GraphicsTest::ReadBack(gfx::Surface* surface)
	{
		Image img;
		m_pDevice->ReadPixels(surface ? surface : m_pDevice->GetBackBuffer(), img.rgba, img.width, img.height);
		return img;
	}

	// Takes its pixel size from the current viewport, so it also fits other render targets. The
	// transforms and declaration stay set afterwards; texture and blending are whatever the caller
	// left.
	void GraphicsTest::DrawQuad(float cx, float cy, float w, float h, uint32_t color)
	{
		gfx::Viewport vp = m_pDevice->GetViewport();
		float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		PixelProjection(proj, static_cast<float>(vp.width), static_cast<float>(vp.height));
		m_pDevice->SetTransform(gfx::ETransform::Projection, proj);
		m_pDevice->SetTransform(gfx::ETransform::View, id);
		m_pDevice->SetTransform(gfx::ETransform::World, id);
		m_pDevice->SetVertexDecl(m_pScreenDecl);
		SScreenVertex v[4];
		Quad(v, cx, cy, w, h, color);
		m_pDevice->DrawPrimitiveUP(gfx::EPrimitive::TriangleStrip, 2, v, sizeof(SScreenVertex));
	}

	bool GraphicsTest::Matches(const Image& actual, const Image& expected, int tolerance, uint32_t maxBad,
	                           const std::string& name)
	{
		// The loop below indexes both pictures alike, so a size mismatch has to end here.
		if (actual.width != expected.width || actual.height != expected.height)
		{
			ADD_FAILURE() << name << ": size " << actual.width << "x" << actual.height << " against " << expected.width
			              << "x" << expected.height;
			return false;
		}
		std::vector<uint8_t> diff(actual.rgba.size(), 0);
		uint32_t bad = 0;
		for (size_t i = 0; i < actual.rgba.size(); i += 4)
		{
			bool off = false;
			for (int c = 0; c < 4; ++c)
			{
				int d = std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c]));
				// Differences are shown four times as strong, so 10 becomes 40 and 64 or more
				// becomes 255. Alpha is forced opaque to keep the picture visible; an alpha
				// difference still counts as bad.
				diff[i + c] = static_cast<uint8_t>(c == 3 ? 255 : std::min(255, d * 4));
				off = off || d > tolerance;
			}
			bad += off ? 1 : 0;
		}
		if (bad <= maxBad)
			return true;
		std::filesystem::path dir = std::filesystem::path(FLOEBRAWL_BINARY_DIR) / "test-output";
		// With an error code, a failed directory creation does not throw, and the mismatch is
		// still reported below.
		std::error_code ec;
		std::filesystem::create_directories(dir, ec);
		int w = static_cast<int>(actual.width), h = static_cast<int>(actual.height);
		stbi_write_png((dir / (name + "_actual.png")).c_str(), w, h, 4, actual.rgba.data(), w * 4);
		stbi_write_png((dir / (name + "_expected.png")).c_str(), w, h, 4, expected.rgba.data(), w * 4);
		stbi_write_png((dir / (name + "_diff.png")).c_str(), w, h, 4, diff.data(), w * 4);
		ADD_FAILURE() << name << ": " << bad << " pixels differ; pictures in " << dir.string();
		return false;
	}
}
