// CSkylight.cpp -- the sun: the game's directional light "Directional".
#include "game/CSkylight.h"

#include "engine/mxCLight.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"

namespace
{
	CLightManager* Lights()
	{
		return g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	}
}

bool CSkylight::Create()
{
	CLightManager* lights = Lights();
	mxCLight* light = lights ? lights->CreateLight(kName, mxCLight::TYPE_DIRECTIONAL) : nullptr;
	if (!light)
		return true;
	lights->SetLightColor(kName, kColor);
	mxCVector3 direction = mxCVector3(0.0f, 0.0f, 0.0f) - mxCVector3(-8.0f, 64.0f, 16.0f);
	direction.Normalize();
	lights->SetLightDirection(kName, direction);
	// The cel-shading callback lights everything with the sun in the ambient pass; a pass of
	// its own would light the scene twice.
	light->m_bEnabled = false;
	return true;
}

bool CSkylight::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Shutting down CSkylight\n");
	CLightManager* lights = Lights();
	return lights ? lights->DestroyLight(kName) : false;
}
