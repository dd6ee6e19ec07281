// PlayerManagerTests.cpp -- what the player manager pairs and offers: numbering, airborne players left out, scoring pulses.
#include "tests/GameplayTestSupport.h"

// Players are placed at chosen spots, given scripted input or speed and stepped by whole frames,
// after which numbering, pushes and kicks between pairs are checked. The last test follows a score
// change from the player to its HUD frame.
class PlayerManagerTest : public test::GameplayTest
{
};

TEST_F(PlayerManagerTest, PlayersAreNumberedInOrderAndOneAloneStillPlays)
{
	CPlayer* only = AddPlayer({0.0f, 0.0f, 0.0f});
	EXPECT_EQ(only->GetPlayerNumber(), 1);
	only->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
	Frames(5);
	EXPECT_GT(only->GetPosition().x, 0.0f);
	EXPECT_EQ(AddPlayer({3.0f, 0.0f, 3.0f})->GetPlayerNumber(), 2);
	// Numbers start at 1 and list indexes at 0, so number 2 is index 1.
	EXPECT_EQ(m_Players.GetPlayerByNumber(2), m_Players.GetPlayer(1));
	EXPECT_EQ(m_Players.GetPlayerByNumber(5), nullptr);
}

TEST_F(PlayerManagerTest, AnAirbornePlayerTakesPartInNoPairTest)
{
	CPlayer* kicker = AddPlayer({-0.65f, 0.0f, 0.0f}, 90.0f);
	CPlayer* flyer = AddPlayer({0.65f, 2.0f, 0.0f});
	// Two units up and rising, the flyer is airborne, although it is only 1.3 away horizontally.
	flyer->SetVelocity({0.0f, 5.0f, 0.0f});
	kicker->SetVelocity({3.0f, 0.0f, 0.0f});
	kicker->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
	Frame();
	EXPECT_TRUE(kicker->HasKickStarted());
	EXPECT_EQ(flyer->GetLastKicker(), 0);
	EXPECT_NEAR(flyer->GetVelocity().x, 0.0f, 1e-6f) << "not pushed either";
}

TEST_F(PlayerManagerTest, StandingStillTogetherNobodyMoves)
{
	CPlayer* a = AddPlayer({0.0f, 0.0f, 0.0f});
	CPlayer* b = AddPlayer({0.5f, 0.0f, 0.0f});
	Frames(10);
	// Exact comparison is meant: even 0.5 apart, two players at rest must not be pushed at all.
	EXPECT_EQ(a->GetPosition().x, 0.0f);
	EXPECT_EQ(b->GetPosition().x, 0.5f);
}

TEST_F(PlayerManagerTest, ScoreChangesPulseTheirHudFrameOnly)
{
	CPlayer* a = AddPlayer({0.0f, 0.0f, 0.0f});
	AddPlayer({3.0f, 0.0f, 0.0f});
	m_HUD.UpdateLayout();
	a->AddScore();
	EXPECT_EQ(m_HUD.GetFrame(0)->GetPulse(), CHeadsUpDisplay::kPulse);
	EXPECT_EQ(m_HUD.GetFrame(1)->GetPulse(), CHeadsUpDisplay::kRestPulse);
	m_HUD.Update(0.3125f);
	EXPECT_FLOAT_EQ(m_HUD.GetFrame(0)->GetPulse(), CHeadsUpDisplay::kRestPulse);
	// The score goes 1, 0, -1.
	a->RemoveScore();
	a->RemoveScore();
	EXPECT_EQ(a->GetScore(), -1) << "RemoveScore has no floor of its own";
}
