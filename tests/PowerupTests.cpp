// PowerupTests.cpp -- the swap powerup's exchange rules and its fallback, and the powerup clock ending stone.
#include "tests/GameplayTestSupport.h"

// Each test gives a player a powerup, presses the powerup button through scripted input and checks
// the exchange or the timer. The swap tests call Update on the user alone, so that nothing else
// moves, while the stone test runs whole frames to let its clock count down.
class PowerupTest : public test::GameplayTest
{
};

TEST_F(PowerupTest, SwapOnTheGroundExchangesPlacesButKeepsEachOnesVelocity)
{
	CPlayer* user = AddPlayer({-4.0f, 0.0f, 0.0f});
	CPlayer* other = AddPlayer({4.0f, 0.0f, 2.0f});
	user->GivePowerup(CPlayer::POWERUP_SWAP);
	user->SetVelocity({1.0f, 0.0f, 0.0f});
	other->SetVelocity({0.0f, 0.0f, -1.0f});
	user->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	// A step of zero time triggers the swap without moving anybody, so positions and speeds can be
	// compared exactly.
	user->Update(0.0f);
	EXPECT_EQ(user->GetPosition().x, 4.0f);
	EXPECT_EQ(user->GetPosition().z, 2.0f);
	EXPECT_EQ(other->GetPosition().x, -4.0f);
	EXPECT_EQ(user->GetVelocity().x, 1.0f);
	EXPECT_EQ(other->GetVelocity().z, -1.0f);
	EXPECT_EQ(user->GetPowerup(), 0);
	EXPECT_EQ(other->GetLastKicker(), 1) << "a swapped player that falls counts as the user's kill";
	EXPECT_EQ(user->GetLastKicker(), 0);
}

TEST_F(PowerupTest, SwapWithAnAirborneOneExchangesVelocitiesToo)
{
	CPlayer* user = AddPlayer({-4.0f, 0.0f, 0.0f});
	// A height of 1 makes this player airborne, which is what adds the velocities to the exchange.
	CPlayer* flyer = AddPlayer({4.0f, 1.0f, 0.0f});
	flyer->SetVelocity({0.0f, 2.0f, 3.0f});
	user->GivePowerup(CPlayer::POWERUP_SWAP);
	user->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	user->Update(0.0f);
	EXPECT_EQ(user->GetVelocity().y, 2.0f);
	EXPECT_EQ(user->GetVelocity().z, 3.0f);
	// The user stood still, so the flyer receives a zero velocity.
	EXPECT_TRUE(flyer->GetVelocity().IsZero());
}

TEST_F(PowerupTest, SwapWithEveryoneElseSinkingKeepsThePowerup)
{
	CPlayer* user = AddPlayer({0.0f, 0.0f, 0.0f});
	CPlayer* other = AddPlayer({14.9f, 0.0f, 0.0f});
	// Send the other one into the water: over the edge above the fence, then down.
	other->SetPosition({16.0f, 1.0f, 0.0f});
	other->SetVelocity({1.0f, -0.1f, 0.0f});
	// Gives up after two seconds, and the assertion below then reports that the set-up failed.
	for (int i = 0; i < 120 && !other->IsSinking(); ++i)
		Frame();
	ASSERT_TRUE(other->IsSinking());
	user->GivePowerup(CPlayer::POWERUP_SWAP);
	user->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	user->Update(0.0f);
	// With nobody left to swap with, the powerup is not used up and the user stays in place.
	EXPECT_EQ(user->GetPowerup(), CPlayer::POWERUP_SWAP);
	EXPECT_EQ(user->GetPosition().x, 0.0f);
}

TEST_F(PowerupTest, StoneLastsTenSecondsAndGivesBackTheSkin)
{
	CPlayer* p = AddPlayer({0.0f, 0.0f, 0.0f});
	p->GivePowerup(CPlayer::POWERUP_STONE);
	p->SetScriptedInput(true, CPlayer::INPUT_POWERUP);
	Frame();
	p->SetScriptedInput(true);
	ASSERT_TRUE(p->HasPowerup(CPlayer::POWERUP_STONE));
	Frames(300);
	// 300 of 600 frames have passed, which is half of ten seconds.
	EXPECT_NEAR(p->GetPowerupFraction(), 0.5f, 0.01f);
	// With the activating frame this makes 602 frames, just past the 600 that stone lasts.
	Frames(301);
	EXPECT_FALSE(p->HasPowerup(CPlayer::POWERUP_STONE));
	EXPECT_EQ(p->GetPowerup(), 0);
}
