// Main.cpp -- soundgen: makes the game's sound effects, music and data/sounds.xml from the sources in content/sounds.
//
//   soundgen effect RECIPE.sfx SOUNDS_DIR      writes SOUNDS_DIR/NAME.ogg or NAME1.ogg, NAME2.ogg, ...
//   soundgen music SONG.song SOUNDS_DIR [--work DIR] [--soundfont FILE.sf2] [--fluidsynth PROGRAM]
//                                              writes SOUNDS_DIR/music/NAME.ogg through FluidSynth
//   soundgen list SOUNDS_XML SOURCE...         writes the sound list naming every alias
//
// The output depends on nothing but the sources and this program: noise is seeded from the
// sound's name, and the Ogg serial numbers are fixed.
#include "tools/soundgen/CAudio.h"
#include "tools/soundgen/CEffectRecipe.h"
#include "tools/soundgen/CEffectSynth.h"
#include "tools/soundgen/CFluidRenderer.h"
#include "tools/soundgen/COggWriter.h"
#include "tools/soundgen/CSong.h"
#include "tools/soundgen/CSoundList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	using namespace soundgen;

	constexpr double kEffectQuality = 0.5;
	constexpr double kMusicQuality = 0.45;

	int Usage()
	{
		std::fprintf(stderr, "usage: soundgen effect RECIPE.sfx SOUNDS_DIR\n"
		                     "       soundgen music SONG.song SOUNDS_DIR [--work DIR] [--soundfont FILE.sf2] "
		                     "[--fluidsynth PROGRAM]\n"
		                     "       soundgen list SOUNDS_XML SOURCE...\n");
		return 2;
	}

	bool MakeDirectory(const std::filesystem::path& dir)
	{
		std::error_code error;
		std::filesystem::create_directories(dir, error);
		if (error)
		{
			std::fprintf(stderr, "%s: %s\n", dir.string().c_str(), error.message().c_str());
			return false;
		}
		return true;
	}

	int Effect(const std::string& recipePath, const std::filesystem::path& soundsDir)
	{
		CEffectRecipe recipe;
		if (!recipe.Load(recipePath) || !MakeDirectory(soundsDir))
			return 1;
		for (int v = 0; v < recipe.m_iVariants; ++v)
		{
			CAudio audio;
			if (!CEffectSynth::Render(recipe, v, audio))
				return 1;
			const std::string file = CSoundList::EffectFile(recipe.m_szName, recipe.m_iVariants, v);
			if (!COggWriter::Write((soundsDir / file).string(), audio, kEffectQuality, file, recipe.m_fPeakDb))
				return 1;
		}
		// Files of an earlier build with more (or fewer) variants would still be found by
		// the game's variant scan: remove them.
		std::error_code error;
		if (recipe.m_iVariants > 1)
			std::filesystem::remove(soundsDir / CSoundList::EffectFile(recipe.m_szName, 1, 0), error);
		for (int v = recipe.m_iVariants > 1 ? recipe.m_iVariants : 0; v < CEffectRecipe::kMaxVariants; ++v)
			std::filesystem::remove(soundsDir / CSoundList::EffectFile(recipe.m_szName, 2, v), error);
		return 0;
	}

	int Music(const std::string& songPath, const std::filesystem::path& soundsDir, int argc, char** argv)
	{
		CFluidRenderer renderer;
		std::filesystem::path work = soundsDir / "music";
		for (int i = 0; i < argc; ++i)
		{
			const bool hasValue = i + 1 < argc;
			if (!std::strcmp(argv[i], "--work") && hasValue)
				work = argv[++i];
			else if (!std::strcmp(argv[i], "--soundfont") && hasValue)
				renderer.m_szSoundFont = argv[++i];
			else if (!std::strcmp(argv[i], "--fluidsynth") && hasValue)
				renderer.m_szProgram = argv[++i];
			else
				return Usage();
		}
		CSong song;
		if (!song.Load(songPath))
			return 1;
		const std::filesystem::path musicDir = soundsDir / "music";
		if (!MakeDirectory(musicDir) || !MakeDirectory(work))
			return 1;
		CAudio audio;
		if (!renderer.Render(song, work, audio))
			return 1;
		const std::string file = song.m_szName + ".ogg";
		return COggWriter::Write((musicDir / file).string(), audio, kMusicQuality, "music/" + file, song.m_fPeakDb) ? 0
		                                                                                                            : 1;
	}

	int List(const std::string& xmlPath, int argc, char** argv)
	{
		CSoundList list;
		for (int i = 0; i < argc; ++i)
			if (!list.Add(argv[i]))
				return 1;
		return list.Save(xmlPath) ? 0 : 1;
	}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 3)
		return Usage();
	const std::string command = argv[1];
	if (command == "effect" && argc == 4)
		return Effect(argv[2], argv[3]);
	if (command == "music" && argc >= 4)
		return Music(argv[2], argv[3], argc - 4, argv + 4);
	if (command == "list")
		return List(argv[2], argc - 3, argv + 3);
	return Usage();
}
