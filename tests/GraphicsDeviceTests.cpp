// GraphicsDeviceTests.cpp -- the platform graphics device on a real OpenGL context, checked by reading pixels back.
#include "platform/GraphicsDevice.h"
#include "tests/GraphicsTestSupport.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

using gfxtest::Image;
using namespace gfx;

namespace
{
	Image Filled(uint32_t w, uint32_t h, uint32_t argb)
	{
		Image img;
		img.width = w;
		img.height = h;
		img.rgba.resize(size_t(w) * h * 4);
		for (size_t i = 0; i < img.rgba.size(); i += 4)
		{
			img.rgba[i] = static_cast<uint8_t>(argb >> 16);
			img.rgba[i + 1] = static_cast<uint8_t>(argb >> 8);
			img.rgba[i + 2] = static_cast<uint8_t>(argb);
			img.rgba[i + 3] = static_cast<uint8_t>(argb >> 24);
		}
		return img;
	}

	void FillRect(Image& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t argb)
	{
		for (uint32_t y = y0; y <= y1; ++y)
			for (uint32_t x = x0; x <= x1; ++x)
			{
				uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
				p[0] = static_cast<uint8_t>(argb >> 16);
				p[1] = static_cast<uint8_t>(argb >> 8);
				p[2] = static_cast<uint8_t>(argb);
				p[3] = static_cast<uint8_t>(argb >> 24);
			}
	}

	bool Near(uint32_t a, uint32_t b, int tol = 2)
	{
		for (int s = 0; s < 32; s += 8)
			if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol)
				return false;
		return true;
	}
}

class GraphicsDeviceTest : public gfxtest::GraphicsTest {};

// The device gathers consecutive quads of the same state into one draw: blended overlaps
// must still come out in the order drawn, each quad where its own world transform puts it,
// and a state change between them must still apply to the quads after it only.
TEST_F(GraphicsDeviceTest, ConsecutiveQuadsDrawInOrderWithTheirOwnTransformsAndStates)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	gfxtest::PixelProjection(proj, 64, 64);
	m_pDevice->SetTransform(gfx::ETransform::Projection, proj);
	m_pDevice->SetTransform(gfx::ETransform::View, id);
	m_pDevice->SetVertexDecl(m_pScreenDecl);
	m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 1);
	m_pDevice->SetRenderState(ERenderState::SrcBlend, BlendSrcAlpha);
	m_pDevice->SetRenderState(ERenderState::DestBlend, BlendInvSrcAlpha);
	auto quadAt = [&](float x, float y, uint32_t color) {
		float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
		m_pDevice->SetTransform(gfx::ETransform::World, world);
		gfxtest::SScreenVertex v[4];
		gfxtest::Quad(v, 0, 0, 16, 16, color);  // centred on the origin, moved by the world transform
		EXPECT_TRUE(m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0])));
	};
	quadAt(16, 16, 0x80FF0000);  // pixels 8-23
	quadAt(24, 16, 0x8000FF00);  // 16-31, over the right half of the first
	// Changed and changed back between two quads: no effect on either.
	m_pDevice->SetRenderState(ERenderState::DestBlend, BlendOne);
	m_pDevice->SetRenderState(ERenderState::DestBlend, BlendInvSrcAlpha);
	quadAt(16, 40, 0xFF0000FF);  // 8-23 x 32-47
	// A real change: the next quad adds.
	m_pDevice->SetRenderState(ERenderState::DestBlend, BlendOne);
	quadAt(24, 40, 0x80FF0000);  // over the right half of the blue one
	float world[16];
	m_pDevice->GetTransform(gfx::ETransform::World, world);
	EXPECT_EQ(world[12], 24.0f) << "the caller's world transform stays the device's";

	const Image img = ReadBack();
	const struct
	{
		uint32_t x, y, expected;
	} probes[] = {
	    {12, 12, 0xFF800000}, {20, 12, 0xFF408000}, {28, 12, 0xFF008000}, {36, 12, 0xFF000000},
	    {12, 36, 0xFF0000FF}, {20, 36, 0xFF8000FF}, {28, 36, 0xFF800000},
	};
	for (const auto& p : probes)
		EXPECT_TRUE(Near(img.At(p.x, p.y), p.expected)) << std::hex << p.x << "," << p.y << ": " << img.At(p.x, p.y);
}

TEST_F(GraphicsDeviceTest, ClearFillsTheBackBufferAndRespectsTheScissorRectangle)
{
	ASSERT_TRUE(OpenDevice(320, 240)) << LastError();
	ASSERT_TRUE(m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF336699, 1.0f, 0));
	Image img = ReadBack();
	EXPECT_TRUE(Matches(img, Filled(320, 240, 0xFF336699), 1, 0, "clear"));

	m_pDevice->SetScissorRect({10, 20, 30, 40});
	m_pDevice->SetRenderState(ERenderState::ScissorTestEnable, 1);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFFFF0000, 1.0f, 0);
	Image expected = Filled(320, 240, 0xFF336699);
	FillRect(expected, 10, 20, 29, 39, 0xFFFF0000);
	EXPECT_TRUE(Matches(ReadBack(), expected, 1, 0, "clear_scissor"));
}

TEST_F(GraphicsDeviceTest, QuadCoversExactlyTheDirect3DPixels)
{
	ASSERT_TRUE(OpenDevice(800, 600)) << LastError();
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	DrawQuad(400, 300, 100, 50, 0xFFFFFFFF);
	Image expected = Filled(800, 600, 0xFF000000);
	FillRect(expected, 350, 275, 449, 324, 0xFFFFFFFF);
	EXPECT_TRUE(Matches(ReadBack(), expected, 0, 0, "half_pixel"));
}

