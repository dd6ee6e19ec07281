// Main.cpp -- fuzzseeds TARGET OUTDIR: writes the binary seed inputs of one fuzz target, so
// that no binary file has to live in the source tree. Unknown targets have no seeds.
#include "tools/fuzzseeds/Seeds.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
	// Every group of targets; a new group adds its table here.
	const seeds::STargetGroup* const kGroups[] = {
		&seeds::g_FsTargets,
		&seeds::g_ImageTargets,
		&seeds::g_FormatTargets,
		&seeds::g_SoundTargets,
	};
}

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: fuzzseeds TARGET OUTDIR\n");
		return 2;
	}
	for (const seeds::STargetGroup* group : kGroups)
		for (size_t i = 0; i < group->uCount; ++i)
		{
			const seeds::STarget& target = group->pTargets[i];
			if (std::strcmp(target.pszName, argv[1]) != 0)
				continue;
			std::error_code error;
			std::filesystem::create_directories(argv[2], error);
			int failed = 0;
			for (const seeds::SSeed& seed : target.pfnMake())
			{
				const std::filesystem::path path = std::filesystem::path(argv[2]) / seed.sName;
				FILE* file = std::fopen(path.c_str(), "wb");
				if (!file || std::fwrite(seed.Bytes.data(), 1, seed.Bytes.size(), file) != seed.Bytes.size())
					failed = 1;
				if (file && std::fclose(file) != 0)
					failed = 1;
				if (failed)
				{
					std::fprintf(stderr, "fuzzseeds: cannot write %s\n", path.c_str());
					return 1;
				}
				std::printf("%s\n", path.c_str());
			}
			return 0;
		}
	return 0;
}
