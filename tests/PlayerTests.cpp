// PlayerTests.cpp -- penguin movement on the real floe: friction slices, the fence, kicks and their order, the splash, sinking and respawn.
#include "game/CNest.h"
#include "tests/GameplayTestSupport.h"

#include <cmath>

using test::kStep;

namespace
{
	// A binary fraction, so that three slices add up to exactly one long frame.
	constexpr float kFrictionStep = 1.0f / 64.0f;
}

// The tests place players on the floe, set speed and input directly and advance either one player
// by Update or the whole game by Frame. Sixty frames make one second. A heading of 90 degrees
// faces +x, and player numbers follow the order of AddPlayer, which is why the first player added
// appears as last kicker 1.
class PlayerTest : public test::GameplayTest
{
protected:
	// Runs the player at full speed along +x for a few frames, then kicks in the next one.
	void RunAndKick(CPlayer* kicker)
	{
		// The speed is set outright to the limit of 6, so the kicker covers at most about 0.1 in
		// each of the two frames and the starting gap of the callers decides whether the kick
		// reaches.
		kicker->SetVelocity({6.0f, 0.0f, 0.0f});
		kicker->SetScriptedInput(true, 0, {1.0f, 0.0f, 0.0f});
		Frame();
		kicker->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
		Frame();
		// Stick and button are let go, so that later frames of the caller do not kick again.
		kicker->SetScriptedInput(true, 0, {0.0f, 0.0f, 0.0f});
	}
};

TEST_F(PlayerTest, FrictionWorksInFixedSlicesWhateverTheFrameRate)
{
	CPlayer* a = AddPlayer({-3.0f, 0.0f, 0.0f});
	CPlayer* b = AddPlayer({3.0f, 0.0f, 0.0f});
	// With the slice set to 1/64 s, each short Update below holds exactly one slice and the long
	// one exactly three.
	SetVariable("PlayerFrictionFrameTH", kFrictionStep);
	a->SetVelocity({3.0f, 0.0f, 0.0f});
	b->SetVelocity({3.0f, 0.0f, 0.0f});
	// Three short frames on one player, one frame three slices long on the other.
	a->Update(kFrictionStep);
	a->Update(kFrictionStep);
	a->Update(kFrictionStep);
	b->Update(3.0f * kFrictionStep);
	// Each slice multiplies the speed by 0.9, so 3.0 becomes 2.7, 2.43 and then 2.187 for both
	// players.
	const float expected = 3.0f * 0.9f * 0.9f * 0.9f;
	EXPECT_NEAR(a->GetVelocity().x, expected, 1e-4f);
	EXPECT_NEAR(b->GetVelocity().x, expected, 1e-4f);
	EXPECT_FLOAT_EQ(a->GetVelocity().y, 0.0f);
}

TEST_F(PlayerTest, StickDiagonalPushesHarderThanKeysButTheSpeedLimitHolds)
{
	// Both players head along the same diagonal on parallel tracks more than 5 apart, so they
	// never touch and their speeds stay comparable.
	CPlayer* pad = AddPlayer({-8.0f, 0.0f, -4.0f});
	CPlayer* keys = AddPlayer({-4.0f, 0.0f, -8.0f});
	pad->SetScriptedInput(true, 0, {1.0f, 0.0f, 1.0f});                       // stick fully diagonal
	keys->SetScriptedInput(true, 0, mxCVector3(1.0f, 0.0f, 1.0f).Normalized());  // keys: normalised
	// A factor of 1 takes friction out, leaving only the push of the input in the measured speed.
	SetVariable("PlayerFrictionFactor", 1.0f);
	pad->Update(0.01f);
	keys->Update(0.01f);
	// The stick vector has length 1.414 and the key vector length 1. The ratio shows only after a
	// short step, before the speed limit evens the two out.
	EXPECT_NEAR(pad->GetVelocity().Length() / keys->GetVelocity().Length(), std::sqrt(2.0f), 1e-4f);
	Frames(30);
	EXPECT_NEAR(pad->GetVelocity().Length(), 6.0f, 1e-3f);
	EXPECT_NEAR(keys->GetVelocity().Length(), 6.0f, 1e-3f);
}

