// CSkydome.cpp -- the sky dome: loading, scrolling its clouds, drawing it behind everything.
#include "game/CSkydome.h"

#include "engine/mxCCore.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginUVAnimation.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/CModelManager.h"

// Loads a dome model, has the UV animation scroll one of its materials, and draws its two meshes
// with an ambient light borrowed from the game's light manager. Create registers the material this
// function finds, and Destroy finds it again the same way to remove it. In Create and Render, a
// missing model, material, animation or light just skips the work that depends on it.
mxSMaterial* CSkydome::ScrolledMaterial() const
{
	mxCMesh* mesh = m_pModel ? m_pModel->GetMesh(0) : nullptr;
	return mesh && mesh->m_uMaterialCount ? &mesh->m_pMaterials[0] : nullptr;
}

bool CSkydome::Create()
{
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	m_pModel = models ? models->LoadModel(kModelFile, "skydome", false, false) : nullptr;
	if (!m_pModel)
		return true;
	mxCPluginUVAnimation* uv = g_pApplication->GetUVAnimation();
	if (mxSMaterial* material = ScrolledMaterial(); material && uv)
		uv->Add(material, kScrollU, kScrollV);
	return true;
}

void CSkydome::Render()
{
	if (!m_pModel)
		return;
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	mxCLight* ambient = lights ? lights->GetLight("Ambient") : nullptr;
	if (!ambient)
		return;
	// The light is shared with the rest of the scene, so a return added between here and the
	// restore at the end would leave everything after the sky lit in white.
	const uint32_t remembered = ambient->m_uColor;
	ambient->m_uColor = 0xFFFFFFFFu;
	mxCCore* core = mxCCore::GetInstance();
	if (core && core->GetLightManager())
		core->GetLightManager()->SetCurrentLight(ambient);
	// The sky first, then the clouds over it; the dome surrounds the camera, so nothing is culled.
	for (uint32_t index : {1u, 0u})
		if (mxCMesh* mesh = m_pModel->GetMesh(index))
			mesh->Render();
	ambient->m_uColor = remembered;
}

bool CSkydome::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CSkydome\n");
	if (m_pModel)
	{
		mxCPluginUVAnimation* uv = g_pApplication ? g_pApplication->GetUVAnimation() : nullptr;
		// Removed while the model still exists: the material belongs to its mesh, and the
		// animation would otherwise keep a pointer into a destroyed model.
		if (mxSMaterial* material = ScrolledMaterial(); material && uv)
			uv->Remove(material);
		if (CModelManager* models = g_pApplication->GetModelManager())
			models->DestroyModel(m_pModel);
	}
	m_pModel = nullptr;
	return true;
}
