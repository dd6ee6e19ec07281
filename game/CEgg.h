// CEgg.h -- an egg lying loose on the ice: it falls, lands, slides, rolls, and stops dead at the floe's edge.
#pragma once

#include "engine/mxCSphere.h"
#include "engine/mxCVector3.h"

class mxCModel;

class CEgg
{
public:
	// Takes an instance from the egg pool (none when the pool is empty: the egg then
	// moves but is not drawn).
	bool Create();
	void Update(float dt);
	void Render();
	void Destroy();

	void SetPosition(const mxCVector3& position) { m_vPosition = position; }
	void SetVelocity(const mxCVector3& velocity) { m_vVelocity = velocity; }
	const mxCVector3& GetPosition() const { return m_vPosition; }
	const mxCVector3& GetVelocity() const { return m_vVelocity; }
	const mxCSphere&  GetBoundingSphere() const { return m_BoundingSphere; }
	mxCModel*         GetModel() const { return m_pModel; }
	float             GetRollAngle() const { return m_fRollAngle; }

private:
	void CollideWithWorld();
	void PlaceModel();

	mxCModel*  m_pModel = nullptr;
	mxCVector3 m_vVelocity = mxCVector3(0.0f);
	mxCVector3 m_vRollDirection = mxCVector3(0.0f);
	mxCVector3 m_vPosition = mxCVector3(0.0f);
	mxCVector3 m_vLastGround = mxCVector3(0.0f);
	float      m_fFrictionTime = 0.0f;
	mxCSphere  m_BoundingSphere = mxCSphere(mxCVector3(0.0f), 0.0f);
	float      m_fRollAngle = 0.0f;
};
