// CSong.cpp -- reads a piece of music written as note data.
#include "tools/soundgen/CSong.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace soundgen
{
	namespace
	{
		// Reads a line-based song text into instruments and tracks of timed notes. Parse takes the
		// keywords in file order: a pattern is stored as pointers to its lines, while a track is
		// played on the spot through Play and PlayWord, which call each other for nested patterns.
		// One SPlayState runs through a whole track and carries beat, length, gate and velocity
		// from word to word. Instruments and patterns must therefore stand above the track that
		// uses them. Required keywords and the song's total length are settled after the last
		// line.
		constexpr int kMaxDepth = 16;        // patterns calling patterns; deeper is a cycle
		constexpr double kMaxBeats = 2000.0; // about fifteen minutes at any sane tempo

		struct SDrum
		{
			const char* m_szName;
			int m_iKey;
		};
		// Names are matched whole and stand for General MIDI percussion keys. Parse refuses them
		// as pattern names, so a drum added here can make an existing song fail to load.
		const SDrum kDrums[] = {{"kick", 36},    {"snare", 38},  {"clap", 39},  {"hat", 42},
		                        {"ohat", 46},    {"pedal", 44},  {"crash", 49}, {"ride", 51},
		                        {"tom1", 50},    {"tom2", 47},   {"tom3", 43},  {"tamb", 54},
		                        {"cowbell", 56}, {"shaker", 70}, {"clave", 75}, {"block", 76}};

		// "C4" is middle C (MIDI 60); sharps '#', flats 'b'.
		bool NoteKey(const std::string& word, int& key)
		{
			// Semitones above C but indexed from A, because octave numbers change at C.
			static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
			if (word.size() < 2 || word[0] < 'A' || word[0] > 'G')
				return false;
			int k = kSteps[word[0] - 'A'];
			size_t i = 1;
			if (word[i] == '#')
				++k, ++i;
			else if (word[i] == 'b')
				--k, ++i;
			int octave = 0;
			if (!CSourceText::ToInt(word.substr(i), octave) || octave < -1 || octave > 9)
				return false;
			// "Bb3" gives 11 - 1 = 10 and then 4 * 12 + 10 = 58. "Cb4" gives -1 and then 59, the B
			// just below middle C.
			key = (octave + 1) * 12 + k;
			// The octave check alone is too wide: "G9" is 127, but "A9" would be 129.
			return key >= 0 && key <= 127;
		}

		bool DrumKey(const std::string& word, int& key)
		{
			for (const SDrum& d : kDrums)
				if (word == d.m_szName)
				{
					key = d.m_iKey;
					return true;
				}
			return false;
		}

		// "2", "1/2", "3/4", "1.5": a length in beats.
		bool Beats(const std::string& word, double& beats)
		{
			const size_t slash = word.find('/');
			// Without a slash b stays 1, so one division serves both forms: "3/4" gives 0.75, "2"
			// gives 2. A divisor of 0 is refused before it is used.
			double a = 0.0, b = 1.0;
			if (slash == std::string::npos)
			{
				if (!CSourceText::ToDouble(word, a))
					return false;
			}
			else if (!CSourceText::ToDouble(word.substr(0, slash), a) ||
			         !CSourceText::ToDouble(word.substr(slash + 1), b) || b <= 0.0)
				return false;
			beats = a / b;
			return beats > 0.0 && beats <= 64.0;
		}

		// Names begin in lower case and note names with a capital, so a pattern cannot be mistaken
		// for a note.
		bool IsName(const std::string& word)
		{
			if (word.empty() || !std::islower(static_cast<unsigned char>(word[0])))
				return false;
			return std::all_of(word.begin(), word.end(),
			                   [](char c) {
				                   // The cast matters: these functions are undefined for negative
				                   // char values, which bytes outside ASCII can be.
				                   return std::islower(static_cast<unsigned char>(c)) ||
				                          std::isdigit(static_cast<unsigned char>(c)) || c == '_';
			                   });
		}
	} // namespace

	// The song is named after its file, without folder and extension; CFluidRenderer::Render
	// builds its work file names from that.
	bool CSong::Load(const std::string& path)
	{
		CSourceText text;
		if (!text.Load(path))
			return false;
		return Parse(text, std::filesystem::path(path).stem().string());
	}

	// Tries the meanings of a word in a fixed order: bar line, velocity, gate, pattern or repeat,
	// then notes. What a word changes in state lasts for the words after it, even past the end of
	// the pattern it stands in.
	bool CSong::PlayWord(const CSourceText& text, int line, const std::string& word, bool drums, int transpose,
	                     int depth, SPlayState& state, STrack& track)
	{
		// Bar lines are only for the reader and are not checked against the beat count.
		if (word == "|")
			return true;
		if (word.size() > 1 && word[0] == 'v' && std::isdigit(static_cast<unsigned char>(word[1])))
		{
			if (!CSourceText::ToInt(word.substr(1), state.m_iVelocity) || state.m_iVelocity < 1 ||
			    state.m_iVelocity > 127)
				return text.Fail(line, "velocity \"" + word + "\" is not 1-127");
			return true;
		}
		if (word.size() > 1 && word[0] == 'g' && (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.'))
		{
			if (!CSourceText::ToDouble(word.substr(1), state.m_fGate) || state.m_fGate < 0.05 || state.m_fGate > 1.0)
				return text.Fail(line, "gate \"" + word + "\" is not 0.05-1");
			return true;
		}

		// Pattern: NAME[+N|-N][*COUNT]
		{
			std::string base = word;
			int count = 1, shift = 0;
			const size_t star = base.find('*');
			if (star != std::string::npos)
			{
				if (!CSourceText::ToInt(base.substr(star + 1), count) || count < 1 || count > 256)
					return text.Fail(line, "bad repeat count in \"" + word + "\"");
				base.resize(star);
			}
			// Only a known pattern name before the last sign makes it a transposition. In "C4+E4"
			// the plus joins a chord, so base stays whole and shift goes back to 0.
			const size_t sign = base.find_last_of("+-");
			if (sign != std::string::npos && sign > 0 && m_Patterns.count(base.substr(0, sign)) &&
			    CSourceText::ToInt(base.substr(sign), shift))
				base.resize(sign);
			else
				shift = 0;
			const auto pattern = m_Patterns.find(base);
			if (pattern != m_Patterns.end())
			{
				// A track's own words are at depth 0, so patterns can nest 16 levels and the next
				// is refused. Without this, a pattern that begins by playing itself would recurse
				// without end.
				if (depth >= kMaxDepth)
					return text.Fail(line, "patterns nest too deep (does \"" + base + "\" play itself?)");
				// Shifts add up through nesting: a pattern played at +12 that plays another at -5
				// gives it +7. The state is not reset between repeats, so each continues where the
				// last one stopped.
				for (int i = 0; i < count; ++i)
					if (!Play(text, pattern->second, drums, transpose + shift, depth + 1, state, track))
						return false;
				return true;
			}
			if (star != std::string::npos)
			{
				// A note or chord repeated: "hat:1/4*8".
				for (int i = 0; i < count; ++i)
					if (!PlayWord(text, line, base, drums, transpose, depth, state, track))
						return false;
				return true;
			}
			// A bare name that gets this far is no pattern, and saying so is clearer than calling
			// it a bad note. Drum names, "r" and key numbers such as "n60" look like names too and
			// are let through.
			int drum = 0;
			const bool noteNumber =
			    base.size() > 1 && base[0] == 'n' && std::isdigit(static_cast<unsigned char>(base[1]));
			if (IsName(base) && !noteNumber && !DrumKey(base, drum) && base != "r")
				return text.Fail(line, "unknown pattern \"" + base + "\"");
		}
		// Notes, chords and rests: KEYS[:LENGTH]
		const size_t colon = word.find(':');
		const std::string keys = word.substr(0, colon);
		// The length goes into state, so in "C4:1/2 D4" the D4 also lasts half a beat. A rest can
		// set it as well.
		if (colon != std::string::npos && !Beats(word.substr(colon + 1), state.m_fLength))
			return text.Fail(line, "bad length in \"" + word + "\"");
		if (keys != "r")
		{
			size_t from = 0;
			// The <= lets an empty last piece reach the checks, so the trailing plus in "C4+" is
			// an error and not ignored.
			while (from <= keys.size())
			{
				const size_t plus = keys.find('+', from);
				const std::string one = keys.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
				int key = 0;
				bool ok = false;
				// A numbered key works in drum and melodic tracks alike and is taken as given,
				// without transpose.
				if (one.size() > 1 && one[0] == 'n')
					ok = CSourceText::ToInt(one.substr(1), key) && key >= 0 && key <= 127;
				else if (drums)
					ok = DrumKey(one, key);
				else if (NoteKey(one, key))
				{
					key += transpose;
					ok = key >= 0 && key <= 127;
				}
				if (!ok)
					return text.Fail(line,
					                 "\"" + one + "\" is not a " + (drums ? "drum" : "note") + " in \"" + word + "\"");
				SNote note;
				note.m_fBeat = state.m_fBeat;
				// The gate shortens only what sounds, while the beat moves on by the full length:
				// at gate 0.9 a one-beat note sounds for 0.9 beat and the next starts a full beat
				// later.
				note.m_fLength = state.m_fLength * state.m_fGate;
				note.m_iKey = key;
				note.m_iVelocity = state.m_iVelocity;
				track.m_Notes.push_back(note);
				if (plus == std::string::npos)
					break;
				from = plus + 1;
			}
		}
		// Moved once per word, after the loop, so that the keys of a chord start together. A rest
		// arrives here without having added a note.
		state.m_fBeat += state.m_fLength;
		if (state.m_fBeat > kMaxBeats)
			return text.Fail(line, "the track runs longer than " + std::to_string(int(kMaxBeats)) + " beats");
		return true;
	}

	bool CSong::Play(const CSourceText& text, const Lines& lines, bool drums, int transpose, int depth,
	                 SPlayState& state, STrack& track)
	{
		// The number passed on belongs to the line holding the word, so an error inside a pattern
		// points there and not at the track playing it.
		for (const CSourceText::SLine* line : lines)
			for (const std::string& word : line->m_Words)
				if (!PlayWord(text, line->m_iNumber, word, drums, transpose, depth, state, track))
					return false;
		return true;
	}

	// Starts from a fresh object, so nothing of an earlier song survives; a failed parse leaves a
	// partly filled one. Each line must hold at least one word, since w[0] is read straight away.
	bool CSong::Parse(const CSourceText& text, const std::string& name)
	{
		*this = CSong();
		m_szName = name;
		const auto& all = text.Lines();
		// 0 means that the keyword was not given; accepted values start at 1.
		double bars = 0.0;
		bool hasTempo = false;
		for (size_t i = 0; i < all.size(); ++i)
		{
			const CSourceText::SLine& line = all[i];
			const std::vector<std::string>& w = line.m_Words;
			const std::string& key = w[0];
			double v = 0.0;
			// Writes to out only after the count, the format and the range have passed, so a bad
			// line leaves the setting as it was.
			const auto one = [&](double lo, double hi, double& out)
			{
				if (w.size() != 2 || !CSourceText::ToDouble(w[1], v) || v < lo || v > hi)
					return text.Fail(line.m_iNumber, "\"" + key + "\" takes one number from " + std::to_string(lo) +
					                                     " to " + std::to_string(hi));
				out = v;
				return true;
			};

			if (key == "pattern" || key == "track")
			{
				if (w.size() != 2)
					return text.Fail(line.m_iNumber, "write \"" + key + " NAME\"");
				Lines body;
				size_t j = i + 1;
				for (; j < all.size() && !(all[j].m_Words.size() == 1 && all[j].m_Words[0] == "end"); ++j)
					body.push_back(&all[j]);
				if (j == all.size())
					return text.Fail(line.m_iNumber, "\"" + key + " " + w[1] + "\" has no \"end\"");
				// Jumps to the "end" line, and the loop's own ++i steps past it.
				i = j;
				if (key == "pattern")
				{
					int dummy = 0;
					// Names such as "v80", "g1" or "n60" would collide with the forms for
					// velocity, gate and key number.
					const bool reserved = w[1].size() > 1 && std::string("vgn").find(w[1][0]) != std::string::npos &&
					                      (std::isdigit(static_cast<unsigned char>(w[1][1])) || w[1][1] == '.');
					if (!IsName(w[1]) || w[1] == "r" || reserved || DrumKey(w[1], dummy))
						return text.Fail(line.m_iNumber, "\"" + w[1] +
						                                     "\" cannot name a pattern (lower case, "
						                                     "not a drum name)");
					if (m_Patterns.count(w[1]))
						return text.Fail(line.m_iNumber, "pattern \"" + w[1] + "\" is defined twice");
					// Stored unplayed, so a mistake inside shows up only when a track plays it. A
					// pattern may use one defined further down, as long as both stand above the
					// track.
					m_Patterns[w[1]] = body;
					continue;
				}
				const auto inst = std::find_if(m_Instruments.begin(), m_Instruments.end(),
				                               [&](const SInstrument& s) { return s.m_szName == w[1]; });
				if (inst == m_Instruments.end())
					return text.Fail(line.m_iNumber, "unknown instrument \"" + w[1] + "\"");
				STrack track;
				// Kept as an index, because instruments added later can make the vector move its
				// elements.
				track.m_iInstrument = int(inst - m_Instruments.begin());
				SPlayState state;
				if (!Play(text, body, inst->m_bDrums, 0, 0, state, track))
					return false;
				track.m_fEnd = state.m_fBeat;
				m_Tracks.push_back(std::move(track));
			}
			else if (key == "instrument")
			{
				if (w.size() < 3)
					return text.Fail(line.m_iNumber, "write \"instrument NAME program N ...\" or \"instrument NAME "
					                                 "drums ...\"");
				SInstrument inst;
				inst.m_szName = w[1];
				size_t k = 2;
				if (w[k] == "drums")
				{
					inst.m_bDrums = true;
					++k;
				}
				else if (w[k] == "program" && k + 1 < w.size() && CSourceText::ToInt(w[k + 1], inst.m_iProgram) &&
				         inst.m_iProgram >= 1 && inst.m_iProgram <= 128)
				{
					// Songs count programs from 1, MIDI from 0.
					--inst.m_iProgram;
					k += 2;
				}
				else
					return text.Fail(line.m_iNumber, "the instrument needs \"program 1-128\" or \"drums\"");
				for (; k < w.size(); k += 2)
				{
					int* field = w[k] == "volume"   ? &inst.m_iVolume
					             : w[k] == "pan"    ? &inst.m_iPan
					             : w[k] == "reverb" ? &inst.m_iReverb
					             : w[k] == "chorus" ? &inst.m_iChorus
					                                : nullptr;
					// Settings come in pairs, and a name without a value is refused. The value
					// lands in inst before its range is checked, which does no harm because inst
					// is dropped on failure.
					if (!field || k + 1 >= w.size() || !CSourceText::ToInt(w[k + 1], *field) || *field < 0 ||
					    *field > 127)
						return text.Fail(line.m_iNumber, "bad instrument setting \"" + w[k] +
						                                     "\" (volume, pan, "
						                                     "reverb, chorus: 0-127)");
				}
				for (const SInstrument& other : m_Instruments)
					if (other.m_szName == inst.m_szName)
						return text.Fail(line.m_iNumber, "instrument \"" + inst.m_szName + "\" is defined twice");
				int melodic = 0;
				for (const SInstrument& other : m_Instruments)
					melodic += other.m_bDrums ? 0 : 1;
				// Channels count from 0 here, and every drum instrument shares channel 9. Melodic
				// ones step over it: the ninth gets 8, the tenth 10 and the fifteenth 15, the last
				// MIDI has.
				if (inst.m_bDrums)
					inst.m_iChannel = 9;
				else if (melodic >= 15)
					return text.Fail(line.m_iNumber, "more than 15 melodic instruments");
				else
					inst.m_iChannel = melodic < 9 ? melodic : melodic + 1; // channel 10 is the kit's
				m_Instruments.push_back(inst);
			}
			else if (key == "alias")
			{
				if (w.size() != 2)
					return text.Fail(line.m_iNumber, "write \"alias NAME\"");
				m_szAlias = w[1];
			}
			else if (key == "tempo")
			{
				if (!one(30.0, 300.0, m_fTempo))
					return false;
				hasTempo = true;
			}
			else if (key == "bars")
			{
				if (!one(1.0, 500.0, bars))
					return false;
			}
			else if (key == "loop")
			{
				m_bLoop = true;
				if (w.size() == 3 && w[1] == "crossfade")
				{
					if (!CSourceText::ToDouble(w[2], m_fCrossfade) || m_fCrossfade < 0.01 || m_fCrossfade > 10.0)
						return text.Fail(line.m_iNumber, "the crossfade is 0.01 to 10 seconds");
				}
				else if (w.size() != 1)
					return text.Fail(line.m_iNumber, "write \"loop\" or \"loop crossfade SECONDS\"");
			}
			else if (key == "tail")
			{
				if (!one(0.0, 20.0, m_fTail))
					return false;
			}
			else if (key == "peak")
			{
				if (!one(-40.0, 0.0, m_fPeakDb))
					return false;
			}
			else if (key == "gain")
			{
				if (!one(0.01, 5.0, m_fGain))
					return false;
			}
			else
				return text.Fail(line.m_iNumber, "unknown keyword \"" + key + "\"");
		}
		m_Patterns.clear(); // its lines belong to the text

		if (m_szAlias.empty())
			return text.Fail(0, "the song names no \"alias\"");
		if (!hasTempo)
			return text.Fail(0, "the song gives no \"tempo\"");
		if (m_Tracks.empty())
			return text.Fail(0, "the song has no \"track\"");
		double end = 0.0;
		for (const STrack& t : m_Tracks)
			end = std::max(end, t.m_fEnd);
		// A bar is four beats, so "bars 8" gives 32 whatever the tracks hold: CMidiWriter::Build
		// skips notes that start later, and a shorter track stays silent to the end. Without the
		// keyword the longest track decides, its closing rests included.
		m_fBeats = bars > 0.0 ? bars * 4.0 : end;
		// This has to wait until m_fBeats is known. Render plays a loop just twice, so what the
		// crossfade needs past the loop's end has to come from one more pass.
		if (m_bLoop && Seconds(m_fBeats) <= m_fCrossfade)
			return text.Fail(0, "the loop is shorter than its crossfade");
		return true;
	}
} // namespace soundgen
