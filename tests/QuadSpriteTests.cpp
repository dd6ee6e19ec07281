// QuadSpriteTests.cpp -- screen quads at exact pixels, colour and texture blending, uv cells, sprites in 3-D, the
// registries and device loss.
#include "engine/mxCD3D.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxCPluginSpriteManager.h"
#include "tests/ScreenTestSupport.h"

#include <string>

using screentest::Pixels;
using screentest::Solid;
using test::ReadText;

// Quads and sprites are drawn on a real device and the image is read back and compared with
// expected boxes or single pixels. Open has to come first in each test, because it creates the
// screen and both managers. Quads are placed by their centre in whole pixels, and their boxes are
// given as left, top, right and bottom with the last two exclusive. The later tests check the
// registries through the log files, and what survives a device reset.
class QuadSpriteTest : public screentest::ScreenTest
{
protected:
	void Open(uint16_t w, uint16_t h, uint32_t clear = 0xFF000000)
	{
		OpenScreen(w, h, clear);
		// 16 is the number of records in a block, which the registry test below exceeds by one.
		ASSERT_TRUE(m_Quads.Init(16));
		ASSERT_TRUE(m_Sprites.Init(16));
		m_pTextures = m_Core.GetTextureManager();
	}
	// The managers shut down before the base class takes the screen away. After the registry test
	// this is their second Shutdown.
	void TearDown() override
	{
		m_Sprites.Shutdown();
		m_Quads.Shutdown();
		ScreenTest::TearDown();
	}
	// A point-filtered texture from pixels (32 bits with alpha).
	mxCTexture* Texture(const char* name, uint32_t w, uint32_t h, const Pixels& px)
	{
		// Textures created with mipmaps off are point filtered, so samples give exact texel
		// colours. The setting belongs to the manager and is switched back on for later textures.
		m_pTextures->SetMipmaps(false);
		auto file = screentest::Tga(w, h, px, true);
		mxCTexture* t = m_pTextures->Create(name, 0, file.data(), uint32_t(file.size()));
		m_pTextures->SetMipmaps(true);
		return t;
	}

	mxCPluginQuadManager m_Quads;
	mxCPluginSpriteManager m_Sprites;
	mxCTextureManager* m_pTextures = nullptr;
};

TEST_F(QuadSpriteTest, QuadCoversExactlyItsPixels)
{
	Open(800, 600);
	EXPECT_EQ(mxCPluginQuadManager::GetInstance(), &m_Quads);
	// Centre 400, 300 with size 100 by 50 covers x from 350 to 450 and y from 275 to 325. The
	// vertices hold only the half sizes around the centre.
	mxCQuad* q = m_Quads.Create("box", 400, 300, 100, 50, 0xFFFFFFFF, nullptr);
	ASSERT_NE(q, nullptr);
	q->Draw();
	// Drawing leaves the vertices where they were.
	EXPECT_EQ(q->m_aVertices[0].x, -50.0f);
	EXPECT_EQ(q->m_aVertices[3].y, 25.0f);
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFF000000, {{350, 275, 450, 325, 0xFFFFFFFF}}), 0, 0, "quad_exact"));

	// A move and a resize keep to whole pixels too.
	Clear(0xFF000000);
	q->SetPosition(10, 20);
	// Around 10, 20 the new size of 8 by 4 gives the box 6, 18 to 14, 22.
	q->SetSize(8, 4);
	q->SetColor(0xFF00FF00);
	q->Draw();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFF000000, {{6, 18, 14, 22, 0xFF00FF00}}), 0, 0, "quad_moved"));
	m_Quads.Destroy(q);
}

TEST_F(QuadSpriteTest, ColourAlphaAndTextureAreModulatedAndBlended)
{
	Open(64, 64, 0xFF0000FF);
	struct SCase
	{
		const char* what;
		uint32_t vertex;
		uint32_t texel; // 0: no texture
		uint32_t expected;
	};
	// An alpha of 0x80 is about 0.502. Red over blue keeps 0x80 red and 0x7F blue. Two such alphas
	// multiply to about 0.252, so yellow over blue gives 0x40 red and green and 0xBF blue.
	const SCase cases[] = {
	    {"half-transparent red over blue", 0x80FF0000, 0, 0xFF80007F},
	    {"opaque vertex colour", 0xFF00FF00, 0, 0xFF00FF00},
	    {"white texture tinted red", 0xFFFF0000, 0xFFFFFFFF, 0xFFFF0000},
	    {"texture alpha times vertex alpha", 0x80FFFFFF, 0x80FFFF00, 0xFF4040BF},
	    {"texture colour times vertex colour", 0xFF808080, 0xFF00FFFF, 0xFF008080},
	};
	int n = 0;
	for (const SCase& c : cases)
	{
		Clear(0xFF0000FF);
		// Each case has its own names, because Create returns the existing record for a name
		// already in use. The counter moves on only with the quad below.
		mxCTexture* tex = c.texel ? Texture(("t" + std::to_string(n)).c_str(), 2, 2, Solid(2, 2, c.texel)) : nullptr;
		mxCQuad* q = m_Quads.Create(("q" + std::to_string(n++)).c_str(), 32, 32, 64, 64, c.vertex, tex);
		q->Draw();
		const uint32_t got = ReadBack().At(10, 50);
		// A difference of 3 leaves room for rounding in the multiplications and the blend.
		EXPECT_TRUE(screentest::Near(got, c.expected, 3)) << c.what << std::hex << ": " << got;
		// The quad goes before its texture, as it still points to it.
		m_Quads.Destroy(q);
		m_pTextures->Destroy(tex);
	}
}

