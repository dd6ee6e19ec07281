// CPlayer.cpp -- one penguin: controller input, sliding movement, the fence, falling and sinking, kicks, eggs, powerups, animation.
//
// Contents: creation and teardown; the frame (input, ground and air movement, world
// collision, water, respawn); animation; kicks, eggs and nests; powerups; scoring.
#include "game/CPlayer.h"

#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginSpriteManager.h"
#include "engine/plugins/mxCSprite.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CEgg.h"
#include "game/CEggManager.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CNest.h"
#include "game/CNestManager.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerDefinition.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/CSettings.h"
#include "game/GameplayLinks.h"
#include "game/RandomFloat.h"
#include "engine/mxCLight.h"

#include <cmath>
#include <string>
#include <vector>

using gameplay::Variable;

namespace
{
	// Windows virtual-key codes, the engine's key numbering.
	struct SKeyLayout
	{
		uint32_t uForward, uBack, uLeft, uRight, uKick, uEgg, uPowerup;
	};
	constexpr SKeyLayout kKeyboardOne = {'W', 'S', 'A', 'D', 'B', 'N', 'M'};
	constexpr SKeyLayout kKeyboardTwo = {0x26, 0x28, 0x25, 0x27, 0x61, 0x62, 0x63};
	constexpr uint32_t   kPauseButton = 7;

	constexpr float kTurnFraction = 0.2f;
	// Multiplies the velocity's part along the outward normal before it is added back. -1 would
	// cancel that part; with -1.5 an outward speed of 4 becomes 4 - 6 = -2, half the speed back
	// inwards.
	constexpr float kFenceReflection = -1.5f;
	constexpr float kNestPushStrength = 3.0f;
	// Works like the fence factor but leaves only a tenth: 5 towards the nest becomes 0.5 away
	// from it.
	constexpr float kNestReflection = -1.1f;

	// The interpolator's user value is 32 bits: players are found through this table.
	std::vector<CPlayer*>& CallbackTable()
	{
		// Entries are set to null and reused, never erased, because erasing one would shift the
		// index that every later player's callback id stands for.
		static std::vector<CPlayer*> table;
		return table;
	}

	// Corrects by a single turn, which is enough for the difference of two headings within ±180. A
	// target of 170 and a heading of -170 differ by 340, which becomes -20, so the player turns
	// the short way.
	float WrapDegrees(float a)
	{
		if (a > 180.0f)
			a -= 360.0f;
		else if (a < -180.0f)
			a += 360.0f;
		return a;
	}

	CSoundManager* Sounds()
	{
		return g_pApplication ? g_pApplication->GetSoundManager() : nullptr;
	}
}

// --- creation and teardown ------------------------------------------------------------------

bool CPlayer::Create(int32_t playerNumber, CPlayerDefinition* definition)
{
	m_pDefinition = definition;
	m_iPlayerNumber = playerNumber;
	// A null definition is accepted: the player then has no model, and the methods that draw or
	// place one test for that.
	m_pModel = definition ? definition->GetModel() : nullptr;
	CPlayerDefManager* definitions = g_pApplication ? g_pApplication->GetPlayerDefinitions() : nullptr;
	for (uint32_t i = 0; i < ANIM_VICTORY; ++i)
		m_apAnimations[i] = definitions ? definitions->GetGlobalAnimation(i) : nullptr;
	m_apAnimations[ANIM_VICTORY] = definition ? definition->GetVictoryAnimation() : nullptr;

	std::vector<CPlayer*>& table = CallbackTable();
	m_uCallbackId = 0;
	// The id is the slot index plus one, so that 0 can mean "none". With a table of {A, null, C}
	// the new player takes index 1 and gets id 2. The loop stops as soon as an id is set.
	for (size_t i = 0; i < table.size() && !m_uCallbackId; ++i)
		if (!table[i])
		{
			table[i] = this;
			m_uCallbackId = static_cast<uint32_t>(i + 1);
		}
	if (!m_uCallbackId)
	{
		table.push_back(this);
		m_uCallbackId = static_cast<uint32_t>(table.size());
	}

	// Without an idle animation the three interpolators stay uninitialised. SetAnimation and
	// UpdateAnimation both test for an animation first and then do nothing.
	if (m_apAnimations[ANIM_IDLE])
	{
		m_Current.Init(m_apAnimations[ANIM_IDLE], 0, 0xFFFFFFFFu);
		m_Next.Init(m_apAnimations[ANIM_IDLE], 0, 0xFFFFFFFFu);
		m_Blended.Init(m_apAnimations[ANIM_IDLE], 0, 0xFFFFFFFFu);
		m_Current.SetCallback(&CPlayer::OnAnimationEnd, m_uCallbackId);
		// Players do not idle in step.
		m_Current.Update(RandomFloat(0.0f, 5.0f), true, false);
	}

	m_uMarkerColor = gameplay::PlayerColor(playerNumber);
	m_vMarkerSize.Set(1.0f, 1.0f);
	if (mxCPluginSpriteManager* sprites = g_pApplication ? g_pApplication->GetSprites() : nullptr)
	{
		CPlayerDefManager* defs = g_pApplication->GetPlayerDefinitions();
		const std::string name = "marker_" + std::to_string(playerNumber);
		m_pMarker = sprites->Create(name.c_str(), 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, m_uMarkerColor,
		                            defs ? defs->GetPlayerMarkerTexture(playerNumber) : nullptr);
	}
	if (m_pMarker)
	{
		// Flat on the ice, each player's marker at a height of its own so they never flicker.
		m_pMarker->m_Transform.m_Local.RotationX(90.0f, mxECombine::PostMultiply);
		m_pMarker->m_Transform.m_Local.m[3][1] = 0.01f - static_cast<float>(playerNumber) * 0.001f;
		m_pMarker->m_Transform.UpdateWorld(true);
	}

	m_vPosition.Set(0.0f);
	m_vVelocity.Set(0.0f);
	m_fBlendSpeed = 8.0f;
	m_fBlend = 0.0f;
	m_bKicking = false;
	m_fStepTimer = 1.0f;
	m_iPowerup = POWERUP_NONE;
	SetAlpha(255);
	return true;
}

