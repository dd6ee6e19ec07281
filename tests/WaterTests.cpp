// WaterTests.cpp -- the water plugin and the game's water on the real device: the two scene passes, the surface's look, device loss and the settings.
#include "engine/mxCMesh.h"
#include "engine/plugins/mxCPluginWater.h"
#include "game/CWater.h"
#include "game/CXml.h"
#include "tests/SceneTestSupport.h"

using namespace scenetest;

namespace
{
	constexpr float kLevel = -2.25f;

	// A flat square of water at y = 0 facing up, with the flat normal map.
	std::vector<uint8_t> WaterModel(float half)
	{
		mxCModelWriter water;
		water.AddNode("Water");
		mxCMeshWriter& mesh = water.AddMesh("water", 0);
		mesh.AddMaterial("water").sNormalMap = "mx_embedded_lightblue";
		fixture::AddFloor(mesh, half);
		return water.Write();
	}

	std::vector<uint8_t> BallFile(uint32_t color)
	{
		mxCModelWriter ball = Ball(1.0f, color, "mx_embedded_black");
		return ball.Write();
	}

	int g_iPasses = 0;
	mxCVector4 g_LastPlane;
	void CountPasses(const mxCVector4* plane)
	{
		++g_iPasses;
		g_LastPlane = *plane;
	}

	class WaterTest : public SceneTest
	{
	protected:
		void SetUp() override
		{
			SceneTest::SetUp();
			std::filesystem::create_directory("models");
			test::WriteBytes("models/water.mfm", WaterModel(30.0f));
			test::WriteBytes("models/small.mfm", WaterModel(1.0f));
			CApplicationTestAccess::SetWaterLevel(m_App, kLevel);
			g_iPasses = 0;
			// High above the water, looking down at it.
			PlaceCamera({0, 6, -8}, 35.0f);
		}

		void TearDown() override
		{
			m_Water.Shutdown();
			SceneTest::TearDown();
		}

		// The plugin on the given model at y = level, counting its passes.
		bool InitPlugin(const char* model, float level = kLevel)
		{
			if (!m_Water.Init(model, 64, &CountPasses, false))
				return false;
			m_Water.GetModel()->GetRoot().m_Local.SetTranslation({0, level, 0});
			m_Water.GetModel()->GetRoot().UpdateWorld(true);
			return true;
		}

		mxCPluginWater m_Water;
	};
}

// The effect gets the reflection factor remapped, and the scroll grows with the plugin's own
// clock: after 100 seconds with the game's scroll it is a thousandth of it per second.
TEST_F(WaterTest, TheScrollFollowsTheClockAndTheFactorIsRemapped)
{
	ASSERT_TRUE(InitPlugin("models/water.mfm"));
	EXPECT_FLOAT_EQ(m_Water.GetEffectReflectionFactor(), 0.0f) << "the default 0.5";
	m_Water.SetReflectionFactor(0.15f);
	EXPECT_NEAR(m_Water.GetEffectReflectionFactor(), -0.7f, 1e-6f);
	m_Water.SetTexCoordScroll({1.0f, 2.0f, 0.25f, 0.5f});
	m_Water.RewindClock(100.0);
	m_Water.Update();
	EXPECT_NEAR(m_Water.GetTime(), 0.1, 0.002);
	const mxCVector4 scroll = m_Water.GetScroll();
	EXPECT_NEAR(scroll.x, 0.1f, 0.002f);
	EXPECT_NEAR(scroll.y, 0.2f, 0.004f);
	EXPECT_NEAR(scroll.z, 0.025f, 0.0005f);
	EXPECT_NEAR(scroll.w, 0.05f, 0.001f);
}

// Both passes run for a viewer above the water or exactly on its plane (which sits 0.01
// above the surface), none for one below it; the reflection pass gets the plane facing up,
// the refraction pass the plane turned round.
TEST_F(WaterTest, PassesRunOnlyForAViewerOnOrAboveThePlane)
{
	ASSERT_TRUE(InitPlugin("models/water.mfm"));
	const struct
	{
		float       y;
		int         passes;
		const char* why;
	} cases[] = {
	    {6.0f, 2, "above"},
	    {kLevel + 0.01f, 2, "exactly on the plane"},
	    {kLevel - 1.0f, 0, "below"},
	};
	for (const auto& c : cases)
	{
		PlaceCamera({0, c.y, -8}, 0.0f);
		g_iPasses = 0;
		m_Water.Update();
		EXPECT_EQ(g_iPasses, c.passes) << c.why;
	}
	PlaceCamera({0, 6, -8}, 35.0f);
	m_Water.Update();
	EXPECT_NEAR(m_Water.GetPlane().y, 1.0f, 1e-5f);
	EXPECT_NEAR(m_Water.GetPlane().w, -kLevel - 0.01f, 1e-5f);
	EXPECT_NEAR(g_LastPlane.y, -1.0f, 1e-5f) << "the refraction keeps what lies below";
	EXPECT_EQ(m_Core.GetCameraManager()->GetCurrentCamera(), m_pCamera) << "the viewer's camera is current again";
}

