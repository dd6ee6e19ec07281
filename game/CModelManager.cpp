// CModelManager.cpp -- the game's table of the models it has loaded, each under a unique name, with a render flag.
#include "game/CModelManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/GameplayLinks.h"
#include "game/CWorldManager.h"

#include <cstring>

namespace
{
	mxCModelManager* EngineModels()
	{
		if (CModelManager::GetEngineOverride())
			return CModelManager::GetEngineOverride();
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetModelManager() : nullptr;
	}

	mxCWorld* CurrentWorld()
	{
		CWorldManager* worlds = g_pApplication ? g_pApplication->GetWorldManager() : nullptr;
		return worlds ? worlds->GetCurrentWorld() : nullptr;
	}
}

bool CModelManager::Init()
{
	std::memset(static_cast<void*>(m_aSlots), 0, sizeof(m_aSlots));
	return true;
}

bool CModelManager::Shutdown()
{
	mxCModelManager* models = EngineModels();
	for (SSlot& slot : m_aSlots)
		if (slot.pModel && models)
			models->Destroy(slot.pModel);
	std::memset(static_cast<void*>(m_aSlots), 0, sizeof(m_aSlots));
	return true;
}

mxCModel* CModelManager::LoadModel(const char* fileName, const char* uniqueName, bool addToWorld, bool render)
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
		if (!slot.pModel)
		{
			free = &slot;
			break;
		}
	if (!free)
	{
		mxLOGCONTEXT;
		mxLogError("Max number of models already loaded! Did not load model: %s!\n", uniqueName);
		return nullptr;
	}
	mxCModelManager* models = EngineModels();
	mxCModel* model = models ? models->Create(fileName, false) : nullptr;
	if (!model)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to load model: %s!\n", uniqueName);
		return nullptr;
	}
	free->pModel = model;
	free->bRender = render;
	mxStrCopy(free->szName, uniqueName);
	if (addToWorld)
	{
		if (mxCWorld* world = CurrentWorld())
			world->AddModel(model);
		else
		{
			mxLOGCONTEXT;
			mxLogError("No active World set! Did not add %s to World!\n", uniqueName);
		}
	}
	return model;
}

bool CModelManager::DestroyModel(mxCModel* model)
{
	if (!model)
	{
		mxLOGCONTEXT;
		mxLogError("pModel == NULL!\n");
		return false;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pModel == model)
		{
			if (mxCWorld* world = CurrentWorld())
				world->RemoveModel(model);
			if (mxCModelManager* models = EngineModels())
				models->Destroy(slot.pModel);
			std::memset(static_cast<void*>(&slot), 0, sizeof(slot));
			return true;
		}
	mxLOGCONTEXT;
	mxLogError("Did not find model in array: %s!\n", model->m_szName);
	return false;
}

void CModelManager::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (!lights)
		return;
	lights->ForEachLight([&](mxCLight*) {
		for (SSlot& slot : m_aSlots)
			if (slot.pModel && slot.bRender)
				gameplay::DrawModel(slot.pModel);
	});
}

uint32_t CModelManager::GetModelCount() const
{
	uint32_t n = 0;
	for (const SSlot& slot : m_aSlots)
		if (slot.pModel)
			++n;
	return n;
}
