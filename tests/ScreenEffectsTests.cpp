// ScreenEffectsTests.cpp -- the loading screen, the screen fader and the brightness overlay on a real device.
#include "engine/mxCCameraManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginFontManager.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "game/CBrightness.h"
#include "game/CCamera.h"
#include "game/CFader.h"
#include "game/CLoadingScreen.h"
#include "tests/GameTestSupport.h"
#include "tests/ScreenTestSupport.h"

#include <string>

// Draws full-screen effects into a small real device and compares the pixels read back, or the
// effect's own state, with values worked out by hand. Each test calls Open first, which makes the
// screen and quad manager and publishes the application the effects reach through g_pApplication.
// The effects are locals of each test and are shut down or leave scope before TearDown removes
// what they draw with.
class ScreenEffectsTest : public screentest::ScreenTest
{
protected:
	// An assertion that fails in here leaves only this helper, not the test that called it.
	void Open(uint16_t w, uint16_t h, uint32_t clear)
	{
		OpenScreen(w, h, clear);
		ASSERT_TRUE(m_Quads.Init(16));
		CApplicationTestAccess::SetSize(m_App, w, h);
		g_pApplication = &m_App;
	}
	void TearDown() override
	{
		// The quads are released before the base class takes the device down.
		g_pApplication = nullptr;
		m_Quads.Shutdown();
		ScreenTest::TearDown();
	}

	CApplication m_App;
	mxCPluginQuadManager m_Quads;
};

TEST_F(ScreenEffectsTest, BrightnessAddsItsLowEightBitsToEveryPixel)
{
	Open(64, 48, 0xFF402010);
	CBrightness brightness;
	ASSERT_TRUE(brightness.Init());
	ASSERT_NE(brightness.GetQuad(), nullptr);
	EXPECT_STREQ(brightness.GetQuad()->GetName(), "gamma");
	struct SCase
	{
		int32_t level;
		uint32_t expected;
	};
	// Only the low byte counts and each channel stops at 255. 300 is 0x12C, so 0x2C is added and
	// 0x40 becomes 0x6C, the same as for level 44. 0x1C0 adds 0xC0: red overflows to 0xFF, green
	// reaches 0xE0 and blue 0xD0.
	const SCase cases[] = {{0, 0xFF402010}, {300, 0xFF6C4C3C}, {44, 0xFF6C4C3C}, {255, 0xFFFFFFFF}, {0x1C0, 0xFFFFE0D0}};
	for (const SCase& c : cases)
	{
		// Cleared for every case, otherwise the additions would pile up from one level to the
		// next.
		Clear(0xFF402010);
		brightness.SetLevel(c.level);
		brightness.Render();
		EXPECT_TRUE(Matches(ReadBack(), Expected(c.expected, {}), 1, 0, "brightness_" + std::to_string(c.level)))
		    << c.level;
	}
	// Ordinary blending is back for whatever draws next.
	Clear(0xFF000000);
	// White at alpha 0x80 over black must come out as mid-grey 0x80.
	mxCQuad* half = m_Quads.Create("half", 32, 24, 64, 48, 0x80FFFFFF, nullptr);
	half->Draw();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFF808080, {}), 2, 0, "after_brightness"));
	m_Quads.Destroy(half);
	brightness.Shutdown();
	EXPECT_EQ(brightness.GetQuad(), nullptr);
}

TEST_F(ScreenEffectsTest, FaderMovesAtOnePerSecondAndItsQuadFollows)
{
	Open(64, 48, 0xFFFFFFFF);
	CFader fader;
	ASSERT_TRUE(fader.Init());
	// The colour reads opaque black before any update, yet the render below must leave the white
	// screen untouched.
	EXPECT_EQ(fader.GetColor(), 0xFF000000u);
	fader.Render();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFFFFFFFF, {}), 0, 0, "fader_clear_at_start"));

	// A round start: black in the first frame, clear after one second.
	fader.SetCurrent(1.0f);
	fader.SetTarget(0.0f);
	// A step of zero moves nothing but brings the quad up to the value just set, so the first
	// frame is already black.
	fader.Update(0.0f);
	Clear(0xFFFFFFFF);
	fader.Render();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFF000000, {}), 0, 0, "fader_black"));
	fader.Update(0.5f);
	EXPECT_FLOAT_EQ(fader.GetCurrent(), 0.5f);
	// 0.5 - 0.6 would fall below the target; the fader stops at 0.
	fader.Update(0.6f);
	EXPECT_FLOAT_EQ(fader.GetCurrent(), 0.0f);
	fader.SetCurrent(1.0f);
	fader.Update(2.5f);
	EXPECT_FLOAT_EQ(fader.GetCurrent(), 0.0f) << "a long frame jumps straight to clear";
	Clear(0xFFFFFFFF);
	fader.Render();
	EXPECT_TRUE(Matches(ReadBack(), Expected(0xFFFFFFFF, {}), 0, 0, "fader_cleared"));

	// Towards black and staying there.
	fader.SetTarget(1.0f);
	fader.Update(0.25f);
	EXPECT_FLOAT_EQ(fader.GetCurrent(), 0.25f);
	// Alpha is cut, not rounded: 0.25 * 255 = 63.75 gives 63, or 0x3F.
	EXPECT_EQ(fader.GetColor(), 0x3F000000u);
	fader.Update(5.0f);
	EXPECT_FLOAT_EQ(fader.GetCurrent(), 1.0f);
	fader.Update(1.0f);
	EXPECT_EQ(fader.GetColor(), 0xFF000000u) << "target reached: nothing changes";
	fader.Shutdown();
}

TEST_F(ScreenEffectsTest, LoadingScreenShowsEveryStepAndDimsTheOlderOnes)
{
	Open(800, 600, 0xFF000000);
	mxCPluginFontManager fonts;
	ASSERT_TRUE(fonts.Init(4, 4));
	CCamera camera2D;
	ASSERT_TRUE(camera2D.Create("2D Camera", 800, 600, 0, 0, -1, 1, 2));
	CApplicationTestAccess::Set2DCamera(m_App, &camera2D);
	{
		// The inner scope ends the loading screen while the font manager is still alive, so the
		// count after it shows both fonts released.
		CLoadingScreen loading;
		EXPECT_EQ(fonts.GetCount(), 2u);
		for (int i = 1; i <= 20; ++i)
			loading.Step(("step " + std::to_string(i)).c_str());
		// The list is newest first and still holds all twenty steps, including those whose lines
		// have faded to black.
		ASSERT_EQ(loading.GetSteps().size(), 20u);
		EXPECT_EQ(loading.GetSteps().front(), "step 20");
		EXPECT_EQ(loading.GetSteps().back(), "step 1");
		EXPECT_EQ(m_Core.GetCameraManager()->GetCurrentCamera(), camera2D.GetCamera())
		    << "without a scene camera the screen-space one stays current";
	}
	EXPECT_EQ(fonts.GetCount(), 0u) << "both fonts go with the screen";
	// Grey levels: white for the newest line, 17 darker per older line, black from the sixteenth.
	const uint32_t levels[] = {255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0, 0, 0, 0, 0};
	for (uint32_t k = 0; k < 20; ++k)
		EXPECT_EQ(CLoadingScreen::LineColor(k), 0xFF000000u | levels[k] << 16 | levels[k] << 8 | levels[k]) << k;
	// The application lets go of the camera before the camera is destroyed.
	CApplicationTestAccess::Set2DCamera(m_App, nullptr);
	camera2D.Destroy();
	fonts.Shutdown();
}