// The images are only drawn where the water is on screen, with 20 pixels to spare; a
// water vertex behind the viewer makes that the whole image.
TEST_F(WaterTest, TheScissorCoversTheWaterOrEverythingWhenAVertexIsBehind)
{
	const struct
	{
		const char* model;
		bool        whole;
	} cases[] = {{"models/water.mfm", true}, {"models/small.mfm", false}};
	for (const auto& c : cases)
	{
		m_Water.Shutdown();
		ASSERT_TRUE(InitPlugin(c.model));
		m_Water.Update();
		const mxSRect& r = m_Water.GetCamera()->m_Scissor;
		if (c.whole)
		{
			EXPECT_EQ(r.left, 0);
			EXPECT_EQ(r.top, 0);
			EXPECT_EQ(r.right, 64);
			EXPECT_EQ(r.bottom, 64);
		}
		else
		{
			EXPECT_GT(r.right - r.left, 20) << c.model;
			EXPECT_LT(r.right - r.left, 64) << c.model;
		}
	}
}

// Losing the device releases all five device objects; after the reset they are made
// again at the stored size and the plugin's camera draws into the new depth surface.
TEST_F(WaterTest, DeviceLossAndResetRecreateTheRenderTargets)
{
	ASSERT_TRUE(InitPlugin("models/water.mfm"));
	ASSERT_NE(m_Water.GetDepthSurface(), nullptr);
	gfx::Device* device = Dev();
	mxCD3D* d3d = m_Core.GetD3D();
	device->ForceLoss();
	EXPECT_EQ(device->TestCooperativeLevel(), gfx::ECooperativeLevel::Lost);
	m_Water.OnLostDevice();
	EXPECT_EQ(m_Water.GetReflectionTexture(), nullptr);
	EXPECT_EQ(m_Water.GetRefractionTexture(), nullptr);
	EXPECT_EQ(m_Water.GetReflectionSurface(), nullptr);
	EXPECT_EQ(m_Water.GetRefractionSurface(), nullptr);
	EXPECT_EQ(m_Water.GetDepthSurface(), nullptr);
	d3d->OnLostDevice();
	ASSERT_TRUE(device->Reset(d3d->GetPresentParameters())) << "nothing of the water's holds the reset up";
	d3d->OnResetDevice();
	m_Water.OnResetDevice();
	ASSERT_NE(m_Water.GetReflectionSurface(), nullptr);
	ASSERT_NE(m_Water.GetRefractionSurface(), nullptr);
	ASSERT_NE(m_Water.GetDepthSurface(), nullptr);
	EXPECT_EQ(m_Water.GetCamera()->m_pDepthSurface, m_Water.GetDepthSurface());
	gfx::ETextureType type;
	gfx::EFormat format;
	uint32_t w = 0, h = 0, depth = 0, levels = 0;
	device->GetTextureInfo(m_Water.GetReflectionTexture(), type, format, w, h, depth, levels);
	EXPECT_EQ(w, 64u);
	EXPECT_EQ(h, 64u);
	m_pCamera->AttachToBackBuffer();
	g_iPasses = 0;
	m_Water.Update();
	EXPECT_EQ(g_iPasses, 2);
}

// Missing pieces are named in the error log and Init says no.
TEST_F(WaterTest, AMissingModelIsReported)
{
	EXPECT_FALSE(m_Water.Init("models/none.mfm", 64, &CountPasses, false));
	EXPECT_NE(test::ReadText("mxError.txt").find("Failed to create model: models/none.mfm\n"), std::string::npos);
	m_Water.Update();
	m_Water.Render();
	EXPECT_EQ(g_iPasses, 0);
}

