// MenuTests.cpp -- the menu tree on real quads: layout, selection, the keyboard and pad navigation, the set-up actions, the
// character select, the pause screen, the scoreboard and the top scores.
#include "engine/mxCCore.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CPlayerDefinition.h"
#include "game/menu/CMenuItem.h"
#include "game/menu/CMenuItemCharacter.h"
#include "game/menu/CMenuScreen.h"
#include "game/menu/CMenuScreenCharacterSelect.h"
#include "game/menu/CMenuScreenGameMode.h"
#include "game/menu/CMenuScreenPause.h"
#include "game/menu/CMenuScreenScoreboard.h"
#include "game/menu/CMenuScreenTopScores.h"
#include "game/menu/MenuLinks.h"
#include "game/CXml.h"
#include "tests/MenuTestSupport.h"

#include <cstdlib>
#include <cmath>

namespace
{
	constexpr uint32_t kEnter = 0x0D, kEscape = 0x1B, kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27;
	constexpr uint32_t kW = 0x57, kS = 0x53, kD = 0x44, kB = 0x42, kN = 0x4E, kPad1 = 0x61, kPad2 = 0x62;

	mxCVector3 Centre(const mxCQuad* quad)
	{
		return quad->m_Transform.m_World.GetTranslation();
	}
	// The quad's size on the screen in pixels.
	float PixelWidth(const mxCQuad* quad)
	{
		return (quad->m_aVertices[1].x - quad->m_aVertices[0].x) * quad->m_Transform.m_World.m[0][0];
	}
	float PixelHeight(const mxCQuad* quad)
	{
		return (quad->m_aVertices[2].y - quad->m_aVertices[0].y) * quad->m_Transform.m_World.m[1][1];
	}
	float TopV(const mxCQuad* quad) { return quad->m_aVertices[0].v; }
	float BottomV(const mxCQuad* quad) { return quad->m_aVertices[2].v; }
} // namespace

class MenuTest : public test::MenuTest
{
protected:
	CMenuScreenCharacterSelect* Select() const
	{
		return dynamic_cast<CMenuScreenCharacterSelect*>(m_Menus.Find("characterselect"));
	}
	// From the main menu through "play", a player count and a mode to the character select.
	void SetUpGame(uint32_t players, uint32_t mode)
	{
		m_Menus.GoTo("play");
		Current()->SetSelected(players - 2);
		Key(kEnter);
		MenuFrame();
		ASSERT_EQ(CurrentName(), "gamemode");
		Current()->SetSelected(mode);
		Key(kEnter);
		MenuFrame();
		ASSERT_EQ(CurrentName(), "characterselect");
	}
	void StartPlay(uint32_t players)
	{
		m_Flow.SetPlayerCount(players);
		for (uint32_t i = 0; i < players; ++i)
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i));
		m_Flow.StartRound(false);
		while (m_Flow.GetCountdown() != 0.0f)
			MenuFrame(0.1f);
	}
};

