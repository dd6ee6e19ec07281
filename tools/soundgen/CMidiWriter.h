// CMidiWriter.h -- turns a song into a standard MIDI file for FluidSynth to play.
#pragma once

#include "tools/soundgen/CSong.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen
{
	class CMidiWriter
	{
	public:
		static constexpr int kTicksPerBeat = 480;

		// A format 1 file: a conductor track with the tempo, then one track per song track.
		// The song is played "passes" times back to back (a loop is rendered twice, so the
		// second pass supplies what rings on past the loop's end), and every track ends at
		// endBeat so the renderer stops there.
		static std::vector<uint8_t> Build(const CSong& song, int passes, double endBeat);
		static bool Write(const std::string& path, const std::vector<uint8_t>& bytes);
	};
} // namespace soundgen
