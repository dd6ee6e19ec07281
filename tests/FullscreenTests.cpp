// FullscreenTests.cpp -- Alt+Enter in the running game: window to full screen and back at once, the round going on, the choice kept in "Settings.xml".
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/plugins/mxCPluginInput.h"
#include "game/CApplication.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <string>

namespace
{
	// Only posts the four messages. Nothing is checked until the test has run Frames, so a call to
	// this must be followed by at least one frame before the mode is looked at.
	void PressAltEnter()
	{
		// As a person types it: Alt goes down first, Enter while it is held.
		plat::PostKey(nullptr, plat::VK_MENU, true);
		plat::PostKey(nullptr, plat::VK_RETURN, true);
		plat::PostKey(nullptr, plat::VK_RETURN, false);
		// Both keys are up again at the end, so a second call starts from the same key state and
		// is a new press, not a held one.
		plat::PostKey(nullptr, plat::VK_MENU, false);
	}
}

class FullscreenTest : public test::EngineTest
{
protected:
	// Builds a whole application from the given settings text. The file has to be in place before
	// Init, and m_pApp is set before Init too, so TearDown can still shut down and delete the
	// application when Init fails.
	void Start(const char* settings)
	{
		// The links let relative paths reach the game's own folders, while "Settings.xml" stays a
		// separate file in the working directory. Creating a link throws if the name exists, so
		// Start can run once per directory.
		for (const char* folder : {"data", "textures"})
			std::filesystem::create_directory_symlink(std::filesystem::path(FLOEBRAWL_GAME_DIR) / folder, folder);
		test::WriteText("Settings.xml", settings);
		SAutomation automation;
		automation.bNoSplash = true;
		automation.bSeed = true;
		automation.uSeed = 4;
		// With a fixed step, game time depends on the frame count alone: 30 frames of 0.05 are 1.5
		// s, which is still inside the 4.5 s countdown.
		automation.fFixedStep = 0.05f;
		automation.bRound = true;
		automation.iRoundPlayers = 2;
		automation.iRoundMode = 0;
		m_pApp = new CApplication();
		g_pApplication = m_pApp;
		m_pApp->SetAutomation(automation);
		ASSERT_TRUE(m_pApp->Init());
	}
	void Frames(int count)
	{
		for (int i = 0; i < count; ++i)
		{
			m_pApp->Update();
			m_pApp->Render();
		}
	}
	// Can be called twice: a test calls it early to read the files left after shutdown, and the
	// call from TearDown then returns at the null pointer.
	void Stop()
	{
		if (!m_pApp)
			return;
		m_pApp->Shutdown();
		delete m_pApp;
		m_pApp = nullptr;
		// Cleared last, so the global stays set while Shutdown and the destructor run.
		g_pApplication = nullptr;
	}
	void TearDown() override { Stop(); }

	// Asks the core again on each call instead of keeping a pointer across a switch. Valid only
	// between Start and Stop.
	gfx::Device* Device() const { return m_pApp->GetCore()->GetD3D()->GetDevice(); }

	CApplication* m_pApp = nullptr;
};

TEST_F(FullscreenTest, AltEnterSwitchesBothWaysWithoutLosingTheRoundAndIsKept)
{
	// The text has no fullscreen element, so the one searched for at the end must have been added
	// when the game wrote the file.
	Start("<?xml version=\"1.0\" ?>\n<graphics><width value=\"64\" /><height value=\"48\" /></graphics>\n"
	      "<effects><waterresolution value=\"16\" /></effects>\n");
	Frames(30);
	ASSERT_EQ(m_pApp->GetState(), GS_PLAYING);
	CPlayer* player = m_pApp->GetPlayerManager()->GetPlayer(0);
	ASSERT_NE(player, nullptr);
	ASSERT_FALSE(m_pApp->GetCore()->GetFullscreen());

	PressAltEnter();
	Frames(3);
	EXPECT_TRUE(m_pApp->GetCore()->GetFullscreen());
	EXPECT_TRUE(Device()->GetPresentParams().fullscreen);
	// A device that was lost, or still waits for a reset after the switch, would report something
	// other than Ok.
	EXPECT_EQ(Device()->TestCooperativeLevel(), gfx::ECooperativeLevel::Ok);
	// The same round, the same penguins, still drawing.
	EXPECT_EQ(m_pApp->GetState(), GS_PLAYING);
	EXPECT_EQ(m_pApp->GetPlayerManager()->GetPlayer(0), player);
	EXPECT_EQ(m_pApp->GetPlayerManager()->GetPlayerCount(), 2u);

	PressAltEnter();
	Frames(3);
	EXPECT_FALSE(m_pApp->GetCore()->GetFullscreen());
	EXPECT_FALSE(Device()->GetPresentParams().fullscreen);
	EXPECT_EQ(Device()->TestCooperativeLevel(), gfx::ECooperativeLevel::Ok);
	EXPECT_EQ(m_pApp->GetPlayerManager()->GetPlayer(0), player);

	// Back in a window: the file is written as it was read (no flag change to keep).
	Stop();
	EXPECT_NE(test::ReadText("Settings.xml").find("<fullscreen value=\"0\" />"), std::string::npos);
	// The text after << is read only when the check fails, so the missing file is not opened on
	// success.
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}

TEST_F(FullscreenTest, TheLastChoiceIsWrittenForTheNextStart)
{
	Start("<?xml version=\"1.0\" ?>\n<graphics><width value=\"64\" /><height value=\"48\" /></graphics>\n"
	      "<effects><waterresolution value=\"16\" /></effects>\n");
	Frames(2);
	PressAltEnter();
	Frames(3);
	ASSERT_TRUE(m_pApp->GetCore()->GetFullscreen());
	// Stopped while still in full screen, so the value written must be 1.
	Stop();
	EXPECT_NE(test::ReadText("Settings.xml").find("<fullscreen value=\"1\" />"), std::string::npos);
}

// Enter alone still reaches the game; Alt+Enter does not (the menus would take it as Enter).
TEST_F(FullscreenTest, EnterWithoutAltIsAnOrdinaryKey)
{
	Start("<?xml version=\"1.0\" ?>\n<graphics><width value=\"64\" /><height value=\"48\" /></graphics>\n"
	      "<effects><waterresolution value=\"16\" /></effects>\n");
	plat::PostFocus(nullptr, true);
	Frames(2);
	plat::PostKey(nullptr, plat::VK_RETURN, true);
	Frames(1);
	EXPECT_TRUE(m_pApp->GetInput()->IsKeyPressed(plat::VK_RETURN));
	EXPECT_FALSE(m_pApp->GetCore()->GetFullscreen());
	// Without this release Enter would still be down from the first press, and the later check
	// that it is not pressed would prove nothing about Alt.
	plat::PostKey(nullptr, plat::VK_RETURN, false);
	plat::PostKey(nullptr, plat::VK_MENU, true);
	plat::PostKey(nullptr, plat::VK_RETURN, true);
	Frames(1);
	// Enter is still held here, so false means the press was kept from the input plugin, not that
	// the key came up.
	EXPECT_FALSE(m_pApp->GetInput()->IsKeyPressed(plat::VK_RETURN));
	EXPECT_TRUE(m_pApp->GetCore()->GetFullscreen());
}
