// EggNestTests.cpp -- loose eggs (landing, the edge, the pool), nests (initial eggs, top egg), deposit, steal and the egg a kicked carrier drops.
#include "engine/mxCModel.h"
#include "game/CEgg.h"
#include "game/CNest.h"
#include "tests/GameplayTestSupport.h"

#include <algorithm>
#include <vector>

using test::ReadText;

// Adds nothing to the gameplay world it inherits; it names this group of tests and serves as the
// base for the nest actions below.
class EggNestTest : public test::GameplayTest
{
};

// The egg starts in the air at x = 10 and flies outwards. It has to land, slide on to the rim and
// stay there, neither falling off nor rebounding.
TEST_F(EggNestTest, AnEggLandsSlidesAndStopsDeadAtTheEdge)
{
	CEgg* egg = m_Eggs.SpawnEgg();
	egg->SetPosition({10.0f, 3.0f, 0.0f});
	egg->SetVelocity({12.0f, 0.0f, 0.0f});
	bool landed = false;
	for (int i = 0; i < 240; ++i)
	{
		Frame();
		// The landing is remembered when it happens, and the exact comparison needs the egg to be
		// set onto the ice rather than left slightly above or below it.
		landed = landed || egg->GetPosition().y == 0.0f;
	}
	EXPECT_TRUE(landed);
	EXPECT_EQ(egg->GetPosition().y, 0.0f);
	EXPECT_TRUE(egg->GetVelocity().IsZero()) << "stopped at the edge, not bouncing";
	EXPECT_LE(egg->GetPosition().Length(), test::kFloeRadius + 1e-3f);
	// Past 14 means that it slid on towards the edge instead of stopping where it came down.
	EXPECT_GT(egg->GetPosition().x, 14.0f);
}

TEST_F(EggNestTest, AnEggAtRestOnTheIceFeelsNoGravity)
{
	CEgg* egg = m_Eggs.SpawnEgg();
	egg->SetPosition({1.0f, 0.0f, 1.0f});
	Frames(30);
	EXPECT_EQ(egg->GetPosition().y, 0.0f);
	EXPECT_TRUE(egg->GetVelocity().IsZero());
}

TEST_F(EggNestTest, ThePoolHandsOutThirtySevenEggsThenNull)
{
	std::vector<mxCModel*> taken;
	for (int i = 0; i < 37; ++i)
		taken.push_back(m_EggFactory.AcquireModel());
	for (mxCModel* m : taken)
		ASSERT_NE(m, nullptr);
	EXPECT_EQ(m_EggFactory.AcquireModel(), nullptr);
	EXPECT_NE(ReadText("mxLog.txt").find("Model factory returning NULL!"), std::string::npos);
	// Moves the model before its release, so that the identity check further down shows whether a
	// reused model is reset.
	taken[5]->m_Root.m_Local.Translation(1.0f, 2.0f, 3.0f);
	m_EggFactory.ReleaseModel(taken[5]);
	mxCModel* again = m_EggFactory.AcquireModel();
	// The pool was empty, so the model just returned is the only one it can hand out.
	EXPECT_EQ(again, taken[5]);
	EXPECT_TRUE(again->m_Root.m_Local.IsIdentity());
	// The reacquired model is still listed at index 5, so this loop gives every model back once.
	for (mxCModel* m : taken)
		m_EggFactory.ReleaseModel(m);
}

TEST_F(EggNestTest, RemoveEggOfAStrangerChangesNothing)
{
	CEgg stranger;
	m_Eggs.SpawnEgg();
	EXPECT_FALSE(m_Eggs.RemoveEgg(&stranger));
	EXPECT_EQ(m_Eggs.GetEggCount(), 1u);
}

