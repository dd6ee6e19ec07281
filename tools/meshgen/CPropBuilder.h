// CPropBuilder.h -- the props: egg, twig nest, powerup fish, sky dome, water surface, stone skins, ground marker.
#pragma once

#include "tools/meshgen/CPicture.h"
#include "tools/meshgen/ContentTypes.h"

#include <string>
#include <vector>

struct STextureFile
{
	std::string sName;  // file name, also the name the materials use
	CPicture    Picture{1, 1};
	bool        bAlpha = false;  // 32-bit with alpha; the engine draws such materials blended
};

struct SBuiltModel
{
	SModelData                Model;
	std::vector<STextureFile> Textures;
};

class CPropBuilder
{
public:
	static constexpr int kNestEggs = 12;
	// Eggs rest on their side with the centre this high (the game lifts loose eggs by it).
	static constexpr float kEggRadius = 0.25f;
	static constexpr float kEggHalfLength = 0.30f;

	static SBuiltModel Egg();
	// Bones 0..11 carry eggs 1..12, bottom layer first; bone 12 holds the nest itself.
	static SBuiltModel Nest();
	static SBuiltModel Fish(const SModelData& skeleton);
	// The sky's colours: overhead and at the horizon.
	static constexpr uint32_t kSkyZenith = 0x3E8EDB;
	static constexpr uint32_t kSkyHorizon = 0x9BD2FF;
	static constexpr int kSkyWidth = 512;
	static constexpr int kSkyRepeats = 3;
	static constexpr int kWaterNormalSize = 256;
	// Slope of the water's ripples: the water shifts what it shows by the normals' tilt, so
	// steep ripples scatter the refracted floe's edge far over the surface.
	static constexpr float kWaterRipple = 1.2f;

	// Mesh 0 the sky with its clouds (scrolled along u by the game), mesh 1 the horizon band behind it.
	static SBuiltModel Skydome();
	static SBuiltModel Water();
	// The stone powerup's per-player skins (colour and specular, any layout) and the marker.
	static std::vector<STextureFile> PlayerTextures();
};
