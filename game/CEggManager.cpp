// CEggManager.cpp -- owns the loose eggs of the round, in the order they appeared.
#include "game/CEggManager.h"

#include "engine/mxLog.h"
#include "game/CEgg.h"

#include <algorithm>

// Allocates eggs, keeps them in spawn order for Update and Render, and deletes them, so a pointer
// from SpawnEgg is dead once RemoveEgg or DestroyAllEggs has taken that egg.
CEgg* CEggManager::SpawnEgg()
{
	CEgg* egg = new CEgg;
	egg->Create();
	m_Eggs.push_back(egg);
	return egg;
}

bool CEggManager::RemoveEgg(CEgg* egg)
{
	auto it = std::find(m_Eggs.begin(), m_Eggs.end(), egg);
	if (it == m_Eggs.end())
		return false;
	m_Eggs.erase(it);
	// Destroy has to come before delete, because CEgg has no destructor that would return its
	// model to the pool.
	egg->Destroy();
	delete egg;
	return true;
}

void CEggManager::Update(float dt)
{
	for (CEgg* egg : m_Eggs)
		egg->Update(dt);
}

void CEggManager::Render()
{
	for (CEgg* egg : m_Eggs)
		egg->Render();
}

void CEggManager::DestroyAllEggs()
{
	for (CEgg* egg : m_Eggs)
	{
		egg->Destroy();
		delete egg;
	}
	m_Eggs.clear();
}

bool CEggManager::DestroyManager()
{
	mxLOGCONTEXT;
	mxLog("Destroying CEggManager\n");
	DestroyAllEggs();
	return true;
}