TEST_F(EggNestTest, InitialEggsScoreForTheOwnerAndTheTopEggLeavesFirst)
{
	// The player must exist before the nest, because the nest's initial eggs are added to its
	// owner's score at once.
	CPlayer* owner = AddPlayer({0.0f, 0.0f, 0.0f});
	CNest* nest = m_Nests.AddNest({5.0f, 0.0f, 5.0f}, 3);
	EXPECT_EQ(owner->GetScore(), 3);
	EXPECT_EQ(nest->GetEggCount(), 3u);
	EXPECT_EQ(m_EggFactory.GetInUseCount(), 3u);
	// With three eggs, index 2 is the top one, which RemoveEgg must take.
	mxCModel* top = nest->GetEggModel(2);
	ASSERT_NE(top, nullptr);
	nest->RemoveEgg();
	EXPECT_EQ(owner->GetScore(), 2);
	EXPECT_EQ(nest->GetEggModel(2), nullptr);
	// Many other models are free by now, so getting this one shows both that it was returned and
	// that the latest return is reused first.
	EXPECT_EQ(m_EggFactory.AcquireModel(), top) << "the top egg went back to the pool";
	m_EggFactory.ReleaseModel(top);
	// Two eggs remain, and twenty more would make 22; the count has to stop at the limit.
	for (int i = 0; i < 20; ++i)
		nest->AddEgg();
	EXPECT_EQ(nest->GetEggCount(), CNest::kMaxEggs) << "a full nest refuses more eggs";
}

// A player standing beside a nest, facing it, slow enough to use it.
class NestActionTest : public EggNestTest
{
protected:
	void SetUp() override
	{
		EggNestTest::SetUp();
		// Players first, as at a round start: the nests' initial eggs score for them.
		m_pOne = AddPlayer({0.0f, 0.0f, 0.0f});
		m_pTwo = AddPlayer({6.0f, 0.0f, 0.0f});
		// Nests go to the players in the order in which both were added: this one to player one,
		// the next to player two.
		m_pOwn = m_Nests.AddNest({0.0f, 0.0f, 9.0f}, 3);
		m_pOther = m_Nests.AddNest({0.0f, 0.0f, -9.0f}, 3);
	}
	// Puts player one just outside the nest's push-out sphere, facing it, and presses the egg action.
	bool UseNest(CNest* nest)
	{
		const mxCVector3 at = nest->GetPosition();
		const float gap = nest->GetBoundingSphere().m_fRadius + 0.6f + 0.05f;
		// Points from the nest towards the middle of the floe, so the player stands on the inner
		// side of either nest.
		const mxCVector3 away = at.z > 0.0f ? mxCVector3(0.0f, 0.0f, -1.0f) : mxCVector3(0.0f, 0.0f, 1.0f);
		m_pOne->SetPosition(at + away * gap);
		// Heading 0 looks along +z and 180 along -z, which is towards the nest in both cases.
		m_pOne->SetHeading(at.z > 0.0f ? 0.0f : 180.0f);
		m_pOne->SetVelocity(mxCVector3(0.0f));
		m_pOne->SetScriptedInput(true, CPlayer::INPUT_EGG);
		Frame();
		// Lets go of the button after one frame, so that the next call counts as a new press.
		m_pOne->SetScriptedInput(true);
		return true;
	}
	CNest*   m_pOwn = nullptr;
	CNest*   m_pOther = nullptr;
	CPlayer* m_pOne = nullptr;
	CPlayer* m_pTwo = nullptr;
};

// Follows one egg through its owners: the other nest goes from 3 to 2, the own one from 3 to 4,
// and both scores follow their nests.
TEST_F(NestActionTest, StealFromAnotherNestThenDepositInTheOwn)
{
	UseNest(m_pOwn);
	EXPECT_FALSE(m_pOne->IsCarryingEgg()) << "nothing to take from the own nest";
	UseNest(m_pOther);
	ASSERT_TRUE(m_pOne->IsCarryingEgg());
	EXPECT_EQ(m_pOther->GetEggCount(), 2u);
	EXPECT_EQ(m_pTwo->GetScore(), 2);
	UseNest(m_pOther);
	EXPECT_TRUE(m_pOne->IsCarryingEgg()) << "an egg cannot go into another player's nest";
	EXPECT_EQ(m_pOther->GetEggCount(), 2u);
	UseNest(m_pOwn);
	EXPECT_FALSE(m_pOne->IsCarryingEgg());
	EXPECT_EQ(m_pOwn->GetEggCount(), 4u);
	EXPECT_EQ(m_pOne->GetScore(), 4);
}

