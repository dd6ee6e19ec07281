// Seeds.h -- the seed table of fuzzseeds: each fuzz target with binary inputs has a function
// that returns its seed files; a group of targets keeps its makers in its own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace seeds
{
	struct SSeed
	{
		std::string          sName;  // file name inside the output directory
		std::vector<uint8_t> Bytes;
	};

	struct STarget
	{
		const char* pszName;  // "fuzz_zip": the fuzz target's program name
		std::vector<SSeed> (*pfnMake)();
	};

	struct STargetGroup
	{
		const STarget* pTargets;
		size_t         uCount;
	};

	extern const STargetGroup g_FsTargets;
	extern const STargetGroup g_ImageTargets;
	extern const STargetGroup g_FormatTargets;
	extern const STargetGroup g_SoundTargets;
}