// Edges that run exactly through pixel centres: Direct3D draws a centre that lies on a top or
// left edge and leaves one on a bottom or right edge, on the back buffer and on a render target
// alike, so that neighbouring shapes share such pixels without gaps or overlaps.
TEST_F(GraphicsDeviceTest, EdgesThroughPixelCentresFollowTheTopLeftRule)
{
	constexpr uint32_t kSize = 32;
	ASSERT_TRUE(OpenDevice(kSize, kSize)) << LastError();
	const uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
	using Covered = bool (*)(int x, int y);
	const struct
	{
		const char* name;
		// Screen positions as the device receives them (pixel centres on whole numbers), three
		// per triangle, two triangles.
		float   xy[6][2];
		Covered covered;
	} cases[] = {
		// Quads whose four edges lie on centres: the top row and left column are drawn, the
		// bottom row and right column are not.
		{"square_3x3",
		 {{8, 8}, {11, 8}, {8, 11}, {8, 11}, {11, 8}, {11, 11}},
		 [](int x, int y) { return x >= 8 && x <= 10 && y >= 8 && y <= 10; }},
		{"one_pixel",
		 {{4, 4}, {5, 4}, {4, 5}, {4, 5}, {5, 4}, {5, 5}},
		 [](int x, int y) { return x == 4 && y == 4; }},
		{"wide_flat",
		 {{2, 20}, {30, 20}, {2, 21}, {2, 21}, {30, 20}, {30, 21}},
		 [](int x, int y) { return x >= 2 && x <= 29 && y == 20; }},
		{"tall_thin",
		 {{20, 2}, {21, 2}, {20, 30}, {20, 30}, {21, 2}, {21, 30}},
		 [](int x, int y) { return x == 20 && y >= 2 && y <= 29; }},
		// Edges between centres: no tie, every centre inside is drawn.
		{"square_between_centres",
		 {{7.5f, 7.5f}, {10.5f, 7.5f}, {7.5f, 10.5f}, {7.5f, 10.5f}, {10.5f, 7.5f}, {10.5f, 10.5f}},
		 [](int x, int y) { return x >= 8 && x <= 10 && y >= 8 && y <= 10; }},
		// Sloped edges through centres. Rising diagonal: the lower-right triangle's edge is a left
		// edge (drawn), the upper-left triangle's a right edge (not drawn).
		{"rising_left_edge",
		 {{16, 8}, {16, 16}, {8, 16}, {0, 0}, {0, 0}, {0, 0}},
		 [](int x, int y) { return x < 16 && y < 16 && x + y >= 24; }},
		{"rising_right_edge",
		 {{8, 8}, {16, 8}, {8, 16}, {0, 0}, {0, 0}, {0, 0}},
		 [](int x, int y) { return x >= 8 && y >= 8 && x + y < 24; }},
		// Falling diagonal: the upper-right triangle's edge is a left edge, the lower-left one's a
		// right edge.
		{"falling_left_edge",
		 {{8, 8}, {16, 8}, {16, 16}, {0, 0}, {0, 0}, {0, 0}},
		 [](int x, int y) { return x < 16 && y >= 8 && x >= y; }},
		{"falling_right_edge",
		 {{8, 8}, {16, 16}, {8, 16}, {0, 0}, {0, 0}, {0, 0}},
		 [](int x, int y) { return x >= 8 && y < 16 && x < y; }},
	};

	// Effect programs place vertices through the same path as the fixed-function emulation.
	const char kPixelFx[] = R"(shared { uniform mat4 g_Proj; }
vertex VS { void main() { gl_Position = vec4(mx_Position.xyz, 1.0) * g_Proj; } }
fragment PS { void main() { mx_FragColor = vec4(1.0); } }
technique T { pass P0 { vertex = VS; fragment = PS; } }
)";
	std::string messages;
	Effect* fx = m_pDevice->CreateEffect("pixel", kPixelFx, sizeof(kPixelFx) - 1, messages);
	ASSERT_NE(fx, nullptr) << messages;
	Texture* rt = m_pDevice->CreateRenderTarget(kSize, kSize, EFormat::X8R8G8B8);
	ASSERT_NE(rt, nullptr) << LastError();
	Surface* const targets[2] = {m_pDevice->GetBackBuffer(), m_pDevice->GetTextureSurface(rt, 0)};
	const char* const targetNames[2] = {"back", "rtt"};
	float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	gfxtest::PixelProjection(proj, kSize, kSize);
	fx->SetMatrix("g_Proj", proj);
	m_pDevice->SetRenderState(ERenderState::ZEnable, 0);
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	for (int t = 0; t < 2; ++t)
		for (bool effect : {false, true})
		{
			ASSERT_TRUE(m_pDevice->SetRenderTarget(0, targets[t]));
			m_pDevice->SetTransform(ETransform::Projection, proj);
			m_pDevice->SetTransform(ETransform::View, id);
			m_pDevice->SetTransform(ETransform::World, id);
			m_pDevice->SetVertexDecl(m_pScreenDecl);
			for (const auto& c : cases)
			{
				gfxtest::SScreenVertex v[6];
				for (int i = 0; i < 6; ++i)
					v[i] = {c.xy[i][0], c.xy[i][1], 0, kWhite, 0, 0};
				m_pDevice->Clear(ClearTarget, kBlack, 1.0f, 0);
				uint32_t passes = 0;
				if (effect)
				{
					ASSERT_TRUE(fx->Begin(passes));
					ASSERT_TRUE(fx->BeginPass(0));
				}
				EXPECT_TRUE(m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleList, 2, v, sizeof(v[0])));
				if (effect)
				{
					fx->EndPass();
					fx->End();
				}
				Image expected = Filled(kSize, kSize, kBlack);
				for (int y = 0; y < int(kSize); ++y)
					for (int x = 0; x < int(kSize); ++x)
						if (c.covered(x, y))
							FillRect(expected, x, y, x, y, kWhite);
				std::string name = std::string("tie_") + targetNames[t] + (effect ? "_fx_" : "_") + c.name;
				EXPECT_TRUE(Matches(ReadBack(targets[t]), expected, 0, 0, name));
			}
		}
	m_pDevice->SetRenderTarget(0, targets[0]);
	m_pDevice->ReleaseTexture(rt);
	m_pDevice->ReleaseEffect(fx);
}