TEST_F(QuadSpriteTest, UvPicksACellOfTheTexture)
{
	Open(64, 32);
	// Four cells across: red, green, blue, white (two rows: one would be stretched to the
	// smallest texture height and filtered).
	const Pixels strip = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
	                      0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
	mxCTexture* tex = Texture("strip", 4, 2, strip);
	mxCQuad* q = m_Quads.Create("cell", 32, 16, 64, 32, 0xFFFFFFFF, tex);
	struct SCase
	{
		float u0, u1;
		uint32_t left, right;
	};
	// Each cell is 0.25 wide, so u from 0.5 to 1 shows blue and white, and 0.25 to 0.5 shows green
	// alone.
	const SCase cases[] = {
	    {0.0f, 1.0f, 0xFFFF0000, 0xFFFFFFFF},
	    {0.5f, 1.0f, 0xFF0000FF, 0xFFFFFFFF},
	    {0.25f, 0.5f, 0xFF00FF00, 0xFF00FF00},
	    {1.0f, 0.0f, 0xFFFFFFFF, 0xFFFF0000}, // mirrored
	};
	for (const SCase& c : cases)
	{
		Clear(0xFF000000);
		q->SetUV(c.u0, c.u1, 0.0f, 1.0f);
		q->Draw();
		gfxtest::Image img = ReadBack();
		// Pixels 1 and 62 lie just inside the two edges, so each falls in the outermost cell of
		// the chosen range.
		EXPECT_TRUE(screentest::Near(img.At(1, 16), c.left, 1)) << c.u0 << " " << std::hex << img.At(1, 16);
		EXPECT_TRUE(screentest::Near(img.At(62, 16), c.right, 1)) << c.u0 << " " << std::hex << img.At(62, 16);
	}
	m_Quads.Destroy(q);
	m_pTextures->Destroy(tex);
}

TEST_F(QuadSpriteTest, DrawLeavesTheStatesAsItFoundThemBeside)
{
	Open(32, 32);
	gfx::Device* d = Device();
	mxCTexture* tex = m_pTextures->Create("mx_embedded_white"); // anisotropic: mipmaps were on
	// The checks below would prove little with a linear texture: only an anisotropic one makes
	// Draw change the sampler states that must be put back.
	ASSERT_EQ(tex->GetFilter(), mxCTexture::kFilterAnisotropic);
	mxCQuad* q = m_Quads.Create("states", 16, 16, 8, 8, 0xFFFFFFFF, tex);
	q->Draw();
	// Blending is off and depth writing on again, the opposite of what a quad uses while it is
	// drawn.
	EXPECT_EQ(d->GetRenderState(gfx::ERenderState::AlphaBlendEnable), 0u);
	EXPECT_EQ(d->GetRenderState(gfx::ERenderState::ZWriteEnable), 1u);
	EXPECT_EQ(d->GetSamplerState(0, gfx::ESamplerState::MinFilter), uint32_t(gfx::FilterLinear));
	EXPECT_EQ(d->GetSamplerState(0, gfx::ESamplerState::MagFilter), uint32_t(gfx::FilterLinear));
	EXPECT_EQ(d->GetSamplerState(0, gfx::ESamplerState::MipFilter), uint32_t(gfx::FilterLinear));
	EXPECT_EQ(d->GetSamplerState(0, gfx::ESamplerState::MaxAnisotropy), 1u);
	EXPECT_EQ(d->GetTextureStageState(0, gfx::ETextureStageState::AlphaOp), uint32_t(gfx::OpSelectArg1));
	float world[16];
	d->GetTransform(gfx::ETransform::World, world);
	// Element 12 is the x translation. The quad sits at x 16, so 0 shows that its placement has
	// not stayed in the world transform.
	EXPECT_EQ(world[12], 0.0f);
	EXPECT_EQ(world[0], 1.0f);
	m_Quads.Destroy(q);
	m_pTextures->Destroy(tex);
}

