// CLightManager.h -- the game's table of lights: four named slots, slot 0 always the ambient light "Ambient".
//
// Everything the game draws is drawn once per light: the drawing loops walk the slots in
// order and make each light that is there the engine's current light.
#pragma once

#include "engine/mxCVector3.h"
#include "game/CResourceSlots.h"

#include <cstdint>

class mxCLight;

class CLightManager
{
public:
	static constexpr uint32_t kSlotCount = 4;
	static constexpr uint32_t kNameSize = 64;

	struct SSlot
	{
		mxCLight* pLight;
		char      szName[kNameSize];
	};

	// Empties the slots and creates "Ambient" (type 0, 0x3FFFFFFF) in slot 0, current.
	bool Init();
	// Destroys every light, the ambient one included.
	bool Shutdown();
	// Updates the transforms of the lights in slots 1 to 3.
	void Update();

	// Type 0 (ambient) is refused: the one ambient light is made by Init.
	mxCLight* CreateLight(const char* uniqueName, uint32_t type);
	bool      DestroyLight(mxCLight* light);
	bool      DestroyLight(const char* uniqueName);
	mxCLight* GetLight(const char* uniqueName);
	bool      SetLightColor(const char* uniqueName, uint32_t color);
	// Rows right, up, d with up (0, 1, 0) as the reference; re-orthonormalised.
	bool      SetLightDirection(const char* uniqueName, const mxCVector3& direction);

	mxCLight* GetSlotLight(uint32_t slot) const { return slot < kSlotCount ? m_Slots[slot].pLight : nullptr; }
	const char* GetSlotName(uint32_t slot) const { return slot < kSlotCount ? m_Slots[slot].szName : ""; }

	// Runs draw() once for every slot that holds a light, with that light current.
	template <class FDraw>
	void ForEachLight(FDraw&& draw) const
	{
		for (uint32_t i = 0; i < kSlotCount; ++i)
			if (m_Slots[i].pLight)
			{
				MakeCurrent(m_Slots[i].pLight);
				draw(m_Slots[i].pLight);
			}
	}

private:
	static void MakeCurrent(mxCLight* light);

	static const SResourceSlotTexts kSlotTexts;
	CResourceSlots<SSlot, kSlotCount, &SSlot::pLight> m_Slots{kSlotTexts};
};
