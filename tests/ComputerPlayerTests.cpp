// ComputerPlayerTests.cpp -- computer penguins: their controller, and whole automated rounds of the real game against each other and a scripted person.
#include "engine/plugins/mxCPluginInput.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "game/CApplication.h"
#include "game/CComputerPlayer.h"
#include "game/CGameFlow.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "game/CWater.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
	void LinkContent()
	{
		for (const char* folder : {"data", "textures"})
			std::filesystem::create_directory_symlink(std::filesystem::path(FLOEBRAWL_GAME_DIR) / folder, folder);
	}

	// What one penguin did in a round, as seen from outside.
	struct SPlayerRecord
	{
		int32_t iScore = 0;
		float   fLongestStill = 0.0f;  // seconds in play within half a unit of one spot
		int32_t iOwnFalls = 0;         // into the water with nobody's kick to blame
		int32_t iKickedFalls = 0;
		int32_t iScored = 0;           // times the score went up
		int32_t iKicksTaken = 0;       // thrown into the air by another penguin's kick
		int32_t iLastScore = 0;
		bool    bWasAirborne = false;
		float   fStillSince = 0.0f;
		mxCVector3 vAnchor = mxCVector3(0.0f);
		bool    bWasSinking = false;
	};

	struct SRoundRecord
	{
		std::vector<SPlayerRecord> Players;
		bool bEnded = false;
		float fPlayed = 0.0f;
	};

	// Runs the real game in this process with an automated round (as --round does), one
	// fixed step per frame, without drawing. perFrame runs before each frame (a scripted
	// person); the round is watched from its start until it ends.
	SRoundRecord PlayRound(const char* controls, int players, int mode, uint32_t seed,
	                       const std::function<void(CApplication&, float)>& perFrame = {})
	{
		LinkContent();
		test::WriteText("Settings.xml", std::string("<?xml version=\"1.0\" ?>\n<controlmethod>") + controls +
		                                    "</controlmethod>\n<graphics><width value=\"64\" /><height value=\"48\" />"
		                                    "</graphics>\n");
		constexpr float kStep = 0.05f;
		SAutomation automation;
		automation.bNoSplash = true;
		automation.bSeed = true;
		automation.uSeed = seed;
		automation.fFixedStep = kStep;
		automation.bRound = true;
		automation.iRoundPlayers = players;
		automation.iRoundMode = mode;
		std::srand(seed);

		SRoundRecord record;
		CApplication* app = new CApplication();
		g_pApplication = app;
		app->SetAutomation(automation);
		EXPECT_TRUE(app->Init());
		// Nothing is drawn, so the water's two scene passes (made in Update) go as well.
		if (CWater* water = app->GetWater())
			water->Destroy();
		CPlayerManager* manager = app->GetPlayerManager();
		record.Players.resize(size_t(players));
		for (int i = 0; manager && i < players; ++i)
			record.Players[size_t(i)].iLastScore = manager->GetPlayer(uint32_t(i))->GetScore();
		float time = 0.0f;
		for (int frame = 0; frame < 4000 && manager; ++frame)
		{
			if (perFrame)
				perFrame(*app, time);
			app->Update();
			if (app->GetState() == GS_ROUNDOVER)
			{
				record.bEnded = true;
				break;
			}
			if (!manager->IsActive())
				continue;
			time += kStep;
			for (int i = 0; i < players; ++i)
			{
				CPlayer* p = manager->GetPlayer(uint32_t(i));
				SPlayerRecord& r = record.Players[size_t(i)];
				const bool sinking = p->IsSinking();
				if (sinking && !r.bWasSinking)
				{
					const int32_t kicker = p->GetLastKicker();
					(kicker != 0 && kicker != p->GetPlayerNumber() ? r.iKickedFalls : r.iOwnFalls)++;
				}
				r.bWasSinking = sinking;
				if (p->IsAirborne() && !r.bWasAirborne && p->GetLastKicker() != 0)
					++r.iKicksTaken;
				r.bWasAirborne = p->IsAirborne();
				if (p->GetScore() > r.iLastScore)
					++r.iScored;
				r.iLastScore = p->GetScore();
				mxCVector3 d = p->GetPosition() - r.vAnchor;
				d.y = 0.0f;
				if (sinking || !p->IsInPlay() || d.Length() > 0.5f)
				{
					r.vAnchor = p->GetPosition();
					r.fStillSince = time;
				}
				r.fLongestStill = std::max(r.fLongestStill, time - r.fStillSince);
			}
		}
		record.fPlayed = time;
		for (int i = 0; manager && i < players; ++i)
			record.Players[size_t(i)].iScore = manager->GetPlayer(uint32_t(i))->GetScore();
		app->Shutdown();
		delete app;
		g_pApplication = nullptr;
		return record;
	}

	const char* const kModeNames[] = {"floebrawl", "deathmatch", "elimination"};
}

class ComputerPlayerTest : public test::EngineTest {};

// The computer's controller goes through the input plugin's own handling of a poll: a held
// button is pressed in its first frame only, and a stick value past the dead zone is scaled
// as a real pad's is.
TEST_F(ComputerPlayerTest, VirtualPadReadsLikeAPolledPad)
{
	mxCPluginInput::CJoystick pad;
	pad.SetLayout(32, 2);
	pad.SetDeadZone(0.3f);
	plat::SJoystickState state;
	state.m_uButtons = 1u << 2;
	state.m_auAxes[0] = 65535;
	state.m_auAxes[1] = plat::AxisRawFromSigned(0);
	pad.Feed(state);
	EXPECT_TRUE(pad.IsButtonPressed(2));
	EXPECT_TRUE(pad.IsButtonDown(2));
	EXPECT_FLOAT_EQ(pad.GetAxis(0), 1.0f);
	EXPECT_FLOAT_EQ(pad.GetAxis(1), 0.0f);
	pad.Feed(state);
	EXPECT_FALSE(pad.IsButtonPressed(2)) << "held, not pressed again";
	EXPECT_TRUE(pad.IsButtonDown(2));
	state.m_uButtons = 0;
	state.m_auAxes[0] = uint32_t(32767 + 0.65 * 32767);  // v = 0.65 reads 0.5 after the dead zone
	pad.Feed(state);
	EXPECT_FALSE(pad.IsButtonDown(2));
	EXPECT_NEAR(pad.GetAxis(0), 0.5f, 1e-3f);
}