TEST_F(GraphicsDeviceTest, FrontFacesAreClockwiseOnScreen)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	// The quad strip's first triangle (top-left, top-right, bottom-left) is clockwise on screen,
	// so the default cull mode (counter-clockwise) keeps it; the second triangle of a strip keeps
	// the winding of the first.
	DrawQuad(16, 16, 16, 16, 0xFFFFFFFF);
	m_pDevice->SetRenderState(ERenderState::CullMode, CullCW);
	DrawQuad(48, 48, 16, 16, 0xFFFFFFFF);
	Image img = ReadBack();
	EXPECT_EQ(img.At(16, 16), 0xFFFFFFFFu);
	EXPECT_EQ(img.At(48, 48), 0xFF000000u);
}

TEST_F(GraphicsDeviceTest, BlendStatesCombineSourceAndDestination)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	const struct
	{
		uint32_t src, dest, op;
		uint32_t background, color, expected;
	} cases[] = {
		{BlendSrcAlpha, BlendInvSrcAlpha, BlendOpAdd, 0xFF0000FF, 0x80FF0000, 0xFF80007F},
		{BlendSrcAlpha, BlendOne, BlendOpAdd, 0xFF202020, 0x80404040, 0xFF404040},
		{BlendOne, BlendOne, BlendOpAdd, 0xFF808080, 0xFFA0A0A0, 0xFFFFFFFF},
		{BlendZero, BlendSrcColor, BlendOpAdd, 0xFFFFFFFF, 0xFF808000, 0xFF808000},
		{BlendOne, BlendOne, BlendOpRevSubtract, 0xFF808080, 0xFF202020, 0xFF606060},
	};
	for (const auto& c : cases)
	{
		m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 0);
		m_pDevice->Clear(ClearTarget | ClearZBuffer, c.background, 1.0f, 0);
		m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 1);
		m_pDevice->SetRenderState(ERenderState::SrcBlend, c.src);
		m_pDevice->SetRenderState(ERenderState::DestBlend, c.dest);
		m_pDevice->SetRenderState(ERenderState::BlendOp, c.op);
		DrawQuad(32, 32, 64, 64, c.color);
		uint32_t got = ReadBack().At(20, 20);
		EXPECT_TRUE(Near(got, c.expected)) << std::hex << "src " << c.src << " dest " << c.dest << ": " << got;
	}
}

TEST_F(GraphicsDeviceTest, RenderToTextureIsAddressedLikeTheBackBuffer)
{
	ASSERT_TRUE(OpenDevice(128, 128)) << LastError();
	Texture* rt = m_pDevice->CreateRenderTarget(64, 64, EFormat::X8R8G8B8);
	ASSERT_NE(rt, nullptr) << LastError();
	Surface* depth = m_pDevice->CreateDepthSurface(64, 64, EFormat::D24X8, false);
	ASSERT_NE(depth, nullptr);
	Surface* back = m_pDevice->GetBackBuffer();
	ASSERT_TRUE(m_pDevice->SetRenderTarget(0, m_pDevice->GetTextureSurface(rt, 0)));
	ASSERT_TRUE(m_pDevice->SetDepthStencil(depth));
	EXPECT_EQ(m_pDevice->GetViewport().width, 64u);  // a new target 0 resets the viewport
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	DrawQuad(16, 8, 32, 16, 0xFFFF0000);  // top-left corner of the texture in red
	Image rtImage = ReadBack(m_pDevice->GetTextureSurface(rt, 0));
	Image expected = Filled(64, 64, 0xFF000000);
	FillRect(expected, 0, 0, 31, 15, 0xFFFF0000);
	EXPECT_TRUE(Matches(rtImage, expected, 0, 0, "rtt_target"));

	// Drawn back with uv (0, 0) at the top left, the red corner stays top left.
	m_pDevice->SetRenderTarget(0, back);
	m_pDevice->SetDepthStencil(m_pDevice->GetDepthStencilSurface());
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF0000FF, 1.0f, 0);
	m_pDevice->SetTexture(0, rt);
	DrawQuad(64, 64, 128, 128, 0xFFFFFFFF);
	m_pDevice->SetTexture(0, nullptr);
	Image img = ReadBack();
	EXPECT_EQ(img.At(10, 10), 0xFFFF0000u);
	EXPECT_EQ(img.At(100, 100), 0xFF000000u);
	EXPECT_EQ(img.At(70, 10), 0xFF000000u);

	m_pDevice->ReleaseSurface(depth);
	m_pDevice->ReleaseTexture(rt);
	EXPECT_EQ(rt, nullptr);
}

TEST_F(GraphicsDeviceTest, UserClipPlaneCutsFixedFunctionGeometryInWorldSpace)
{
	ASSERT_TRUE(OpenDevice(100, 100)) << LastError();
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	const float keepLeft[4] = {-1, 0, 0, 50};  // x <= 50 kept
	m_pDevice->SetClipPlane(0, keepLeft);
	m_pDevice->SetRenderState(ERenderState::ClipPlaneEnable, 1);
	DrawQuad(50, 50, 100, 100, 0xFF00FF00);
	Image img = ReadBack();
	EXPECT_EQ(img.At(25, 50), 0xFF00FF00u);
	EXPECT_EQ(img.At(75, 50), 0xFF000000u);
	m_pDevice->SetRenderState(ERenderState::ClipPlaneEnable, 0);
	DrawQuad(50, 50, 100, 100, 0xFF00FF00);
	EXPECT_EQ(ReadBack().At(75, 50), 0xFF00FF00u);
}

