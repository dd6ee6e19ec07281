// GameFlowTests.cpp -- the round state machine on a real test round: placement, countdown, clocks, pause, ranking,
// wins, rematch, automation and the results file.
#include "engine/mxCCameraManager.h"
#include "engine/plugins/mxCPluginInput.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "game/CEgg.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CNest.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/CPlayerDefinition.h"
#include "game/CPowerup.h"
#include "game/CRoundResults.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/CMenuScreenScoreboard.h"
#include "game/menu/CMenuScreenTopScores.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "tests/RoundFlowTestSupport.h"

#include <cmath>
#include <fstream>

using test::ReadText;

namespace
{
	void ExpectNear(const mxCVector3& actual, const mxCVector3& expected, float tolerance = 0.01f)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}
} // namespace

class GameFlowTest : public test::RoundFlowTest
{
protected:
	void SetUp() override
	{
		RoundFlowTest::SetUp();
		m_ParticleDefinitions.LoadFromText(
		    "<emitters><definition><name value=\"menu_ambience\"/><size value=\"20\"/><twodimensional value=\"1\"/>"
		    "</definition></emitters>");
	}

	void Start(uint32_t players, int32_t mode, bool rematch = false)
	{
		m_Flow.SetPlayerCount(players);
		m_Flow.SetMode(mode);
		for (uint32_t i = 0; i < players; ++i)
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i));
		m_Flow.StartRound(rematch);
	}

	// One frame as the application runs it: input, the flow, then the systems by state.
	void Step(float dt = test::kStep)
	{
		m_Input.Update();
		m_Timer.Update();
		m_Flow.Update(dt);
		if (m_App.GetState() == GS_PLAYING || m_App.GetState() == GS_ROUNDOVER)
			Frame(dt);
	}

	void PressEscape()
	{
		plat::SMessage key;
		key.m_eType = plat::MSG_KEYDOWN;
		key.m_uKey = 0x1B;
		mxCPluginInput::MessageHook(nullptr, key);
		key.m_eType = plat::MSG_KEYUP;
		mxCPluginInput::MessageHook(nullptr, key);
	}

	void RunCountdown()
	{
		while (m_Flow.GetCountdown() != 0.0f)
			m_Flow.Update(0.1f);
	}

};

TEST_F(GameFlowTest, FourPlayersStandOnTheDiagonalsFacingTheCentreWithTheirNestsBehind)
{
	Start(4, 0);
	ASSERT_EQ(m_Players.GetPlayerCount(), 4u);
	ASSERT_EQ(m_Nests.GetNestCount(), 4u);
	const mxCVector3 expected[4] = {{5.30f, 0, 5.30f}, {-5.30f, 0, 5.30f}, {5.30f, 0, -5.30f}, {-5.30f, 0, -5.30f}};
	for (uint32_t i = 0; i < 4; ++i)
	{
		const CPlayer* p = m_Players.GetPlayer(i);
		ExpectNear(p->GetPosition(), expected[i]);
		EXPECT_EQ(p->GetPlayerNumber(), int32_t(i + 1));
		// Facing the centre: heading is atan2 of the direction to it.
		const float heading = float(std::atan2(-expected[i].x, -expected[i].z) * 180.0 / M_PI);
		EXPECT_NEAR(p->GetHeading(), heading, 0.01f) << i;
		ExpectNear(m_Nests.GetNest(i)->GetPosition(), expected[i] * (9.5f / 7.5f));
		EXPECT_EQ(m_Nests.GetNest(i)->GetEggCount(), 3u);
	}
	EXPECT_EQ(m_Follow.GetFocusPointCount(), 8u);
	EXPECT_FLOAT_EQ(m_Follow.GetSmoothing(), 0.0025f);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	EXPECT_FLOAT_EQ(m_Flow.GetCountdown(), 4.5f);
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), 120.0f);
	EXPECT_FALSE(m_Players.IsActive());
	EXPECT_EQ(m_Camera3D.GetPosition(), (mxCVector3{0, 100, -75}));
	EXPECT_EQ(m_Camera3D.GetRotation(), (mxCVector3{62.5f, 0, 0}));
	// The round fades in from black.
	EXPECT_FLOAT_EQ(m_Fader.GetCurrent(), 1.0f);
	EXPECT_FLOAT_EQ(m_Fader.GetTarget(), 0.0f);
}