TEST_F(MenuTest, TheTreeHasTenScreensWithTheirItemsBackScreensAndClasses)
{
	struct SScreen
	{
		const char* name;
		const char* back;
		std::vector<const char*> items;
	};
	const SScreen screens[] = {
	    {"mainmenu", "", {"play", "help", "credits", "exit"}},
	    {"play", "mainmenu", {"players2", "players3", "players4"}},
	    {"gamemode", "play", {"floebrawl", "deathmatch", "elimination"}},
	    {"characterselect", "gamemode",
	     {"character0", "character1", "character2", "character3", "character4", "character5", "character6", "character7"}},
	    {"help", "mainmenu", {"advance"}},
	    {"help2", "help", {}},
	    {"credits", "mainmenu", {}},
	    {"scoreboard", "", {}},
	    {"topscores", "", {"continue", "quit"}},
	    {"pause", "", {"resume", "quit"}},
	};
	ASSERT_EQ(m_Menus.GetScreenCount(), std::size(screens));
	EXPECT_EQ(Current(), m_Menus.Find("mainmenu"));
	for (uint32_t s = 0; s < std::size(screens); ++s)
	{
		CMenuScreen* screen = m_Menus.GetScreen(s);
		EXPECT_EQ(screen->GetName(), screens[s].name);
		EXPECT_EQ(screen->GetBack(), screens[s].back) << screens[s].name;
		ASSERT_EQ(screen->GetItemCount(), screens[s].items.size()) << screens[s].name;
		ASSERT_NE(screen->GetBackgroundQuad(), nullptr);
		EXPECT_STREQ(screen->GetBackgroundQuad()->GetName(), ("menu_" + screen->GetName()).c_str());
		for (uint32_t i = 0; i < screen->GetItemCount(); ++i)
		{
			EXPECT_EQ(screen->GetItem(i)->GetName(), screens[s].items[i]);
			EXPECT_STREQ(screen->GetItem(i)->GetQuad()->GetName(),
			             ("menu_" + screen->GetName() + "_" + screens[s].items[i]).c_str());
		}
	}
	EXPECT_NE(dynamic_cast<CMenuScreenGameMode*>(m_Menus.Find("gamemode")), nullptr);
	EXPECT_NE(dynamic_cast<CMenuScreenPause*>(m_Menus.Find("pause")), nullptr);
	EXPECT_NE(dynamic_cast<CMenuScreenScoreboard*>(m_Menus.Find("scoreboard")), nullptr);
	EXPECT_NE(dynamic_cast<CMenuScreenTopScores*>(m_Menus.Find("topscores")), nullptr);
	EXPECT_NE(dynamic_cast<CMenuItemCharacter*>(Select()->GetItem(7)), nullptr);
	m_Menus.GoTo("nowhere");
	EXPECT_EQ(CurrentName(), "mainmenu");
}

TEST_F(MenuTest, LayoutStretchesTheMenuSpaceToTheScreen)
{
	// 800 × 600: the layout space is scaled by (0.625, 0.5859) about the screen centre.
	const mxCQuad* play = m_Menus.Find("mainmenu")->GetItem(0)->GetQuad();
	EXPECT_NEAR(Centre(play).x, 400.0f, 0.01f);
	EXPECT_NEAR(Centre(play).y, 266.02f, 0.01f);
	EXPECT_NEAR(PixelWidth(play), 160.0f, 0.01f);
	EXPECT_NEAR(PixelHeight(play), 75.0f, 0.01f);
	const mxCQuad* background = m_Menus.Find("mainmenu")->GetBackgroundQuad();
	EXPECT_NEAR(Centre(background).x, 400.0f, 0.01f);
	EXPECT_NEAR(PixelWidth(background), 800.0f, 0.01f);
	EXPECT_NEAR(PixelHeight(background), 600.0f, 0.01f);

	// The portraits in two rows of four, every selector on its player's corner portrait.
	for (uint32_t k = 0; k < 8; ++k)
	{
		const mxCQuad* portrait = Select()->GetItem(k)->GetQuad();
		EXPECT_NEAR(Centre(portrait).x, (378.0f + 174.0f * float(k % 4)) * 0.625f, 0.01f) << k;
		EXPECT_NEAR(Centre(portrait).y, (518.0f + 177.0f * float(k / 4)) * 600.0f / 1024.0f, 0.01f) << k;
		EXPECT_NEAR(PixelWidth(portrait), 166.0f * 0.625f, 0.01f);
		// Item k shows character k; there are four characters in this test's content.
		EXPECT_EQ(portrait->m_pTexture, k < 4 ? m_Definitions.GetDefinition(k)->GetPortrait() : nullptr) << k;
	}
	const uint32_t corners[4] = {0, 3, 4, 7};
	for (uint32_t p = 0; p < 4; ++p)
		EXPECT_EQ(Centre(Select()->GetSelectorQuad(p)), Centre(Select()->GetItem(corners[p])->GetQuad())) << p;
}