void CPlayer::Destroy()
{
	// Comes before the ForgetTarget calls because ending a running powerup starts one more sound
	// that tracks this player.
	EndPowerup();
	if (CSoundManager* sounds = Sounds())
	{
		// PlayTracked gives the sound manager the addresses of these two members, so they must be
		// withdrawn before the player's memory goes away.
		sounds->ForgetTarget(&m_vPosition);
		sounds->ForgetTarget(&m_vVelocity);
	}
	if (m_pModel)
		gameplay::RemoveEffectsAttachedTo(&m_pModel->m_Root);
	ReleaseEgg();
	if (m_pPowerupLoop)
	{
		m_pPowerupLoop->Stop();
		m_pPowerupLoop = nullptr;
	}
	m_Current.Shutdown();
	m_Next.Shutdown();
	m_Blended.Shutdown();
	if (m_pMarker)
		if (mxCPluginSpriteManager* sprites = g_pApplication ? g_pApplication->GetSprites() : nullptr)
			sprites->Destroy(m_pMarker);
	m_pMarker = nullptr;
	std::vector<CPlayer*>& table = CallbackTable();
	// The slot is cleared only if it still holds this player, so a repeated Destroy cannot evict
	// another player who has since taken it. A late callback with the old id then finds null and
	// is ignored.
	if (m_uCallbackId && m_uCallbackId <= table.size() && table[m_uCallbackId - 1] == this)
		table[m_uCallbackId - 1] = nullptr;
	m_uCallbackId = 0;
	mxLOGCONTEXT;
	mxLog("Destroying CPlayer\n");
}

bool CPlayer::PlayersActive() const
{
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	return players && players->IsActive();
}

// Overwrites the whole colour of every material, leaving red, green and blue at 0. Only the low
// eight bits of alpha count, so callers must stay within 0 to 255.
void CPlayer::SetAlpha(uint32_t alpha)
{
	if (!m_pModel)
		return;
	for (uint32_t m = 0; m < m_pModel->m_uMeshCount; ++m)
	{
		mxCMesh& mesh = m_pModel->m_pMeshes[m];
		for (uint32_t k = 0; k < mesh.m_uMaterialCount; ++k)
			mesh.m_pMaterials[k].uColor = (alpha & 0xFFu) << 24;
	}
}

// With a model this reads the world matrix, so it gives the direction of the last PlaceModel and
// not a heading changed since. The fallback computes the same yaw directly from m_fHeading.
mxCVector3 CPlayer::GetForward() const
{
	if (!m_pModel)
		return mxCVector3(std::sin(m_fHeading * float(mxCMatrix::kDegToRad)), 0.0f,
		                  std::cos(m_fHeading * float(mxCMatrix::kDegToRad)));
	return m_pModel->m_Root.m_World.GetRow(2).Normalized();
}

void CPlayer::Play3D(const char* alias, const mxCVector3& position)
{
	if (CSoundManager* sounds = Sounds())
		sounds->PlaySound3D(alias, &position, false);
}

// The sound gets pointers to the position and velocity members, not copies, which lets it follow
// the player. If keep is given it is always written, with null when there is no sound manager.
void CPlayer::PlayTracked(const char* alias, bool loop, CSoundManager::SoundHandle* keep)
{
	CSoundManager* sounds = Sounds();
	CSoundManager::SoundHandle handle = sounds ? sounds->PlaySound3D(alias, &m_vPosition, loop, &m_vVelocity) : nullptr;
	if (keep)
		*keep = handle;
}

// --- the frame ------------------------------------------------------------------------------

bool CPlayer::Update(float dt)
{
	const bool active = PlayersActive();
	const int32_t method = g_pApplication ? g_pApplication->GetControlMethod(m_iPlayerNumber - 1) : 0;
	mxCPluginInput* input = g_pApplication ? g_pApplication->GetInput() : nullptr;
	if (active && !m_bScripted && input && method >= 0 && method <= 3 &&
	    input->GetJoystick(static_cast<uint32_t>(method)).IsButtonPressed(kPauseButton) && g_pApplication)
	{
		// The same pause as Escape: input flushed, the pause screen shown with "resume" chosen.
		if (CGameFlow* flow = g_pApplication->GetGameFlow())
			flow->Pause();
		else
		{
			input->Update();
			g_pApplication->SetState(GS_PAUSED);
		}
	}

	// The exact comparison with zero works because Respawn stores a literal 0 when the time runs
	// out. Any other value means the player is sinking and takes neither input nor collisions.
	if (m_fSinkTime == 0.0f)
	{
		// Read before the branch on vertical velocity, since reading can trigger a swap powerup
		// that changes position and velocity. The movement below then already uses the swapped
		// state.
		const mxCVector3 direction = ReadController();
		if (m_vVelocity.y == 0.0f)
			MoveOnGround(dt, direction);
		else
			MoveInAir(dt);
		CollideWithWorld();
		// Comes after the collision step so that the model, its bounding sphere and the marker
		// show the corrected position.
		PlaceModel();
		UpdateMarker();
		UpdateAnimation(dt);
	}
	else
	{
		m_vPosition.y -= kSinkSpeed * dt;
		PlaceModel();
		// Fades over the last three seconds: 1.5 seconds left gives 127. It is set before the time
		// is reduced, so the value converted here is never negative.
		SetAlpha(static_cast<uint32_t>(static_cast<int32_t>(m_fSinkTime / 3.0f * 255.0f)));
		m_fSinkTime -= dt;
		if (m_fSinkTime <= 0.0f)
			Respawn();
	}

	// The powerup clock also runs while the player sinks. It is clamped to exactly 0 because
	// ReadController compares it with 0 before a powerup can be used.
	if (m_fPowerupTimeLeft > 0.0f)
	{
		m_fPowerupTimeLeft -= dt;
		if (m_fPowerupTimeLeft <= 0.0f)
		{
			m_fPowerupTimeLeft = 0.0f;
			EndPowerup();
		}
	}

	// Decided last, from this frame's input and the position after movement. The result is true
	// only in the frame in which a kick begins, not for as long as it lasts.
	m_bKickStarted = TryStartKick();
	return m_bKickStarted;
}

