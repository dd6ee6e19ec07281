// CPlayer.h -- one penguin: controller input, sliding movement, the fence, falling and sinking, kicks, eggs, powerups, animation.
#pragma once

#include "engine/mxCInterpolator.h"
#include "engine/mxCSphere.h"
#include "engine/mxCTransform.h"
#include "engine/mxCVector2.h"
#include "engine/mxCVector3.h"
#include "engine/plugins/mxCPluginInput.h"
#include "game/CSoundManager.h"

#include <cstdint>

class CEgg;
class CNest;
class CPlayerDefinition;
class mxCAnimation;
class mxCModel;
class mxCSprite;

class CPlayer
{
public:
	enum EInput : uint32_t
	{
		INPUT_KICK = 1,
		INPUT_EGG = 2,
		INPUT_POWERUP = 4,
	};
	enum EPowerup : int32_t
	{
		POWERUP_NONE = 0,
		POWERUP_STONE = 1,
		POWERUP_FIREKICK = 2,
		POWERUP_SWAP = 3,
	};
	enum EAnimation : uint32_t
	{
		ANIM_IDLE = 0,
		ANIM_WALK = 1,
		ANIM_KICK = 2,
		ANIM_IDLE_EGG = 3,
		ANIM_WALK_EGG = 4,
		ANIM_AIR = 5,
		ANIM_LOSS = 6,
		ANIM_VICTORY = 7,
		ANIM_COUNT = 8,
	};
	static constexpr float kRadius = 0.6f;
	static constexpr float kSinkTime = 2.0f;
	static constexpr float kSinkSpeed = 3.0f;
	static constexpr float kStepInterval = 0.65f;
	static constexpr float kPowerupDuration = 10.0f;

	bool Create(int32_t playerNumber, CPlayerDefinition* definition);
	// One frame; returns whether a kick started.
	bool Update(float dt);
	void Render();
	void Destroy();

	void SetPosition(const mxCVector3& position) { m_vPosition = position; }
	void SetHeading(float degrees) { m_fHeading = m_fTargetHeading = degrees; }
	void SetAnimation(uint32_t slot);
	void SetAlpha(uint32_t alpha);

	// Kicking, eggs and nests.
	bool  TryStartKick();
	bool  ResolveKick(CPlayer* target);
	bool  TryPickupEgg(CEgg* egg);
	bool  TryNest(CNest* nest);
	void  AttachEgg();
	void  ReleaseEgg();
	CEgg* DropEgg();
	bool  IsCarryingEgg() const { return m_bCarryingEgg; }

	// Powerups.
	bool  TryPickupPowerup();
	void  UsePowerup();
	void  EndPowerup();
	bool  HasPowerup(int32_t kind) const { return m_iPowerup == kind && m_fPowerupTimeLeft != 0.0f; }
	float GetPowerupFraction() const { return m_fPowerupDuration > 0.0f ? m_fPowerupTimeLeft / m_fPowerupDuration : 0.0f; }
	int32_t GetPowerup() const { return m_iPowerup; }
	float GetPowerupTimeLeft() const { return m_fPowerupTimeLeft; }
	// Test and tool hook: hand the player a powerup as if it had picked up the fish.
	void GivePowerup(int32_t kind) { m_iPowerup = kind; }

	// Scoring.
	void    AddScore();
	void    RemoveScore();
	int32_t GetScore() const { return m_iScore; }

	bool IsAirborne() const { return m_vVelocity.y != 0.0f; }
	bool IsSinking() const { return m_fSinkTime != 0.0f; }
	bool IsFalling() const { return m_bFalling; }
	bool IsInPlay() const { return !IsAirborne() && m_fSinkTime <= 0.0f; }
	bool IsKicking() const { return m_bKicking; }
	bool HasKickStarted() const { return m_bKickStarted; }

