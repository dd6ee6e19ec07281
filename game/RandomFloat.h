// RandomFloat.h -- the game's one random number: uniform in [lo, hi] from the C library's rand, both ends included.
#pragma once

#include <cstdlib>

// lo + (hi − lo) × r ÷ 32767 with r = rand() (the program seeds it once at start-up). The
// C library here gives r up to RAND_MAX; it is folded into 0…32767 so that every platform
// draws the same numbers from the same seed range.
inline float RandomFloat(float lo, float hi)
{
	const int r = std::rand() % 32768;
	return lo + (hi - lo) * float(r) / 32767.0f;
}
