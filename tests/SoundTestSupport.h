// SoundTestSupport.h -- what the sound tests share: captured OpenAL output, synthesised sound files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace test
{
	// Points OpenAL Soft at its wave-file writer (once per process, before the first device
	// opens): every device then writes its mix to WaveOutputPath(), 44.1 kHz stereo 16-bit,
	// in real time, and the file is complete once the device is closed.
	void PrepareSoundOutput();
	std::filesystem::path WaveOutputPath();

	struct SCapture
	{
		int                rate = 0;
		std::vector<float> left, right;

		size_t Frames() const { return left.size(); }
		double Seconds() const { return rate ? double(Frames()) / rate : 0.0; }
		// Root mean square of one channel (0 left, 1 right) over [from, to) seconds.
		double Rms(int channel, double from, double to) const;
		double Peak(int channel, double from, double to) const;
		// The first second at which either channel exceeds level, or -1.
		double Onset(float level = 0.01f) const;
	};
	// Reads what the last closed device wrote.
	SCapture ReadCapture();

	enum class EToneFormat { Wav, FloatWav, Ogg };
	// A sine tone as the bytes of a sound file: every channel carries the same tone.
	std::vector<uint8_t> MakeTone(double frequency, double seconds, int channels, float amplitude,
	                              EToneFormat format = EToneFormat::Wav, int rate = 44100);

	// Calls update about every 10 ms for the given wall-clock time.
	void Pump(double seconds, const std::function<void()>& update);
}