// Turns whichever source controls this player into a ground direction and a set of action bits.
// Scripted input comes before any device; methods 0 to 3 are pads, 4 and 5 the two keyboard
// layouts. With no usable source the result is zero and no actions.
mxCVector3 CPlayer::ReadController()
{
	m_uInput = 0;
	mxCVector3 d(0.0f);
	const int32_t method = g_pApplication ? g_pApplication->GetControlMethod(m_iPlayerNumber - 1) : 0;
	mxCPluginInput* input = g_pApplication ? g_pApplication->GetInput() : nullptr;
	if (m_bScripted)
	{
		m_uInput = m_uScriptedInput;
		d = m_vScriptedDirection;
	}
	else if ((input && method >= 0 && method <= 3) || (method == CSettings::kControlComputer && m_pVirtualPad))
	{
		// Not normalised: the stick's deflection is the push (up to √2 on a diagonal). A
		// computer player's controller is read the same way as a pad.
		const mxCPluginInput::CJoystick& pad =
		    method == CSettings::kControlComputer ? *m_pVirtualPad : input->GetJoystick(static_cast<uint32_t>(method));
		// Both axes are negated to match the keyboard branch, where left is +x and forward is +z.
		d.Set(-pad.GetAxis(0), 0.0f, -pad.GetAxis(1));
		if (pad.IsButtonPressed(2))
			m_uInput |= INPUT_KICK;
		if (pad.IsButtonPressed(0))
			m_uInput |= INPUT_EGG;
		if (pad.IsButtonPressed(1))
			m_uInput |= INPUT_POWERUP;
	}
	else if (input && (method == 4 || method == 5))
	{
		const SKeyLayout& keys = method == 4 ? kKeyboardOne : kKeyboardTwo;
		// Opposite keys do not cancel: forward wins over back, and left over right.
		if (input->IsKeyDown(keys.uForward))
			d.z += 1.0f;
		else if (input->IsKeyDown(keys.uBack))
			d.z -= 1.0f;
		if (input->IsKeyDown(keys.uLeft))
			d.x += 1.0f;
		else if (input->IsKeyDown(keys.uRight))
			d.x -= 1.0f;
		if (input->IsKeyPressed(keys.uKick))
			m_uInput |= INPUT_KICK;
		if (input->IsKeyPressed(keys.uEgg))
			m_uInput |= INPUT_EGG;
		if (input->IsKeyPressed(keys.uPowerup))
			m_uInput |= INPUT_POWERUP;
		d.Normalize();
	}

	// A remaining time of 0 means the powerup is held but not yet running, so pressing the button
	// again cannot restart one that is.
	if (PlayersActive() && m_iPowerup != POWERUP_NONE && m_fPowerupTimeLeft == 0.0f && (m_uInput & INPUT_POWERUP))
		UsePowerup();
	return d;
}

// Turns the player towards the input, pushes along the facing direction, applies friction, limits
// the speed and then moves. Update calls it only while the vertical velocity is exactly 0.
void CPlayer::MoveOnGround(float dt, const mxCVector3& input)
{
	const float moveSpeed = Variable("PlayerMoveSpeed");
	const float frictionFactor = Variable("PlayerFrictionFactor");
	const float frictionStep = Variable("PlayerFrictionFrameTH");
	const float maxSpeed = Variable("PlayerMaxSpeed");
	const float velocityY = m_vVelocity.y;
	const bool active = PlayersActive();

	mxCVector3 d = input;
	// Outside active play the controller is ignored. Once time is up the player is turned to face
	// -z; this direction only changes the heading, because the push below needs active play.
	if (!active)
		d = gameplay::TimeLeft() == 0.0f ? mxCVector3(0.0f, 0.0f, -1.0f) : mxCVector3(0.0f);

	if (!d.IsZero())
	{
		m_vFacing = d.Normalized();
		// The cosine is clamped because rounding can put it just above 1, where acos gives NaN.
		// acos covers only 0 to 180, so the sign comes from x: facing (1, 0, 0) gives 90 and (-1,
		// 0, 0) gives -90.
		const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, m_vFacing.z))) / float(mxCMatrix::kDegToRad);
		m_fTargetHeading = m_vFacing.x > 0.0f ? angle : -angle;
		if (!m_bKicking && active)
			SetAnimation(m_bCarryingEgg ? ANIM_WALK_EGG : ANIM_WALK);
	}
	else if (active && !m_bKicking)
		SetAnimation(m_bCarryingEgg ? ANIM_IDLE_EGG : ANIM_IDLE);

	// A fixed fraction per frame, not per second: the turn is part of the feel.
	const float delta = WrapDegrees(m_fTargetHeading - m_fHeading);
	m_fHeading = WrapDegrees(m_fHeading + kTurnFraction * delta);

	if (active)
	{
		const float push = d.Length();
		// Stone sets the velocity instead of adding to it, so there is no sliding: full deflection
		// gives 40% of the maximum speed, and letting go stops the player at once.
		if (HasPowerup(POWERUP_STONE))
			m_vVelocity = m_vFacing * (push * maxSpeed * 0.4f);
		else
			m_vVelocity.MultiplyAdd(m_vFacing, push * dt * moveSpeed);
	}

	// Friction in fixed slices, so sliding does not depend on the frame rate.
	m_fFrictionTime += dt;
	// The remainder is carried over: with a step of 0.01 and a frame of 0.016 one slice is applied
	// and 0.006 waits for the next frame. Without the test, a step of zero would loop forever.
	if (frictionStep > 0.0f)
		while (m_fFrictionTime >= frictionStep)
		{
			m_vVelocity.Scale(frictionFactor);
			m_fFrictionTime -= frictionStep;
		}

	if (m_vVelocity.Length() > maxSpeed)
		m_vVelocity = m_vVelocity.Normalized() * maxSpeed;

	m_vPosition.MultiplyAdd(m_vVelocity, dt);
	// Scaling and limiting the vector touch all three components. Restoring y keeps it at the
	// exact 0 by which Update chooses ground movement.
	m_vVelocity.y = velocityY;
}

