// CPowerup.cpp -- the fish: thrown onto the floe after a random pause, bounces, slides, flips and twitches until a player takes it.
#include "game/CPowerup.h"

#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "game/CAnimationManager.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/CModelManager.h"
#include "game/CSoundManager.h"
#include "game/GameplayLinks.h"
#include "game/RandomFloat.h"

using gameplay::Variable;

namespace
{
	// These values index both kAnimations and m_apAnimations, so their order must follow the table
	// below.
	enum
	{
		ANIM_IDLE = 0,
		ANIM_TWITCH_NEGATIVE = 1,
		ANIM_TWITCH_POSITIVE = 2,
	};
	struct SAnimation
	{
		const char* pszFile;
		const char* pszName;
	};
	constexpr SAnimation kAnimations[3] = {
	    {"animations/fish_swim.mfa", "powerup_idle"},
	    {"animations/fish_sprattel_negativ.mfa", "powerup_twitch_negative"},
	    {"animations/fish_sprattel_positiv.mfa", "powerup_twitch_positive"},
	};
	constexpr float kThrowRadius = 32.0f;
	// Rotation per unit of distance, not per second: Update multiplies it by speed and dt, so
	// moving 0.2 units turns the fish by 3.
	constexpr float kSpinRate = 15.0f;
}

// The reset drops old pointers without releasing them, so a second Create needs Destroy before it.
// A resource that does not load leaves a null pointer, which the other methods test for; the
// result is true all the same.
bool CPowerup::Create()
{
	*this = CPowerup();
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;
	m_pModel = models ? models->LoadModel("models/fish.mfm", "powerup", false, false) : nullptr;
	for (int i = 0; i < 3; ++i)
		m_apAnimations[i] = animations ? animations->LoadAnimation(kAnimations[i].pszFile, kAnimations[i].pszName) : nullptr;
	if (m_apAnimations[ANIM_IDLE])
		m_Interpolator.Init(m_apAnimations[ANIM_IDLE], 0, 0xFFFFFFFFu);
	m_pTrail = gameplay::SpawnAttachedEffect("powerup_trail", m_pModel ? &m_pModel->m_Root : nullptr);
	gameplay::SetEffectEnabled(m_pTrail, false);
	Collect();
	return true;
}

void CPowerup::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CPowerup\n");
	// Sounds and the camera focus were given the address of m_vPosition and must let go of it
	// before this object disappears.
	Collect();
	if (CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr)
		if (m_pModel)
			models->DestroyModel(m_pModel);
	m_pModel = nullptr;
	// Shut down before the animations it plays are destroyed.
	m_Interpolator.Shutdown();
	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;
	for (mxCAnimation*& animation : m_apAnimations)
	{
		if (animation && animations)
			animations->DestroyAnimation(animation);
		animation = nullptr;
	}
	// The trail belongs to the particle manager, which clears it with its emitters.
	m_pTrail = nullptr;
}

void CPowerup::Collect()
{
	m_bActive = false;
	gameplay::SetEffectEnabled(m_pTrail, false);
	if (CSoundManager* sounds = g_pApplication ? g_pApplication->GetSoundManager() : nullptr)
		sounds->ForgetTarget(&m_vPosition);
	gameplay::RemoveFocusPoint(&m_vPosition);
	m_fRespawnTime = RandomFloat(5.0f, 15.0f);
	m_bFocusAdded = false;
}

// Reads the root's world matrix, so callers update the root first. Without a model the factor
// itself becomes the radius.
void CPowerup::UpdatePickupSphere()
{
	if (!m_pModel)
	{
		m_PickupSphere.Set(m_vPosition, Variable("PowerupPickupSphereFactor"));
		return;
	}
	m_PickupSphere.m_vCenter.TransformPoint(m_pModel->m_Sphere.m_vCenter, m_pModel->m_Root.m_World);
	m_PickupSphere.m_fRadius = m_pModel->m_Sphere.m_fRadius * Variable("PowerupPickupSphereFactor");
}

void CPowerup::Spawn()
{
	gameplay::ResetEffect(m_pTrail);
	gameplay::SetEffectEnabled(m_pTrail, true);
	m_fFlipTime = 0.0f;
	if (m_apAnimations[ANIM_IDLE])
	{
		m_Interpolator.SetTime(0.0f, true, false);
		m_Interpolator.SetAnimation(m_apAnimations[ANIM_IDLE]);
	}

	mxCMatrix turn;
	turn.RotationY(RandomFloat(0.0f, 360.0f));
	// A vector of length 32 turned about the y axis gives a point on the circle at height 0. From
	// (32, 0, 0), towards is (-1, 0, 0).
	m_vPosition.TransformDirection(mxCVector3(kThrowRadius, 0.0f, 0.0f), turn);

	const mxCVector3 towards = (mxCVector3(0.0f) - m_vPosition).Normalized();
	mxCMatrix m = mxCMatrix::Identity();
	m.SetRow(2, towards);
	m.Orthonormalize();
	// Pre-multiplied, so the roll is about the fish's own z axis and the heading towards the
	// centre survives.
	m.RotationZ(RandomFloat(0.0f, 360.0f), mxECombine::PreMultiply);
	m.SetTranslation(m_vPosition);
	if (m_pModel)
	{
		m_pModel->m_Root.m_Local = m;
		m_pModel->m_Root.UpdateWorld(true);
	}
	UpdatePickupSphere();

	m_vVelocity = towards * RandomFloat(Variable("PowerupVelocityMin"), Variable("PowerupVelocityMax"));
	m_vVelocity.y = RandomFloat(Variable("PowerupAirspeedMin"), Variable("PowerupAirspeedMax"));
	m_fFrictionTime = 0.0f;

	const float r = RandomFloat(0.0f, 100.0f);
	// Three nearly equal chances: r = 50 gives kind 2.
	m_iKind = r < 33.3f ? 1 : (r < 66.7f ? 2 : 3);
	m_bActive = true;
}