TEST_F(MenuTest, KeyboardSelectionWrapsAndEscapeAndEnterWorkInOneFrame)
{
	CMenuScreen* main = Current();
	Key(kUp);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 3u) << "up from the first entry wraps to the last";
	Key(kDown);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u) << "down from exit selects play";
	Key(kUp);
	Key(kDown);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u) << "up and down in one frame";

	// Escape on the main menu does nothing; Enter in the same frame still activates.
	Key(kEscape);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "play");
	// On a screen with a back screen, Escape wins over Enter.
	Key(kEscape);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "mainmenu");

	// Help: Enter shows the second page, Escape goes back one page at a time.
	main->SetSelected(1);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "help");
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "help2");
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "help2") << "nothing to activate on the last page";
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "help");
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "mainmenu");
	EXPECT_EQ(main->GetSelected(), 1u) << "a screen keeps its selection while away";

	main->SetSelected(3);
	Key(kEnter);
	MenuFrame();
	EXPECT_TRUE(m_Core.GetQuit()) << "exit";
}

TEST_F(MenuTest, TheSelectedEntryLightsUpFastAndTheOldOneFadesSlowly)
{
	CMenuScreen* main = Current();
	MenuFrame(0.05f);
	EXPECT_FLOAT_EQ(main->GetItem(0)->GetHighlight(), 0.5f);
	MenuFrame(0.2f);
	EXPECT_FLOAT_EQ(main->GetItem(0)->GetHighlight(), 1.0f);
	main->SelectNext();
	MenuFrame(0.1f);
	EXPECT_NEAR(main->GetItem(0)->GetHighlight(), 0.7f, 1e-5f);
	EXPECT_FLOAT_EQ(main->GetItem(1)->GetHighlight(), 1.0f);
	MenuFrame(1.0f);
	EXPECT_FLOAT_EQ(main->GetItem(0)->GetHighlight(), 0.0f);

	// The normal upper half, then the highlighted lower half at the highlight's opacity.
	const mxCQuad* help = main->GetItem(1)->GetQuad();
	main->Render();
	EXPECT_FLOAT_EQ(TopV(help), 0.5f);
	EXPECT_FLOAT_EQ(BottomV(help), 1.0f);
	EXPECT_EQ(help->m_aVertices[0].uColor, 0xFFFFFFFFu);
}

TEST_F(MenuTest, PlayerCountAndModeSetUpTheGameAndResetTheCharacterSelect)
{
	m_Flow.AddWin(1);
	Select()->Reset();
	SetUpGame(3, 1);
	EXPECT_EQ(m_Flow.GetPlayerCount(), 3u);
	EXPECT_EQ(m_Flow.GetWins(1), 0u) << "a new player count starts the tally again";
	EXPECT_EQ(m_Flow.GetMode(), 1);
	for (uint32_t p = 0; p < 4; ++p)
		EXPECT_FALSE(Select()->IsLocked(p));
	EXPECT_EQ(Select()->GetCursor(3), 7);
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "gamemode");
	EXPECT_EQ(Current()->GetSelected(), 1u);
}

class MenuPadTest : public MenuTest
{
protected:
	uint32_t PadCount() const override { return 5; }
};

