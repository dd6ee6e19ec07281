// ParticleArt.h -- the particle pictures: white shapes in soft alpha, coloured by each effect's vertex colours.
#pragma once

#include "tools/common/CCanvas.h"

#include <vector>

struct SParticleArt
{
	const char* pszName; // texture name, as emitters.xml names it
	CCanvas (*Paint)();
};

const std::vector<SParticleArt>& ParticleArt();
