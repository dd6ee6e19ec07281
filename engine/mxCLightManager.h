// mxCLightManager.h -- the named registry of lights and the current light.
#pragma once

#include "engine/mxCLight.h"
#include "engine/mxCRegistry.h"

#include <cstdint>

class mxCLightManager
{
public:
	bool Init(uint32_t slotsPerBlock);
	// Reports and frees every light still created; the current light becomes null.
	void Shutdown();

	// A name already created returns that light unchanged, with a warning. A new light is
	// enabled, at the origin, facing +z.
	mxCLight* Create(const char* name, uint32_t type, uint32_t color, float radius, float coneAngle);
	// Frees the light at once and leaves light null. A light that was current stops being current.
	void Destroy(mxCLight*& light);

	// The drawing entries draw for the current light only; the game sets it before each pass.
	void      SetCurrentLight(mxCLight* light) { m_pCurrentLight = light; }
	mxCLight* GetCurrentLight() const { return m_pCurrentLight; }

	mxCLight* Find(const char* name) const { return m_Registry.Find(name); }
	uint32_t  GetCount() const { return m_Registry.GetCount(); }

private:
	mxCRegistry<mxCLight> m_Registry;
	mxCLight*             m_pCurrentLight = nullptr;
};
