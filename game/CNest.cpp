// CNest.cpp -- a player's nest on the ice: a model with up to twelve egg models on its bones; its egg count is the owner's score.
#include "game/CNest.h"

#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CModelManager.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "game/GameplayLinks.h"
#include "game/RandomFloat.h"

namespace
{
	// Places a nest model, fills it with eggs borrowed from the shared egg pool and keeps the
	// owner's score in step as eggs come and go. m_apEggs works as a stack with m_uEggCount as its
	// height: AddEgg fills the next slot and RemoveEgg empties the last one. A slot may hold null
	// when the pool had no model to give, and that egg still counts.
	CModelFactory* EggPool()
	{
		return g_pApplication ? g_pApplication->GetEggFactory() : nullptr;
	}

	CPlayer* Owner(int32_t owner)
	{
		CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
		return players ? players->GetPlayerByNumber(owner) : nullptr;
	}
}

bool CNest::Create(int32_t owner, const mxCVector3& position, uint32_t initialEggs)
{
	m_iOwner = owner;
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	m_pModel = models ? models->LoadModel("models/nest.mfm", "nest", false, false) : nullptr;
	if (m_pModel)
	{
		m_pModel->m_Root.m_Local.RotationY(RandomFloat(0.0f, 360.0f));
		m_pModel->m_Root.m_Local.SetTranslation(position);
		// The eggs added below copy the bone nodes' world transforms, so the matrices must be
		// current first.
		m_pModel->m_Root.UpdateWorld(true);
		m_pModel->Update(true, false);
	}
	// These eggs score for the owner like later ones; past twelve AddEgg refuses them.
	for (uint32_t i = 0; i < initialEggs; ++i)
		AddEgg();
	if (m_pModel)
	{
		m_BoundingSphere.m_vCenter.TransformPoint(m_pModel->m_Sphere.m_vCenter, m_pModel->m_Root.m_World);
		m_BoundingSphere.m_fRadius = m_pModel->m_Sphere.m_fRadius;
	}
	else
		m_BoundingSphere.Set(position, 1.0f);
	// Both settings are plain factors: a model radius of 2 with 1.5 and 0.5 gives a bounding
	// radius of 3 and a deposit radius of 1.5.
	m_BoundingSphere.m_fRadius *= gameplay::Variable("NestBoundingFactor");
	m_DepositSphere = m_BoundingSphere;
	m_DepositSphere.m_fRadius = m_BoundingSphere.m_fRadius * gameplay::Variable("EggDepositRangePercentage");
	return true;
}

mxCVector3 CNest::GetPosition() const
{
	return m_pModel ? m_pModel->m_Root.m_World.GetTranslation() : m_BoundingSphere.m_vCenter;
}

bool CNest::AddEgg()
{
	// Twelve slots: the rules never fill a thirteenth, and refusing keeps the slots intact.
	if (m_uEggCount >= kMaxEggs)
		return false;
	++m_uEggCount;
	mxCModel* egg = EggPool() ? EggPool()->AcquireModel() : nullptr;
	m_apEggs[m_uEggCount - 1] = egg;
	if (egg && m_pModel && m_uEggCount - 1 < m_pModel->m_uBoneCount)
	{
		// The node's transform is copied, so the egg does not follow a nest that moves later.
		const uint32_t node = m_pModel->m_pBones[m_uEggCount - 1].uNode;
		if (mxSModelNode* n = m_pModel->GetNode(node))
			egg->m_Root.m_Local = n->Transform.m_World;
		egg->m_Root.UpdateWorld(true);
	}
	else if (egg)
	{
		egg->m_Root.m_Local.SetTranslation(GetPosition());
		egg->m_Root.UpdateWorld(true);
	}
	if (gameplay::TimeLeft() != 0.0f && gameplay::Countdown() == 0.0f)
		gameplay::SpawnEffect("nest_action", egg ? egg->m_Root.m_World.GetTranslation() : GetPosition());
	if (CPlayer* owner = Owner(m_iOwner))
	{
		owner->AddScore();
		// The test is for exactly ten, so going from 10 to 11 does not end the round again.
		if (gameplay::GameMode() == 2 && owner->GetScore() == 10)
			gameplay::EndRound();
	}
	return true;
}

bool CNest::RemoveEgg()
{
	if (m_uEggCount == 0)
		return false;
	--m_uEggCount;
	if (CPlayer* owner = Owner(m_iOwner))
		owner->RemoveScore();
	// Already lowered, the count is the top egg's index: with five eggs it is now 4.
	mxCModel*& egg = m_apEggs[m_uEggCount];
	// The place is read before ReleaseModel, which resets the egg's root to identity.
	gameplay::SpawnEffect("nest_action", egg ? egg->m_Root.m_World.GetTranslation() : GetPosition());
	if (EggPool())
		EggPool()->ReleaseModel(egg);
	egg = nullptr;
	return true;
}

void CNest::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (!lights)
		return;
	lights->ForEachLight([&](mxCLight*) {
		if (m_pModel)
			gameplay::DrawModel(m_pModel);
		for (uint32_t i = 0; i < m_uEggCount; ++i)
			if (m_apEggs[i])
				gameplay::DrawModel(m_apEggs[i]);
	});
}

void CNest::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CNest\n");
	if (CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr)
		if (m_pModel)
			models->DestroyModel(m_pModel);
	m_pModel = nullptr;
	// The eggs go back without RemoveEgg, so the owner keeps the points.
	for (uint32_t i = 0; i < m_uEggCount; ++i)
	{
		if (EggPool())
			EggPool()->ReleaseModel(m_apEggs[i]);
		m_apEggs[i] = nullptr;
	}
	m_uEggCount = 0;
}