TEST_F(MenuPadTest, OnlyAChangeIntoUpOrDownMovesAndDiagonalsDoNot)
{
	ASSERT_EQ(m_Input.GetJoystickCount(), 5u);
	CMenuScreen* main = Current();
	main->SetSelected(1);
	struct SStep
	{
		const char* what;
		float x, y;
		uint32_t selected;
	};
	const SStep steps[] = {
	    {"stick up", 0, -1, 0},
	    {"held up", 0, -1, 0},
	    {"still held", 0, -1, 0},
	    {"released", 0, 0, 0},
	    {"up again", 0, -1, 3},
	    {"released", 0, 0, 3},
	    {"up and right (45 degrees)", 0.7f, -0.7f, 3},
	    {"down and left (225 degrees)", -0.7f, 0.7f, 3},
	    {"up and slightly left (360 degrees)", -0.2f, -1, 2},
	    {"released", 0, 0, 2},
	    {"down", 0, 1, 3},
	    {"left", -1, 0, 3},
	};
	for (const SStep& s : steps)
	{
		PadStick(0, s.x, s.y);
		MenuFrame();
		EXPECT_EQ(main->GetSelected(), s.selected) << s.what;
	}
	PadStick(0, 0, 0);
	// The hat works the same way; the fifth pad does not drive the menus.
	PadHat(1, 18000);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u);
	PadHat(1, 9000);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u);
	PadStick(4, 0, -1);
	MenuFrame();
	PadHat(4, 18000);
	MenuFrame();
	EXPECT_EQ(main->GetSelected(), 0u) << "only slots 0-3 navigate";

	// Button 0 activates, button 1 goes back.
	PadButton(2, 0, true);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "play");
	PadButton(2, 0, false);
	PadButton(3, 1, true);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "mainmenu");
	PadButton(3, 1, false);
	MenuFrame();
	PadButton(3, 1, true);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "mainmenu") << "no back screen: nothing";
}

TEST(MenuStickTest, DirectionsComeInStepsOf45Degrees)
{
	struct SCase
	{
		float x, y;
		uint32_t direction;
	};
	const SCase cases[] = {{0, -1, 0},      {1, 0, 90},      {0, 1, 180},      {-1, 0, 270},  {0.7f, -0.7f, 45},
	                       {0.7f, 0.7f, 135}, {-0.7f, 0.7f, 225}, {-0.7f, -0.7f, 315}, {-0.1f, -1, 0}, {0.1f, -1, 0},
	                       {0, 0, 65535}};
	for (const SCase& c : cases)
		EXPECT_EQ(menu::StickDirection(c.x, c.y), c.direction) << c.x << ", " << c.y;
}

class CharacterSelectTest : public MenuTest
{
protected:
	void SetUp() override
	{
		MenuTest::SetUp();
		CApplicationTestAccess::SetControlMethod(m_App, 0, 4); // keyboard one
		CApplicationTestAccess::SetControlMethod(m_App, 1, 5); // keyboard two
	}
};

TEST_F(CharacterSelectTest, CursorsMoveOnTheGridWithRowsAndColumnsWrapping)
{
	using S = CMenuScreenCharacterSelect;
	struct SCase
	{
		int32_t from;
		S::EMove move;
		int32_t to;
	};
	const SCase cases[] = {{3, S::MOVE_RIGHT, 0}, {5, S::MOVE_DOWN, 1}, {1, S::MOVE_UP, 5}, {4, S::MOVE_LEFT, 7},
	                       {0, S::MOVE_LEFT, 3},  {7, S::MOVE_RIGHT, 4}, {2, S::MOVE_DOWN, 6}, {6, S::MOVE_NONE, 6}};
	for (const SCase& c : cases)
		EXPECT_EQ(S::MoveCursor(c.from, c.move), c.to) << c.from << " move " << c.move;

	SetUpGame(2, 0);
	EXPECT_EQ(Select()->GetCursor(0), 0);
	EXPECT_EQ(Select()->GetCursor(1), 3);
	Key(kD); // player 1 right
	Key(kRight); // player 2 right: wraps to 0
	MenuFrame();
	EXPECT_EQ(Select()->GetCursor(0), 1);
	EXPECT_EQ(Select()->GetCursor(1), 0);
	EXPECT_EQ(Centre(Select()->GetSelectorQuad(1)), Centre(Select()->GetItem(0)->GetQuad()));
	Key(kUp); // player 2: up from the top row wraps to the bottom row
	Key(kW);
	Key(kS); // only the first key of the layout counts
	MenuFrame();
	EXPECT_EQ(Select()->GetCursor(1), 4);
	EXPECT_EQ(Select()->GetCursor(0), 5);
}

