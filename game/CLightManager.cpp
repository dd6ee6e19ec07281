// CLightManager.cpp -- the game's table of lights: four named slots, slot 0 always the ambient light "Ambient".
#include "game/CLightManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

namespace
{
	// Gives up to four engine lights a name and a slot, and passes their creation, destruction and
	// selection on to the engine's light manager. Init has to come first, as it clears the table
	// and puts the ambient light in slot 0. The later calls find their slot through m_Slots, which
	// also holds the names. The engine manager is looked up afresh for each operation and may be
	// null, in which case the engine call is left out.
	mxCLightManager* EngineLights()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetLightManager() : nullptr;
	}
}

// The texts are matched to the members of SResourceSlotTexts by position, so their order must
// follow that struct.
const SResourceSlotTexts CLightManager::kSlotTexts = {
	"CLightManager",
	".\\CLightManager.cpp",
	"CreateLight",
	"DestroyLight",
	"GetLight",
	"pUniqueName not specified!\n",
	"pUniqueName too long: %s!\n",
	"Max number of lights already created! Did not create light: %s!\n",
	"Failed to create light: %s!\n",
	"pLight == NULL!\n",
	"Did not find light in array: %s!\n",
	"Did not find the light in array: %s!\n",
};

void CLightManager::MakeCurrent(mxCLight* light)
{
	if (mxCLightManager* lights = EngineLights())
		lights->SetCurrentLight(light);
}

bool CLightManager::Init()
{
	m_Slots.Clear();
	mxCLightManager* lights = EngineLights();
	if (!lights)
	{
		mxLOGCONTEXT;
		mxLogError("No engine light manager: the ambient light was not created!\n");
		// A missing engine manager is logged but does not make Init fail; slot 0 then stays
		// without a light.
		return true;
	}
	m_Slots[0].pLight = lights->Create("Ambient", mxCLight::TYPE_AMBIENT, 0x3FFFFFFFu, 1.0f, 90.0f);
	mxStrCopy(m_Slots[0].szName, "Ambient");
	lights->SetCurrentLight(m_Slots[0].pLight);
	return true;
}

bool CLightManager::Shutdown()
{
	mxCLightManager* lights = EngineLights();
	m_Slots.ReleaseAll([&](mxCLight* light) {
		if (lights)
			lights->Destroy(light);
	});
	return true;
}

void CLightManager::Update()
{
	for (uint32_t i = 1; i < kSlotCount; ++i)
		if (m_Slots[i].pLight)
			m_Slots[i].pLight->UpdateTransform();
}

mxCLight* CLightManager::CreateLight(const char* uniqueName, uint32_t type)
{
	if (!m_Slots.CheckName(uniqueName && *uniqueName, uniqueName))
		return nullptr;
	if (type == mxCLight::TYPE_AMBIENT)
	{
		mxLOGCONTEXT;
		mxLogError("Ambient light already exist!\n");
		return nullptr;
	}
	// The slot is found before the engine light is made, so a full table leaves no light behind
	// without an owner.
	SSlot* free = m_Slots.FindFree(uniqueName);
	if (!free)
		return nullptr;
	mxCLightManager* lights = EngineLights();
	mxCLight* light = lights ? lights->Create(uniqueName, type, 0xFFFFFFFFu, 1.0f, 90.0f) : nullptr;
	return m_Slots.Fill(*free, light, uniqueName);
}

bool CLightManager::DestroyLight(mxCLight* light)
{
	SSlot* slot = m_Slots.FindForDestroy(light);
	if (!slot)
		return false;
	// The engine light goes first, because clearing the slot drops the pointer to it.
	if (mxCLightManager* lights = EngineLights())
		lights->Destroy(slot->pLight);
	m_Slots.Clear(*slot);
	return true;
}

bool CLightManager::DestroyLight(const char* uniqueName)
{
	return DestroyLight(GetLight(uniqueName));
}

mxCLight* CLightManager::GetLight(const char* uniqueName)
{
	return m_Slots.Get(uniqueName);
}

bool CLightManager::SetLightColor(const char* uniqueName, uint32_t color)
{
	mxCLight* light = GetLight(uniqueName);
	if (!light)
		return false;
	light->m_uColor = color;
	return true;
}

bool CLightManager::SetLightDirection(const char* uniqueName, const mxCVector3& direction)
{
	mxCLight* light = GetLight(uniqueName);
	if (!light)
		return false;
	const mxCVector3 up0(0.0f, 1.0f, 0.0f);
	// Builds the axes from the direction, which must not be parallel to up0: (0, 0, 1) gives right
	// (1, 0, 0) and up (0, 1, 0). The direction need not have unit length, as Orthonormalize evens
	// out the rows afterwards.
	mxCVector3 right = mxCross(up0, direction);
	const mxCVector3 up = mxCross(direction, right);
	right = mxCross(up, direction);
	mxCMatrix& local = light->m_Transform.m_Local;
	local.SetRow(0, right);
	local.SetRow(1, up);
	local.SetRow(2, direction);
	local.Orthonormalize();
	// Refreshes the world matrix now, so the new direction does not wait for the next Update.
	light->m_Transform.UpdateWorld(true);
	return true;
}