TEST_F(GameFlowTest, PlacementByPlayerCountAndMode)
{
	const struct
	{
		uint32_t players;
		int32_t mode;
		float angles[4]; // of the frame, degrees: position = r × (cos a, 0, −sin a)
		float radius;
		uint32_t nests, focus;
	} cases[] = {
	    {2, 0, {0, 180}, 7.5f, 2, 4},
	    {3, 2, {270, 30, 150}, 7.5f, 3, 6},
	    {3, 1, {270, 30, 150}, 10.5f, 0, 3},
	    {4, 1, {-45, -135, 45, 135}, 10.5f, 0, 4},
	};
	for (const auto& c : cases)
	{
		Start(c.players, c.mode);
		ASSERT_EQ(m_Players.GetPlayerCount(), c.players);
		EXPECT_EQ(m_Nests.GetNestCount(), c.nests);
		EXPECT_EQ(m_Follow.GetFocusPointCount(), c.focus);
		for (uint32_t i = 0; i < c.players; ++i)
		{
			const double a = c.angles[i] * M_PI / 180.0;
			ExpectNear(m_Players.GetPlayer(i)->GetPosition(),
			           {float(c.radius * std::cos(a)), 0, float(-c.radius * std::sin(a))});
			if (c.nests)
			{
				EXPECT_EQ(m_Nests.GetNest(i)->GetEggCount(), c.mode == 0 ? 3u : 0u);
			}
		}
		m_Flow.ReturnToMenu(true);
		EXPECT_EQ(m_Players.GetPlayerCount(), 0u);
		EXPECT_EQ(m_Follow.GetFocusPointCount(), 0u);
	}
}

TEST_F(GameFlowTest, CountdownLetsPlayersActAndTheClockEndsTheRound)
{
	Start(2, 2);
	// 4.5 s in steps of 0.5: still counting at 4.0 s; at exactly 0 play begins.
	for (int i = 0; i < 8; ++i)
	{
		Step(0.5f);
		EXPECT_FALSE(m_Players.IsActive()) << i;
		EXPECT_EQ(m_Eggs.GetEggCount(), 0u);
	}
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), 120.0f); // the round clock waits for the countdown
	m_Flow.Update(0.5f);
	EXPECT_TRUE(m_Players.IsActive());
	EXPECT_EQ(m_Flow.GetCountdown(), 0.0f);
	EXPECT_FLOAT_EQ(m_Follow.GetSmoothing(), 0.035f);
	// Elimination: the first egg appears exactly as play begins, high above the centre.
	ASSERT_EQ(m_Eggs.GetEggCount(), 1u);
	EXPECT_EQ(m_Eggs.GetEgg(0)->GetPosition(), (mxCVector3{0, 40, 0}));

	// Once the last egg is gone and nobody holds one, the next drops in the same frame.
	m_Eggs.DestroyAllEggs();
	m_Flow.Update(0.5f);
	ASSERT_EQ(m_Eggs.GetEggCount(), 1u);
	const mxCVector3 drop = m_Eggs.GetEgg(0)->GetPosition();
	EXPECT_TRUE(drop.IsInRange({-6, 40, -6}, {6, 80, 6}));
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), 119.5f);

	while (m_App.GetState() == GS_PLAYING)
		m_Flow.Update(0.5f);
	EXPECT_EQ(m_App.GetState(), GS_ROUNDOVER);
	EXPECT_EQ(m_Flow.GetTimeLeft(), 0.0f);
	EXPECT_FALSE(m_Players.IsActive());
	auto* scoreboard = dynamic_cast<CMenuScreenScoreboard*>(m_Menus.Find("scoreboard"));
	ASSERT_NE(scoreboard, nullptr);
	EXPECT_EQ(m_Menus.GetCurrent(), scoreboard);
	EXPECT_FALSE(scoreboard->IsVisible());
	EXPECT_FLOAT_EQ(m_Flow.GetVictoryTime(), 6.0f);

	// The victory pose lasts six seconds; the camera lowers its pitch while it is above 30°
	// (62.5, 50, 37.5, then 25 stays) and keeps turning.
	scoreboard->SetSelected(2);
	for (int i = 0; i < 11; ++i)
		m_Flow.Update(0.5f);
	EXPECT_FALSE(scoreboard->IsVisible());
	EXPECT_FLOAT_EQ(m_Camera3D.GetRotation().x, 25.0f);
	EXPECT_NEAR(m_Camera3D.GetRotation().y, 5.0f * 5.5f, 1e-3f);
	m_Flow.Update(0.5f); // exactly six seconds
	EXPECT_TRUE(scoreboard->IsVisible());
	EXPECT_EQ(scoreboard->GetSelected(), 0u);
	EXPECT_EQ(m_Flow.GetVictoryTime(), 0.0f);
	// One long frame from above 30° stops at the floor of 10°.
	m_Camera3D.SetRotation({40.0f, 0.0f, 0.0f});
	m_Flow.Update(5.0f);
	EXPECT_FLOAT_EQ(m_Camera3D.GetRotation().x, 10.0f);
}