TEST_F(CharacterSelectTest, TwoPlayersOnOnePortraitTheFirstToLockGetsIt)
{
	SetUpGame(2, 0);
	Key(kRight); // player 2 onto portrait 0, where player 1 is
	MenuFrame();
	Key(kPad1); // player 2 locks first
	MenuFrame();
	EXPECT_TRUE(Select()->IsLocked(1));
	Key(kB); // player 1's lock on the taken portrait does nothing
	MenuFrame();
	EXPECT_FALSE(Select()->IsLocked(0));
	Key(kLeft); // locked players do not move
	MenuFrame();
	EXPECT_EQ(Select()->GetCursor(1), 0);
	Key(kD);
	MenuFrame();
	Key(kB);
	MenuFrame();
	EXPECT_TRUE(Select()->IsLocked(0));
	EXPECT_FLOAT_EQ(m_Fader.GetTarget(), 1.0f) << "the last lock starts the fade to black";

	// During the fade all input is ignored; the round starts in the frame the picture is black.
	int frames = 0;
	while (m_App.GetState() == GS_MENU && frames < 200)
	{
		Key(kN);
		Key(kPad2);
		Key(kEscape);
		MenuFrame();
		++frames;
		if (m_App.GetState() == GS_MENU)
		{
			EXPECT_EQ(CurrentName(), "characterselect");
			EXPECT_TRUE(Select()->IsLocked(0) && Select()->IsLocked(1));
		}
	}
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	EXPECT_NEAR(float(frames), 61.0f, 1.5f);
	ASSERT_EQ(m_Players.GetPlayerCount(), 2u);
	EXPECT_EQ(m_Players.GetPlayer(0)->GetDefinition(), m_Definitions.GetDefinition(1));
	EXPECT_EQ(m_Players.GetPlayer(1)->GetDefinition(), m_Definitions.GetDefinition(0));
	EXPECT_NEAR(m_Fader.GetCurrent(), 1.0f - test::kStep, 1e-5f) << "the round fades in from black";
	EXPECT_FLOAT_EQ(m_Fader.GetTarget(), 0.0f);
}

TEST_F(CharacterSelectTest, BackUnlocksThenLeavesAndEscapeUnlocksEveryone)
{
	SetUpGame(2, 0);
	Key(kB);
	MenuFrame();
	ASSERT_TRUE(Select()->IsLocked(0));
	Key(kN);
	MenuFrame();
	EXPECT_FALSE(Select()->IsLocked(0)) << "back unlocks a locked player";
	EXPECT_EQ(CurrentName(), "characterselect");
	Key(kPad1);
	MenuFrame();
	Key(kN);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "gamemode") << "back again leaves";
	EXPECT_TRUE(Select()->IsLocked(1)) << "the other player's lock is kept";

	Key(kEnter);
	MenuFrame();
	ASSERT_EQ(CurrentName(), "characterselect");
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "gamemode");
	EXPECT_FALSE(Select()->IsLocked(1));
}

TEST_F(CharacterSelectTest, EmptyPortraitsAndUnpluggedPadsCannotLock)
{
	CApplicationTestAccess::SetControlMethod(m_App, 0, 0); // pad 0, which is not plugged in
	SetUpGame(2, 0);
	Key(kDown); // player 2 onto portrait 7: only four characters exist
	MenuFrame();
	Key(kPad1);
	MenuFrame();
	EXPECT_FALSE(Select()->IsLocked(1));
	Key(kUp);
	MenuFrame();
	Key(kPad1);
	MenuFrame();
	EXPECT_TRUE(Select()->IsLocked(1));
	EXPECT_EQ(m_Fader.GetTarget(), 0.0f) << "player 1 cannot lock, so nothing starts";
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(CurrentName(), "gamemode") << "Escape still leaves";
}