namespace
{
	class GameWaterTest : public WaterTest
	{
	protected:
		void SetUp() override
		{
			WaterTest::SetUp();
			test::WriteBytes("models/red.mfm", BallFile(0xFFFF0000));
			test::WriteBytes("models/green.mfm", BallFile(0xFF00FF00));
		}
		void TearDown() override
		{
			m_Game.Destroy();
			CApplicationTestAccess::SetSettings(m_App, nullptr);
			delete m_pSettings;
			WaterTest::TearDown();
		}
		void CreateWater(const char* settings)
		{
			if (settings)
				test::WriteText("Settings.xml", settings);
			m_pSettings = new CXml("Settings.xml", CXml::kLoad);
			CApplicationTestAccess::SetSettings(m_App, m_pSettings);
			ASSERT_TRUE(m_Game.Create());
			ASSERT_NE(m_Game.GetPlugin()->GetModel(), nullptr);
		}
		// Draws the water for the test camera after its update.
		gfxtest::Image DrawWater()
		{
			m_Game.Update(0.0f);
			EXPECT_TRUE(Begin());
			m_Game.Render();
			return Finish();
		}

		CWater m_Game;
		CXml*  m_pSettings = nullptr;
	};
}

// The surface lies at the game's water level as soon as the water exists, and the size of
// its images is what "effects"/"waterresolution" says (a launcher's edit of the file).
TEST_F(GameWaterTest, TheSurfaceIsAtTheWaterLevelAndTheImagesAsLargeAsTheSetting)
{
	CreateWater("<effects><waterresolution value=\"128\" /></effects>");
	mxCMesh* mesh = m_Game.GetPlugin()->GetModel()->GetMesh(0);
	EXPECT_FLOAT_EQ(mesh->GetWorldMatrix().GetTranslation().y, kLevel) << "before any update";
	EXPECT_EQ(m_Game.GetPlugin()->GetSize(), 128u);
	gfx::ETextureType type;
	gfx::EFormat format;
	uint32_t w = 0, h = 0, depth = 0, levels = 0;
	Dev()->GetTextureInfo(m_Game.GetPlugin()->GetRefractionTexture(), type, format, w, h, depth, levels);
	EXPECT_EQ(w, 128u);
	EXPECT_EQ(h, 128u);
	m_Game.Destroy();
	CApplicationTestAccess::SetSettings(m_App, nullptr);
	delete m_pSettings;
	m_pSettings = nullptr;

	// Without the key: 1024, and the key is added.
	std::filesystem::remove("Settings.xml");
	CreateWater(nullptr);
	EXPECT_EQ(m_Game.GetPlugin()->GetSize(), 1024u);
	EXPECT_NE(test::ReadText("mxLog.txt").find("Destroying CWater\n"), std::string::npos);
}

// The water shows the scene: a red ball above it mirrored in the surface, a green ball
// below it through the surface. Fully reflective, the mirror image is there and the green
// ball is not; fully refractive, the other way round.
TEST_F(GameWaterTest, TheWaterShowsAReflectedObjectAboveAndARefractedOneBelow)
{
	CreateWater("<effects><waterresolution value=\"128\" /></effects>");
	// Above the water, far side; below it, near side.
	const mxCVector3 above(0.0f, kLevel + 2.0f, 6.0f), mirrored(0.0f, kLevel - 2.0f, 6.0f);
	const mxCVector3 below(0.0f, kLevel - 3.0f, -1.0f);
	for (const auto& [file, name, at] :
	     {std::tuple{"models/red.mfm", "red", above}, std::tuple{"models/green.mfm", "green", below}})
	{
		mxCModel* ball = m_Models.LoadModel(file, name, false, true);
		ASSERT_NE(ball, nullptr);
		ball->GetRoot().m_Local.SetTranslation(at);
		ball->GetRoot().UpdateWorld(true);
	}
	mxCPluginWater* water = m_Game.GetPlugin();
	water->SetNormalScale(0.0f);
	auto isRed = [](uint32_t c) { return Red(c) > Green(c) + 40 && Red(c) > Blue(c) + 40; };
	auto isGreen = [](uint32_t c) { return Green(c) > Red(c) + 40 && Green(c) > Blue(c) + 40; };

	water->SetReflectionFactor(1.0f);  // f = 0: the reflection only
	const gfxtest::Image reflection = DrawWater();
	EXPECT_TRUE(isRed(At(reflection, mirrored))) << std::hex << At(reflection, mirrored);
	EXPECT_FALSE(isGreen(At(reflection, below))) << "what is below the water is clipped from the reflection";

	water->SetReflectionFactor(0.0f);  // f = 1: the refraction only
	const gfxtest::Image refraction = DrawWater();
	EXPECT_TRUE(isGreen(At(refraction, below))) << std::hex << At(refraction, below);
	EXPECT_FALSE(isRed(At(refraction, mirrored))) << "what is above the water is clipped from the refraction";
	if (HasFailure())
	{
		Keep(reflection, "Water_reflection");
		Keep(refraction, "Water_refraction");
	}
}