TEST_F(GameFlowTest, PauseOnlyOnceThePlayRunsAndNothingCountsWhilePaused)
{
	Start(2, 0);
	PressEscape();
	m_Flow.Update(0.5f);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING); // Escape is not looked at during the countdown
	m_Input.Update();
	RunCountdown();
	m_Flow.Update(1.0f);
	const float timeLeft = m_Flow.GetTimeLeft();

	m_Input.Update();
	PressEscape();
	CMenuScreen* pause = m_Menus.Find("pause");
	ASSERT_NE(pause, nullptr);
	pause->SetSelected(1);
	m_Flow.Update(1.0f);
	EXPECT_EQ(m_App.GetState(), GS_PAUSED);
	EXPECT_EQ(m_Menus.GetCurrent(), pause);
	EXPECT_EQ(pause->GetSelected(), 0u);
	EXPECT_FALSE(m_Input.IsKeyPressed(0x1B)); // flushed, so the pause screen does not see it
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), timeLeft);

	const mxCVector3 before = m_Players.GetPlayer(0)->GetPosition();
	for (int i = 0; i < 50; ++i)
		Step(1.0f);
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), timeLeft);
	EXPECT_EQ(m_Players.GetPlayer(0)->GetPosition(), before);

	m_App.SetState(GS_PLAYING); // the pause screen's "resume"
	m_Flow.Update(1.0f);
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), timeLeft - 1.0f);
}

TEST_F(GameFlowTest, EndRoundRanksCreditsTiedLeadersAndCountsOnce)
{
	const struct
	{
		int32_t scores[3];
		bool winners[3];
	} cases[] = {
	    {{0, 0, 0}, {true, true, true}}, // nobody scored: everybody wins
	    {{1, 4, 4}, {false, true, true}},
	    {{5, 2, 1}, {true, false, false}},
	};
	uint32_t wins[3] = {};
	m_Flow.SetPlayerCount(3);
	for (const auto& c : cases)
	{
		m_Flow.SetMode(1); // no nests, so the scores are only what is set here
		for (uint32_t i = 0; i < 3; ++i)
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i));
		m_Flow.StartRound(true);
		RunCountdown();
		for (uint32_t i = 0; i < 3; ++i)
			for (int32_t s = 0; s < c.scores[i]; ++s)
				m_Players.GetPlayer(i)->AddScore();
		m_Flow.EndRound();
		m_Flow.EndRound(); // a second ten-point score in the same frame
		uint32_t winnerCount = 0;
		for (uint32_t i = 0; i < 3; ++i)
		{
			wins[i] += c.winners[i];
			winnerCount += c.winners[i];
			EXPECT_EQ(m_Flow.GetWins(int32_t(i + 1)), wins[i]) << i;
			EXPECT_EQ(m_Players.GetPlayer(i)->GetNextAnimation(), c.winners[i] ? 7u : 6u) << i;
		}
		// The follow camera frames the winners alone.
		EXPECT_EQ(m_Follow.GetFocusPointCount(), winnerCount);
		EXPECT_FLOAT_EQ(m_Follow.GetSmoothing(), 0.015f);

		auto* scoreboard = dynamic_cast<CMenuScreenScoreboard*>(m_Menus.Find("scoreboard"));
		ASSERT_EQ(scoreboard->GetResults().size(), 3u);
		for (size_t r = 1; r < 3; ++r)
			EXPECT_GE(scoreboard->GetResults()[r - 1].uCount, scoreboard->GetResults()[r].uCount);
		auto* top = dynamic_cast<CMenuScreenTopScores*>(m_Menus.Find("topscores"));
		ASSERT_EQ(top->GetTally().size(), 3u);
		for (const auto& entry : top->GetTally())
			EXPECT_EQ(entry.uCount, wins[entry.pPlayer->GetPlayerNumber() - 1]);
		m_Flow.ReturnToMenu(true);
	}
	// Choosing a player count starts the tally again.
	m_Flow.SetPlayerCount(3);
	EXPECT_EQ(m_Flow.GetWins(2), 0u);
	EXPECT_EQ(m_Flow.GetWins(0), 0u);
	EXPECT_EQ(m_Flow.GetWins(5), 0u);
}

