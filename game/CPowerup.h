// CPowerup.h -- the fish: thrown onto the floe after a random pause, bounces, slides, flips and twitches until a player takes it.
#pragma once

#include "engine/mxCInterpolator.h"
#include "engine/mxCSphere.h"
#include "engine/mxCVector3.h"

#include <cstdint>

class mxCAnimation;
class mxCModel;

class CPowerup
{
public:
	bool Create();
	void Destroy();
	void Update(float dt);
	void Render();
	// Throws the fish from a random point of the circle of radius 32 towards the centre.
	void Spawn();
	// Out of play for 5 to 15 seconds.
	void Collect();

	bool              IsActive() const { return m_bActive; }
	int32_t           GetKind() const { return m_iKind; }
	const mxCSphere&  GetPickupSphere() const { return m_PickupSphere; }
	const mxCVector3& GetPosition() const { return m_vPosition; }
	const mxCVector3& GetVelocity() const { return m_vVelocity; }
	float             GetRespawnTime() const { return m_fRespawnTime; }
	float             GetFlipTime() const { return m_fFlipTime; }
	mxCModel*         GetModel() const { return m_pModel; }
	bool              IsCameraFocusAdded() const { return m_bFocusAdded; }

private:
	void UpdatePickupSphere();

	float           m_fRespawnTime = 0.0f;
	bool            m_bActive = false;
	mxCModel*       m_pModel = nullptr;
	mxCVector3      m_vPosition = mxCVector3(0.0f);
	mxCVector3      m_vVelocity = mxCVector3(0.0f);
	float           m_fFrictionTime = 0.0f;
	float           m_fFlipTime = 0.0f;
	int32_t         m_iKind = 0;
	mxCSphere       m_PickupSphere = mxCSphere(mxCVector3(0.0f), 0.0f);
	mxCAnimation*   m_apAnimations[3] = {};
	mxCInterpolator m_Interpolator;
	void*           m_pTrail = nullptr;
	bool            m_bFocusAdded = false;
};