TEST_F(GraphicsDeviceTest, TextureStagesAndAlphaTestFollowTheFixedFunctionRules)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	// 2 x 2 A8R8G8B8 texture, top row red (alpha 255) and green (alpha 64), bottom row blue
	// and white (alpha 128).
	const uint32_t texels[4] = {0xFFFF0000, 0x4000FF00, 0xFF0000FF, 0x80FFFFFF};
	Device::ImageData img{EFormat::A8R8G8B8, 2, 2, 1, 1, reinterpret_cast<const uint8_t*>(texels), sizeof(texels)};
	Texture* tex = m_pDevice->CreateTexture(ETextureType::Texture2D, img, 2, 2, 1);
	ASSERT_NE(tex, nullptr) << LastError();
	m_pDevice->SetTexture(0, tex);
	m_pDevice->SetSamplerState(0, ESamplerState::MinFilter, FilterPoint);
	m_pDevice->SetSamplerState(0, ESamplerState::MagFilter, FilterPoint);

	const struct
	{
		uint32_t colorOp, alphaOp, alphaTest;
		uint32_t diffuse;
		uint32_t topLeft, topRight, bottomLeft;  // expected; 0 = background kept (alpha-tested away)
	} cases[] = {
		// Default stage 0: colour texture x diffuse, alpha from the texture.
		{OpModulate, OpSelectArg1, 0, 0xFF808080, 0xFF800000, 0x40008000, 0xFF000080},
		{OpSelectArg2, OpSelectArg2, 0, 0x80FFFF00, 0x80FFFF00, 0x80FFFF00, 0x80FFFF00},
		{OpAdd, OpModulate, 0, 0x80404040, 0x80FF4040, 0x2040FF40, 0x804040FF},
		// Alpha test greater than 100 drops the green texel (alpha 64).
		{OpSelectArg1, OpSelectArg1, 1, 0xFFFFFFFF, 0xFFFF0000, 0, 0xFF0000FF},
	};
	for (const auto& c : cases)
	{
		m_pDevice->SetRenderState(ERenderState::AlphaTestEnable, c.alphaTest);
		m_pDevice->SetRenderState(ERenderState::AlphaRef, 100);
		m_pDevice->SetRenderState(ERenderState::AlphaFunc, CmpGreater);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, c.colorOp);
		m_pDevice->SetTextureStageState(0, ETextureStageState::AlphaOp, c.alphaOp);
		m_pDevice->SetTextureStageState(0, ETextureStageState::AlphaArg2, ArgDiffuse);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorArg2, ArgDiffuse);
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0x00000000, 1.0f, 0);
		DrawQuad(32, 32, 64, 64, c.diffuse);
		Image out = ReadBack();
		// The back buffer has no alpha channel: read-back alpha is always 255.
		EXPECT_TRUE(Near(out.At(10, 10), c.topLeft | 0xFF000000u)) << std::hex << out.At(10, 10) << " op " << c.colorOp;
		EXPECT_TRUE(Near(out.At(50, 10), c.topRight | 0xFF000000u)) << std::hex << out.At(50, 10) << " op " << c.colorOp;
		EXPECT_TRUE(Near(out.At(10, 50), c.bottomLeft | 0xFF000000u)) << std::hex << out.At(10, 50) << " op " << c.colorOp;
	}
	// Without a texture the stage passes the vertex colour on, alpha included.
	m_pDevice->SetTexture(0, nullptr);
	m_pDevice->SetRenderState(ERenderState::AlphaTestEnable, 0);
	m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpModulate);
	DrawQuad(32, 32, 64, 64, 0xFF123456);
	EXPECT_TRUE(Near(ReadBack().At(5, 5), 0xFF123456));
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 1);
	m_pDevice->SetRenderState(ERenderState::SrcBlend, BlendSrcAlpha);
	m_pDevice->SetRenderState(ERenderState::DestBlend, BlendInvSrcAlpha);
	DrawQuad(32, 32, 64, 64, 0x80FFFFFF);
	EXPECT_TRUE(Near(ReadBack().At(5, 5), 0xFF808080));
	m_pDevice->ReleaseTexture(tex);
}

TEST_F(GraphicsDeviceTest, TextureFormatsUploadTopRowFirst)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	// DXT1 4 x 4 block: colour0 pure red (565 0xF800), colour1 pure blue (0x001F), the top
	// two rows index 0, the bottom two index 1.
	const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
	const uint8_t l8[4] = {0, 255, 255, 0};
	const uint8_t rgb[12] = {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0};  // B G R: red row, blue row
	const struct
	{
		EFormat        format;
		uint32_t       w, h;
		const uint8_t* data;
		size_t         size;
		uint32_t       top, bottom;
	} cases[] = {
		{EFormat::DXT1, 4, 4, dxt1, sizeof(dxt1), 0xFFFF0000, 0xFF0000FF},
		{EFormat::L8, 2, 2, l8, sizeof(l8), 0xFF000000, 0xFFFFFFFF},
		{EFormat::R8G8B8, 2, 2, rgb, sizeof(rgb), 0xFFFF0000, 0xFF0000FF},
	};
	m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpSelectArg1);
	for (const auto& c : cases)
	{
		Device::ImageData img{c.format, c.w, c.h, 1, 1, c.data, c.size};
		Texture* tex = m_pDevice->CreateTexture(ETextureType::Texture2D, img, c.w, c.h, 1);
		ASSERT_NE(tex, nullptr) << LastError();
		m_pDevice->SetTexture(0, tex);
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF808080, 1.0f, 0);
		DrawQuad(16, 16, 32, 32, 0xFFFFFFFF);
		Image out = ReadBack();
		EXPECT_TRUE(Near(out.At(3, 1), c.top, 4)) << std::hex << out.At(3, 1);
		EXPECT_TRUE(Near(out.At(3, 30), c.bottom, 4)) << std::hex << out.At(3, 30);
		m_pDevice->SetTexture(0, nullptr);
		m_pDevice->ReleaseTexture(tex);
	}
}