void CPowerup::Update(float dt)
{
	if (!m_bActive)
	{
		m_fRespawnTime -= dt;
		if (m_fRespawnTime <= 0.0f)
			Spawn();
		return;
	}

	// A y velocity of exactly 0 is the landed state: gravity and the collision test stop, and only
	// friction acts.
	if (m_vVelocity.y != 0.0f)
		m_vVelocity.y -= Variable("PowerupGravity") * dt;
	m_vPosition.MultiplyAdd(m_vVelocity, dt);
	mxCTransform* root = m_pModel ? &m_pModel->m_Root : nullptr;
	if (root)
	{
		root->m_Local.SetTranslation(m_vPosition);
		const float spin = m_vVelocity.Length() * kSpinRate * dt;
		root->m_Local.RotationXYZ(spin, 0.0f, spin, mxECombine::PreMultiply);
		root->UpdateWorld(true);
	}

	// Tested only while falling, so a bounce that has just turned upwards does not hit the same
	// floor again.
	if (m_vVelocity.y < 0.0f)
	{
		if (!m_bFocusAdded)
		{
			gameplay::AddFocusPoint(&m_vPosition, 1.0f);
			m_bFocusAdded = true;
		}
		mxCSphere probe(m_vPosition, 0.5f);
		float radius = 0.5f;
		if (m_pModel)
		{
			probe.m_vCenter.TransformPoint(m_pModel->m_Sphere.m_vCenter, root->m_World);
			radius = m_pModel->m_Sphere.m_fRadius;
			probe.m_fRadius = radius;
		}
		probe.m_fRadius *= Variable("PowerupCollisionSphereFactor");
		mxCVector3 hit;
		if (gameplay::SphereHit(probe, false, hit))
		{
			m_vPosition = hit;
			m_vPosition.y += radius * 0.5f;
			// A fast fall bounces: with a threshold of 5 and a factor of 0.5, (10, -8, 0) becomes
			// (5, 4, 0). A slower one ends the flight below.
			if (m_vVelocity.y <= -Variable("PowerupBounceThreshold"))
			{
				m_vVelocity.Scale(Variable("PowerupBounceFactor"));
				m_vVelocity.y = -m_vVelocity.y;
			}
			else
			{
				// The exact zero keeps this block from running again, so the landing sound and the
				// flip start once per throw.
				m_vVelocity.y = 0.0f;
				if (CSoundManager* sounds = g_pApplication ? g_pApplication->GetSoundManager() : nullptr)
					sounds->PlaySound3D("powerup_land", &m_vPosition, false);
				m_fFlipTime = Variable("PowerupFlipTime");
			}
		}
	}

	if (m_vVelocity.y == 0.0f)
	{
		const float step = Variable("PowerupFrictionFrameTH");
		const float factor = Variable("PowerupFrictionFactor");
		m_fFrictionTime += dt;
		// Friction works in fixed steps, whatever the frame rate: with a step of 0.01, a dt of
		// 0.025 scales twice and carries 0.005 over. A step of 0 would never end the loop.
		if (step > 0.0f)
			while (m_fFrictionTime >= step)
			{
				m_vVelocity.Scale(factor);
				m_fFrictionTime -= step;
			}
	}

	if (m_fFlipTime > 0.0f && root)
	{
		m_fFlipTime -= dt;
		// Clamped to exactly 0 because the test below compares with 0 to start the twitch, once
		// per flip.
		if (m_fFlipTime < 0.0f)
			m_fFlipTime = 0.0f;
		mxCMatrix target = mxCMatrix::Identity();
		// Flattening the y axis while keeping the z axis lays the fish on its side.
		mxCVector3 y = root->m_Local.GetRow(1);
		y.y = 0.0f;
		target.SetRow(1, y.Normalized());
		target.SetRow(2, root->m_Local.GetRow(2).Normalized());
		target.Orthonormalize();
		target.SetTranslation(m_vPosition);
		const float flipTime = Variable("PowerupFlipTime");
		// Elapsed share of the flip: 0.2 left of 0.5 gives 0.6. The blend starts from the current
		// matrix each frame, and t = 1 lands on the target.
		const float t = flipTime > 0.0f ? (flipTime - m_fFlipTime) / flipTime : 1.0f;
		mxCMatrix rolled;
		rolled.Lerp(root->m_Local, target, t);
		// A blend of two rotations is generally not a rotation, so the axes are squared up again.
		rolled.Orthonormalize();
		rolled.SetTranslation(m_vPosition);
		root->m_Local = rolled;
		root->UpdateWorld(true);
		if (m_fFlipTime == 0.0f)
		{
			m_Interpolator.SetTime(0.0f, true, false);
			// The height of the x axis tells which side is down, and so which twitch fits.
			const bool lyingOnPositive = root->m_Local.GetRow(0).y <= 0.0f;
			if (mxCAnimation* twitch = m_apAnimations[lyingOnPositive ? ANIM_TWITCH_POSITIVE : ANIM_TWITCH_NEGATIVE])
				m_Interpolator.SetAnimation(twitch);
		}
	}

	if (m_pModel && m_Interpolator.GetAnimation())
	{
		m_Interpolator.Update(dt, true, false);
		m_pModel->SetAnimationMatrices(m_Interpolator);
		m_pModel->Update(true, true);
	}
	// Last, so that the sphere follows every root change made above.
	UpdatePickupSphere();
}

void CPowerup::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (m_bActive && lights && m_pModel)
		lights->ForEachLight([&](mxCLight*) { gameplay::DrawModel(m_pModel); });
}
