// ComputerPlayerTests.cpp -- computer penguins: their controller, and whole seeded rounds against each other and a scripted person.
#include "engine/plugins/mxCPluginInput.h"
#include "game/CCamera.h"
#include "game/CComputerPlayer.h"
#include "game/CDynamicCamera.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/menu/CMenuManager.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "tests/RoundFlowTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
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
	const char* const kModeNames[] = {"floebrawl", "deathmatch", "elimination"};
}

// A whole round as the game flow runs it (the automated round of --round: set-up, countdown,
// the clock, the mode's rules, the end), on the small test floe, one fixed step per frame and
// nothing drawn, so that a two-minute round takes a moment.
class ComputerPlayerTest : public test::RoundFlowTest
{
protected:
	void SetUp() override
	{
		RoundFlowTest::SetUp();
		ASSERT_TRUE(m_Flow.Init());
	}

	// methods: each player's control method. perFrame runs before each frame (a scripted
	// person). The round is watched from the end of its countdown until it ends.
	SRoundRecord PlayRound(const std::vector<int32_t>& methods, int32_t mode, uint32_t seed,
	                       const std::function<void(float)>& perFrame = {})
	{
		constexpr float kStep = 0.05f;
		SAutomation automation;
		automation.bSeed = true;
		automation.uSeed = seed;
		m_App.SetAutomation(automation);
		std::srand(seed);
		const uint32_t players = uint32_t(methods.size());
		for (uint32_t i = 0; i < players; ++i)
			CApplicationTestAccess::SetControlMethod(m_App, int(i), methods[i]);
		m_Flow.SetPlayerCount(players);
		m_Flow.SetMode(mode);
		for (uint32_t i = 0; i < players; ++i)
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i % m_Definitions.GetDefinitionCount()));
		m_Flow.StartRound(false);

		SRoundRecord record;
		record.Players.resize(players);
		for (uint32_t i = 0; i < players; ++i)
			record.Players[i].iLastScore = m_Players.GetPlayer(i)->GetScore();
		float time = 0.0f;
		for (int frame = 0; frame < 4000; ++frame)
		{
			if (perFrame)
				perFrame(time);
			m_Input.Update();
			m_Timer.Update();
			m_Flow.Update(kStep);
			if (m_App.GetState() == GS_ROUNDOVER)
			{
				record.bEnded = true;
				break;
			}
			Frame(kStep);
			if (!m_Players.IsActive())
				continue;
			time += kStep;
			for (uint32_t i = 0; i < players; ++i)
			{
				CPlayer* p = m_Players.GetPlayer(i);
				SPlayerRecord& r = record.Players[i];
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
		for (uint32_t i = 0; i < players; ++i)
			record.Players[i].iScore = m_Players.GetPlayer(i)->GetScore();
		m_Flow.ReturnToMenu(false);
		return record;
	}

	// A key of keyboard layout two, pressed or let go, as the window would hand it on.
	static void Key(uint32_t key, bool down)
	{
		plat::SMessage message;
		message.m_eType = down ? plat::MSG_KEYDOWN : plat::MSG_KEYUP;
		message.m_uKey = key;
		mxCPluginInput::MessageHook(nullptr, message);
	}

};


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

// Two computers play a seeded round of each mode. In the egg modes they bring eggs home or
// steal them; in deathmatch they fight (kicks land both ways). Nobody stands still for long
// and neither ends up in the water without somebody's kick more than once.
TEST_F(ComputerPlayerTest, TwoComputersPlayEveryMode)
{
	for (int mode = 0; mode < 3; ++mode)
	{
		SCOPED_TRACE(kModeNames[mode]);
		const SRoundRecord r = PlayRound({6, 6}, mode, 3);
		ASSERT_EQ(r.Players.size(), 2u);
		EXPECT_GT(r.fPlayed, 30.0f);
		if (mode != 1)
		{
			EXPECT_GE(r.Players[0].iScored + r.Players[1].iScored, 3) << "eggs brought home or stolen";
		}
		for (const SPlayerRecord& p : r.Players)
		{
			if (mode == 1)
			{
				EXPECT_GT(p.iKicksTaken, 2) << "the other one kicks it";
			}
			EXPECT_LT(p.fLongestStill, 10.0f);
			EXPECT_LE(p.iOwnFalls, 1);
		}
	}
}

// Four computers in deathmatch: kicks near the edge end in the water and score.
TEST_F(ComputerPlayerTest, FourComputersScoreKillsInDeathmatch)
{
	const SRoundRecord r = PlayRound({6, 6, 6, 6}, 1, 3);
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
// person into the water).
TEST_F(ComputerPlayerTest, ComputerBeatsAPersonWhoStandsStill)
{
	for (int mode = 0; mode < 3; ++mode)
	{
		SCOPED_TRACE(kModeNames[mode]);
		const SRoundRecord r = PlayRound({4, 6}, mode, 5);
		ASSERT_EQ(r.Players.size(), 2u);
		EXPECT_GT(r.Players[1].iScore, r.Players[0].iScore);
		EXPECT_GE(r.Players[1].iScore, 5);
		EXPECT_LT(r.Players[1].fLongestStill, 10.0f);
		EXPECT_EQ(r.Players[1].iOwnFalls, 0);
	}
}

// A scripted person on keyboard layout two runs left and right and kicks: the person's keys
// and the computer's controller share the round, the computer still scores, and the seeded
// round plays the same way twice.
TEST_F(ComputerPlayerTest, SeededRoundAgainstAScriptedPersonRepeatsExactly)
{
	auto play = [this] {
		int frame = 0;
		return PlayRound({5, 6}, 0, 9, [&](float) {
			++frame;
			if (frame % 20 == 1)
			{
				const bool left = (frame / 20) % 2 != 0;
				Key(left ? 0x27 : 0x25, false);
				Key(left ? 0x25 : 0x27, true);
			}
			if (frame % 10 == 0)
			{
				Key(0x61, true);
				Key(0x61, false);
			}
		});
	};
	const SRoundRecord first = play();
	const SRoundRecord second = play();
	ASSERT_EQ(first.Players.size(), 2u);
	ASSERT_EQ(second.Players.size(), 2u);
	EXPECT_GT(first.Players[1].iScored, 0);
	EXPECT_GT(first.Players[0].fLongestStill, 0.0f);
	for (size_t i = 0; i < 2; ++i)
	{
		EXPECT_EQ(first.Players[i].iScore, second.Players[i].iScore) << i;
		EXPECT_EQ(first.Players[i].iScored, second.Players[i].iScored) << i;
		EXPECT_EQ(first.Players[i].iKicksTaken, second.Players[i].iKicksTaken) << i;
		EXPECT_FLOAT_EQ(first.Players[i].fLongestStill, second.Players[i].fLongestStill) << i;
	}
}