TEST_F(PlayerTest, WalkingOffTheEdgeIsCaughtByTheFenceAndBouncesBack)
{
	CPlayer* p = AddPlayer({13.0f, 0.0f, 0.0f}, 90.0f);
	p->SetScriptedInput(true, 0, {1.0f, 0.0f, 0.0f});
	float largestX = 0.0f;
	bool reflected = false;
	for (int i = 0; i < 120; ++i)
	{
		// The sign of the speed is compared across each frame, because the stick keeps pushing
		// outwards and could hide the bounce by the end of the run.
		const float before = p->GetVelocity().x;
		Frame();
		// The furthest point of the whole run is kept, since the final position alone would miss a
		// brief overshoot.
		largestX = std::fmax(largestX, p->GetPosition().x);
		if (before > 0.0f && p->GetVelocity().x < 0.0f)
			reflected = true;
	}
	EXPECT_LE(largestX, test::kFloeRadius + 1e-3f);
	EXPECT_TRUE(reflected) << "the outward speed is turned back at the edge";
	EXPECT_FALSE(p->IsFalling());
	EXPECT_FALSE(p->IsSinking());
	EXPECT_FLOAT_EQ(p->GetPosition().y, 0.0f);
}

TEST_F(PlayerTest, KickNearTheEdgeThrowsOverTheFenceIntoTheWaterAndBackBeyondTheNest)
{
	m_Nests.AddNest({9.5f, 0.0f, 0.0f}, 0);
	// The second nest lies across the floe from the fall, and the respawn is expected there and
	// not at the nest near the kick.
	CNest* nest = m_Nests.AddNest({-9.5f, 0.0f, 0.0f}, 0);
	CPlayer* kicker = AddPlayer({11.3f, 0.0f, 3.0f}, 90.0f);
	CPlayer* target = AddPlayer({13.0f, 0.0f, 3.0f}, 90.0f);
	RunAndKick(kicker);
	ASSERT_TRUE(target->IsAirborne());
	EXPECT_EQ(target->GetLastKicker(), 1);
	EXPECT_EQ(target->GetNextAnimation(), uint32_t(CPlayer::ANIM_AIR));

	int frames = 0;
	// The cap of 300 frames, five seconds, keeps a target that never sinks from hanging the test.
	while (!target->IsSinking() && frames < 300)
	{
		Frame();
		++frames;
	}
	ASSERT_TRUE(target->IsSinking()) << "the target never reached the water";
	EXPECT_NEAR(target->GetPosition().y, -2.25f, 0.6f);
	const float sinkStart = target->GetPosition().y;
	Frames(60);  // one second of the two
	// Sinking goes down at 3 units a second.
	EXPECT_NEAR(target->GetPosition().y, sinkStart - 3.0f, 0.1f);
	// Together with the 60 frames above this is 121, one frame past the two seconds, so rounding
	// cannot leave the target still sinking.
	Frames(61);
	EXPECT_FALSE(target->IsSinking());
	EXPECT_EQ(target->GetLastKicker(), 0);
	// The respawn point lies 3 units further out than the nest on the line from the centre: -9.5
	// becomes -12.5 on x.
	const mxCVector3 expected = nest->GetPosition() + nest->GetPosition().Normalized() * 3.0f;
	EXPECT_NEAR(target->GetPosition().x, expected.x, 1e-4f);
	EXPECT_NEAR(target->GetPosition().z, expected.z, 1e-4f);
}

TEST_F(PlayerTest, KickInTheMiddleLandsTheTargetOnTheIce)
{
	CPlayer* kicker = AddPlayer({-1.3f, 0.0f, 0.0f}, 90.0f);
	CPlayer* target = AddPlayer({0.4f, 0.0f, 0.0f}, 90.0f);
	RunAndKick(kicker);
	ASSERT_TRUE(target->IsAirborne());
	EXPECT_GT(target->GetVelocity().y, 0.0f);
	// Two seconds are enough for the flight and the landing, so the checks below see the settled
	// state.
	Frames(120);
	EXPECT_FALSE(target->IsAirborne());
	EXPECT_FALSE(target->IsSinking());
	EXPECT_FALSE(target->IsFalling());
	EXPECT_LT(target->GetPosition().Length(), test::kFloeRadius);
	EXPECT_GT(target->GetPosition().x, 2.0f) << "it flew forwards";
}

TEST_F(PlayerTest, TwoPlayersKickingEachOtherResolveInListOrder)
{
	CPlayer* first = AddPlayer({-0.65f, 0.0f, 0.0f}, 90.0f);
	CPlayer* second = AddPlayer({0.65f, 0.0f, 0.0f}, -90.0f);
	first->SetVelocity({3.0f, 0.0f, 0.0f});
	second->SetVelocity({-3.0f, 0.0f, 0.0f});
	first->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
	second->SetScriptedInput(true, CPlayer::INPUT_KICK, {-1.0f, 0.0f, 0.0f});
	// Both kicks start in this frame, but the first player in the list is resolved first. Its hit
	// makes the second airborne, and an airborne player takes no part in pair tests, so the second
	// kick finds nobody.
	Frame();
	EXPECT_TRUE(first->HasKickStarted());
	EXPECT_TRUE(second->HasKickStarted());
	EXPECT_FALSE(first->IsAirborne());
	EXPECT_TRUE(second->IsAirborne());
	EXPECT_EQ(second->GetLastKicker(), 1);
	EXPECT_EQ(first->GetLastKicker(), 0);
}