// Two computers play a seeded round of each mode. In the egg modes both bring eggs home or
// steal them; in deathmatch they fight (kicks land both ways). Nobody stands still for long
// and neither ends up in the water without somebody's kick more than once.
TEST_F(ComputerPlayerTest, TwoComputersPlayEveryMode)
{
	for (int mode = 0; mode < 3; ++mode)
	{
		SCOPED_TRACE(kModeNames[mode]);
		test::ScopedTempDir dir;
		const SRoundRecord r = PlayRound("<player1 value=\"6\" /><player2 value=\"6\" />", 2, mode, 3);
		ASSERT_EQ(r.Players.size(), 2u);
		EXPECT_GT(r.fPlayed, 30.0f);
		for (const SPlayerRecord& p : r.Players)
		{
			if (mode != 1)
				EXPECT_GT(p.iScored, 0) << "brings eggs home or steals them";
			else
				EXPECT_GT(p.iKicksTaken, 2) << "the other one kicks it";
			EXPECT_LT(p.fLongestStill, 10.0f);
			EXPECT_LE(p.iOwnFalls, 1);
		}
	}
}

// Four computers in deathmatch: kicks near the edge end in the water and score.
TEST_F(ComputerPlayerTest, FourComputersScoreKillsInDeathmatch)
{
	const SRoundRecord r = PlayRound("<player1 value=\"6\" /><player2 value=\"6\" /><player3 value=\"6\" />"
	                                 "<player4 value=\"6\" />",
	                                 4, 1, 3);
	int32_t kills = 0;
	for (const SPlayerRecord& p : r.Players)
	{
		kills += p.iKickedFalls;
		EXPECT_LT(p.fLongestStill, 10.0f);
		EXPECT_LE(p.iOwnFalls, 1);
	}
	EXPECT_GE(kills, 3);
}

// A person on keyboard layout one who never touches it, against one computer: the computer
// takes the round in every mode (steals the person's eggs, brings the eggs home, kicks the
// person into the water) and the person's penguin is the only one that stands still.
TEST_F(ComputerPlayerTest, ComputerBeatsAPersonWhoStandsStill)
{
	for (int mode = 0; mode < 3; ++mode)
	{
		SCOPED_TRACE(kModeNames[mode]);
		test::ScopedTempDir dir;
		const SRoundRecord r = PlayRound("<player1 value=\"4\" /><player2 value=\"6\" />", 2, mode, 5);
		ASSERT_EQ(r.Players.size(), 2u);
		EXPECT_GT(r.Players[1].iScore, r.Players[0].iScore);
		EXPECT_GE(r.Players[1].iScore, 5);
		EXPECT_LT(r.Players[1].fLongestStill, 10.0f);
		EXPECT_EQ(r.Players[1].iOwnFalls, 0);
	}
}

// A scripted person who runs at the computer and kicks: the computer's controller and the
// person's keyboard share the round, the computer still scores, and a seeded run plays the
// same way twice.
TEST_F(ComputerPlayerTest, SeededRoundAgainstAScriptedPersonRepeatsExactly)
{
	auto play = [] {
		int frame = 0;
		return PlayRound("<player1 value=\"5\" /><player2 value=\"6\" />", 2, 0, 9, [&](CApplication& app, float) {
			// Arrow keys: left for a second, right for a second; a kick every half second.
			++frame;
			plat::SMessage key;
			key.m_uKey = (frame / 20) % 2 ? 0x25 : 0x27;
			if (frame % 20 == 1)
			{
				for (uint32_t k : {0x25u, 0x27u})
				{
					key.m_uKey = k;
					key.m_eType = plat::MSG_KEYUP;
					mxCPluginInput::MessageHook(nullptr, key);
				}
				key.m_uKey = (frame / 20) % 2 ? 0x25 : 0x27;
				key.m_eType = plat::MSG_KEYDOWN;
				mxCPluginInput::MessageHook(nullptr, key);
			}
			if (frame % 10 == 0)
			{
				key.m_uKey = 0x61;
				key.m_eType = plat::MSG_KEYDOWN;
				mxCPluginInput::MessageHook(nullptr, key);
				key.m_eType = plat::MSG_KEYUP;
				mxCPluginInput::MessageHook(nullptr, key);
			}
			(void)app;
		});
	};
	SRoundRecord first;
	{
		test::ScopedTempDir dir;
		first = play();
	}
	test::ScopedTempDir dir;
	const SRoundRecord second = play();
	ASSERT_EQ(first.Players.size(), 2u);
	ASSERT_EQ(second.Players.size(), 2u);
	EXPECT_GT(first.Players[1].iScored, 0);
	for (size_t i = 0; i < 2; ++i)
	{
		EXPECT_EQ(first.Players[i].iScore, second.Players[i].iScore) << i;
		EXPECT_EQ(first.Players[i].iScored, second.Players[i].iScored) << i;
		EXPECT_EQ(first.Players[i].iKicksTaken, second.Players[i].iKicksTaken) << i;
	}
	EXPECT_FLOAT_EQ(first.fPlayed, second.fPlayed);
}