// A computer player takes a free character as soon as the screen runs: never one a person
// has locked, never an empty portrait; the person's own lock then starts the round.
TEST_F(CharacterSelectTest, ComputerPlayersLockAFreeCharacterAtOnce)
{
	CApplicationTestAccess::SetControlMethod(m_App, 1, 6);
	CApplicationTestAccess::SetControlMethod(m_App, 2, 6);
	std::srand(5);
	SetUpGame(3, 0);
	Key(kB);  // player 1 locks portrait 0 in the screen's first frame
	MenuFrame();
	ASSERT_TRUE(Select()->IsLocked(0));
	ASSERT_TRUE(Select()->IsLocked(1));
	ASSERT_TRUE(Select()->IsLocked(2));
	const int32_t a = Select()->GetCursor(1);
	const int32_t b = Select()->GetCursor(2);
	EXPECT_NE(a, b);
	for (int32_t c : {a, b})
	{
		EXPECT_NE(c, 0) << "portrait 0 is player 1's";
		EXPECT_NE(m_Definitions.GetDefinition(uint32_t(c)), nullptr) << c << " is an empty portrait";
	}
	EXPECT_FLOAT_EQ(m_Fader.GetTarget(), 1.0f) << "everyone has locked";
}

// Without pads, a player set to a pad is taken over by the first lock press on a keyboard
// layout nobody in the game uses; the press only joins, the next one locks, and the new
// device is written to the settings for the next start.
TEST_F(CharacterSelectTest, APlayerWithoutItsPadIsTakenOverFromAFreeKeyboard)
{
	CApplicationTestAccess::SetControlMethod(m_App, 0, 0);  // pad 0: not plugged in
	CApplicationTestAccess::SetControlMethod(m_App, 1, 5);  // keyboard two
	{
		CXml settings("Settings.xml", CXml::kSave);
		CApplicationTestAccess::SetSettings(m_App, &settings);
		SetUpGame(2, 0);
		Key(kPad1);  // keyboard two's lock: its own player locks, nobody joins with it
		MenuFrame();
		EXPECT_EQ(m_App.GetControlMethod(0), 0);
		EXPECT_TRUE(Select()->IsLocked(1));
		Key(kB);  // keyboard one is free: player 1 takes it
		MenuFrame();
		EXPECT_EQ(m_App.GetControlMethod(0), 4);
		EXPECT_FALSE(Select()->IsLocked(0)) << "the joining press does not lock";
		Key(kD);
		MenuFrame();
		EXPECT_EQ(Select()->GetCursor(0), 1) << "player 1 now moves with W A S D";
		Key(kB);
		MenuFrame();
		EXPECT_TRUE(Select()->IsLocked(0));
		CApplicationTestAccess::SetSettings(m_App, nullptr);
	}
	EXPECT_NE(test::ReadText("Settings.xml").find("<player1 value=\"4\" />"), std::string::npos);
}

TEST_F(MenuTest, PauseResumesOnEscapeAndQuitsToTheMainMenu)
{
	StartPlay(2);
	Key(kEscape);
	MenuFrame();
	ASSERT_EQ(m_App.GetState(), GS_PAUSED);
	EXPECT_EQ(CurrentName(), "pause");
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PAUSED) << "the key that paused does not resume";
	Key(kEscape);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);

	Key(kEscape);
	MenuFrame();
	ASSERT_EQ(m_App.GetState(), GS_PAUSED);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING) << "resume";

	// Quit and Escape in one frame: the round is gone, and stays gone.
	Key(kEscape);
	MenuFrame();
	Current()->SetSelected(1);
	Key(kEscape);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_MENU);
	EXPECT_EQ(CurrentName(), "mainmenu");
	EXPECT_EQ(m_Players.GetPlayerCount(), 0u);
}