TEST_F(NestActionTest, RunningIntoTheOwnNestPushesOutWithoutDepositing)
{
	UseNest(m_pOther);
	ASSERT_TRUE(m_pOne->IsCarryingEgg());
	m_pOne->SetPosition({0.0f, 0.0f, 5.0f});
	m_pOne->SetHeading(0.0f);
	m_pOne->SetVelocity({0.0f, 0.0f, 6.0f});
	m_pOne->SetScriptedInput(true, 0, {0.0f, 0.0f, 1.0f});
	float closest = 100.0f;
	bool pressed = false;
	// Stops early if the egg is lost, so that the assertion below reports it.
	for (int i = 0; i < 60 && m_pOne->IsCarryingEgg(); ++i)
	{
		// The egg action is pressed once, on the first frame within reach of the nest.
		const bool inReach = m_pOne->GetBoundingSphere().Intersects(m_pOwn->GetDepositSphere());
		// One press while running must do nothing. Further presses could come after the push-out
		// has slowed the player, when a deposit would be allowed.
		m_pOne->SetScriptedInput(true, inReach && !pressed ? CPlayer::INPUT_EGG : 0u, {0.0f, 0.0f, 1.0f});
		pressed = pressed || inReach;
		Frame();
		closest = std::min(closest, (m_pOne->GetPosition() - m_pOwn->GetPosition()).Length());
	}
	// Guards against a pass without meaning: if the player never got within reach, no deposit was
	// attempted.
	EXPECT_TRUE(pressed);
	EXPECT_TRUE(m_pOne->IsCarryingEgg());
	EXPECT_EQ(m_pOwn->GetEggCount(), 3u);
	EXPECT_GT(closest, 0.3f) << "pushed out, never reaching the centre";
}

TEST_F(NestActionTest, KickingACarrierDropsItsEggFromTheHandUpwards)
{
	UseNest(m_pOther);
	ASSERT_TRUE(m_pOne->IsCarryingEgg());
	m_pOne->SetPosition({0.0f, 0.0f, 0.0f});
	m_pTwo->SetPosition({-1.5f, 0.0f, 0.0f});
	// Heading 90 looks along +x, from player two at x = -1.5 towards the carrier at the origin.
	m_pTwo->SetHeading(90.0f);
	m_pTwo->SetVelocity({6.0f, 0.0f, 0.0f});
	m_pTwo->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
	Frame();
	EXPECT_FALSE(m_pOne->IsCarryingEgg());
	// Eggs lying in nests are not counted here, so the one loose egg is the dropped one.
	ASSERT_EQ(m_Eggs.GetEggCount(), 1u);
	CEgg* egg = m_Eggs.GetEgg(0);
	// The kick's strength is read back from the victim's velocity, with the vertical part removed.
	mxCVector3 impulse = m_pOne->GetVelocity();
	impulse.y = 0.0f;
	// Launched at 1.5 × the impulse; the egg's own frame may since have taken one gravity step.
	EXPECT_LE(egg->GetVelocity().y, impulse.Length() * 1.5f + 1e-3f);
	// The lower bound allows for one frame of gravity at 30 units per second squared; the small
	// margin covers rounding.
	EXPECT_GE(egg->GetVelocity().y, impulse.Length() * 1.5f - 30.0f * test::kStep - 1e-3f);
	EXPECT_GT(egg->GetPosition().y, 0.0f);
}
