// SoundTestSupport.h -- what the sound tests share: OpenAL Soft's output captured, synthesised sound files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace plat
{
	class SoundEngine;
}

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

		// A stretch where sound is heard, in seconds.
		struct SBurst
		{
			double begin, end;
			double Length() const { return end - begin; }
		};
		// The stretches where either channel exceeds level, apart from each other by at least
		// gap seconds of quiet (a tone's own zero crossings are far shorter).
		std::vector<SBurst> Bursts(float level = 0.01f, double gap = 0.02) const;
	};
	// Reads what the last closed device wrote.
	SCapture ReadCapture();

	enum class EToneFormat { Wav, FloatWav, Ogg };
	// A sine tone as the bytes of a sound file: every channel carries the same tone.
	std::vector<uint8_t> MakeTone(double frequency, double seconds, int channels, float amplitude,
	                              EToneFormat format = EToneFormat::Wav, int rate = 44100);

	// Calls update about every 10 ms for the given wall-clock time.
	void Pump(double seconds, const std::function<void()>& update);

	// Calls update about every 10 ms until done holds; false when it did not within timeout
	// seconds of wall-clock time. For a device that mixes on its own thread, waiting on what
	// the mixer reports (a sound finished) orders the test's actions in the written file
	// however far the mixer lags behind the clock.
	bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& update, double timeout = 60);

	// A loopback engine's mix, rendered on demand into a capture. The timeline is the audio
	// rendered so far: a change made between two Render calls is heard exactly at Now().
	class CLoopbackMix
	{
	public:
		// Makes an engine as plat::SoundEngine::Create(nullptr) does, but on the loopback
		// device (make calls Create; the manager's Create, say).
		static void CreateLoopback(const std::function<void()>& make);
		// Starts a fresh capture from the engine, which must be a loopback one.
		void Attach(plat::SoundEngine* engine);
		double Now() const { return m_Capture.Seconds(); }
		// Renders the given seconds in 10 ms steps, calling update before each step; only
		// while the attached engine lives.
		void Render(double seconds, const std::function<void()>& update = {});
		// What was rendered since Attach; it outlives the engine.
		const SCapture& Capture() const { return m_Capture; }

	private:
		plat::SoundEngine* m_pEngine = nullptr;
		SCapture           m_Capture;
		std::vector<float> m_Step;
	};
}
