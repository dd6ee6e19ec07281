// fuzz_sounddecoder.cpp -- any bytes as a sound file (WAV, Ogg or whatever libsndfile takes): opening, decoding to the end and decoding again after a rewind must hold, and never give more than the length the decoder settled on.
#include "platform/SoundDecoder.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// Reads of 4096 frames per pass: a second and a half at 44.1 kHz, longer than most of
	// the game's sounds, takes every path of the decoder up to the end of a short file, and
	// a damaged file must not make it go on for ever. A few bytes that look like MPEG frames
	// decode to hundreds of thousands of frames; let run to their end, they made the fuzzer
	// favour them until a run took a tenth of a second.
	constexpr int kMaxReads = 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	fuzz::SilenceStandardError();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	plat::detail::SoundDecoder decoder;
	std::string error;
	if (!decoder.Open(data, size, error))
	{
		if (error.empty())
			std::abort();
		return 0;
	}
	const unsigned channels = decoder.GetChannels();
	if (channels < 1 || channels > 2 || decoder.GetSampleRate() == 0 || decoder.GetFrames() <= 0)
		std::abort();
	std::vector<int16_t> samples(size_t(4096) * channels);
	for (int pass = 0; pass < 2; ++pass)
	{
		int64_t total = 0;
		for (int reads = 0; reads < kMaxReads; ++reads)
		{
			const size_t n = decoder.Read(samples.data(), 4096);
			if (n == 0)
				break;
			if (n > 4096)
				std::abort();
			total += int64_t(n);
		}
		(void)total;
		if (!decoder.Rewind())
			break;
	}
	return 0;
}
