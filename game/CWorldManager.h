// CWorldManager.h -- the game's table of loaded worlds under unique names, and the current world that is drawn.
//
// "world" is made current and drawn; "world_collision" is only looked up by name for the
// gameplay's collision queries.
#pragma once

#include <cstdint>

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

	void      SetCurrentWorld(mxCWorld* world) { m_pCurrentWorld = world; }
	mxCWorld* GetCurrentWorld() const { return m_pCurrentWorld; }

	// The current world's visibility pass for the engine's current camera.
	void Update(bool usePortals);
	// Opaque meshes light by light, then transparent ones mesh by mesh, each for every light.
	void Render();

private:
	mxCWorld* m_pCurrentWorld = nullptr;
	SSlot     m_aSlots[kSlotCount] = {};
};
