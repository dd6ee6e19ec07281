// CWater.cpp -- the game's water: the plugin's set-up, its place at the water level, and the scene it reflects.
#include "game/CWater.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginWater.h"
#include "game/CApplication.h"
#include "game/CModelManager.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/CSettings.h"
#include "game/CSkydome.h"
#include "game/CWorldManager.h"
#include "platform/GraphicsDevice.h"

// Holds the water plugin between Create and Destroy and gives it RenderScene as the callback that
// draws the scene. Create starts the plugin, moves its model to the water level and then sets the
// look, while Update and Render hand each frame on to it. RenderScene is static, so it has no
// CWater to work with and reaches the world, sky, models and players through g_pApplication.
// Without a plugin, Update, Render and PlaceAtWaterLevel do nothing.
bool CWater::Create()
{
	CSettings settings;
	if (CXml* xml = g_pApplication ? g_pApplication->GetSettings() : nullptr)
		settings.ReadWaterResolution(*xml);
	// A negative size read from a hand-edited file is out of range; the plugin says so.
	const uint32_t size = settings.m_iWaterResolution > 0 ? uint32_t(settings.m_iWaterResolution) : 0u;
	m_pPlugin = new mxCPluginWater();
	m_pPlugin->Init(kModelFile, size, &CWater::RenderScene, false);
	// Has to follow Init, since the model to be moved comes from the plugin.
	PlaceAtWaterLevel();
	m_pPlugin->SetReflectionFactor(0.15f);
	m_pPlugin->SetReflectionPower(10.0f);
	m_pPlugin->SetNormalScale(0.2f);
	m_pPlugin->SetTexCoordScale(mxCVector2(50.0f, 50.0f));
	m_pPlugin->SetTexCoordScroll(mxCVector4(1.0f, 2.0f, 0.25f, 0.5f));
	m_pPlugin->SetColor(0xFFFFFFFFu);
	return true;
}

void CWater::PlaceAtWaterLevel()
{
	mxCModel* model = m_pPlugin ? m_pPlugin->GetModel() : nullptr;
	if (!model)
		return;
	mxCTransform& root = model->GetRoot();
	mxCVector3 t = root.m_Local.GetTranslation();
	// Only the height is replaced: a model at (3, 0, 5) with a water level of -2 ends at (3, -2,
	// 5).
	t.y = g_pApplication ? g_pApplication->GetWaterLevel() : 0.0f;
	root.m_Local.SetTranslation(t);
	root.UpdateWorld(true);
}

void CWater::Update(float)
{
	if (!m_pPlugin)
		return;
	m_pPlugin->Update();
	if (mxCModel* model = m_pPlugin->GetModel())
		model->GetRoot().UpdateWorld(true);
}

void CWater::Render()
{
	if (m_pPlugin)
		m_pPlugin->Render();
}

void CWater::RenderScene(const mxCVector4* plane)
{
	if (!g_pApplication)
		return;
	mxCCore* core = mxCCore::GetInstance();
	CWorldManager* worlds = g_pApplication->GetWorldManager();
	// Prepares the current world for the camera that is current now, before worlds->Render draws
	// from its mesh lists.
	if (worlds)
		worlds->Update(false);
	if (CSkydome* dome = g_pApplication->GetSkydome())
		dome->Render();
	mxCD3D* d3d = core ? core->GetD3D() : nullptr;
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	mxCCamera* camera = core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	// Set before the world is drawn, because CWorldManager::Render asks the same mxCD3D which
	// meshes are clipped away whole.
	if (plane && d3d && camera)
		d3d->SetClipPlane(*plane, 0, &camera->m_ViewProjection);
	if (device)
		device->SetRenderState(gfx::ERenderState::ClipPlaneEnable, 1);
	if (worlds)
		worlds->Render();
	if (CModelManager* models = g_pApplication->GetModelManager())
		models->Render();
	if (CPlayerManager* players = g_pApplication->GetPlayerManager())
		players->Render();
	if (CPowerup* powerup = g_pApplication->GetPowerup())
		powerup->Render();
	// Left on, clipping would carry over into whatever is drawn after this callback.
	if (device)
		device->SetRenderState(gfx::ERenderState::ClipPlaneEnable, 0);
}

bool CWater::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CWater\n");
	if (m_pPlugin)
	{
		m_pPlugin->Shutdown();
		delete m_pPlugin;
	}
	m_pPlugin = nullptr;
	return true;
}
