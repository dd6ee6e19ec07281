// CRenderCallbacks.h -- the game's own drawing of every model and world mesh: the cel-shading callback and its effect.
//
// At start-up the application puts the cel-shading effect in place of the engine's default
// effect and installs CelshadeCB as the default render callback of the engine's model and
// world managers, before any game resource loads. The callback keeps no state.
#pragma once

#include <cstdint>

class mxCMesh;

class CRenderCallbacks
{
public:
	// Draws the mesh only in the ambient light's pass, lit by the game's lights "Ambient"
	// and "Directional" together (the sun need not be enabled). Each material gets a black
	// outline (the mesh inflated, culling reversed), then its lit surface. Afterwards the
	// blend states, the cull mode and sampler stages 0-2 are as the engine's drawing leaves them.
	static void CelshadeCB(mxCMesh* mesh);

	// The cel-shading effect's text, embedded at build time.
	static const void* GetCelshadeEffect();
	static uint32_t    GetCelshadeEffectSize();

	// The application's two start-up steps: the effect replaces the engine's default
	// effect, and the callback becomes both managers' default. False when the effect did not
	// compile (the engine's default effect stays; the callback is installed all the same).
	static bool Install();
};
