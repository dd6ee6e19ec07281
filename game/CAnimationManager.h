// CAnimationManager.h -- the game's table of the animations it has loaded, each under a unique name of its own.
#pragma once

#include <cstdint>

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

	const SSlot& GetSlot(uint32_t index) const { return m_aSlots[index < kSlotCount ? index : 0]; }

private:
	SSlot m_aSlots[kSlotCount] = {};
};
