// Main.cpp -- particlegen: paints the particle textures and checks and installs data/emitters.xml.
//
//   particlegen textures OUTDIR               writes every particle_*.tga into OUTDIR
//   particlegen emitters SOURCE DEST TEXDIR   checks SOURCE (every effect the game spawns is
//                                             there, every texture it names is in TEXDIR)
//                                             and copies it to DEST
#include "engine/mxLog.h"
#include "game/CParticleDefinitions.h"
#include "game/ParticleEffectNames.h"
#include "tools/particlegen/ParticleArt.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{

	int Textures(const std::string& outDir)
	{
		std::error_code ec;
		std::filesystem::create_directories(outDir, ec);
		for (const SParticleArt& art : ParticleArt())
		{
			const std::string path = outDir + "/" + art.pszName + ".tga";
			if (!art.Paint().WriteTga(path))
			{
				std::fprintf(stderr, "particlegen: cannot write %s\n", path.c_str());
				return 1;
			}
		}
		return 0;
	}

	int Emitters(const std::string& source, const std::string& dest, const std::string& textureDir)
	{
		CParticleDefinitions definitions;
		definitions.Load(source.c_str());
		if (definitions.GetDefinitions().empty())
		{
			std::fprintf(stderr, "particlegen: %s has no definitions (missing or malformed)\n", source.c_str());
			return 1;
		}
		int errors = 0;
		std::set<std::string> names;
		for (const SParticleDefinition& d : definitions.GetDefinitions())
		{
			if (!names.insert(d.Name).second)
			{
				std::fprintf(stderr, "particlegen: %s: definition %s appears twice\n", source.c_str(), d.Name.c_str());
				++errors;
			}
			if (!d.TextureName.empty() && !std::filesystem::exists(textureDir + "/" + d.TextureName + ".tga"))
			{
				std::fprintf(stderr, "particlegen: %s: definition %s names texture %s, which is not made\n",
				             source.c_str(), d.Name.c_str(), d.TextureName.c_str());
				++errors;
			}
		}
		for (const char* name : kSpawnedParticleEffects)
			if (!names.count(name))
			{
				std::fprintf(stderr, "particlegen: %s: the effect %s is missing\n", source.c_str(), name);
				++errors;
			}
		if (errors)
			return 1;
		std::error_code ec;
		std::filesystem::create_directories(std::filesystem::path(dest).parent_path(), ec);
		std::filesystem::copy_file(source, dest, std::filesystem::copy_options::overwrite_existing, ec);
		if (ec)
		{
			std::fprintf(stderr, "particlegen: cannot write %s: %s\n", dest.c_str(), ec.message().c_str());
			return 1;
		}
		return 0;
	}
} // namespace

int main(int argc, char** argv)
{
	// The definitions' loader logs through the engine log; a tool answers on its streams only.
	mxLogSetConsole(stderr);
	if (argc == 3 && std::strcmp(argv[1], "textures") == 0)
		return Textures(argv[2]);
	if (argc == 5 && std::strcmp(argv[1], "emitters") == 0)
		return Emitters(argv[2], argv[3], argv[4]);
	std::fprintf(stderr, "usage: particlegen textures OUTDIR\n"
	                     "       particlegen emitters SOURCE DEST TEXDIR\n");
	return 2;
}
