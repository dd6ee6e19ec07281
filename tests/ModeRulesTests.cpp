// ModeRulesTests.cpp -- the scoring rules of deathmatch and elimination on a real round: kill credit, the floor of a
// fall on one's own, the sky egg one at a time, no stealing, and the round that ends at exactly ten.
#include "engine/plugins/mxCPluginInput.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "game/CEgg.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CNest.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/menu/CMenuManager.h"
#include "tests/RoundFlowTestSupport.h"

#include <cmath>

namespace
{
	enum EMode
	{
		kDeathmatch = 1,
		kElimination = 2
	};
}

class ModeRulesTest : public test::RoundFlowTest
{
protected:
	// A two-player round of the mode, past its countdown: players act from here on.
	void StartPlaying(int32_t mode)
	{
		m_Flow.SetPlayerCount(2);
		m_Flow.SetMode(mode);
		for (uint32_t i = 0; i < 2; ++i)
		{
			m_Flow.SetCharacter(i, m_Definitions.GetDefinition(i));
		}
		m_Flow.StartRound(false);
		while (m_Flow.GetCountdown() != 0.0f)
			m_Flow.Update(0.1f);
		ASSERT_TRUE(m_Players.IsActive());
		m_pOne = m_Players.GetPlayer(0);
		m_pTwo = m_Players.GetPlayer(1);
		for (CPlayer* p : {m_pOne, m_pTwo})
			p->SetScriptedInput(true);
	}

	// One frame as the application runs it: the flow, then the systems while the round runs.
	void Step()
	{
		m_Timer.Update();
		m_Flow.Update(test::kStep);
		if (m_App.GetState() == GS_PLAYING || m_App.GetState() == GS_ROUNDOVER)
			Frame();
	}
	// Steps until the condition holds; false after the cap.
	template <class F>
	bool StepUntil(F condition, int cap = 600)
	{
		for (int i = 0; i < cap && !condition(); ++i)
			Step();
		return condition();
	}

	// Player one, running along +x beside the fence, kicks player two over it; returns once two sinks.
	bool KickTwoIntoTheWater()
	{
		m_pOne->SetPosition({11.3f, 0.0f, 3.0f});
		m_pOne->SetHeading(90.0f);
		m_pTwo->SetPosition({13.0f, 0.0f, 3.0f});
		m_pTwo->SetVelocity(mxCVector3(0.0f));
		m_pOne->SetVelocity({6.0f, 0.0f, 0.0f});
		m_pOne->SetScriptedInput(true, 0, {1.0f, 0.0f, 0.0f});
		Step();
		m_pOne->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
		Step();
		m_pOne->SetScriptedInput(true);
		m_pOne->SetPosition({0.0f, 0.0f, 0.0f});
		m_pOne->SetVelocity(mxCVector3(0.0f));
		if (m_pTwo->GetLastKicker() != 1)
			return false;
		return StepUntil([&] { return m_pTwo->IsSinking(); });
	}
	// The player comes down beyond the floe's edge, above the fence, with nobody's kick
	// behind it, and drops into the water.
	bool FallOnItsOwn(CPlayer* player)
	{
		player->SetPosition({0.0f, 5.0f, test::kFloeRadius + 2.0f});
		player->SetVelocity({0.0f, -0.1f, 0.0f});
		return StepUntil([&] { return player->IsSinking(); });
	}
	bool WaitForRespawn(CPlayer* player)
	{
		return StepUntil([&] { return !player->IsSinking(); });
	}

	CPlayer* m_pOne = nullptr;
	CPlayer* m_pTwo = nullptr;
};

TEST_F(ModeRulesTest, DeathmatchCreditsTheLastKickerAndAFallOnItsOwnNeverGoesBelowZero)
{
	StartPlaying(kDeathmatch);
	ASSERT_TRUE(KickTwoIntoTheWater());
	EXPECT_EQ(m_pOne->GetScore(), 1) << "the kicker scores the kill";
	EXPECT_EQ(m_pTwo->GetScore(), 0) << "the victim loses nothing";
	ASSERT_TRUE(WaitForRespawn(m_pTwo));
	EXPECT_EQ(m_pTwo->GetLastKicker(), 0) << "respawn forgets the kicker";

	// With the kicker forgotten, the next fall is the player's own: at 0 it stays there.
	ASSERT_TRUE(FallOnItsOwn(m_pTwo));
	EXPECT_EQ(m_pTwo->GetScore(), 0);
	EXPECT_EQ(m_pOne->GetScore(), 1) << "an old kick earns nothing";
	ASSERT_TRUE(WaitForRespawn(m_pTwo));

	// With points to lose it loses one a fall, down to 0 and no further.
	m_pTwo->AddScore();
	m_pTwo->AddScore();
	const int expected[] = {1, 0, 0};
	for (int score : expected)
	{
		ASSERT_TRUE(FallOnItsOwn(m_pTwo));
		EXPECT_EQ(m_pTwo->GetScore(), score);
		ASSERT_TRUE(WaitForRespawn(m_pTwo));
	}
	EXPECT_EQ(m_pOne->GetScore(), 1);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING);
}

TEST_F(ModeRulesTest, DeathmatchEndsAtTheKillThatMakesExactlyTen)
{
	StartPlaying(kDeathmatch);
	for (int i = 0; i < 8; ++i)
		m_pOne->AddScore();
	ASSERT_TRUE(KickTwoIntoTheWater());
	EXPECT_EQ(m_pOne->GetScore(), 9);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING) << "nine is not enough";
	ASSERT_TRUE(WaitForRespawn(m_pTwo));

	ASSERT_TRUE(KickTwoIntoTheWater());
	EXPECT_EQ(m_pOne->GetScore(), 10);
	EXPECT_EQ(m_App.GetState(), GS_ROUNDOVER) << "the tenth kill ends the round at once";
	EXPECT_FALSE(m_Players.IsActive());
	EXPECT_EQ(m_Flow.GetWins(1), 1u);
	EXPECT_EQ(m_Flow.GetWins(2), 0u);
}