void CPlayer::MoveInAir(float dt)
{
	m_vVelocity.y -= Variable("PlayerGravity") * dt;
	m_vPosition.MultiplyAdd(m_vVelocity, dt);
	// A player already past the edge must not land at height 0, so m_bFalling lets the fall
	// continue to the water. Otherwise y is zeroed exactly, which returns the player to
	// MoveOnGround in the next frame.
	if (!m_bFalling && m_vPosition.y <= 0.0f)
	{
		m_vVelocity.y = 0.0f;
		m_vPosition.y = 0.0f;
		gameplay::SpawnEffect("player_land", m_vPosition);
	}
}

void CPlayer::CollideWithWorld()
{
	// Saved because the ground and fence branches work on the floor plane and the fence branch
	// overwrites the whole position. Putting it back at the end keeps a player in flight at the
	// same altitude.
	const float height = m_vPosition.y;
	mxCVector3 hit;
	if (gameplay::GroundHit(m_vPosition, hit))
	{
		// Remembered as the place to return to, and as the origin of the outward normal, when a
		// later frame finds no ground.
		m_vLastGround.Set(hit.x, 0.0f, hit.z);
		m_vPosition.x = hit.x;
		m_vPosition.z = hit.z;
		// Finding ground again cancels a fall, so MoveInAir may land the player once more.
		m_bFalling = false;
	}
	else if (m_vPosition.y <= Variable("FenceHeight") && !m_bFalling)
	{
		// The invisible fence: back to the floor, the outward push reflected at half strength.
		const mxCSphere probe(m_vPosition, (m_vPosition - m_vLastGround).Length());
		if (gameplay::SphereHit(probe, true, hit))
		{
			m_vLastGround.Set(hit.x, 0.0f, hit.z);
			mxCVector3 n(m_vPosition.x - m_vLastGround.x, 0.0f, m_vPosition.z - m_vLastGround.z);
			n.Normalize();
			m_vVelocity.MultiplyAdd(n, kFenceReflection * n.Dot(m_vVelocity));
		}
		m_vPosition = m_vLastGround;
		m_bFalling = false;
	}
	else
	{
		// Reached above fence height or when already falling. Until the water level is passed only
		// the flag is set; gravity in MoveInAir does the rest over the following frames.
		const float water = g_pApplication ? g_pApplication->GetWaterLevel() : 0.0f;
		if (m_vPosition.y > water)
			m_bFalling = true;
		else
		{
			// Cleared here so that the next life does not begin with landing switched off.
			m_bFalling = false;
			const mxCVector3 splash(m_vPosition.x, water, m_vPosition.z);
			gameplay::SpawnEffect("player_water", splash);
			gameplay::SpawnEffect("player_water2", splash);
			gameplay::SpawnEffect("player_water3", splash);
			gameplay::SpawnEffect("player_water4", splash);
			Play3D("player_water", splash);
			Play3D("player_water2", splash);
			FallIntoWater();
		}
	}
	m_vPosition.y = height;
}

void CPlayer::PlaceModel()
{
	if (!m_pModel)
	{
		m_BoundingSphere.Set(m_vPosition, kRadius);
		return;
	}
	mxCTransform& root = m_pModel->m_Root;
	root.m_Local.RotationY(m_fHeading);
	root.m_Local.SetTranslation(m_vPosition);
	// The world matrix has to be current before the sphere's centre is transformed with it, or
	// kick, egg and nest tests would use the previous placement.
	root.UpdateWorld(true);
	mxCVector3 centre;
	centre.TransformPoint(m_pModel->m_Sphere.m_vCenter, root.m_World);
	m_BoundingSphere.Set(centre, kRadius);
}

void CPlayer::UpdateMarker()
{
	// The marker shrinks with height, like a shadow: 1.4 on the ground, 0.7 at a height of 2.
	const float size = 1.4f / (m_vPosition.y * 0.5f + 1.0f);
	m_vMarkerSize.Set(size, size);
	if (!m_pMarker)
		return;
	m_pMarker->SetSize(size, size);
	// Only x and z follow the player. The height set in Create stays, so the marker remains on the
	// ice during a flight.
	m_pMarker->m_Transform.m_Local.m[3][0] = m_vPosition.x;
	m_pMarker->m_Transform.m_Local.m[3][2] = m_vPosition.z;
	m_pMarker->m_Transform.UpdateWorld(true);
}

// Starts the sinking that Update then carries on. In mode 1 the fall also scores: the last kicker
// gains a point, and if there is none the fallen player loses one, unless the score is 0.
void CPlayer::FallIntoWater()
{
	m_fSinkTime = kSinkTime;
	if (gameplay::GameMode() == 1)
	{
		CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
		CPlayer* kicker = players && m_iLastKicker != m_iPlayerNumber ? players->GetPlayerByNumber(m_iLastKicker) : nullptr;
		if (kicker)
		{
			kicker->AddScore();
			// Testing for equality is enough because AddScore raises the score by one at a time,
			// so 10 is never jumped over.
			if (kicker->GetScore() == 10)
				gameplay::EndRound();
		}
		else if (m_iScore != 0)
			RemoveScore();
	}
	// Animation does not advance while sinking, so the change to idle only becomes visible after
	// the respawn.
	SetAnimation(ANIM_IDLE);
}

