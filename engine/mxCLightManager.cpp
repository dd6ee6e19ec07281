// mxCLightManager.cpp -- creating and destroying lights by name.
#include "engine/mxCLightManager.h"

namespace
{
	// Filled by position, so the order of the strings must follow the fields of mxSRegistryTexts.
	const mxSRegistryTexts kTexts = {
		"mxCLightManager",
		".\\mxCLightManager.cpp",
		" Creating light: %s\n",
		" Destroying light: %s\n",
		"Failed to destroy light: %s\n",
		"Found not destroyed light: %s\n",
		"Failed to create light, no file name specified\n",
		"Light: %s has already been created, returning the already created light\n",
	};

	// A light hung under a moving object must leave the hierarchy before its slot is reused.
	void Release(mxCLight& light)
	{
		light.m_Transform.Reset();
	}
}

bool mxCLightManager::Init(uint32_t slotsPerBlock)
{
	m_pCurrentLight = nullptr;
	return m_Registry.Init(kTexts, slotsPerBlock);
}

void mxCLightManager::Shutdown()
{
	m_Registry.Shutdown(Release);
	// The current light pointed into the registry's storage, so it must not outlive it.
	m_pCurrentLight = nullptr;
}

mxCLight* mxCLightManager::Create(const char* name, uint32_t type, uint32_t color, float radius, float coneAngle)
{
	auto build = [&](mxCLight& light) {
		// Starts from a fresh transform, so nothing from an earlier holder of the slot carries
		// over.
		light.m_Transform = mxCTransform();
		light.m_bEnabled = true;
		light.m_fRadius = radius;
		light.m_uType = type;
		light.m_uColor = color;
		light.m_fConeAngle = coneAngle;
		return true;
	};
	return m_Registry.Create(name, ERegistryRepeat::ReturnLoaded, build);
}

void mxCLightManager::Destroy(mxCLight*& light)
{
	// The registry clears the caller's pointer, so the address is kept here for the comparison
	// with the current light.
	mxCLight* record = light;
	m_Registry.Destroy(light, Release);
	// An empty name marks a destroyed light. Testing it keeps the current light in place if the
	// registry did not destroy the record.
	if (record && record == m_pCurrentLight && record->m_szName[0] == '\0')
		m_pCurrentLight = nullptr;
}