TEST_F(GraphicsDeviceTest, TextureCreationChecksItsDataAndScalesToTheTargetSize)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	std::vector<uint32_t> px(8 * 8, 0xFF00FF00);
	Device::ImageData img{EFormat::A8R8G8B8, 8, 8, 1, 1, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4};
	// Data shorter than the image it claims is refused instead of read past its end.
	Device::ImageData shortImg = img;
	shortImg.size = 100;
	EXPECT_EQ(m_pDevice->CreateTexture(ETextureType::Texture2D, shortImg, 8, 8, 1), nullptr);
	EXPECT_NE(LastError().find("shorter"), std::string::npos);
	Device::ImageData claimsMips = img;
	claimsMips.levels = 4;  // 8x8 + 4x4 + 2x2 + 1x1 would need more bytes than given
	EXPECT_EQ(m_pDevice->CreateTexture(ETextureType::Texture2D, claimsMips, 8, 8, 0), nullptr);

	Texture* full = m_pDevice->CreateTexture(ETextureType::Texture2D, img, 8, 8, 0);
	ASSERT_NE(full, nullptr);
	ETextureType type;
	EFormat format;
	uint32_t w, h, d, levels;
	m_pDevice->GetTextureInfo(full, type, format, w, h, d, levels);
	EXPECT_EQ(levels, 4u);
	Texture* scaled = m_pDevice->CreateTexture(ETextureType::Texture2D, img, 4, 4, 1);
	ASSERT_NE(scaled, nullptr) << LastError();
	m_pDevice->GetTextureInfo(scaled, type, format, w, h, d, levels);
	EXPECT_EQ(w, 4u);
	EXPECT_EQ(levels, 1u);
	m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpSelectArg1);
	m_pDevice->SetTexture(0, scaled);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	DrawQuad(16, 16, 32, 32, 0xFFFFFFFF);
	EXPECT_EQ(ReadBack().At(16, 16), 0xFF00FF00u);
	m_pDevice->ReleaseTexture(full);
	m_pDevice->ReleaseTexture(scaled);

	// Scaling keeps the top row on top: red upper half, blue lower half.
	for (size_t i = 0; i < px.size(); ++i)
		px[i] = i < px.size() / 2 ? 0xFFFF0000 : 0xFF0000FF;
	Texture* halves = m_pDevice->CreateTexture(ETextureType::Texture2D, img, 4, 4, 1);
	ASSERT_NE(halves, nullptr) << LastError();
	m_pDevice->SetTexture(0, halves);
	DrawQuad(16, 16, 32, 32, 0xFFFFFFFF);
	Image out = ReadBack();
	EXPECT_TRUE(Near(out.At(16, 2), 0xFFFF0000)) << std::hex << out.At(16, 2);
	EXPECT_TRUE(Near(out.At(16, 29), 0xFF0000FF)) << std::hex << out.At(16, 29);
	m_pDevice->SetTexture(0, nullptr);
	m_pDevice->ReleaseTexture(halves);
}

