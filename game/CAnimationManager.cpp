// CAnimationManager.cpp -- the game's table of the animations it has loaded, each under a unique name of its own.
#include "game/CAnimationManager.h"

#include "engine/mxCAnimation.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCore.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"

#include <cstring>

namespace
{
	mxCAnimationManager* EngineAnimations()
	{
		if (CAnimationManager::GetEngineOverride())
			return CAnimationManager::GetEngineOverride();
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetAnimationManager() : nullptr;
	}
}

bool CAnimationManager::Init()
{
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	return true;
}

bool CAnimationManager::Shutdown()
{
	mxCAnimationManager* animations = EngineAnimations();
	for (SSlot& slot : m_aSlots)
		if (slot.pAnimation && animations)
			animations->Destroy(slot.pAnimation);
	std::memset(m_aSlots, 0, sizeof(m_aSlots));
	return true;
}

mxCAnimation* CAnimationManager::LoadAnimation(const char* fileName, const char* uniqueName)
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
		mxLogError("pUniqueName too long: %s!\n", uniqueName);
		return nullptr;
	}
	SSlot* free = nullptr;
	for (SSlot& slot : m_aSlots)
		if (!slot.pAnimation)
		{
			free = &slot;
			break;
		}
	if (!free)
	{
		mxLOGCONTEXT;
		mxLogError("Max number of animations already loaded! Did not load animation: %s!\n", uniqueName);
		return nullptr;
	}
	mxCAnimationManager* animations = EngineAnimations();
	mxCAnimation* animation = animations ? animations->Create(fileName) : nullptr;
	if (!animation)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create animation: %s!\n", uniqueName);
		return nullptr;
	}
	free->pAnimation = animation;
	mxStrCopy(free->szName, uniqueName);
	return animation;
}

bool CAnimationManager::DestroyAnimation(mxCAnimation* animation)
{
	if (!animation)
	{
		mxLOGCONTEXT;
		mxLogError("pAnimation == NULL!\n");
		return false;
	}
	for (SSlot& slot : m_aSlots)
		if (slot.pAnimation == animation)
		{
			if (mxCAnimationManager* animations = EngineAnimations())
				animations->Destroy(slot.pAnimation);
			slot.pAnimation = nullptr;
			std::memset(slot.szName, 0, sizeof(slot.szName));
			return true;
		}
	mxLOGCONTEXT;
	mxLogError("Did not find animation in array: %s!\n", animation->m_szName);
	return false;
}
