// CPlayerDefinition.cpp -- one playable character: its model, victory animation, portrait and default skin.
#include "game/CPlayerDefinition.h"

#include "engine/mxCCore.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "game/CAnimationManager.h"
#include "game/CApplication.h"
#include "game/CModelManager.h"
#include "game/GameTextures.h"

// Loads one character from its directory and keeps what belongs to it until Destroy. The model and
// the victory animation are required, the portrait is not. When Create returns false, whatever was
// loaded so far stays in the members, and the caller has to call Destroy to give it back.
bool CPlayerDefinition::Create(const std::string& directory, const std::string& name)
{
	m_Name = name;
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;

	// Set before LoadModel, so that the model's textures are looked up in this character's own
	// directory.
	gametex::SetSearchPath((directory + "textures/").c_str());
	m_pModel = models ? models->LoadModel((directory + "model.mfm").c_str(), name.c_str(), false, false) : nullptr;
	if (!m_pModel)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to load model for player %s\n", name.c_str());
		return false;
	}
	// Always drawn blended: the sinking penguin fades out.
	for (uint32_t m = 0; m < m_pModel->m_uMeshCount; ++m)
	{
		mxCMesh& mesh = m_pModel->m_pMeshes[m];
		for (uint32_t k = 0; k < mesh.m_uMaterialCount; ++k)
			mesh.m_pMaterials[k].bTransparent = true;
	}

	// The file is called the same for every character, so the name is made from the character's:
	// "x" registers "x_victory".
	m_pVictory = animations ? animations->LoadAnimation((directory + "victory.mfa").c_str(), (name + "_victory").c_str())
	                        : nullptr;
	if (!m_pVictory)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to load victory animation for player %s\n", name.c_str());
		return false;
	}
	// The portrait is given with its whole directory, so the search path leaves the textures
	// directory first.
	gametex::SetSearchPath("./");
	m_pPortrait = gametex::Load((directory + "portrait.tga").c_str());
	if (m_pModel->m_uMeshCount > 0 && m_pModel->m_pMeshes[0].m_uMaterialCount > 0)
	{
		// The first material of the first mesh stands for the whole skin. Both pointers are
		// borrowed from the model.
		const mxSMaterial& material = m_pModel->m_pMeshes[0].m_pMaterials[0];
		m_pDefaultColorMap = material.apTextures[0];
		m_pDefaultSpecularMap = material.apTextures[6];
	}
	return true;
}

// Each resource is tested on its own, which lets this run on a half-loaded definition.
bool CPlayerDefinition::Destroy()
{
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;
	if (m_pPortrait)
		gametex::Release(m_pPortrait);
	if (m_pVictory && animations)
		animations->DestroyAnimation(m_pVictory);
	if (m_pModel && models)
		models->DestroyModel(m_pModel);
	m_pVictory = nullptr;
	m_pModel = nullptr;
	// Only forgotten, not released: they were taken from the model's material.
	m_pDefaultColorMap = m_pDefaultSpecularMap = nullptr;
	mxLOGCONTEXT;
	mxLog("Destroying CPlayerDefinition\n");
	return true;
}
