// CWater.h -- the sea round the floe: owns the water plugin, puts its surface at the game's water level and draws the scene into it.
#pragma once

#include "engine/mxCVector4.h"

class mxCPluginWater;

class CWater
{
public:
	static constexpr const char* kModelFile = "models/water.mfm";

	// Reads "effects"/"waterresolution" (default 1024) for the size of the water's images,
	// starts the plugin and applies the game's look. Always true: a plugin that failed
	// has said why in the engine log, and the round goes on without a sea.
	bool Create();
	// Renders the reflection and refraction images for the current camera.
	void Update(float dt);
	void Render();
	bool Destroy();

	// What the plugin draws into its images: the sky dome unclipped, then the world, the
	// models, the players and the fish clipped by the plane.
	static void RenderScene(const mxCVector4* plane);

	mxCPluginWater* GetPlugin() const { return m_pPlugin; }

private:
	void PlaceAtWaterLevel();

	mxCPluginWater* m_pPlugin = nullptr;
};
