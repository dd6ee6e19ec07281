// CWorldManager.cpp -- the game's table of loaded worlds under unique names, and the current world that is drawn.
#include "game/CWorldManager.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMesh.h"
#include "engine/mxCSphere.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/GameplayLinks.h"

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

const SResourceSlotTexts CWorldManager::kSlotTexts = {
	"CWorldManager",
	".\\CWorldManager.cpp",
	"LoadWorld",
	"DestroyWorld",
	"GetWorld",
	"pFileNameToLoad or pUniqueName not specified!\n",
	"Unique name too long: %s!\n",
	"Max number of worlds already loaded! Did not load world: %s!\n",
	"Failed to load world: %s!\n",
	"pWorld == NULL!\n",
	"Did not find world in array: %s!\n",
	"Did not find world in array: %s!\n",
};

bool CWorldManager::Init()
{
	m_pCurrentWorld = nullptr;
	m_Slots.Clear();
	return true;
}

bool CWorldManager::Shutdown()
{
	mxCWorldManager* worlds = EngineWorlds();
	m_Slots.ReleaseAll([&](mxCWorld* world) {
		if (worlds)
			worlds->Destroy(world);
	});
	m_pCurrentWorld = nullptr;
	return true;
}

mxCWorld* CWorldManager::LoadWorld(const char* fileName, const char* uniqueName)
{
	SSlot* free = m_Slots.Reserve(fileName && *fileName && uniqueName && *uniqueName, uniqueName);
	if (!free)
		return nullptr;
	mxCWorldManager* worlds = EngineWorlds();
	return m_Slots.Fill(*free, worlds ? worlds->Create(fileName) : nullptr, uniqueName);
}

bool CWorldManager::DestroyWorld(mxCWorld* world)
{
	SSlot* slot = m_Slots.FindForDestroy(world);
	if (!slot)
		return false;
	if (m_pCurrentWorld == world)
		m_pCurrentWorld = nullptr;
	mxCWorld* p = slot->pWorld;
	// The same file under two unique names is one engine world: the other slots
	// lose it too, or they would keep a dangling record.
	for (SSlot& other : m_Slots)
		if (other.pWorld == p)
			m_Slots.Clear(other);
	if (mxCWorldManager* worlds = EngineWorlds())
		worlds->Destroy(p);
	return true;
}

mxCWorld* CWorldManager::GetWorld(const char* uniqueName)
{
	return m_Slots.Get(uniqueName);
}

mxCWorld* CWorldManager::FindWorld(const char* uniqueName) const
{
	return m_Slots.Find(uniqueName);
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
	// A mesh wholly on the cut-away side of the water's clip plane (the sea bed in the
	// reflection, what stands on the floe in the refraction) would be clipped whole.
	const mxCD3D* d3d = mxCCore::GetInstance() ? mxCCore::GetInstance()->GetD3D() : nullptr;
	const auto shown = [d3d](mxCMesh* mesh) {
		if (!mesh || !d3d)
			return mesh != nullptr;
		mxCSphere sphere;
		mesh->GetWorldSphere(sphere);
		return !d3d->IsClippedAway(sphere.m_vCenter, sphere.m_fRadius);
	};
	const mxCRenderList& opaque = m_pCurrentWorld->GetOpaqueList();
	lights->ForEachLight([&](mxCLight*) {
		for (uint32_t i = 0; i < opaque.GetCount(); ++i)
			if (shown(opaque.GetMesh(i)))
				gameplay::DrawMesh(opaque.GetMesh(i));
	});
	const mxCRenderList& transparent = m_pCurrentWorld->GetTransparentList();
	for (uint32_t i = 0; i < transparent.GetCount(); ++i)
	{
		mxCMesh* mesh = transparent.GetMesh(i);
		if (shown(mesh))
			lights->ForEachLight([&](mxCLight*) { gameplay::DrawMesh(mesh); });
	}
}
