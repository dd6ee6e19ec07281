// CRandom.h -- the noise generator of the sound tool: the same name always gives the same noise.
#pragma once

#include <cstdint>
#include <string_view>

namespace soundgen
{
	// SplitMix64: small, fast and defined bit for bit, unlike the standard library's
	// distributions, whose output may differ between library versions.
	class CRandom
	{
	public:
		explicit CRandom(uint64_t seed = 0) : m_uState(seed) {}

		// A seed made from a sound's name and a few numbers (variant, layer, channel), so
		// that every layer gets its own stream and a rebuild gives the same bytes.
		static uint64_t Seed(std::string_view name, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);

		uint64_t Next();
		// Uniform in [0, 1).
		double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
		// Uniform in [-1, 1).
		double Signed() { return Unit() * 2.0 - 1.0; }

	private:
		uint64_t m_uState;
	};
} // namespace soundgen
