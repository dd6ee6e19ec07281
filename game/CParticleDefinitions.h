// CParticleDefinitions.h -- the named particle effects of "data/emitters.xml".
//
// Game code spawns effects by name: CParticleManager::Spawn(definitions->Get("name"), ...).
// Get hands out the stored definition itself, so start-up can adjust one (screen scaling,
// the menu effect's placement) before anything is spawned; every emitter copies it.
#pragma once

#include "engine/mxCVector3.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

class mxCTexture;
class mxCTransform;
class TiXmlDocument;

struct SParticleDefinition
{
	std::string Name = "UNKNOWN";
	std::string TextureName;          // empty: untextured quads
	mxCVector3 Position = {0, 0, 0};  // of the emitter from its spawn point or parent node
	mxCVector3 Direction = {0, 0, 0}; // axis of the emission cone
	mxCVector3 Gravity = {0, 0, 0};   // units per second²
	float fSpeed = 0;
	float fSpeedVariance = 0;
	float fSpread = 0;   // half-angle of the cone, degrees
	float fLifespan = 1; // seconds between respawns of one particle
	float fSize = 1;
	float fGrowth = 0;        // size per second
	float fFade = 0;          // alpha per second
	int32_t iSourceBlend = 5; // blend factors in the device's numbering
	int32_t iDestBlend = 2;
	uint32_t uStartColor = 0xFFFFFFFF;
	uint32_t uEndColor = 0xFFFFFFFF;
	bool bRandomColorChannels = false;
	bool bAlphaSort = false;
	bool bTwoDimensional = false;
	int32_t iParticleCount = 10;
	bool bBurst = false;
	int32_t iBurstCount = 0;         // respawns per particle; 0 = forever
	mxCTransform* pParent = nullptr; // set at run time only
};

class CParticleDefinitions
{
public:
	// Most particles one emitter may have; larger counts in the file are cut to it.
	static constexpr int32_t kMaxParticles = 4096;

	bool Init() { return true; }
	// Replaces the definitions with those of the file (read from the working directory,
	// not from archives). A missing or malformed file leaves the list empty.
	void Load(const char* fileName);
	// The same from text in memory (tools, tests).
	void LoadFromText(const char* text);
	// The file's bytes already in memory, read as Load reads the file; name stands for it.
	void LoadFromBytes(const char* bytes, size_t size, const char* name);
	// The first definition of that name, or null after an error message. A textured
	// definition's texture is made at its first Get (the spawn that needs it) and held
	// from then on, until the definitions go (Load, Destroy): emitters that come and go
	// then find it made, instead of making, uploading and freeing it each time.
	SParticleDefinition* Get(const char* name);
	bool Destroy();
	// Screen-space effects are written for a 1280-pixel-wide screen: their size, growth,
	// speed, speed variance, gravity and position are multiplied by scale (width ÷ 1280),
	// once at start-up.
	void ScaleScreenEffects(float scale);

	// In file order; the application walks it once at start-up.
	std::list<SParticleDefinition>& GetDefinitions() { return m_Definitions; }
	const std::list<SParticleDefinition>& GetDefinitions() const { return m_Definitions; }

private:
	void Read(const TiXmlDocument& document, const char* source);
	void HoldTexture(const SParticleDefinition& definition);
	void ReleaseTextures();

	// A list, so that pointers handed out by Get stay valid while others are added.
	std::list<SParticleDefinition> m_Definitions;
	// Definitions whose texture has been asked for, with the reference held (null when the
	// texture is missing, so that it is not looked for again here).
	std::vector<std::pair<const SParticleDefinition*, mxCTexture*>> m_HeldTextures;
};
