// CAnimationManager.h -- the game's table of the animations it has loaded, each under a unique name of its own.
#pragma once

#include "game/CResourceSlots.h"

#include <cstdint>

class mxCAnimationManager;
class mxCAnimation;

class CAnimationManager
{
public:
	static constexpr uint32_t kSlotCount = 32;
	static constexpr uint32_t kNameSize = 64;

	struct SSlot
	{
		mxCAnimation* pAnimation;
		char          szName[kNameSize];
	};

	bool Init();
	// Destroys every slot's animation.
	bool Shutdown();

	// fileName is the engine registry's name: the same file under two unique names is one
	// engine animation counted twice.
	mxCAnimation* LoadAnimation(const char* fileName, const char* uniqueName);
	bool          DestroyAnimation(mxCAnimation* animation);

	const SSlot& GetSlot(uint32_t index) const { return m_Slots[index < kSlotCount ? index : 0]; }

	// The engine registry the table works through; the core's when none is set (tests and
	// tools that run without the core's registries give their own).
	static void SetEngine(mxCAnimationManager* engine) { s_pEngine = engine; }
	static mxCAnimationManager* GetEngineOverride() { return s_pEngine; }

private:
	static const SResourceSlotTexts kSlotTexts;
	static inline mxCAnimationManager* s_pEngine = nullptr;
	CResourceSlots<SSlot, kSlotCount, &SSlot::pAnimation> m_Slots{kSlotTexts};
};
