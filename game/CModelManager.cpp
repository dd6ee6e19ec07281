// CModelManager.cpp -- the game's table of the models it has loaded, each under a unique name, with a render flag.
#include "game/CModelManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/GameplayLinks.h"
#include "game/CWorldManager.h"

namespace
{
	// Loads models through the engine's registry and records them in m_Slots, a fixed table that
	// keeps a name and a render flag with each model. LoadModel reserves a slot before it loads
	// and fills it afterwards; DestroyModel works back from the pointer to the slot. The registry,
	// the current world and the lights are looked up when needed, through the application or the
	// core.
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

const SResourceSlotTexts CModelManager::kSlotTexts = {
	"CModelManager",
	".\\CModelManager.cpp",
	"LoadModel",
	"DestroyModel",
	nullptr,
	"pFileNameToLoad or pUniqueName not specified!\n",
	"Unique name too long: %s!\n",
	"Max number of models already loaded! Did not load model: %s!\n",
	"Failed to load model: %s!\n",
	"pModel == NULL!\n",
	"Did not find model in array: %s!\n",
	nullptr,
};

bool CModelManager::Init()
{
	m_Slots.Clear();
	return true;
}

bool CModelManager::Shutdown()
{
	mxCModelManager* models = EngineModels();
	m_Slots.ReleaseAll([&](mxCModel* model) {
		if (models)
			models->Destroy(model);
	});
	return true;
}

mxCModel* CModelManager::LoadModel(const char* fileName, const char* uniqueName, bool addToWorld, bool render)
{
	// The slot comes first, so a bad name or a full table ends the call before the engine has
	// loaded a file.
	SSlot* free = m_Slots.Reserve(fileName && *fileName && uniqueName && *uniqueName, uniqueName);
	if (!free)
		return nullptr;
	mxCModelManager* models = EngineModels();
	mxCModel* model = m_Slots.Fill(*free, models ? models->Create(fileName, false) : nullptr, uniqueName);
	if (!model)
		return nullptr;
	free->bRender = render;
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
	SSlot* slot = m_Slots.FindForDestroy(model);
	if (!slot)
		return false;
	// Out of the world before the model is destroyed, or the world could keep a pointer to a dead
	// model. The slot does not record addToWorld, so this also runs for models that were not
	// added.
	if (mxCWorld* world = CurrentWorld())
		world->RemoveModel(model);
	if (mxCModelManager* models = EngineModels())
		models->Destroy(slot->pModel);
	// Last, because the call above still reads slot->pModel.
	m_Slots.Clear(*slot);
	return true;
}

void CModelManager::Render()
{
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	if (!lights)
		return;
	// Two lights and 30 flagged models make 60 draws; with no lights nothing is drawn.
	lights->ForEachLight([&](mxCLight*) {
		for (SSlot& slot : m_Slots)
			if (slot.pModel && slot.bRender)
				gameplay::DrawModel(slot.pModel);
	});
}

uint32_t CModelManager::GetModelCount() const
{
	return m_Slots.GetCount();
}
