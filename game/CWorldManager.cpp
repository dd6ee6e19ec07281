// CWorldManager.cpp -- the game's table of loaded worlds under unique names, and the current world that is drawn.
#include "game/CWorldManager.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCMesh.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/GameplayLinks.h"

#include <cstring>

namespace
{
	mxCWorldManager* EngineWorlds()
	{
		if (CWorldManager::GetEngineOverride())
			return CWorldManager::GetEngineOverride();
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetWorldManager() : nullptr;
	}
}

bool CWorldManager::Init()
{
	m_pCurrentWorld = nullptr;
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	return true;
}

bool CWorldManager::Shutdown()
{
	mxCWorldManager* worlds = EngineWorlds();
	for (SSlot& slot : m_aSlots)
		if (slot.pWorld && worlds)
			worlds->Destroy(slot.pWorld);
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	m_pCurrentWorld = nullptr;
	return true;
}

mxCWorld* CWorldManager::LoadWorld(const char* fileName, const char* uniqueName)
{
	if (!fileName || !*fileName || !uniqueName || !*uniqueName)
	{
		mxLOGCONTEXT;
		mxLogError("pFileNameToLoad or pUniqueName not specified!\n");
		return nullptr;
	}
	if (std::strlen(uniqueName) >= kNameSize - 1)
	{
		mxLOGCONTEXT;
		mxLogError("Unique name too long: %s!\n", uniqueName);
		return nullptr;
	}
	SSlot* free = nullptr;
	for (SSlot& slot : m_aSlots)
		if (!slot.pWorld)
		{
			free = &slot;
			break;
		}
	if (!free)
	{
		mxLOGCONTEXT;
		mxLogError("Max number of worlds already loaded! Did not load world: %s!\n", uniqueName);
		return nullptr;
	}
	mxCWorldManager* worlds = EngineWorlds();
	mxCWorld* world = worlds ? worlds->Create(fileName) : nullptr;
	if (!world)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to load world: %s!\n", uniqueName);
		return nullptr;
	}
	free->pWorld = world;
	mxStrCopy(free->szName, uniqueName);
	return world;
}

bool CWorldManager::DestroyWorld(mxCWorld* world)
{
	if (!world)
	{
		mxLOGCONTEXT;
		mxLogError("pWorld == NULL!\n");
		return false;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pWorld == world)
		{
			if (m_pCurrentWorld == world)
				m_pCurrentWorld = nullptr;
			mxCWorld* p = slot.pWorld;
			// The same file under two unique names is one engine world: the other slots
			// lose it too, or they would keep a dangling record.
			for (SSlot& other : m_aSlots)
				if (other.pWorld == p)
					std::memset(&other, 0, sizeof(other));
			if (mxCWorldManager* worlds = EngineWorlds())
				worlds->Destroy(p);
			return true;
		}
	mxLOGCONTEXT;
	mxLogError("Did not find world in array: %s!\n", world->m_szName);
	return false;
}

mxCWorld* CWorldManager::GetWorld(const char* uniqueName)
{
	if (!uniqueName || !*uniqueName)
	{
		mxLOGCONTEXT;
		mxLogError("pUniqueName is empty!\n");
		return nullptr;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pWorld && std::strcmp(slot.szName, uniqueName) == 0)
			return slot.pWorld;
	mxLOGCONTEXT;
	mxLogError("Did not find world in array: %s!\n", uniqueName);
	return nullptr;
}

void CWorldManager::Update(bool usePortals)
{
	if (!m_pCurrentWorld)
		return;
	mxCCore* core = mxCCore::GetInstance();
	mxCCameraManager* cameras = core ? core->GetCameraManager() : nullptr;
	mxCCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
	if (!camera)
		return;
	m_pCurrentWorld->PrepareRender(usePortals, camera->GetPosition(), camera->m_aFrustum);
}

void CWorldManager::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (!m_pCurrentWorld || !lights)
		return;
	const mxCRenderList& opaque = m_pCurrentWorld->GetOpaqueList();
	lights->ForEachLight([&](mxCLight*) {
		for (uint32_t i = 0; i < opaque.GetCount(); ++i)
			gameplay::DrawMesh(opaque.GetMesh(i));
	});
	const mxCRenderList& transparent = m_pCurrentWorld->GetTransparentList();
	for (uint32_t i = 0; i < transparent.GetCount(); ++i)
	{
		mxCMesh* mesh = transparent.GetMesh(i);
		lights->ForEachLight([&](mxCLight*) { gameplay::DrawMesh(mesh); });
	}
}