TEST_F(MenuPadTest, APlayersStartButtonPausesAndAnyPadsResumes)
{
	StartPlay(2);
	m_Menus.Find("pause")->SetSelected(1);
	// Player 2 plays on pad 1.
	PadButton(1, 7, true);
	MenuFrame();
	ASSERT_EQ(m_App.GetState(), GS_PAUSED);
	EXPECT_EQ(CurrentName(), "pause");
	EXPECT_EQ(Current()->GetSelected(), 0u) << "the same pause as Escape: resume chosen";
	PadButton(1, 7, false);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PAUSED);
	PadButton(3, 7, true);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	PadButton(3, 7, false);
	MenuFrame();
	// Pad 3 belongs to player 4, who is not in this game: it does not pause.
	PadButton(3, 7, true);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
}

TEST_F(MenuTest, ScoreboardPlacesAndWinnerBanner)
{
	for (int i = 0; i < 4; ++i)
		AddPlayer({float(i), 0, 0});
	m_Flow.SetPlayerCount(4);
	auto* board = dynamic_cast<CMenuScreenScoreboard*>(m_Menus.Find("scoreboard"));
	struct SCase
	{
		std::vector<uint32_t> players; // player numbers, in the results' order
		std::vector<uint32_t> counts;
		uint32_t winnerCell;
		std::vector<uint32_t> places;
	};
	const SCase cases[] = {
	    {{3, 1, 4, 2}, {7, 4, 4, 0}, 0, {1, 2, 2, 3}},
	    {{2, 1}, {3, 3}, 4, {1, 1}},
	    {{1, 2, 3}, {0, 0, 0}, 4, {1, 1, 1}},
	    {{4, 3, 2, 1}, {12, 5, 5, 5}, 0, {1, 2, 2, 2}},
	};
	for (const SCase& c : cases)
	{
		std::vector<CMenuScreenScoreboard::SResult> results;
		for (size_t i = 0; i < c.players.size(); ++i)
			results.push_back({m_Players.GetPlayer(c.players[i] - 1), c.counts[i]});
		board->SetResults(results);
		EXPECT_EQ(board->GetWinnerCell(), c.winnerCell);
		EXPECT_FLOAT_EQ(TopV(board->GetWinnerQuad()), float(c.winnerCell) / 5.0f);
		EXPECT_FLOAT_EQ(BottomV(board->GetWinnerQuad()), float(c.winnerCell + 1) / 5.0f);
		for (uint32_t r = 0; r < c.players.size(); ++r)
		{
			EXPECT_EQ(board->GetPlace(r), c.places[r]) << r;
			EXPECT_FLOAT_EQ(TopV(board->GetPositionQuad(r)), float(c.places[r] - 1) / 4.0f);
			EXPECT_FLOAT_EQ(TopV(board->GetNameQuad(r)), float(c.players[r] - 1) / 4.0f);
			EXPECT_FLOAT_EQ(TopV(board->GetCountQuad(r)), float(c.counts[r]) / 13.0f);
		}
	}
	// The rows stand where the layout puts them.
	EXPECT_NEAR(Centre(board->GetCountQuad(2)).x, 796.0f * 0.625f, 0.01f);
	EXPECT_NEAR(Centre(board->GetCountQuad(2)).y, (526.0f + 168.0f) * 600.0f / 1024.0f, 0.01f);
	EXPECT_EQ(board->GetCountQuad(0)->m_pTexture, m_HUD.GetScoreTexture());
}