TEST_F(GameFlowTest, RematchKeepsTheSetUpAndReturningShowsTheMenu)
{
	Start(2, 0);
	RunCountdown();
	m_Flow.EndRound();
	const uint32_t wins = m_Flow.GetWins(1);
	m_Flow.ReturnToMenu(true);
	m_Flow.StartRound(true);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	EXPECT_EQ(m_Camera3D.GetPosition(), (mxCVector3{0, 20, -15}));
	EXPECT_EQ(m_Flow.GetWins(1), wins);
	EXPECT_EQ(m_Players.GetPlayerCount(), 2u);
	EXPECT_EQ(m_Flow.GetMode(), 0);
	EXPECT_FLOAT_EQ(m_Flow.GetCountdown(), 4.5f);

	m_Fader.SetCurrent(0.5f);
	m_Flow.ReturnToMenu(false);
	EXPECT_EQ(m_App.GetState(), GS_MENU);
	EXPECT_EQ(m_Menus.GetCurrent(), m_Menus.Find("mainmenu"));
	EXPECT_EQ(m_Players.GetPlayerCount(), 0u);
	EXPECT_EQ(m_Nests.GetNestCount(), 0u);
	EXPECT_EQ(m_Eggs.GetEggCount(), 0u);
	EXPECT_FLOAT_EQ(m_Fader.GetCurrent(), 0.0f);
	// The menu's snow is back, placed one particle above the screen and already running.
	ASSERT_EQ(m_Particles.GetEmitters().size(), 1u);
	const CParticleEmitter* snow = m_Particles.GetEmitters().front();
	EXPECT_EQ(snow->GetDefinition().Name, "menu_ambience");
	EXPECT_EQ(snow->GetNode().m_World.GetTranslation(), (mxCVector3{400, -20, 0}));
	EXPECT_EQ(snow->GetParticles()[0].fAlpha, 1.0f);
	// ReturnToMenu leaves the clocks as they were.
	EXPECT_FLOAT_EQ(m_Flow.GetCountdown(), 4.5f);
}

TEST_F(GameFlowTest, AutomatedRoundsFollowEachOtherAndWriteTheirResults)
{
	SAutomation automation;
	automation.bRound = true;
	automation.iRoundPlayers = 3;
	automation.iRoundMode = 0;
	automation.RoundCharacters = {2, 0, 9}; // 9 does not exist
	automation.ResultsFile = "results.jsonl";
	m_App.SetAutomation(automation);
	ASSERT_TRUE(m_Flow.Init());

	m_Flow.StartRound(false);
	ASSERT_EQ(m_Players.GetPlayerCount(), 3u);
	EXPECT_EQ(m_Players.GetPlayer(0)->GetDefinition(), m_Definitions.GetDefinition(2));
	EXPECT_EQ(m_Players.GetPlayer(2)->GetDefinition(), m_Definitions.GetDefinition(2)); // slot 3 → character 2
	EXPECT_NE(ReadText("mxWarning.txt").find("Character 9 does not exist"), std::string::npos);

	RunCountdown();
	m_Players.GetPlayer(1)->AddScore(); // 4 eggs against 3 and 3
	m_Flow.EndRound();
	for (int i = 0; i < 6; ++i)
		m_Flow.Update(1.0f);
	// Where the scoreboard would show, the next round has started instead.
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	EXPECT_FLOAT_EQ(m_Flow.GetCountdown(), 4.5f);
	EXPECT_EQ(m_Camera3D.GetPosition(), (mxCVector3{0, 20, -15}));
	EXPECT_EQ(m_Flow.GetWins(2), 1u);
	RunCountdown();
	m_Flow.EndRound();

	const std::string names[3] = {m_Definitions.GetDefinition(2)->GetName(), m_Definitions.GetDefinition(0)->GetName(),
	                              m_Definitions.GetDefinition(2)->GetName()};
	auto line = [&](int s1, int w1, int s2, int w2, int s3, int w3)
	{
		return "{\"mode\": \"floebrawl\", \"players\": [{\"number\": 1, \"character\": \"" + names[0] +
		       "\", \"score\": " + std::to_string(s1) + ", \"wins\": " + std::to_string(w1) +
		       "}, {\"number\": 2, \"character\": \"" + names[1] + "\", \"score\": " + std::to_string(s2) +
		       ", \"wins\": " + std::to_string(w2) + "}, {\"number\": 3, \"character\": \"" + names[2] +
		       "\", \"score\": " + std::to_string(s3) + ", \"wins\": " + std::to_string(w3) + "}]}\n";
	};
	EXPECT_EQ(ReadText("results.jsonl"), line(3, 0, 4, 1, 3, 0) + line(3, 1, 3, 2, 3, 1));
}

