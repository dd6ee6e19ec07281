// CComputerPlayer.h -- a computer penguin: looks at the round the way a person does and plays it through a controller of its own.
//
// It never touches the physics. Every frame, before the players update, it looks at what is
// on the screen (penguins, eggs, nests, the fish, the floe's edge; the other penguins as
// they were a reaction time ago, carried on by their speed as a person anticipates them),
// chooses what to do now and then, and moves the stick and presses the buttons of a virtual
// gamepad that its CPlayer reads exactly like a real pad. Its choices draw on a random
// stream of its own, so a seeded run plays the same way every time.
#pragma once

#include "engine/mxCVector3.h"
#include "engine/plugins/mxCPluginInput.h"

#include <cstdint>
#include <random>

class CEgg;
class CPlayer;

class CComputerPlayer
{
public:
	// The gamepad buttons a player reads (the same as a person's pad).
	static constexpr uint32_t kButtonEgg = 0;
	static constexpr uint32_t kButtonPowerup = 1;
	static constexpr uint32_t kButtonKick = 2;

	// Steers player through its virtual pad from now on; seed fixes every choice it makes.
	bool Create(CPlayer* player, uint32_t seed);
	// Once per frame, before the player manager updates the players.
	void Update(float dt);
	void Destroy();

	const mxCPluginInput::CJoystick& GetPad() const { return m_Pad; }
	CPlayer*                         GetPlayer() const { return m_pPlayer; }

	// The floe's edge, as far as the penguin can walk from the centre towards the point's
	// direction (only x and z count).
	float EdgeRadius(const mxCVector3& towards) const;

	enum EGoal : uint32_t
	{
		GOAL_WANDER,
		GOAL_EGG,     // a loose egg
		GOAL_HOME,    // carry the egg to the own nest
		GOAL_STEAL,   // take an egg from another nest
		GOAL_FISH,    // the powerup
		GOAL_HUNT,    // kick a penguin
	};
	EGoal GetGoal() const { return m_eGoal; }

private:
	static constexpr uint32_t kEdgeDirections = 48;
	static constexpr uint32_t kHistory = 64;

	struct SSeen
	{
		mxCVector3 vPosition;
		mxCVector3 vVelocity;
		bool       bPresent = false;
		bool       bInPlay = false;
		bool       bSinking = false;
		bool       bCarrying = false;
		bool       bStone = false;
	};
	struct SFrame
	{
		float fTime = 0.0f;
		SSeen aPlayers[4];
	};

	float Random(float lo, float hi);
	void  MeasureFloe();
	void  Remember();
	// Another penguin as this one sees it: a reaction time late, carried on by its speed.
	SSeen Perceive(int32_t playerNumber) const;
	void  Think();
	// The stick (world x, z; length 0 to 1) towards the goal, around nests, off the edge.
	mxCVector3 Steer();
	uint32_t   Buttons(float dt);
	bool       EggStillLoose() const;
	float      Clearance(const mxCVector3& position) const;
	void       FeedPad(const mxCVector3& stick, uint32_t buttons);

	CPlayer*                   m_pPlayer = nullptr;
	mxCPluginInput::CJoystick  m_Pad;
	std::mt19937               m_Random;
	float                      m_afEdge[kEdgeDirections] = {};
	SFrame                     m_aHistory[kHistory];
	uint32_t                   m_uHistoryCount = 0;
	uint32_t                   m_uHistoryNext = 0;
	float                      m_fTime = 0.0f;
	float                      m_fReaction = 0.2f;  // seconds a glance is late
	float                      m_fThinkTimer = 0.0f;

	EGoal      m_eGoal = GOAL_WANDER;
	CEgg*      m_pGoalEgg = nullptr;  // compared with the egg list only, never followed while gone
	int32_t    m_iGoalNest = -1;      // nest index
	int32_t    m_iGoalPlayer = 0;     // player number
	mxCVector3 m_vGoal = mxCVector3(0.0f);
	float      m_fGoalTime = 0.0f;    // seconds spent on this goal

	// Presses: a button is held for one frame and let go for at least one.
	uint32_t m_uHeld = 0;
	float    m_fEggCooldown = 0.0f;
	float    m_fKickCooldown = 0.0f;
	float    m_fPowerupHeld = 0.0f;   // seconds the current powerup has been in hand
	float    m_fPowerupPatience = 3.0f;

	// Getting unstuck: where it was a while ago.
	mxCVector3 m_vStuckCheck = mxCVector3(0.0f);
	float      m_fStuckTimer = 0.0f;
	float      m_fDetourTime = 0.0f;
	float      m_fRunUpTime = 0.0f;   // backing off from the hunted penguin for a run at it
	mxCVector3 m_vDetour = mxCVector3(0.0f);
};