TEST_F(ModeRulesTest, EliminationDropsOneEggAtATimeFromTheSky)
{
	StartPlaying(kElimination);
	ASSERT_EQ(m_Eggs.GetEggCount(), 1u) << "the first egg comes with the last beep";
	EXPECT_EQ(m_Eggs.GetEgg(0)->GetPosition().x, 0.0f);
	EXPECT_EQ(m_Eggs.GetEgg(0)->GetPosition().y, 40.0f);
	EXPECT_EQ(m_Nests.GetNest(0)->GetEggCount(), 0u);
	for (int i = 0; i < 120; ++i)
	{
		Step();
		ASSERT_EQ(m_Eggs.GetEggCount(), 1u) << "frame " << i;
	}

	// Gone without anybody holding it: the next one is spawned in the same frame, high above.
	ASSERT_TRUE(m_Eggs.RemoveEgg(m_Eggs.GetEgg(0)));
	Step();
	ASSERT_EQ(m_Eggs.GetEggCount(), 1u);
	const mxCVector3 drop = m_Eggs.GetEgg(0)->GetPosition();
	EXPECT_GT(drop.y, 35.0f);
	EXPECT_LE(std::abs(drop.x), 6.0f);
	EXPECT_LE(std::abs(drop.z), 6.0f);

	// Picked up, it is the round's only egg: none falls while it is carried.
	CEgg* egg = m_Eggs.GetEgg(0);
	egg->SetPosition(m_pOne->GetPosition() + m_pOne->GetForward() * 0.5f);
	egg->SetVelocity(mxCVector3(0.0f));
	m_pOne->SetScriptedInput(true, CPlayer::INPUT_EGG);
	ASSERT_TRUE(StepUntil([&] { return m_pOne->IsCarryingEgg(); }, 10));
	m_pOne->SetScriptedInput(true);
	for (int i = 0; i < 60; ++i)
	{
		Step();
		ASSERT_EQ(m_Eggs.GetEggCount(), 0u) << "frame " << i;
	}
}

// Player one stands just outside the nest's push-out sphere, facing it, and uses it.
class EliminationNestTest : public ModeRulesTest
{
protected:
	void UseNest(CPlayer* player, CNest* nest)
	{
		const mxCVector3 at = nest->GetPosition();
		const mxCVector3 in = at.Normalized();
		const float gap = nest->GetBoundingSphere().m_fRadius + 0.6f + 0.05f;
		player->SetPosition(at - in * gap);
		player->SetHeading(float(std::atan2(in.x, in.z) * 180.0 / M_PI));
		player->SetVelocity(mxCVector3(0.0f));
		player->SetScriptedInput(true, CPlayer::INPUT_EGG);
		Step();
		player->SetScriptedInput(true);
	}
	// Lets the sky egg land, lays it at the player's feet and has the player pick it up.
	void Carry(CPlayer* player)
	{
		ASSERT_TRUE(StepUntil([&] { return m_Eggs.GetEggCount() == 1; }, 2));
		CEgg* egg = m_Eggs.GetEgg(0);
		ASSERT_TRUE(StepUntil([&] { return egg->GetPosition().y <= 0.0f && egg->GetVelocity().Length() == 0.0f; }));
		egg->SetPosition(player->GetPosition() + player->GetForward() * 0.5f);
		egg->SetVelocity(mxCVector3(0.0f));
		player->SetScriptedInput(true, CPlayer::INPUT_EGG);
		ASSERT_TRUE(StepUntil([&] { return player->IsCarryingEgg(); }, 10));
		player->SetScriptedInput(true);
	}
};

TEST_F(EliminationNestTest, NoStealingFromAnotherNest)
{
	StartPlaying(kElimination);
	CNest* ones = m_Nests.GetNest(0);
	for (int i = 0; i < 3; ++i)
		ones->AddEgg();
	ASSERT_EQ(m_pOne->GetScore(), 3);
	UseNest(m_pTwo, ones);
	EXPECT_FALSE(m_pTwo->IsCarryingEgg());
	EXPECT_EQ(ones->GetEggCount(), 3u);
	EXPECT_EQ(m_pOne->GetScore(), 3);
	EXPECT_EQ(m_pTwo->GetScore(), 0);
}

TEST_F(EliminationNestTest, TheDepositThatMakesTenEndsTheRound)
{
	StartPlaying(kElimination);
	CNest* own = m_Nests.GetNest(0);
	for (int i = 0; i < 8; ++i)
		own->AddEgg();
	Carry(m_pOne);
	UseNest(m_pOne, own);
	EXPECT_FALSE(m_pOne->IsCarryingEgg());
	EXPECT_EQ(own->GetEggCount(), 9u);
	EXPECT_EQ(m_App.GetState(), GS_PLAYING) << "nine is not enough";

	Carry(m_pOne);
	UseNest(m_pOne, own);
	EXPECT_EQ(own->GetEggCount(), 10u);
	EXPECT_EQ(m_pOne->GetScore(), 10);
	EXPECT_EQ(m_App.GetState(), GS_ROUNDOVER) << "the tenth egg ends the round at once";
	EXPECT_EQ(m_Flow.GetWins(1), 1u);
	EXPECT_EQ(m_Flow.GetWins(2), 0u);
}
