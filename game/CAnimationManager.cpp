// CAnimationManager.cpp -- the game's table of the animations it has loaded, each under a unique name of its own.
#include "game/CAnimationManager.h"

#include "engine/mxCAnimation.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCore.h"

namespace
{
	// The override wins over the core's registry. It is looked up afresh on each call, so an
	// animation must be destroyed under the same registry that created it.
	mxCAnimationManager* EngineAnimations()
	{
		if (CAnimationManager::GetEngineOverride())
			return CAnimationManager::GetEngineOverride();
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetAnimationManager() : nullptr;
	}
}

const SResourceSlotTexts CAnimationManager::kSlotTexts = {
	"CAnimationManager",
	".\\CAnimationManager.cpp",
	"LoadAnimation",
	"DestroyAnimation",
	nullptr,
	"pFileNameToLoad or pUniqueName not specified!\n",
	"pUniqueName too long: %s!\n",
	"Max number of animations already loaded! Did not load animation: %s!\n",
	"Failed to create animation: %s!\n",
	"pAnimation == NULL!\n",
	"Did not find animation in array: %s!\n",
	nullptr,
};

bool CAnimationManager::Init()
{
	m_Slots.Clear();
	return true;
}

bool CAnimationManager::Shutdown()
{
	mxCAnimationManager* animations = EngineAnimations();
	// With no registry left, the callback skips the destroy call.
	m_Slots.ReleaseAll([&](mxCAnimation* animation) {
		if (animations)
			animations->Destroy(animation);
	});
	return true;
}

mxCAnimation* CAnimationManager::LoadAnimation(const char* fileName, const char* uniqueName)
{
	// Each pointer is tested before its first character is read. Reserving comes before Create, so
	// a refused request leaves no engine animation to undo.
	SSlot* free = m_Slots.Reserve(fileName && *fileName && uniqueName && *uniqueName, uniqueName);
	if (!free)
		return nullptr;
	mxCAnimationManager* animations = EngineAnimations();
	// A missing registry is handed on as null, just like a failed Create.
	return m_Slots.Fill(*free, animations ? animations->Create(fileName) : nullptr, uniqueName);
}

bool CAnimationManager::DestroyAnimation(mxCAnimation* animation)
{
	SSlot* slot = m_Slots.FindForDestroy(animation);
	if (!slot)
		return false;
	if (mxCAnimationManager* animations = EngineAnimations())
		animations->Destroy(slot->pAnimation);
	// Must follow Destroy, which reads the pointer from the slot. The slot is cleared even when
	// there is no registry.
	m_Slots.Clear(*slot);
	return true;
}