TEST_F(QuadSpriteTest, QuadsLeaveDepthAloneAndSpritesWriteIt)
{
	Open(64, 64);
	// Near the camera (depth 0.25 in the pixel projection), then a quad behind it.
	mxCSprite* s = m_Sprites.Create("marker", 20.5f, 20.5f, -0.5f, 20, 20, 0xFFFF0000, nullptr);
	mxCQuad* back = m_Quads.Create("back", 32, 32, 64, 64, 0xFF00FF00, nullptr);
	mxCQuad* front = m_Quads.Create("front", 48, 48, 16, 16, 0xFF0000FF, nullptr);
	// The order carries the test: the sprite writes its depth first, so the green quad behind it
	// fails the depth test there.
	s->Draw();
	back->Draw();
	front->Draw(); // over the green quad: the quad wrote no depth
	gfxtest::Image img = ReadBack();
	// The three samples lie in the sprite, in the green quad alone and in the small blue quad,
	// which the sprite does not reach as it ends near pixel 30.
	EXPECT_EQ(img.At(20, 20), 0xFFFF0000u);
	EXPECT_EQ(img.At(5, 50), 0xFF00FF00u);
	EXPECT_EQ(img.At(48, 48), 0xFF0000FFu);
	m_Sprites.Destroy(s);
	m_Quads.Destroy(back);
	m_Quads.Destroy(front);
}

TEST_F(QuadSpriteTest, SpritesFollowTheirTransformsRotationAndScale)
{
	Open(200, 120);
	EXPECT_EQ(mxCPluginSpriteManager::GetInstance(), &m_Sprites);
	mxCSprite* turned = m_Sprites.Create("turned", 50.5f, 60.5f, 0.0f, 100, 20, 0xFFFFFFFF, nullptr);
	mxCSprite* scaled = m_Sprites.Create("scaled", 150.5f, 50.5f, 0.0f, 10, 10, 0xFFFF0000, nullptr);
	ASSERT_NE(turned, nullptr);
	// Create has already placed the sprite in its world matrix, before any SetPosition.
	EXPECT_EQ(turned->m_Transform.m_World.GetTranslation().y, 60.5f);
	// A quarter turn makes the 100 by 20 sprite 20 wide and 100 high: x from 40.5 to 60.5 and y
	// from 10.5 to 110.5, which covers pixel columns 41 to 60 and rows 11 to 110.
	turned->m_Transform.m_Local.RotationZ(90.0f);
	turned->SetPosition(50.5f, 60.5f, 0.0f);
	// Doubling 10 by 10 gives 140.5 to 160.5 on x and 40.5 to 60.5 on y.
	scaled->m_Transform.m_Local.Scaling(2, 2, 1);
	scaled->SetPosition(150.5f, 50.5f, 0.0f);
	turned->Draw();
	scaled->Draw();
	// No half-pixel shift for sprites: corners at .5 fall between pixel centres.
	EXPECT_TRUE(Matches(ReadBack(),
	                    Expected(0xFF000000, {{41, 11, 61, 111, 0xFFFFFFFF}, {141, 41, 161, 61, 0xFFFF0000}}), 0, 0,
	                    "sprite_transform"));
	m_Sprites.Destroy(turned);
	m_Sprites.Destroy(scaled);
}

