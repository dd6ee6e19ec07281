// CNestManager.cpp -- the nests of the round; nest n (list index n − 1) belongs to player n.
#include "game/CNestManager.h"

#include "engine/mxLog.h"
#include "game/CNest.h"

CNest* CNestManager::AddNest(const mxCVector3& position, uint32_t initialEggs)
{
	CNest* nest = new CNest;
	// In the list before its eggs go in, so that the owner is found by number at once.
	m_Nests.push_back(nest);
	nest->Create(static_cast<int32_t>(m_Nests.size()), position, initialEggs);
	return nest;
}

void CNestManager::Update(float dt)
{
	for (CNest* nest : m_Nests)
		nest->Update(dt);
}

void CNestManager::Render()
{
	for (CNest* nest : m_Nests)
		nest->Render();
}

void CNestManager::DestroyAllNests()
{
	for (CNest* nest : m_Nests)
	{
		nest->Destroy();
		delete nest;
	}
	m_Nests.clear();
}

bool CNestManager::DestroyManager()
{
	mxLOGCONTEXT;
	mxLog("Destroying CNestManager\n");
	DestroyAllNests();
	return true;
}
