// CLightManager.cpp -- the game's table of lights: four named slots, slot 0 always the ambient light "Ambient".
#include "game/CLightManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

#include <cstring>

namespace
{
	mxCLightManager* EngineLights()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetLightManager() : nullptr;
	}
}

void CLightManager::MakeCurrent(mxCLight* light)
{
	if (mxCLightManager* lights = EngineLights())
		lights->SetCurrentLight(light);
}

bool CLightManager::Init()
{
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	mxCLightManager* lights = EngineLights();
	if (!lights)
	{
		mxLOGCONTEXT;
		mxLogError("No engine light manager: the ambient light was not created!\n");
		return true;
	}
	m_aSlots[0].pLight = lights->Create("Ambient", mxCLight::TYPE_AMBIENT, 0x3FFFFFFFu, 1.0f, 90.0f);
	mxStrCopy(m_aSlots[0].szName, "Ambient");
	lights->SetCurrentLight(m_aSlots[0].pLight);
	return true;
}

bool CLightManager::Shutdown()
{
	mxCLightManager* lights = EngineLights();
	for (SSlot& slot : m_aSlots)
		if (slot.pLight && lights)
			lights->Destroy(slot.pLight);
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	return true;
}

void CLightManager::Update()
{
	for (uint32_t i = 1; i < kSlotCount; ++i)
		if (m_aSlots[i].pLight)
			m_aSlots[i].pLight->UpdateTransform();
}

mxCLight* CLightManager::CreateLight(const char* uniqueName, uint32_t type)
{
	if (!uniqueName || !*uniqueName)
	{
		mxLOGCONTEXT;
		mxLogError("pUniqueName not specified!\n");
		return nullptr;
	}
	if (std::strlen(uniqueName) >= kNameSize - 1)
	{
		mxLOGCONTEXT;
		mxLogError("pUniqueName too long: %s!\n", uniqueName);
		return nullptr;
	}
	if (type == mxCLight::TYPE_AMBIENT)
	{
		mxLOGCONTEXT;
		mxLogError("Ambient light already exist!\n");
		return nullptr;
	}
	SSlot* free = nullptr;
	for (SSlot& slot : m_aSlots)
		if (!slot.pLight)
		{
			free = &slot;
			break;
		}
	if (!free)
	{
		mxLOGCONTEXT;
		mxLogError("Max number of lights already created! Did not create light: %s!\n", uniqueName);
		return nullptr;
	}
	mxCLightManager* lights = EngineLights();
	mxCLight* light = lights ? lights->Create(uniqueName, type, 0xFFFFFFFFu, 1.0f, 90.0f) : nullptr;
	if (!light)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create light: %s!\n", uniqueName);
		return nullptr;
	}
	free->pLight = light;
	mxStrCopy(free->szName, uniqueName);
	return light;
}

bool CLightManager::DestroyLight(mxCLight* light)
{
	if (!light)
	{
		mxLOGCONTEXT;
		mxLogError("pLight == NULL!\n");
		return false;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pLight == light)
		{
			if (mxCLightManager* lights = EngineLights())
				lights->Destroy(slot.pLight);
			slot.pLight = nullptr;
			std::memset(slot.szName, 0, sizeof(slot.szName));
			return true;
		}
	mxLOGCONTEXT;
	mxLogError("Did not find light in array: %s!\n", light->m_szName);
	return false;
}

bool CLightManager::DestroyLight(const char* uniqueName)
{
	return DestroyLight(GetLight(uniqueName));
}

mxCLight* CLightManager::GetLight(const char* uniqueName)
{
	if (!uniqueName || !*uniqueName)
	{
		mxLOGCONTEXT;
		mxLogError("pUniqueName is empty!\n");
		return nullptr;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pLight && std::strcmp(slot.szName, uniqueName) == 0)
			return slot.pLight;
	mxLOGCONTEXT;
	mxLogError("Did not find the light in array: %s!\n", uniqueName);
	return nullptr;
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
	mxCVector3 right = mxCross(up0, direction);
	const mxCVector3 up = mxCross(direction, right);
	right = mxCross(up, direction);
	mxCMatrix& local = light->m_Transform.m_Local;
	local.SetRow(0, right);
	local.SetRow(1, up);
	local.SetRow(2, direction);
	local.Orthonormalize();
	light->m_Transform.UpdateWorld(true);
	return true;
}
