// CWorldBuilder.h -- the ice floe: drawn zones with rim and decoration, and the walkable collision floor.
#pragma once

#include "tools/meshgen/CPropBuilder.h"
#include "tools/meshgen/ContentTypes.h"

#include <string>
#include <vector>

class CWorldBuilder
{
public:
	// The palette as seen in the lit game: the floe's ice from deep to light, the sea from
	// shallow to deep.
	static constexpr uint32_t kIceDeep = 0xA9D6F5;
	static constexpr uint32_t kIceLight = 0xDDEFFF;
	static constexpr uint32_t kSeaShallow = 0x1E5A8C;
	static constexpr uint32_t kSeaDeep = 0x0B2A4A;
	// The sea bed reaches out this far (inside the water plane) and sinks this much below
	// the foot of the lip.
	static constexpr float kSeaBedRadius = 330.0f;
	static constexpr float kSeaBedFall = 42.0f;

	bool Load(const std::string& path);
	// Radius of the floe's edge at an angle in degrees from +z towards +x.
	float EdgeRadius(float degrees) const;

	// The world that is drawn (several zones, no collision data) and its textures.
	SWorldData Visual(std::vector<STextureFile>& textures) const;
	// One zone, one mesh, not drawn: the floor at y = 0 out to the edge, for collision.
	SWorldData Collision() const;

private:
	SZone SeaBed() const;

	struct SZoneDef
	{
		std::string sName;
		float       fFrom = 0, fTo = 360, fInner = 0, fOuter = 0;  // fOuter < 0: out to the edge
	};
	struct SDecoration
	{
		bool  bBlock = false;
		float fAngle = 0, fInset = 0, fSize = 1, fHeight = 0.5f, fTurn = 0;
	};

	float                    m_fBase = 14;
	std::vector<float>       m_Amplitudes, m_Phases;
	float                    m_fRimDepth = 2.25f, m_fRimReach = 1.5f;
	std::vector<SZoneDef>    m_Zones;
	std::vector<SDecoration> m_Decorations;
};