void CPlayer::Respawn()
{
	m_fSinkTime = 0.0f;
	m_vVelocity.Set(0.0f);
	// Forgets the old kick, so the next fall is not credited to whoever caused this one.
	m_iLastKicker = 0;
	if (gameplay::GameMode() == 1)
	{
		mxCMatrix turn;
		// A random distance along x is turned by a random angle, giving a point within 9 units of
		// the origin. The distance is drawn evenly, so points near the centre are more likely than
		// with an even spread over the area.
		const float radius = RandomFloat(0.0f, 9.0f);
		turn.RotationY(RandomFloat(0.0f, 360.0f));
		m_vPosition.TransformDirection(mxCVector3(radius, 0.0f, 0.0f), turn);
	}
	else
	{
		CNestManager* nests = g_pApplication ? g_pApplication->GetNestManager() : nullptr;
		CNest* nest = nests ? nests->GetNest(static_cast<uint32_t>(m_iPlayerNumber - 1)) : nullptr;
		if (nest)
		{
			const mxCVector3 at = nest->GetPosition();
			// Three units beyond the nest, on the line from the origin through it: a nest at (6,
			// 0, 0) puts the player at (9, 0, 0).
			m_vPosition = at + at.Normalized() * 3.0f;
		}
		else
			m_vPosition.Set(0.0f);
	}
	// Update has already placed the sinking model this frame, so it is placed again here before
	// being made opaque.
	PlaceModel();
	m_vMarkerSize.Set(0.0f, 0.0f);
	if (m_pMarker)
		m_pMarker->SetSize(0.0f, 0.0f);
	SetAlpha(255);
}

// --- animation ------------------------------------------------------------------------------

uint32_t CPlayer::SlotOf(const mxCAnimation* animation) const
{
	if (!animation)
		return ANIM_COUNT;
	for (uint32_t i = 0; i < ANIM_COUNT; ++i)
		if (m_apAnimations[i] == animation)
			return i;
	return ANIM_COUNT;
}

// Requests a slot by blending from m_Current to m_Next. Asking again for the animation already in
// m_Next changes nothing, which lets the movement code call this every frame without restarting
// it.
void CPlayer::SetAnimation(uint32_t slot)
{
	if (slot >= ANIM_COUNT || !m_apAnimations[slot] || !m_Next.GetAnimation())
		return;
	// After the round only the loss and victory poses are taken.
	if (gameplay::Countdown() == 0.0f && gameplay::TimeLeft() == 0.0f && slot != ANIM_LOSS && slot != ANIM_VICTORY)
		return;
	if (m_Next.GetAnimation() == m_apAnimations[slot])
		return;
	// A blend is being interrupted. If it was at least half done, its target becomes the new
	// starting pose; otherwise the old start is kept. Either way the new blend begins from the
	// nearer of the two poses.
	if (m_Current.GetAnimation() != m_Next.GetAnimation() && m_fBlend >= 0.5f)
	{
		m_Current.Copy(m_Next);
		m_Current.SetCallback(&CPlayer::OnAnimationEnd, m_uCallbackId);
	}
	// Blend speeds are per second, so a kick takes over in 1/16 second and the others in 1/8.
	m_fBlendSpeed = slot == ANIM_KICK ? 16.0f : 8.0f;
	m_Next.SetAnimation(m_apAnimations[slot]);
	m_fBlend = 0.0f;
}

// Static because the interpolator passes back only a 32-bit value, which is looked up in the
// table. It acts only when a kick is in progress, and it is what ends a kick that runs its full
// length.
bool CPlayer::OnAnimationEnd(mxCInterpolator* interpolator, uint32_t userValue)
{
	std::vector<CPlayer*>& table = CallbackTable();
	CPlayer* player = userValue >= 1 && userValue <= table.size() ? table[userValue - 1] : nullptr;
	if (!player || !player->m_bKicking)
		return true;
	player->m_bKicking = false;
	interpolator->SetCallback(&CPlayer::OnAnimationEnd, userValue);
	player->SetAnimation(ANIM_WALK);
	interpolator->SetAnimation(interpolator->GetAnimation());
	return true;
}

void CPlayer::UpdateAnimation(float dt)
{
	if (!m_Current.GetAnimation())
		return;
	float rate = 1.0f;
	const uint32_t current = GetCurrentAnimation();
	const bool walking = current == ANIM_WALK || current == ANIM_WALK_EGG;
	if (walking)
	{
		const float maxSpeed = Variable("PlayerMaxSpeed");
		// Ranges from 1 when standing to 5 at maximum speed, so the feet keep up with the ground.
		// The same rate drives the step timer, which makes the step sounds quicken too.
		rate = maxSpeed != 0.0f ? 1.0f + 4.0f * m_vVelocity.Length() / maxSpeed : 1.0f;
	}
	const bool stone = HasPowerup(POWERUP_STONE);
	if (stone)
		rate *= 0.5f;
	if (walking)
	{
		m_fStepTimer -= dt * rate;
		if (m_fStepTimer <= 0.0f)
		{
			Play3D(stone ? "player_step_stone" : "player_step", m_vPosition);
			// Adding the interval instead of assigning it keeps the overshoot, so the rhythm does
			// not drift with the frame length.
			m_fStepTimer += kStepInterval;
		}
	}

	if (m_Current.GetAnimation() == m_Next.GetAnimation())
	{
		m_Current.Update(dt * rate, true, false);
		if (m_pModel)
			m_pModel->SetAnimationMatrices(m_Current);
	}
	else
	{
		// Only the incoming animation advances during a blend; the outgoing one is held at its
		// last pose.
		m_Next.Update(dt * rate, true, false);
		m_fBlend += m_fBlendSpeed * dt;
		if (m_fBlend > 1.0f)
			m_fBlend = 1.0f;
		m_Blended.Blend(m_Current, m_Next, m_fBlend, false);
		if (m_pModel)
			m_pModel->SetAnimationMatrices(m_Blended);
		if (m_fBlend >= 1.0f)
		{
			m_Current.Copy(m_Next);
			// The end callback is registered on m_Current, so it is set again after each Copy.
			// Without it a kick would never end and m_bKicking would block further kicks.
			m_Current.SetCallback(&CPlayer::OnAnimationEnd, m_uCallbackId);
		}
	}
	if (m_pModel)
		m_pModel->Update(true, true);
}

