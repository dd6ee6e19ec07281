// CWorldManager.h -- the game's table of loaded worlds under unique names, and the current world that is drawn.
//
// "world" is made current and drawn; "world_collision" is only looked up by name for the
// gameplay's collision queries.
#pragma once

#include "game/CResourceSlots.h"

#include <cstdint>

class mxCWorldManager;
class mxCWorld;

class CWorldManager
{
public:
	static constexpr uint32_t kSlotCount = 8;
	static constexpr uint32_t kNameSize = 64;

	struct SSlot
	{
		mxCWorld* pWorld;
		char      szName[kNameSize];
	};

	bool Init();
	bool Shutdown();

	mxCWorld* LoadWorld(const char* fileName, const char* uniqueName);
	bool      DestroyWorld(mxCWorld* world);
	mxCWorld* GetWorld(const char* uniqueName);
	// The same without the message when there is none.
	mxCWorld* FindWorld(const char* uniqueName) const;

	void      SetCurrentWorld(mxCWorld* world) { m_pCurrentWorld = world; }
	mxCWorld* GetCurrentWorld() const { return m_pCurrentWorld; }

	// The current world's visibility pass for the engine's current camera.
	void Update(bool usePortals);
	// Opaque meshes light by light, then transparent ones mesh by mesh, each for every light.
	void Render();

	// The engine registry the table works through; the core's when none is set (tests and
	// tools that run without the core's registries give their own).
	static void SetEngine(mxCWorldManager* engine) { s_pEngine = engine; }
	static mxCWorldManager* GetEngineOverride() { return s_pEngine; }

private:
	static const SResourceSlotTexts kSlotTexts;
	static inline mxCWorldManager* s_pEngine = nullptr;
	mxCWorld* m_pCurrentWorld = nullptr;
	CResourceSlots<SSlot, kSlotCount, &SSlot::pWorld> m_Slots{kSlotTexts};
};
