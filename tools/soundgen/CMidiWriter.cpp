// CMidiWriter.cpp -- turns a song into a standard MIDI file for FluidSynth to play.
#include "tools/soundgen/CMidiWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace soundgen
{
	namespace
	{
		// Builds a Standard MIDI File in memory and saves it. Build turns each track's notes into
		// events with absolute ticks, in whatever order they arise; PutTrack sorts them, rewrites
		// the ticks as gaps between events and wraps the result in a chunk. Chunks are appended to
		// one byte vector, so the header and the conductor track must go in before the song's
		// tracks.
		struct SEvent
		{
			uint32_t m_uTick;
			int m_iOrder; // at one tick: controllers, then note-offs, then note-ons
			std::vector<uint8_t> m_Bytes;
		};

		void Put32(std::vector<uint8_t>& out, uint32_t v)
		{
			for (int s = 24; s >= 0; s -= 8)
				out.push_back(uint8_t(v >> s));
		}

		// MIDI's variable-length number: seven bits a byte, highest group first, the top bit set
		// on every byte but the last. The groups are found lowest first, hence the buffer and the
		// reversed copy. 480 = 3 * 128 + 96 becomes 0x83 0x60; 32 bits need at most five bytes.
		void PutVarLen(std::vector<uint8_t>& out, uint32_t v)
		{
			uint8_t buffer[5];
			int n = 0;
			buffer[n++] = uint8_t(v & 0x7F);
			while (v >>= 7)
				buffer[n++] = uint8_t((v & 0x7F) | 0x80);
			while (n--)
				out.push_back(buffer[n]);
		}

		void PutTrack(std::vector<uint8_t>& file, std::vector<SEvent> events, uint32_t endTick)
		{
			// At one tick a note-off has to come before a note-on, or repeating a key would
			// silence the new note at once.
			std::stable_sort(events.begin(), events.end(),
			                 [](const SEvent& a, const SEvent& b)
			                 { return a.m_uTick != b.m_uTick ? a.m_uTick < b.m_uTick : a.m_iOrder < b.m_iOrder; });
			std::vector<uint8_t> body;
			uint32_t now = 0;
			for (const SEvent& e : events)
			{
				// Dropping later events also keeps endTick - now, an unsigned difference, from
				// wrapping.
				if (e.m_uTick > endTick)
					break;
				PutVarLen(body, e.m_uTick - now);
				now = e.m_uTick;
				body.insert(body.end(), e.m_Bytes.begin(), e.m_Bytes.end());
			}
			PutVarLen(body, endTick - now);
			body.insert(body.end(), {0xFF, 0x2F, 0x00});
			file.insert(file.end(), {'M', 'T', 'r', 'k'});
			// The chunk's length precedes its content, which is why the body is built separately
			// first.
			Put32(file, uint32_t(body.size()));
			file.insert(file.end(), body.begin(), body.end());
		}

		// Rounds an absolute beat, so rounding errors do not add up along a track; negative beats
		// become 0.
		uint32_t Ticks(double beats)
		{
			return uint32_t(std::llround(std::max(0.0, beats) * CMidiWriter::kTicksPerBeat));
		}
	} // namespace

	std::vector<uint8_t> CMidiWriter::Build(const CSong& song, int passes, double endBeat)
	{
		const uint32_t endTick = Ticks(endBeat);
		std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
		const uint16_t trackCount = uint16_t(song.m_Tracks.size() + 1);
		file.push_back(uint8_t(trackCount >> 8));
		file.push_back(uint8_t(trackCount));
		file.push_back(uint8_t(kTicksPerBeat >> 8));
		file.push_back(uint8_t(kTicksPerBeat & 0xFF));

		// MIDI tempo is microseconds per quarter note in three bytes: 120 beats a minute gives
		// 500000, or 07 A1 20.
		const uint32_t tempo = uint32_t(std::llround(60000000.0 / song.m_fTempo));
		PutTrack(file,
		         {{0, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}},
		          {0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}}},
		         endTick);

		for (const CSong::STrack& track : song.m_Tracks)
		{
			const CSong::SInstrument& inst = song.m_Instruments[size_t(track.m_iInstrument)];
			const uint8_t ch = uint8_t(inst.m_iChannel);
			std::vector<SEvent> events = {
			    {0, 0, {uint8_t(0xB0 | ch), 7, uint8_t(inst.m_iVolume)}},
			    {0, 0, {uint8_t(0xB0 | ch), 10, uint8_t(inst.m_iPan)}},
			    {0, 0, {uint8_t(0xB0 | ch), 91, uint8_t(inst.m_iReverb)}},
			    {0, 0, {uint8_t(0xB0 | ch), 93, uint8_t(inst.m_iChorus)}},
			};
			if (!inst.m_bDrums)
				events.push_back({0, 0, {uint8_t(0xC0 | ch), uint8_t(inst.m_iProgram)}});
			for (int pass = 0; pass < passes; ++pass)
			{
				const double offset = song.m_fBeats * pass;
				for (const CSong::SNote& n : track.m_Notes)
				{
					if (n.m_fBeat >= song.m_fBeats) // notes past the song's length are not played
						continue;
					const uint32_t on = Ticks(offset + n.m_fBeat);
					// At least one tick long, else the note-off would sort before its own note-on
					// and the note would hang.
					const uint32_t off = std::max(on + 1, Ticks(offset + n.m_fBeat + n.m_fLength));
					events.push_back({on, 2, {uint8_t(0x90 | ch), uint8_t(n.m_iKey), uint8_t(n.m_iVelocity)}});
					events.push_back({off, 1, {uint8_t(0x80 | ch), uint8_t(n.m_iKey), 0}});
				}
			}
			PutTrack(file, std::move(events), endTick);
		}
		return file;
	}

	bool CMidiWriter::Write(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
		if (!out)
		{
			std::fprintf(stderr, "%s: writing failed\n", path.c_str());
			return false;
		}
		return true;
	}
} // namespace soundgen