TEST(RoundResultsTest, LinesAreJsonAndAppendedAtOnce)
{
	test::ScopedTempDir dir;
	const std::vector<CRoundResults::SPlayer> players = {{1, "Pip \"the\" \\ fast\n", 10, 2}, {2, "Waddles", -1, 0}};
	EXPECT_EQ(
	    CRoundResults::Format(1, players),
	    "{\"mode\": \"deathmatch\", \"players\": [{\"number\": 1, \"character\": \"Pip \\\"the\\\" \\\\ fast\\u000a\", "
	    "\"score\": 10, \"wins\": 2}, {\"number\": 2, \"character\": \"Waddles\", \"score\": -1, \"wins\": 0}]}");
	EXPECT_EQ(CRoundResults::Format(2, {}), "{\"mode\": \"elimination\", \"players\": []}");

	CRoundResults results;
	EXPECT_TRUE(results.Append(0, players)); // no file: nothing to do
	results.SetFile("r.jsonl");
	test::WriteText("r.jsonl", "earlier\n");
	ASSERT_TRUE(results.Append(0, {{1, "a", 1, 1}}));
	EXPECT_EQ(ReadText("r.jsonl"), "earlier\n{\"mode\": \"floebrawl\", \"players\": [{\"number\": 1, \"character\": "
	                               "\"a\", \"score\": 1, \"wins\": 1}]}\n");

	results.SetFile("no/such/dir/r.jsonl");
	EXPECT_FALSE(results.Append(0, players));
	EXPECT_NE(ReadText("mxError.txt").find("Cannot append the round results to no/such/dir/r.jsonl"),
	          std::string::npos);
}

// Pads plugged in while the game runs take the lowest free slot; a player's pad pulled out
// during play pauses the round, and plugging a pad in again resumes it with that pad.
TEST_F(GameFlowTest, APadPulledOutPausesTheRoundUntilItComesBack)
{
	ASSERT_EQ(plat::AttachVirtualPads(2), 2u);
	m_Input.Update();
	ASSERT_EQ(m_Input.GetJoystickCount(), 2u) << "plugged in after start-up, seen at once";
	EXPECT_TRUE(m_Input.GetJoystick(0).IsConnected());
	EXPECT_TRUE(m_Input.GetJoystick(1).IsConnected());
	CApplicationTestAccess::SetControlMethod(m_App, 0, 0);
	CApplicationTestAccess::SetControlMethod(m_App, 1, 1);
	Start(2, 0);
	RunCountdown();
	for (int i = 0; i < 5; ++i)
		Step();
	ASSERT_EQ(m_App.GetState(), GS_PLAYING);

	ASSERT_TRUE(plat::DetachVirtualPad(1));
	Step();
	EXPECT_FALSE(m_Input.GetJoystick(1).IsConnected());
	EXPECT_EQ(m_App.GetState(), GS_PAUSED);
	EXPECT_EQ(m_Menus.GetCurrent(), m_Menus.Find("pause"));
	const float timeLeft = m_Flow.GetTimeLeft();
	for (int i = 0; i < 5; ++i)
		Step();
	EXPECT_EQ(m_App.GetState(), GS_PAUSED) << "waits for the pad";
	EXPECT_FLOAT_EQ(m_Flow.GetTimeLeft(), timeLeft);

	ASSERT_EQ(plat::AttachVirtualPads(1), 3u);  // plugged in again: a new device to SDL
	Step();
	EXPECT_TRUE(m_Input.GetJoystick(1).IsConnected()) << "the lowest free slot is the lost pad's";
	EXPECT_EQ(m_Input.GetJoystickCount(), 2u);
	Step();
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
	ASSERT_TRUE(plat::SetVirtualPadButton(2, 2, true));  // the new pad drives player 2
	Step();
	EXPECT_TRUE(m_Input.GetJoystick(1).IsButtonPressed(2));
	plat::DetachVirtualPads();
}