TEST_F(GraphicsDeviceTest, IndexedDrawsFromLockedBuffersUse32BitIndices)
{
	ASSERT_TRUE(OpenDevice(64, 64)) << LastError();
	VertexBuffer* vb = m_pDevice->CreateVertexBuffer(8 * sizeof(gfxtest::SScreenVertex), false);
	IndexBuffer* ib = m_pDevice->CreateIndexBuffer(12 * 4, true);
	ASSERT_TRUE(vb && ib);
	auto* v = static_cast<gfxtest::SScreenVertex*>(m_pDevice->Lock(vb, 0, 0));
	ASSERT_NE(v, nullptr);
	gfxtest::Quad(v, 16, 32, 32, 64, 0xFFFF0000);
	gfxtest::Quad(v + 4, 48, 32, 32, 64, 0xFF0000FF);
	m_pDevice->Unlock(vb);
	auto* idx = static_cast<uint32_t*>(m_pDevice->Lock(ib, 0, 0));
	const uint32_t order[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
	std::memcpy(idx, order, sizeof(order));
	m_pDevice->Unlock(ib);
	EXPECT_EQ(m_pDevice->Lock(ib, 40, 16), nullptr);  // outside the buffer

	float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	gfxtest::PixelProjection(proj, 64, 64);
	m_pDevice->SetTransform(ETransform::Projection, proj);
	m_pDevice->SetTransform(ETransform::View, id);
	m_pDevice->SetTransform(ETransform::World, id);
	m_pDevice->SetRenderState(ERenderState::CullMode, CullNone);
	m_pDevice->SetVertexDecl(m_pScreenDecl);
	m_pDevice->SetStreamSource(vb, 0, sizeof(gfxtest::SScreenVertex));
	m_pDevice->SetIndices(ib);
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	EXPECT_TRUE(m_pDevice->DrawIndexedPrimitive(EPrimitive::TriangleList, 0, 0, 8, 0, 4));
	EXPECT_FALSE(m_pDevice->DrawIndexedPrimitive(EPrimitive::TriangleList, 0, 0, 8, 6, 4));  // past the indices
	Image img = ReadBack();
	EXPECT_EQ(img.At(10, 10), 0xFFFF0000u);
	EXPECT_EQ(img.At(50, 50), 0xFF0000FFu);
	// Base vertex 4 draws the blue quad with the first six indices.
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	EXPECT_TRUE(m_pDevice->DrawIndexedPrimitive(EPrimitive::TriangleList, 4, 0, 4, 0, 2));
	img = ReadBack();
	EXPECT_EQ(img.At(10, 10), 0xFF000000u);
	EXPECT_EQ(img.At(50, 50), 0xFF0000FFu);
	m_pDevice->ReleaseVertexBuffer(vb);
	m_pDevice->ReleaseIndexBuffer(ib);
}

TEST_F(GraphicsDeviceTest, DepthTestKeepsTheNearerSurface)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	float proj[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	gfxtest::PixelProjection(proj, 32, 32);
	m_pDevice->SetTransform(ETransform::Projection, proj);
	m_pDevice->SetTransform(ETransform::View, id);
	m_pDevice->SetTransform(ETransform::World, id);
	m_pDevice->SetVertexDecl(m_pScreenDecl);
	gfxtest::SScreenVertex v[4];
	gfxtest::Quad(v, 16, 16, 32, 32, 0xFFFF0000);
	for (auto& p : v)
		p.z = 0.2f;  // depth 0.6
	m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
	gfxtest::Quad(v, 16, 16, 32, 32, 0xFF00FF00);
	for (auto& p : v)
		p.z = 0.6f;  // depth 0.8: behind
	m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
	EXPECT_EQ(ReadBack().At(16, 16), 0xFFFF0000u);
	m_pDevice->SetRenderState(ERenderState::ZEnable, 0);
	m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
	EXPECT_EQ(ReadBack().At(16, 16), 0xFF00FF00u);
}

TEST_F(GraphicsDeviceTest, ForcedLossFollowsTheLostThenResetProtocol)
{
	ASSERT_TRUE(OpenDevice(64, 48)) << LastError();
	EXPECT_EQ(m_pDevice->TestCooperativeLevel(), ECooperativeLevel::Ok);
	Surface* oldBack = m_pDevice->GetBackBuffer();
	Texture* rt = m_pDevice->CreateRenderTarget(16, 16, EFormat::A8R8G8B8);
	m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 1);

	m_pDevice->ForceLoss();
	EXPECT_EQ(m_pDevice->TestCooperativeLevel(), ECooperativeLevel::Lost);
	EXPECT_FALSE(m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFFFFFFFF, 1.0f, 0));
	EXPECT_FALSE(m_pDevice->Present());
	EXPECT_EQ(m_pDevice->TestCooperativeLevel(), ECooperativeLevel::NotReset);
	// A render target still alive blocks the reset, as the engine must release them first.
	PresentParams pp = m_pDevice->GetPresentParams();
	EXPECT_FALSE(m_pDevice->Reset(pp));
	EXPECT_EQ(m_pDevice->TestCooperativeLevel(), ECooperativeLevel::NotReset);
	m_pDevice->ReleaseTexture(rt);
	pp.width = 80;
	ASSERT_TRUE(m_pDevice->Reset(pp)) << LastError();
	EXPECT_EQ(m_pDevice->TestCooperativeLevel(), ECooperativeLevel::Ok);
	// New surfaces; the old one is refused, not dangling; states are back at their defaults.
	EXPECT_NE(m_pDevice->GetBackBuffer(), oldBack);
	EXPECT_FALSE(m_pDevice->SetRenderTarget(0, oldBack));
	EXPECT_EQ(m_pDevice->GetRenderState(ERenderState::AlphaBlendEnable), 0u);
	EXPECT_TRUE(m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF00FF00, 1.0f, 0));
	Image img = ReadBack();
	EXPECT_EQ(img.width, 80u);
	EXPECT_EQ(img.At(79, 47), 0xFF00FF00u);
	EXPECT_TRUE(m_pDevice->Present());
}

TEST_F(GraphicsDeviceTest, MultisampledBackBufferResolvesOnReadBack)
{
	ASSERT_TRUE(OpenDevice(64, 64, true)) << LastError();
	m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
	DrawQuad(32, 32, 32, 32, 0xFFFFFFFF);
	Image img = ReadBack();
	EXPECT_EQ(img.At(32, 32), 0xFFFFFFFFu);
	EXPECT_EQ(img.At(2, 2), 0xFF000000u);
	EXPECT_TRUE(m_pDevice->Present());
}