// --- drawing --------------------------------------------------------------------------------

void CPlayer::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (!lights || !m_pModel)
		return;
	mxCLight* ambient = lights->GetSlotLight(0);
	// The light is shared, so its colour is changed only while the player's own model is drawn and
	// is put back before the egg.
	const uint32_t remembered = ambient ? ambient->m_uColor : 0u;
	if (ambient)
		ambient->m_uColor = 0xC0FFFFFFu;
	lights->ForEachLight([&](mxCLight*) { gameplay::DrawModel(m_pModel); });
	if (ambient)
		ambient->m_uColor = remembered;
	if (m_pCarriedEgg)
		lights->ForEachLight([&](mxCLight*) { gameplay::DrawModel(m_pCarriedEgg); });
	if (m_pMarker && IsMarkerShown())
		m_pMarker->Draw();
}

// --- kicks, eggs and nests ------------------------------------------------------------------

bool CPlayer::TryStartKick()
{
	if (m_bKicking || IsAirborne() || !PlayersActive() || m_bCarryingEgg || !(m_uInput & INPUT_KICK))
		return false;
	Play3D("player_kick", m_vPosition);
	SetAnimation(ANIM_KICK);
	m_bKicking = true;
	return true;
}

// Applies a kick from this player to target and returns whether it connected. All tests come
// before the first change, so a miss leaves both players as they were.
bool CPlayer::ResolveKick(CPlayer* target)
{
	if (!target || !PlayersActive())
		return false;
	mxCSphere reach = target->m_BoundingSphere;
	reach.m_fRadius *= Variable("KickBoundingBoxFactor");
	if (!gameplay::Intersects(reach, m_BoundingSphere))
		return false;
	if (target->HasPowerup(POWERUP_STONE))
		return false;
	// The dot product of two unit vectors is a cosine, so the variable is a cosine too: 1 is
	// straight ahead, 0.5 is 60 degrees to the side. Larger values narrow the kick.
	if (GetForward().Dot((target->m_vPosition - m_vPosition).Normalized()) < Variable("KickMinimumAngle"))
		return false;

	// The impulse is the kicker's own velocity: a standing kicker moves nobody.
	const float maxSpeed = Variable("PlayerMaxSpeed");
	mxCVector3 impulse = m_vVelocity;
	if (HasPowerup(POWERUP_FIREKICK))
		impulse = impulse.Normalized() * maxSpeed;
	else if (HasPowerup(POWERUP_STONE))
		impulse = impulse.Normalized() * (maxSpeed * 0.5f);
	// With a velocity of 4 and a factor of 1.5 the strength is 6. It is kept as a number because y
	// is set from it below: an airspeed factor of 0.5 would add 3 upwards.
	impulse.Scale(Variable("KickeeVelocityFactor"));
	const float strength = impulse.Length();

	target->m_vVelocity = impulse;
	gameplay::SpawnEffect("player_kickimpact", target->m_vPosition);
	// A vertical velocity other than 0 makes the target's next Update use MoveInAir, so this line
	// is what lifts the target off the ice.
	target->m_vVelocity.y = strength * Variable("KickeeAirspeedFactor");

	if (target->m_bCarryingEgg)
		if (CEgg* egg = target->DropEgg())
		{
			// Uses the kicker's velocity before the slowdown further down. It must follow DropEgg,
			// which sets the new egg's velocity to zero.
			mxCVector3 launch = m_vVelocity * Variable("EggDroppedVelocityFactor");
			launch.y = strength * 1.5f;
			egg->SetVelocity(launch);
		}

	m_vVelocity.Scale(Variable("KickerVelocityFactor"));
	target->SetAnimation(ANIM_AIR);
	// The target's own kick is cut short by the air animation and may never reach its end
	// callback, so the flag is cleared by hand.
	target->m_bKicking = false;
	// FallIntoWater reads this number to decide who gets the point.
	target->m_iLastKicker = m_iPlayerNumber;
	target->PlayTracked("player_kicked", false);
	return true;
}

bool CPlayer::TryPickupEgg(CEgg* egg)
{
	if (!egg || !PlayersActive() || !(m_uInput & INPUT_EGG) || m_bCarryingEgg)
		return false;
	if (GetForward().Dot((egg->GetPosition() - m_vPosition).Normalized()) < Variable("EggDepositMinimumAngle"))
		return false;
	mxCSphere reach = egg->GetBoundingSphere();
	reach.m_fRadius *= Variable("EggBoundingBoxFactor");
	if (!gameplay::Intersects(reach, m_BoundingSphere))
		return false;
	if (m_vVelocity.Length() > Variable("EggPickupPlayerMaxSpeed"))
		return false;
	if (egg->GetVelocity().Length() > Variable("EggPickupEggMaxSpeed"))
		return false;
	CEggManager* eggs = g_pApplication ? g_pApplication->GetEggManager() : nullptr;
	// Removal comes last because it cannot be undone; every other condition has already passed.
	// From here the egg exists only as the carried flag and model.
	if (!eggs || !eggs->RemoveEgg(egg))
		return false;
	AttachEgg();
	Play3D("egg_pick_ice", m_vPosition);
	return true;
}

