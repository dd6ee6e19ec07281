// CEgg.cpp -- an egg lying loose on the ice: it falls, lands, slides, rolls, and stops dead at the floe's edge.
#include "game/CEgg.h"

#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CSoundManager.h"
#include "game/GameplayLinks.h"

using gameplay::Variable;

// Moves an egg in one of two ways chosen by its height: any y other than exactly 0 is flight under
// gravity, and 0 is sliding with friction. Update then checks the ground, rolls the egg and places
// the model, in that order, because the ground check may stop the egg and move it back. Create
// resets the whole object, so position and velocity have to be set after it, and Destroy hands the
// model back to the pool.
bool CEgg::Create()
{
	*this = CEgg();
	CModelFactory* factory = g_pApplication ? g_pApplication->GetEggFactory() : nullptr;
	m_pModel = factory ? factory->AcquireModel() : nullptr;
	if (m_pModel)
	{
		m_pModel->m_Root.m_Local.RotationZ(90.0f, mxECombine::PostMultiply);
		m_pModel->m_Root.UpdateWorld(true);
	}
	return true;
}

void CEgg::Update(float dt)
{
	if (m_vPosition.y != 0.0f)
	{
		m_vVelocity.y -= Variable("EggGravity") * dt;
		m_vPosition.MultiplyAdd(m_vVelocity, dt);
		if (m_vPosition.y <= 0.0f)
		{
			m_vVelocity.y = 0.0f;
			// It has to be exactly 0, since that value switches the next Update from falling to
			// sliding.
			m_vPosition.y = 0.0f;
			if (CSoundManager* sounds = g_pApplication ? g_pApplication->GetSoundManager() : nullptr)
				sounds->PlaySound3D("egg_drop_ice", &m_vPosition, false);
		}
	}
	else
	{
		// Friction scales all three components; the vertical one is put back afterwards, so
		// friction slows only the slide.
		const float velocityY = m_vVelocity.y;
		const float step = Variable("EggFrictionFactorTH");
		const float factor = Variable("EggFrictionFactor");
		m_fFrictionTime += dt;
		// A step of 0 would never end the loop. With a step of 0.1 and a factor of 0.9, 0.25
		// banked seconds scale the speed twice, to 0.81 of it, and leave 0.05.
		if (step > 0.0f)
			while (m_fFrictionTime >= step)
			{
				m_vVelocity.Scale(factor);
				m_fFrictionTime -= step;
			}
		m_vPosition.MultiplyAdd(m_vVelocity, dt);
		m_vVelocity.y = velocityY;
	}

	CollideWithWorld();
	// A stopped egg keeps its last direction, so its model does not swing round.
	if (!m_vVelocity.IsZero())
		m_vRollDirection = m_vVelocity;
	m_fRollAngle += m_vVelocity.Length() * dt * Variable("EggRollRotationFactor");
	PlaceModel();
}

void CEgg::CollideWithWorld()
{
	// Both branches put the egg on ground level, so the height is saved here and restored at the
	// end; an egg in flight is only corrected sideways.
	const float height = m_vPosition.y;
	mxCVector3 hit;
	if (gameplay::GroundHit(m_vPosition, hit))
	{
		m_vLastGround.Set(hit.x, 0.0f, hit.z);
		m_vPosition = m_vLastGround;
	}
	else
	{
		// No fence height and no water for eggs: at the edge they stop dead.
		const mxCSphere probe(m_vPosition, (m_vPosition - m_vLastGround).Length());
		if (gameplay::SphereHit(probe, true, hit))
			m_vLastGround.Set(hit.x, 0.0f, hit.z);
		m_vPosition = m_vLastGround;
		m_vVelocity.Set(0.0f);
	}
	m_vPosition.y = height;
}

void CEgg::PlaceModel()
{
	if (!m_pModel)
	{
		m_BoundingSphere.Set(m_vPosition, 0.25f);
		return;
	}
	mxCMatrix m = mxCMatrix::Identity();
	mxCVector3 z(m_vRollDirection.x, 0.0f, m_vRollDirection.z);
	z.Normalize();
	// An egg that has not moved, or only fell straight down, has no heading; the x axis stands in.
	if (z.IsZero())
		z.Set(1.0f, 0.0f, 0.0f);
	m.SetRow(2, z);
	m.Orthonormalize();
	m.SetTranslation(mxCVector3(0.0f));
	// Pre-multiplied turns act before the heading, so the roll stays about the egg's own axis
	// wherever it travels.
	m.RotationX(m_fRollAngle, mxECombine::PreMultiply);
	m.RotationZ(90.0f, mxECombine::PreMultiply);
	m.SetTranslation(mxCVector3(m_vPosition.x, m_vPosition.y + 0.25f, m_vPosition.z));
	m_pModel->m_Root.m_Local = m;
	m_pModel->m_Root.UpdateWorld(true);
	m_BoundingSphere.Transform(m_pModel->m_Sphere, m_pModel->m_Root.m_World);
	m_BoundingSphere.m_fRadius = m_pModel->m_Sphere.m_fRadius;
}

void CEgg::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (lights && m_pModel)
		lights->ForEachLight([&](mxCLight*) { gameplay::DrawModel(m_pModel); });
}

void CEgg::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CEgg\n");
	if (CModelFactory* factory = g_pApplication ? g_pApplication->GetEggFactory() : nullptr)
		factory->ReleaseModel(m_pModel);
	m_pModel = nullptr;
}