TEST(GraphicsValues, ProjectionBuildersAndDisplayModes)
{
	float m[16];
	PerspectiveFovLH(m, 3.14159265f / 2, 2.0f, 1.0f, 101.0f);
	EXPECT_NEAR(m[0], 0.5f, 1e-5);
	EXPECT_NEAR(m[5], 1.0f, 1e-5);
	EXPECT_NEAR(m[10], 101.0f / 100.0f, 1e-5);
	EXPECT_EQ(m[11], 1.0f);
	EXPECT_NEAR(m[14], -101.0f / 100.0f, 1e-5);
	// The near plane maps to depth 0, the far plane to 1.
	auto depth = [&](float z) { return (z * m[10] + m[14]) / z; };
	EXPECT_NEAR(depth(1.0f), 0.0f, 1e-5);
	EXPECT_NEAR(depth(101.0f), 1.0f, 1e-5);
	OrthoLH(m, 640, 480, 0, 10);
	EXPECT_NEAR(m[0], 2.0f / 640, 1e-7);
	EXPECT_NEAR(m[10], 0.1f, 1e-7);
	EXPECT_EQ(m[14], 0.0f);

	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
	std::vector<DisplayMode> modes = System::GetDisplayModes(0);
	ASSERT_FALSE(modes.empty());
	for (const auto& mode : modes)
	{
		EXPECT_GT(mode.width, 0u);
		EXPECT_GE(mode.refreshRate, 1u);  // drivers reporting no rate read 60
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A transform with a NaN or an infinity in it is refused and the last sound one stays: such
// a matrix sends every vertex of the following draws beyond the rasteriser's arithmetic.
TEST_F(GraphicsDeviceTest, NonFiniteTransformsAreRefusedAndTheLastSoundOneStays)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	const float sound[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
	for (float bad : {NAN, INFINITY, -INFINITY})
		for (ETransform which : {ETransform::World, ETransform::View, ETransform::Projection})
		{
			m_pDevice->SetTransform(which, sound);
			float broken[16];
			std::memcpy(broken, sound, sizeof broken);
			broken[13] = bad;
			m_pDevice->SetTransform(which, broken);
			float now[16] = {};
			m_pDevice->GetTransform(which, now);
			EXPECT_EQ(std::memcmp(now, sound, sizeof now), 0) << bad;
		}
}

// Levels a texture's data does not bring are filtered from the level above: drawn small
// enough to sample one of them, a texel checkerboard shows the mean of its two colours, a
// level the data brings shows itself and the levels below it follow it.
TEST_F(GraphicsDeviceTest, MissingMipLevelsAreTheMeanOfTheLevelAbove)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	std::vector<uint32_t> checker(8 * 8);
	for (uint32_t i = 0; i < checker.size(); ++i)
		checker[i] = ((i % 8) + (i / 8)) % 2 ? 0xFFFF0000 : 0xFF0000FF;
	std::vector<uint32_t> twoLevels = checker;
	twoLevels.insert(twoLevels.end(), 4 * 4, 0xFF00FF00);  // level 1 brought as green
	const uint8_t rgb[8 * 8 * 3] = {};                      // black, then white rows below
	std::vector<uint8_t> rgbChecker(rgb, rgb + sizeof(rgb));
	for (size_t p = 0; p < 64; ++p)
		if ((p % 8 + p / 8) % 2)
			rgbChecker[p * 3] = rgbChecker[p * 3 + 1] = rgbChecker[p * 3 + 2] = 255;
	const std::vector<uint8_t> l8Odd(6 * 3, 200);  // 6 x 3, 3 x 1, 1 x 1
	struct SCase
	{
		const char* name;
		EFormat format;
		uint32_t w, h, levels;
		const uint8_t* data;
		size_t size;
		float drawn;  // quad side in pixels
		uint32_t expected;
	} cases[] = {
	    {"argb checker at 2x2", EFormat::A8R8G8B8, 8, 8, 1, reinterpret_cast<const uint8_t*>(checker.data()),
	     checker.size() * 4, 2, 0xFF800080},
	    {"argb checker at 1x1", EFormat::A8R8G8B8, 8, 8, 1, reinterpret_cast<const uint8_t*>(checker.data()),
	     checker.size() * 4, 1, 0xFF800080},
	    {"brought level 1, sampled at level 2", EFormat::A8R8G8B8, 8, 8, 2,
	     reinterpret_cast<const uint8_t*>(twoLevels.data()), twoLevels.size() * 4, 2, 0xFF00FF00},
	    {"rgb checker", EFormat::R8G8B8, 8, 8, 1, rgbChecker.data(), rgbChecker.size(), 2, 0xFF808080},
	    {"odd-sized luminance", EFormat::L8, 6, 3, 1, l8Odd.data(), l8Odd.size(), 1, 0xFFC8C8C8},
	};
	m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpSelectArg1);
	m_pDevice->SetSamplerState(0, ESamplerState::MinFilter, FilterPoint);
	m_pDevice->SetSamplerState(0, ESamplerState::MagFilter, FilterPoint);
	m_pDevice->SetSamplerState(0, ESamplerState::MipFilter, FilterPoint);
	for (const SCase& c : cases)
	{
		Device::ImageData img{c.format, c.w, c.h, 1, c.levels, c.data, c.size};
		Texture* tex = m_pDevice->CreateTexture(ETextureType::Texture2D, img, c.w, c.h, 0);
		ASSERT_NE(tex, nullptr) << c.name << ": " << LastError();
		m_pDevice->SetTexture(0, tex);
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
		DrawQuad(16, 16, c.drawn, c.drawn, 0xFFFFFFFF);
		const uint32_t got = ReadBack().At(15, 15);
		EXPECT_TRUE(Near(got, c.expected, 2)) << c.name << ": " << std::hex << got;
		m_pDevice->SetTexture(0, nullptr);
		m_pDevice->ReleaseTexture(tex);
	}
	m_pDevice->SetSamplerState(0, ESamplerState::MipFilter, FilterNone);
}

