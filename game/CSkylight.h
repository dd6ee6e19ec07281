// CSkylight.h -- the sun: the game's directional light "Directional", which only the cel-shading callback uses.
#pragma once

class CSkylight
{
public:
	// Creates "Directional" in the game's light manager: colour 0x90FFFFFF, shining from high
	// above the scene (-8, 64, 16) towards the origin, disabled so that the engine's per-light
	// drawing skips it. Always true; without a light manager there is no sun.
	bool Create();
	// Destroys the light; its result.
	bool Destroy();

	static constexpr const char* kName = "Directional";
	static constexpr unsigned kColor = 0x90FFFFFFu;
};