// Pushes the player out of the nest on every call, whatever the input, and then tries to deposit
// or steal an egg. Returns true only when an egg changed hands.
bool CPlayer::TryNest(CNest* nest)
{
	if (!nest)
		return false;
	if (gameplay::Intersects(m_BoundingSphere, nest->GetBoundingSphere()))
	{
		// The closer to the centre, the harder the push out.
		const mxCVector3 d = mxCVector3(m_vPosition.x, 0.0f, m_vPosition.z) - nest->GetPosition();
		const float distance = d.Length();
		if (distance > 0.0f)
		{
			const mxCVector3 n = d * (1.0f / distance);
			// With a radius of 2 and a frame of 0.01 seconds the push is 0.06 at distance 1 and
			// 0.03 at distance 2. The distance test above also keeps this from dividing by zero at
			// the exact centre.
			m_vPosition.MultiplyAdd(n, gameplay::FrameTime() * nest->GetBoundingSphere().m_fRadius * kNestPushStrength /
			                               distance);
			m_vVelocity.MultiplyAdd(n, kNestReflection * n.Dot(m_vVelocity));
		}
	}

	if (!PlayersActive() || m_bKicking || !(m_uInput & INPUT_EGG))
		return false;
	if (GetForward().Dot((nest->GetPosition() - m_vPosition).Normalized()) < Variable("EggDepositMinimumAngle"))
		return false;
	if (!gameplay::Intersects(m_BoundingSphere, nest->GetDepositSphere()))
		return false;
	if (m_vVelocity.Length() > Variable("EggDepositMaximumSpeed"))
		return false;
	if (m_bCarryingEgg)
	{
		// Eggs can be deposited only in the player's own nest, and only while there is room.
		if (nest->GetOwner() != m_iPlayerNumber || nest->GetEggCount() >= CNest::kMaxEggs)
			return false;
		Play3D("egg_drop_nest", m_vPosition);
		ReleaseEgg();
		nest->AddEgg();
		return true;
	}
	// With empty hands the same button steals, except in mode 2, from an empty nest or from the
	// player's own.
	if (gameplay::GameMode() == 2 || nest->GetEggCount() == 0 || nest->GetOwner() == m_iPlayerNumber)
		return false;
	nest->RemoveEgg();
	Play3D("egg_pick_nest", m_vPosition);
	AttachEgg();
	return true;
}

void CPlayer::AttachEgg()
{
	// The flag, not the model, decides whether an egg is carried, so the rules still work when no
	// model can be had.
	m_bCarryingEgg = true;
	CModelFactory* factory = g_pApplication ? g_pApplication->GetEggFactory() : nullptr;
	m_pCarriedEgg = factory ? factory->AcquireModel() : nullptr;
	if (!m_pCarriedEgg || !m_pModel)
		return;
	mxCTransform* hand = &m_pModel->m_Root;
	const uint32_t node = m_pModel->GetHierarchyIDFromName("R_Hand");
	// If the skeleton has no such node, the egg hangs from the model's root instead.
	if (mxSModelNode* handNode = m_pModel->GetNode(node))
		hand = &handNode->Transform;
	hand->AddChild(&m_pCarriedEgg->m_Root);
	m_pCarriedEgg->m_Root.m_Local.RotationZ(200.0f, mxECombine::PreMultiply);
	m_pCarriedEgg->m_Root.m_Local.RotationX(-20.0f, mxECombine::PreMultiply);
	m_pCarriedEgg->m_Root.UpdateWorld(true);
}

void CPlayer::ReleaseEgg()
{
	if (!m_bCarryingEgg)
		return;
	m_bCarryingEgg = false;
	if (m_pCarriedEgg)
	{
		// Detached before it is handed back, or the factory's model would still hang from this
		// player's hand.
		m_pCarriedEgg->m_Root.Detach();
		if (CModelFactory* factory = g_pApplication ? g_pApplication->GetEggFactory() : nullptr)
			factory->ReleaseModel(m_pCarriedEgg);
	}
	m_pCarriedEgg = nullptr;
}

CEgg* CPlayer::DropEgg()
{
	if (!m_bCarryingEgg)
		return nullptr;
	// Read first, because ReleaseEgg detaches the model and clears the pointer. Without a model
	// the player's own position is used.
	const mxCVector3 at = m_pCarriedEgg ? m_pCarriedEgg->m_Root.m_World.GetTranslation() : m_vPosition;
	ReleaseEgg();
	CEggManager* eggs = g_pApplication ? g_pApplication->GetEggManager() : nullptr;
	// The carried model is not turned into the loose egg; a new one is spawned. Without an egg
	// manager the egg is simply gone and null is returned.
	CEgg* egg = eggs ? eggs->SpawnEgg() : nullptr;
	if (egg)
	{
		egg->SetPosition(at);
		egg->SetVelocity(mxCVector3(0.0f));
	}
	return egg;
}

// --- powerups -------------------------------------------------------------------------------

bool CPlayer::TryPickupPowerup()
{
	CPowerup* fish = g_pApplication ? g_pApplication->GetPowerup() : nullptr;
	if (!fish || !fish->IsActive() || IsAirborne() || m_iPowerup != POWERUP_NONE)
		return false;
	if (!gameplay::Intersects(m_BoundingSphere, fish->GetPickupSphere()))
		return false;
	// Kind and position are copied before Collect, so whatever it does to the fish cannot affect
	// them.
	const int32_t kind = fish->GetKind();
	const mxCVector3 at = fish->GetPosition();
	fish->Collect();
	gameplay::SpawnEffect("powerup_pickup", at);
	// The powerup is now only held. Its time stays at 0 until UsePowerup starts it.
	m_iPowerup = kind;
	PlayTracked("player_pickuppowerup", false);
	return true;
}