// Each combination of stage settings draws with a program of its own: chains of two stages,
// a stage without a texture in the middle and one reading the second coordinate set must come
// out as the general rules say.
TEST_F(GraphicsDeviceTest, MultiStageChainsFollowTheFixedFunctionRules)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	const uint32_t red = 0xFFFF0000, halfGrey = 0x80808080;
	Device::ImageData a{EFormat::A8R8G8B8, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&red), sizeof(red)};
	Device::ImageData b{EFormat::A8R8G8B8, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&halfGrey), sizeof(halfGrey)};
	Texture* texA = m_pDevice->CreateTexture(ETextureType::Texture2D, a, 1, 1, 1);
	Texture* texB = m_pDevice->CreateTexture(ETextureType::Texture2D, b, 1, 1, 1);
	ASSERT_TRUE(texA && texB) << LastError();
	const struct
	{
		const char* name;
		bool        secondTexture;
		uint32_t    op1, arg1, arg2, alphaOp1;
		uint32_t    diffuse, expected;
	} cases[] = {
	    {"red x grey", true, OpModulate, ArgTexture, ArgCurrent, OpDisable, 0xFFFFFFFF, 0xFF800000},
	    {"red + grey", true, OpAdd, ArgTexture, ArgCurrent, OpDisable, 0xFFFFFFFF, 0xFFFF8080},
	    {"grey selected", true, OpSelectArg1, ArgTexture, ArgCurrent, OpDisable, 0xFFFFFFFF, 0xFF808080},
	    {"diffuse back", true, OpSelectArg2, ArgTexture, ArgDiffuse, OpDisable, 0xFF00FF00, 0xFF00FF00},
	    // A stage with nothing bound is passed over, whatever its op says.
	    {"no texture on stage 1", false, OpSelectArg2, ArgTexture, ArgDiffuse, OpDisable, 0xFF00FF00, 0xFFFF0000},
	};
	for (const auto& c : cases)
	{
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
		m_pDevice->SetTexture(0, texA);
		m_pDevice->SetTexture(1, c.secondTexture ? texB : nullptr);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpSelectArg1);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorArg1, ArgTexture);
		m_pDevice->SetTextureStageState(0, ETextureStageState::AlphaOp, OpSelectArg1);
		m_pDevice->SetTextureStageState(1, ETextureStageState::ColorOp, c.op1);
		m_pDevice->SetTextureStageState(1, ETextureStageState::ColorArg1, c.arg1);
		m_pDevice->SetTextureStageState(1, ETextureStageState::ColorArg2, c.arg2);
		m_pDevice->SetTextureStageState(1, ETextureStageState::AlphaOp, c.alphaOp1);
		m_pDevice->SetTextureStageState(1, ETextureStageState::TexCoordIndex, 0);
		DrawQuad(16, 16, 32, 32, c.diffuse);
		const uint32_t got = ReadBack().At(16, 16);
		EXPECT_TRUE(Near(got, c.expected)) << c.name << ": " << std::hex << got;
	}
	m_pDevice->SetTexture(0, nullptr);
	m_pDevice->SetTexture(1, nullptr);
	m_pDevice->SetTextureStageState(1, ETextureStageState::ColorOp, OpDisable);
	m_pDevice->ReleaseTexture(texA);
	m_pDevice->ReleaseTexture(texB);
}

// A fully clear overlay is not drawn at all, but every quad that can change a colour, an alpha
// or a depth value still is, whatever its vertex alpha says.
TEST_F(GraphicsDeviceTest, OnlyDrawsThatCannotChangeAnythingAreDropped)
{
	ASSERT_TRUE(OpenDevice(32, 32)) << LastError();
	const uint32_t opaqueBlue = 0xFF0000FF;
	Device::ImageData img{EFormat::A8R8G8B8, 1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&opaqueBlue), sizeof(opaqueBlue)};
	Texture* tex = m_pDevice->CreateTexture(ETextureType::Texture2D, img, 1, 1, 1);
	ASSERT_NE(tex, nullptr) << LastError();
	const struct
	{
		const char* name;
		uint32_t    src, dest;
		bool        textureAlpha, depthWrite;
		uint32_t    diffuse, expected;
	} cases[] = {
	    {"clear over", BlendSrcAlpha, BlendInvSrcAlpha, false, false, 0x00FFFFFF, 0xFF404040},
	    {"black added", BlendOne, BlendOne, false, false, 0x00000000, 0xFF404040},
	    {"colour added with zero alpha", BlendOne, BlendOne, false, false, 0x00200000, 0xFF604040},
	    {"alpha from the texture", BlendSrcAlpha, BlendInvSrcAlpha, true, false, 0x00FFFFFF, 0xFF4040FF},
	    // Clear, but it writes depth: the grey quad behind it must then be hidden.
	    {"clear but writes depth", BlendSrcAlpha, BlendInvSrcAlpha, false, true, 0x00FFFFFF, 0xFF000000},
	};
	for (const auto& c : cases)
	{
		m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 0);
		m_pDevice->SetRenderState(ERenderState::ZEnable, 1);
		m_pDevice->SetRenderState(ERenderState::ZWriteEnable, 1);
		m_pDevice->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f, 0);
		m_pDevice->SetRenderState(ERenderState::ZWriteEnable, c.depthWrite ? 1 : 0);
		m_pDevice->SetRenderState(ERenderState::AlphaBlendEnable, 1);
		m_pDevice->SetRenderState(ERenderState::SrcBlend, c.src);
		m_pDevice->SetRenderState(ERenderState::DestBlend, c.dest);
		m_pDevice->SetTexture(0, c.textureAlpha ? tex : nullptr);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorOp, OpSelectArg1);
		m_pDevice->SetTextureStageState(0, ETextureStageState::ColorArg1, ArgTexture);
		m_pDevice->SetTextureStageState(0, ETextureStageState::AlphaOp, OpSelectArg1);
		m_pDevice->SetTextureStageState(0, ETextureStageState::AlphaArg1, ArgTexture);
		DrawQuad(16, 16, 32, 32, c.diffuse);  // depth 0
		// Then a grey quad behind it (depth 0.5), added onto black: 0x40 where it is not hidden.
		m_pDevice->SetTexture(0, nullptr);
		m_pDevice->SetRenderState(ERenderState::ZWriteEnable, 1);
		m_pDevice->SetRenderState(ERenderState::SrcBlend, BlendOne);
		m_pDevice->SetRenderState(ERenderState::DestBlend, BlendOne);
		gfxtest::SScreenVertex v[4];
		gfxtest::Quad(v, 16, 16, 32, 32, 0xFF404040);
		for (auto& p : v)
			p.z = 0.5f;
		m_pDevice->DrawPrimitiveUP(EPrimitive::TriangleStrip, 2, v, sizeof(v[0]));
		const uint32_t got = ReadBack().At(16, 16);
		EXPECT_TRUE(Near(got, c.expected)) << c.name << ": " << std::hex << got;
	}
	m_pDevice->SetTexture(0, nullptr);
	m_pDevice->ReleaseTexture(tex);
}