TEST_F(QuadSpriteTest, RegistryReturnsRepeatsReusesSlotsAndReportsMisuse)
{
	Open(32, 32);
	mxCQuad* a = m_Quads.Create("hud_timer", 1, 2, 3, 4, 0xFF102030, nullptr);
	mxCTexture* tex = m_pTextures->Create("mx_embedded_white");
	// A repeated name returns the first record and ignores the other arguments. The checks below
	// find no texture, the old colour and half of the old width of 3.
	mxCQuad* b = m_Quads.Create("hud_timer", 9, 9, 50, 50, 0, tex);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a->m_pTexture, nullptr);
	EXPECT_EQ(a->m_aVertices[1].x, 1.5f);
	EXPECT_EQ(a->m_aVertices[0].uColor, 0xFF102030u);
	EXPECT_EQ(m_Quads.Create("", 0, 0, 1, 1, 0, nullptr), nullptr);
	m_Quads.Destroy(a);
	// Destroy takes the pointer by reference and clears it. Other copies of it are not touched, so
	// b is cleared by hand.
	EXPECT_EQ(a, nullptr);
	m_Quads.Destroy(a); // null: nothing
	b = nullptr;

	std::vector<mxCQuad*> quads;
	// One more than the 16 records of a block, so a second block is needed.
	for (int i = 0; i < 17; ++i)
		quads.push_back(m_Quads.Create(("q" + std::to_string(i)).c_str(), 0, 0, 1, 1, 0, nullptr));
	EXPECT_EQ(m_Quads.GetRegistry().GetArrays().GetBlockCount(), 2u);
	// The addresses are copied first, since the loop below sets every pointer in quads to null.
	std::vector<mxCQuad*> kept = quads;
	for (mxCQuad*& q : quads)
		m_Quads.Destroy(q);
	mxCQuad* again = m_Quads.Create("again", 0, 0, 1, 1, 0, nullptr);
	// The new quad takes a freed slot, and the block count stays at 2. It is not destroyed, so
	// that Shutdown has a leftover to report.
	EXPECT_NE(std::find(kept.begin(), kept.end(), again), kept.end());
	EXPECT_EQ(m_Quads.GetRegistry().GetArrays().GetBlockCount(), 2u);

	// A record of no block: reported, its name cleared.
	mxCQuad stray{};
	mxStrCopy(stray.m_szName, "stray");
	mxCQuad* p = &stray;
	m_Quads.Destroy(p);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(stray.m_szName[0], '\0');

	mxCSprite* leak = m_Sprites.Create("leak", 0, 0, 0, 1, 1, 0, nullptr);
	(void)leak;
	// Both managers shut down here and not only in TearDown, because their reports on leftovers
	// have to be written before the logs are read.
	m_Sprites.Shutdown();
	m_Quads.Shutdown();
	m_pTextures->Destroy(tex);

	const std::string log = ReadText("mxLog.txt");
	for (const char* text : {"Initializing mxCPluginQuadManager\n", "Initializing mxCPluginSpriteManager\n",
	                         " Creating quad: hud_timer\n", " Destroying quad: hud_timer\n", " Creating sprite: leak\n",
	                         "Shutting down mxCPluginSpriteManager\n", "Shutting down mxCPluginQuadManager\n"})
		EXPECT_NE(log.find(text), std::string::npos) << text;
	// The second search starts behind the first match, proving that the repeated Create logged no
	// second creation.
	EXPECT_EQ(log.find(" Creating quad: hud_timer\n", log.find(" Creating quad: hud_timer\n") + 1), std::string::npos);
	const std::string errors = ReadText("mxError.txt");
	// The texts stop at the word Line, so the line number that follows can change freely.
	for (const char* text : {"mxCPluginQuadManager::Create Line:", " - Failed to create quad, no name specified\n",
	                         "mxCPluginQuadManager::Destroy Line:", " - Failed to destroy quad: stray\n",
	                         " - Found not destroyed quad: again\n", " - Found not destroyed sprite: leak\n",
	                         "mxCPluginSpriteManager::Shutdown Line:"})
		EXPECT_NE(errors.find(text), std::string::npos) << text << errors;
}

TEST_F(QuadSpriteTest, LostAndResetDeviceKeepsTheQuads)
{
	Open(64, 64);
	mxCQuad* q = m_Quads.Create("kept", 32, 32, 10, 10, 0xFFFFFFFF, nullptr);
	// The managers let go of their device objects first and get them back last, after the reset
	// and after mxCD3D.
	m_Quads.OnLostDevice();
	m_Sprites.OnLostDevice();
	EXPECT_EQ(m_Quads.GetVertexDecl(), nullptr);
	q->Draw(); // nothing to draw with: nothing drawn
	EXPECT_EQ(ReadBack().At(32, 32), 0xFF000000u);
	mxCD3D* d3d = m_Core.GetD3D();
	d3d->OnLostDevice();
	Device()->ForceLoss();
	EXPECT_EQ(Device()->TestCooperativeLevel(), gfx::ECooperativeLevel::Lost);
	ASSERT_TRUE(Device()->Reset(d3d->GetPresentParameters()));
	d3d->OnResetDevice();
	m_Quads.OnResetDevice();
	m_Sprites.OnResetDevice();
	ASSERT_NE(m_Quads.GetVertexDecl(), nullptr);
	ASSERT_NE(m_Sprites.GetVertexDecl(), nullptr);
	float proj[16];
	gfxtest::PixelProjection(proj, 64, 64);
	// The test sets projection, scissor and scene up again itself before it draws on the reset
	// device.
	Device()->SetTransform(gfx::ETransform::Projection, proj);
	Device()->SetScissorRect({0, 0, 64, 64});
	Device()->BeginScene();
	Clear(0xFF000000);
	// The same quad is drawn without being created again: centre 32 and size 10 give 27 to 37 both
	// ways.
	q->Draw();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFF000000, {{27, 27, 37, 37, 0xFFFFFFFF}}), 0, 0, "quad_after_reset"));
	m_Quads.Destroy(q);
}
