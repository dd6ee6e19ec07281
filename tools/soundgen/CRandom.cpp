// CRandom.cpp -- the noise generator of the sound tool.
#include "tools/soundgen/CRandom.h"

namespace soundgen
{
	uint64_t CRandom::Seed(std::string_view name, uint64_t a, uint64_t b, uint64_t c)
	{
		// FNV-1a over the name, then the numbers mixed in through the generator itself.
		uint64_t h = 1469598103934665603ull;
		for (unsigned char ch : name)
		{
			h ^= ch;
			h *= 1099511628211ull;
		}
		CRandom mix(h ^ (a * 0x9E3779B97F4A7C15ull));
		mix.m_uState ^= mix.Next() + b * 0xBF58476D1CE4E5B9ull;
		mix.m_uState ^= mix.Next() + c * 0x94D049BB133111EBull;
		return mix.Next();
	}

	uint64_t CRandom::Next()
	{
		uint64_t z = (m_uState += 0x9E3779B97F4A7C15ull);
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		return z ^ (z >> 31);
	}
} // namespace soundgen
