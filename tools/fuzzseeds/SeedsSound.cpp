// SeedsSound.cpp -- short tones as WAV (16-bit and float) and Ogg Vorbis, made by libsndfile in memory, as seeds for the sound decoder.
#include "tools/fuzzseeds/Seeds.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace
{
	using seeds::SSeed;

	// Stands in for a file on disk: the five callbacks below receive it as their user pointer and
	// share its one position for reading and writing.
	struct SMemory
	{
		std::vector<uint8_t> Bytes;
		sf_count_t           iPosition = 0;
	};

	sf_count_t Length(void* user)
	{
		return sf_count_t(static_cast<SMemory*>(user)->Bytes.size());
	}
	sf_count_t Tell(void* user)
	{
		return static_cast<SMemory*>(user)->iPosition;
	}
	sf_count_t Seek(sf_count_t offset, int whence, void* user)
	{
		auto* m = static_cast<SMemory*>(user);
		const sf_count_t base = whence == SEEK_CUR ? m->iPosition : whence == SEEK_END ? sf_count_t(m->Bytes.size()) : 0;
		// A target before the start is refused and the position stays. A target past the end is
		// accepted; Write fills the gap and Read returns nothing there.
		if (base + offset < 0)
			return -1;
		m->iPosition = base + offset;
		return m->iPosition;
	}
	sf_count_t Read(void* out, sf_count_t count, void* user)
	{
		auto* m = static_cast<SMemory*>(user);
		// Negative when the position lies past the end; the test below returns before that could
		// become a huge size_t.
		const sf_count_t left = sf_count_t(m->Bytes.size()) - m->iPosition;
		count = count > left ? left : count;
		if (count <= 0)
			return 0;
		std::memcpy(out, m->Bytes.data() + m->iPosition, size_t(count));
		m->iPosition += count;
		return count;
	}
	sf_count_t Write(const void* in, sf_count_t count, void* user)
	{
		auto* m = static_cast<SMemory*>(user);
		// Grows only when the write passes the end, so libsndfile can go back and rewrite a header
		// in place: 44 bytes at position 0 of a 644-byte file leave the size at 644. A gap left by
		// Seek is filled with zeros.
		if (size_t(m->iPosition + count) > m->Bytes.size())
			m->Bytes.resize(size_t(m->iPosition + count));
		std::memcpy(m->Bytes.data() + m->iPosition, in, size_t(count));
		m->iPosition += count;
		return count;
	}

	// Returns nothing when libsndfile cannot open the format, and SoundSeeds then leaves that file
	// out.
	std::vector<uint8_t> Tone(int format, int channels, int frames)
	{
		SMemory memory;
		// The order is fixed by libsndfile: length, seek, read, write, tell.
		SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
		SF_INFO info = {};
		info.samplerate = 22050;
		info.channels = channels;
		info.format = format;
		SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
		if (!file)
			return {};
		std::vector<float> samples(size_t(frames) * size_t(channels));
		// The integer division gives the frame number, so all channels carry the same tone: in
		// stereo, samples 6 and 7 both belong to frame 3.
		for (size_t i = 0; i < samples.size(); ++i)
			samples[i] = 0.5f * std::sin(float(i / size_t(channels)) * 0.125f);
		sf_writef_float(file, samples.data(), frames);
		// Closing completes the file through the callbacks, so the bytes may be taken only after
		// it.
		sf_close(file);
		return memory.Bytes;
	}

	std::vector<SSeed> SoundSeeds()
	{
		std::vector<SSeed> out;
		const struct
		{
			const char* name;
			int         format, channels, frames;
		} kinds[] = {
		    {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 300},
		    {"stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 200},
		    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 100},
		    {"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 2000},
		    {"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 2000},
		};
		for (const auto& k : kinds)
		{
			std::vector<uint8_t> bytes = Tone(k.format, k.channels, k.frames);
			if (bytes.empty())
				continue;
			// The Ogg file cut short too: the length-less case the decoder has to measure.
			if (k.format & SF_FORMAT_OGG)
				out.push_back({std::string("cut_") + k.name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 3 / 4)});
			// The cut copy has to be made before this move, which gives the buffer away.
			out.push_back({k.name, std::move(bytes)});
		}
		return out;
	}

	const seeds::STarget kTargets[] = {
		{"fuzz_sounddecoder", SoundSeeds},
	};
}

const seeds::STargetGroup seeds::g_SoundTargets = {kTargets, sizeof(kTargets) / sizeof(kTargets[0])};