TEST_F(PlayerTest, StoneCannotBeKickedAndItsOwnKickIsHalfStrength)
{
	CPlayer* kicker = AddPlayer({-1.3f, 0.0f, 0.0f}, 90.0f);
	CPlayer* stone = AddPlayer({0.4f, 0.0f, 0.0f}, -90.0f);
	stone->GivePowerup(CPlayer::POWERUP_STONE);
	// The powerup button is held for one frame to turn stone on, then released so that the next
	// frames are plain.
	stone->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	Frame();
	stone->SetScriptedInput(true);
	ASSERT_TRUE(stone->HasPowerup(CPlayer::POWERUP_STONE));
	kicker->GivePowerup(CPlayer::POWERUP_FIREKICK);
	kicker->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	Frame();
	ASSERT_TRUE(kicker->HasPowerup(CPlayer::POWERUP_FIREKICK));
	// The approach is the same 1.7 gap that throws an ordinary target in the test above, and here
	// even the fire kick has no effect.
	RunAndKick(kicker);
	EXPECT_FALSE(stone->IsAirborne());
	EXPECT_EQ(stone->GetLastKicker(), 0);

	// The stone player kicks back at half the fire-kick strength.
	CPlayer* third = AddPlayer({-2.0f, 0.0f, 0.0f});
	// Stone stands 1.7 behind the third player and faces it, again the distance at which a kick
	// connects.
	stone->SetPosition({-3.7f, 0.0f, 0.0f});
	stone->SetHeading(90.0f);
	stone->SetScriptedInput(true, 0, {1.0f, 0.0f, 0.0f});
	Frame();
	stone->SetScriptedInput(true, CPlayer::INPUT_KICK, {1.0f, 0.0f, 0.0f});
	// The first kicker is moved out of reach, so that only stone can have thrown the third player.
	kicker->SetPosition({5.0f, 0.0f, 5.0f});
	Frame();
	ASSERT_TRUE(third->IsAirborne());
	mxCVector3 flat = third->GetVelocity();
	// A kick also throws upwards, so the vertical part is dropped before the strength is measured:
	// 6 * 0.5 * 1.2 = 3.6.
	flat.y = 0.0f;
	EXPECT_NEAR(flat.Length(), 6.0f * 0.5f * 1.2f, 1e-3f);
}

TEST_F(PlayerTest, StoneStopsTheMomentTheStickIsReleased)
{
	CPlayer* p = AddPlayer({0.0f, 0.0f, 0.0f});
	p->GivePowerup(CPlayer::POWERUP_STONE);
	p->SetScriptedInput(true, CPlayer::INPUT_POWERUP, {1.0f, 0.0f, 0.0f});
	Frame();
	// Stone moves at 0.4 of the limit of 6, less one friction factor of 0.9, which gives 2.16.
	EXPECT_NEAR(p->GetVelocity().Length(), 6.0f * 0.4f * 0.9f, 0.05f);
	p->SetScriptedInput(true);
	Frame();
	EXPECT_FLOAT_EQ(p->GetVelocity().Length(), 0.0f);
}

TEST_F(PlayerTest, TurningWrapsThroughOneEighty)
{
	CPlayer* p = AddPlayer({0.0f, 0.0f, 0.0f}, 170.0f);
	// A heading h points along (sin h, 0, cos h), and 0.0174533 turns degrees into radians. From
	// 170 to -170 the short way is 20 degrees through 180, the long way 340.
	const mxCVector3 towards(std::sin(-170.0f * 0.0174533f), 0.0f, std::cos(-170.0f * 0.0174533f));
	p->SetScriptedInput(true, 0, towards);
	Frame();
	EXPECT_NEAR(p->GetHeading(), 174.0f, 0.05f);
	// Turning goes 4 degrees a frame: 174, 178, then 182 wrapped to -178, and -174.
	Frames(3);
	EXPECT_LT(p->GetHeading(), -170.0f) << "went through 180, not through 0";
	EXPECT_GE(p->GetHeading(), -180.0f);
}