void CPlayer::SetSkin(bool rock)
{
	if (!m_pModel || m_pModel->m_uMeshCount == 0)
		return;
	CPlayerDefManager* definitions = g_pApplication ? g_pApplication->GetPlayerDefinitions() : nullptr;
	// If the source of the textures is missing, both stay null and null is written to the
	// materials.
	mxCTexture* color = nullptr;
	mxCTexture* specular = nullptr;
	if (rock && definitions)
	{
		color = definitions->GetRockDiffuseTexture(m_iPlayerNumber);
		specular = definitions->GetRockSpecularTexture(m_iPlayerNumber);
	}
	else if (!rock && m_pDefinition)
	{
		color = m_pDefinition->GetDefaultColorMap();
		specular = m_pDefinition->GetDefaultSpecularMap();
	}
	mxCMesh& mesh = m_pModel->m_pMeshes[0];
	for (uint32_t k = 0; k < mesh.m_uMaterialCount; ++k)
	{
		mesh.m_pMaterials[k].apTextures[0] = color;
		mesh.m_pMaterials[k].apTextures[6] = specular;
	}
}

void CPlayer::UsePowerup()
{
	if (m_iPowerup == POWERUP_FIREKICK)
	{
		// A duration above 0 marks the powerup as started, which EndPowerup checks before it plays
		// any ending.
		m_fPowerupDuration = m_fPowerupTimeLeft = kPowerupDuration;
		if (m_pModel)
		{
			gameplay::SpawnAttachedEffect("powerup_firekick_burst", &m_pModel->m_Root);
			for (const char* foot : {"R_LegNub", "L_LegNub"})
				if (mxSModelNode* node = m_pModel->GetNode(m_pModel->GetHierarchyIDFromName(foot)))
					gameplay::SpawnAttachedEffect("powerup_firekick_fire", &node->Transform);
		}
		PlayTracked("powerup_fire_start", false);
		PlayTracked("powerup_fire_loop", true, &m_pPowerupLoop);
	}
	else if (m_iPowerup == POWERUP_STONE)
	{
		m_fPowerupDuration = m_fPowerupTimeLeft = kPowerupDuration;
		gameplay::SpawnEffect("powerup_stone_start", m_vPosition);
		SetSkin(true);
		PlayTracked("powerup_stone_start", false);
		PlayTracked("powerup_stone_loop", true, &m_pPowerupLoop);
	}
	else if (m_iPowerup == POWERUP_SWAP)
	{
		CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
		std::vector<CPlayer*> candidates;
		for (uint32_t i = 0; players && i < players->GetPlayerCount(); ++i)
		{
			CPlayer* other = players->GetPlayer(i);
			if (other != this && !other->IsSinking())
				candidates.push_back(other);
		}
		// Nobody to swap with: the powerup is kept for a later try.
		if (candidates.empty())
			return;
		CPlayer* target = candidates[static_cast<size_t>(std::rand()) % candidates.size()];
		// Both eggs are dropped before the positions change, so each one falls where its carrier
		// stood.
		DropEgg();
		target->DropEgg();
		std::swap(m_vPosition, target->m_vPosition);
		// Two players on the ground keep their own velocities. If either is in the air the
		// velocities go with the places, so the flight is continued by the one who now stands in
		// for the other.
		if (IsAirborne() || target->IsAirborne())
			std::swap(m_vVelocity, target->m_vVelocity);
		std::swap(m_bFalling, target->m_bFalling);

		const mxCVector3 from = m_vPosition;
		const mxCVector3 to = target->m_vPosition;
		// One trail point for every half unit: 5 units apart gives 10 points, at fractions 0 to
		// 0.9. Closer than half a unit gives 0 steps, so the division by steps is never reached.
		const int32_t steps = static_cast<int32_t>((from - to).Length() / 0.5f);
		for (int32_t i = 0; i < steps; ++i)
		{
			mxCVector3 at;
			at.Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps));
			gameplay::SpawnEffect("powerup_teleport_trail", at);
		}
		gameplay::SpawnEffect("powerup_teleport_burst", from);
		gameplay::SpawnEffect("powerup_teleport_burst", to);
		mxCVector3 middle;
		middle.Lerp(from, to, 0.5f);
		Play3D("powerup_swap", middle);
		// A swap counts like a kick: if the target now falls into the water, this player gets the
		// point, while this player's own fall is credited to nobody.
		m_iLastKicker = 0;
		target->m_iLastKicker = m_iPlayerNumber;
		m_iPowerup = POWERUP_NONE;
	}
}

// Ends a running powerup or discards a held one. Only a started one, with a duration above 0, gets
// its ending sound and effect; a held one disappears silently.
void CPlayer::EndPowerup()
{
	if (m_iPowerup == POWERUP_FIREKICK && m_fPowerupDuration > 0.0f)
	{
		PlayTracked("powerup_fire_end", false);
		if (m_pModel)
			gameplay::SpawnAttachedEffect("powerup_firekick_end", &m_pModel->m_Root);
	}
	else if (m_iPowerup == POWERUP_STONE && m_fPowerupDuration > 0.0f)
	{
		SetSkin(false);
		PlayTracked("powerup_stone_end", false);
		gameplay::SpawnEffect("powerup_stone_end", m_vPosition);
	}
	if (m_pPowerupLoop)
	{
		m_pPowerupLoop->Stop();
		m_pPowerupLoop = nullptr;
	}
	// Cleared after the endings above, which depend on the kind and the duration. Kind none with
	// zero time is what allows the next pickup and use.
	m_iPowerup = POWERUP_NONE;
	m_fPowerupTimeLeft = 0.0f;
	m_fPowerupDuration = 0.0f;
}

// --- scoring --------------------------------------------------------------------------------

void CPlayer::AddScore()
{
	++m_iScore;
	// The score changes at any time, but the display pulses only once the countdown has reached 0.
	if (gameplay::Countdown() == 0.0f)
		gameplay::PulseScore(m_iPlayerNumber);
}

void CPlayer::RemoveScore()
{
	--m_iScore;
	if (gameplay::Countdown() == 0.0f)
		gameplay::PulseScore(m_iPlayerNumber);
}