	const mxCVector3& GetPosition() const { return m_vPosition; }
	const mxCVector3& GetVelocity() const { return m_vVelocity; }
	void              SetVelocity(const mxCVector3& velocity) { m_vVelocity = velocity; }
	const mxCSphere&  GetBoundingSphere() const { return m_BoundingSphere; }
	int32_t           GetPlayerNumber() const { return m_iPlayerNumber; }
	int32_t           GetLastKicker() const { return m_iLastKicker; }
	void              SetLastKicker(int32_t player) { m_iLastKicker = player; }
	void              SetFalling(bool falling) { m_bFalling = falling; }
	float             GetHeading() const { return m_fHeading; }
	uint32_t          GetInputFlags() const { return m_uInput; }
	mxCModel*         GetModel() const { return m_pModel; }
	CPlayerDefinition* GetDefinition() const { return m_pDefinition; }
	mxCModel*         GetCarriedEggModel() const { return m_pCarriedEgg; }
	// The unit Z axis of the model: where the penguin looks.
	mxCVector3        GetForward() const;
	// The slot the current and the next (fading in) animation play; ANIM_COUNT for another.
	uint32_t          GetCurrentAnimation() const { return SlotOf(m_Current.GetAnimation()); }
	uint32_t          GetNextAnimation() const { return SlotOf(m_Next.GetAnimation()); }
	const mxCVector2& GetMarkerSize() const { return m_vMarkerSize; }
	mxCSprite*        GetMarker() const { return m_pMarker; }
	bool              IsMarkerShown() const { return !m_bFalling && !IsSinking(); }

	// The controller of a computer player (control method 6): read exactly like a gamepad
	// slot. Null, or another method, leaves the player to its own device.
	void SetVirtualPad(const mxCPluginInput::CJoystick* pad) { m_pVirtualPad = pad; }
	const mxCPluginInput::CJoystick* GetVirtualPad() const { return m_pVirtualPad; }

	// Scripted input for tests and replays: when set, these flags and this direction
	// replace the controller for every following Update.
	void SetScriptedInput(bool enabled, uint32_t flags = 0, const mxCVector3& direction = mxCVector3(0.0f))
	{
		m_bScripted = enabled;
		m_uScriptedInput = flags;
		m_vScriptedDirection = direction;
	}

private:
	static bool OnAnimationEnd(mxCInterpolator* interpolator, uint32_t userValue);

	mxCVector3 ReadController();
	void       MoveOnGround(float dt, const mxCVector3& direction);
	void       MoveInAir(float dt);
	void       CollideWithWorld();
	void       PlaceModel();
	void       UpdateMarker();
	void       UpdateAnimation(float dt);
	void       FallIntoWater();
	void       Respawn();
	void       SetSkin(bool rock);
	void       PlayTracked(const char* alias, bool loop, CSoundManager::SoundHandle* keep = nullptr);
	void       Play3D(const char* alias, const mxCVector3& position);
	uint32_t   SlotOf(const mxCAnimation* animation) const;
	bool       PlayersActive() const;

	uint32_t           m_uInput = 0;
	CPlayerDefinition* m_pDefinition = nullptr;
	int32_t            m_iPlayerNumber = 0;
	int32_t            m_iLastKicker = 0;
	int32_t            m_iScore = 0;
	mxCModel*          m_pModel = nullptr;
	mxCVector3         m_vVelocity = mxCVector3(0.0f);
	float              m_fHeading = 0.0f;
	float              m_fTargetHeading = 0.0f;
	mxCVector3         m_vFacing = mxCVector3(0.0f, 0.0f, 1.0f);
	float              m_fStepTimer = 1.0f;
	mxCVector3         m_vPosition = mxCVector3(0.0f);
	mxCVector3         m_vLastGround = mxCVector3(0.0f);
	float              m_fFrictionTime = 0.0f;
	mxCSphere          m_BoundingSphere = mxCSphere(mxCVector3(0.0f), kRadius);
	bool               m_bCarryingEgg = false;
	mxCModel*          m_pCarriedEgg = nullptr;
	int32_t            m_iPowerup = POWERUP_NONE;
	float              m_fPowerupTimeLeft = 0.0f;
	float              m_fPowerupDuration = 0.0f;
	bool               m_bFalling = false;
	float              m_fSinkTime = 0.0f;
	bool               m_bKicking = false;
	bool               m_bKickStarted = false;
	// The ground marker: a flat sprite under the feet, smaller the higher the player is.
	mxCSprite*         m_pMarker = nullptr;
	mxCVector2         m_vMarkerSize = mxCVector2(1.0f, 1.0f);
	uint32_t           m_uMarkerColor = 0;
	mxCInterpolator    m_Current;
	mxCInterpolator    m_Next;
	mxCInterpolator    m_Blended;
	float              m_fBlend = 0.0f;
	float              m_fBlendSpeed = 8.0f;
	mxCAnimation*      m_apAnimations[ANIM_COUNT] = {};
	CSoundManager::SoundHandle m_pPowerupLoop = nullptr;
	uint32_t           m_uCallbackId = 0;

	const mxCPluginInput::CJoystick* m_pVirtualPad = nullptr;

	bool       m_bScripted = false;
	uint32_t   m_uScriptedInput = 0;
	mxCVector3 m_vScriptedDirection = mxCVector3(0.0f);
};
