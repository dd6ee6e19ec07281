// RandomFloat.h -- the game's one random number: lo + (hi − lo) × rand() ÷ 32767, both ends possible.
//
// Everything random in play goes through the C library's generator, seeded once at start,
// so a seeded run replays exactly.
#pragma once

#include <cstdlib>

inline float RandomFloat(float lo, float hi)
{
	return lo + (hi - lo) * static_cast<float>(std::rand()) / 32767.0f;
}
