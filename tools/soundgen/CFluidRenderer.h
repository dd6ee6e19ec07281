// CFluidRenderer.h -- plays a song through FluidSynth and a General MIDI SoundFont, and finishes the result.
#pragma once

#include "tools/soundgen/CAudio.h"
#include "tools/soundgen/CSong.h"

#include <filesystem>
#include <string>
#include <vector>

namespace soundgen
{
	class CFluidRenderer
	{
	public:
		static constexpr int kRate = 44100;

		std::string m_szProgram;   // empty: "fluidsynth" from the search path
		std::string m_szSoundFont; // empty: the first of the usual General MIDI SoundFonts found

		// Writes workDir/NAME.mid, renders it to workDir/NAME.wav, and returns the finished
		// samples: a loop cut to its exact length with its tail faded into its head, a
		// one-shot trimmed after its ring-out; peaks normalised to the song's level.
		bool Render(const CSong& song, const std::filesystem::path& workDir, CAudio& out) const;

		// Runs a program with arguments (no shell in between), its output to logPath.
		static bool Run(const std::vector<std::string>& args, const std::string& logPath);

		static std::string FindSoundFont();
	};
} // namespace soundgen