TEST_F(MenuTest, TheRoundEndsOnTheHiddenScoreboardThenTheTopScoresOfferARematch)
{
	StartPlay(2);
	m_Players.GetPlayer(1)->AddScore();
	m_Flow.EndRound();
	auto* board = dynamic_cast<CMenuScreenScoreboard*>(m_Menus.Find("scoreboard"));
	auto* top = dynamic_cast<CMenuScreenTopScores*>(m_Menus.Find("topscores"));
	ASSERT_EQ(Current(), board);
	EXPECT_FALSE(board->IsVisible());
	Key(kEnter);
	MenuFrame(1.0f);
	EXPECT_EQ(Current(), board) << "Enter during the victory pose does nothing";
	for (int i = 0; i < 9; ++i)
		MenuFrame(0.5f);
	EXPECT_FALSE(board->IsVisible());
	MenuFrame(0.5f);
	ASSERT_TRUE(board->IsVisible()) << "after the six seconds of the victory pose";
	EXPECT_FLOAT_EQ(board->GetMusicVolume(), 0.175f);
	MenuFrame(1.0f);
	EXPECT_FLOAT_EQ(board->GetMusicVolume(), 0.35f);

	// Player 2 scored 4 against 3 and won the round.
	ASSERT_EQ(board->GetResults().size(), 2u);
	EXPECT_EQ(board->GetResults()[0].pPlayer->GetPlayerNumber(), 2);
	ASSERT_EQ(top->GetTally().size(), 2u);
	EXPECT_EQ(top->GetTally()[0].pPlayer->GetPlayerNumber(), 2);
	EXPECT_EQ(top->GetTally()[0].uCount, 1u);
	EXPECT_EQ(top->GetTally()[1].uCount, 0u);

	top->SetSelected(1);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(Current(), top);
	EXPECT_EQ(top->GetSelected(), 0u);
	Key(kEnter);
	MenuFrame();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING) << "continue: a rematch";
	EXPECT_FLOAT_EQ(m_Flow.GetCountdown(), 4.5f);
	EXPECT_EQ(m_Flow.GetWins(2), 1u);
	EXPECT_EQ(m_Players.GetPlayerCount(), 2u);
}

TEST_F(MenuTest, TheTallyIsSortedByRoundsWonAndCountsOnlyThisGamesPlayers)
{
	for (int i = 0; i < 4; ++i)
		AddPlayer({float(i), 0, 0});
	m_Flow.SetPlayerCount(3);
	m_Flow.AddWin(3);
	m_Flow.AddWin(3);
	m_Flow.AddWin(1);
	m_Flow.AddWin(4); // not in this game
	auto* top = dynamic_cast<CMenuScreenTopScores*>(m_Menus.Find("topscores"));
	top->AddRound();
	ASSERT_EQ(top->GetTally().size(), 3u);
	const uint32_t numbers[3] = {3, 1, 2}, wins[3] = {2, 1, 0};
	for (uint32_t i = 0; i < 3; ++i)
	{
		EXPECT_EQ(top->GetTally()[i].pPlayer->GetPlayerNumber(), int32_t(numbers[i])) << i;
		EXPECT_EQ(top->GetTally()[i].uCount, wins[i]) << i;
	}
	// Each row's name cell and digits are drawn at the row's height; the last row stays on the quads.
	top->Render();
	EXPECT_FLOAT_EQ(top->GetNameQuad()->m_aVertices[0].v, 1.0f / 4.0f) << "player 2's name";
	EXPECT_NEAR(Centre(top->GetNameQuad()).y, (438.0f + 164.0f) * 600.0f / 1024.0f, 0.01f);
	EXPECT_NEAR(Centre(top->GetDigitQuad()).x, 514.0f * 0.625f, 0.01f);
	EXPECT_FLOAT_EQ(top->GetDigitQuad()->m_aVertices[0].v, 0.0f) << "the digit 0";
}

TEST(TopScoresTest, DigitsAreCentredOnTheirColumn)
{
	EXPECT_EQ(CMenuScreenTopScores::DigitPositions(5), (std::vector<float>{514.0f}));
	EXPECT_EQ(CMenuScreenTopScores::DigitPositions(12), (std::vector<float>{490.0f, 538.0f}));
	EXPECT_EQ(CMenuScreenTopScores::DigitPositions(0), (std::vector<float>{514.0f}));
}
