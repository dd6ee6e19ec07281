// SoundTestSupport.cpp -- OpenAL Soft's wave writer and loopback device for tests, captures, tone synthesis.
#include "tests/SoundTestSupport.h"

#include "platform/SoundEngine.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace test
{
	namespace
	{
		// One directory per process: OpenAL reads its configuration once, so the wave file's
		// place must outlive any single test's working directory.
		const std::filesystem::path& OutputDir()
		{
			// Never destroyed, so the exit handler below can still use it.
			static const std::filesystem::path* dir = [] {
				// The process id in the name keeps test runs going on at the same time from
				// writing into each other's wave file.
				auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
				                                    ("floebrawl-sound-" + std::to_string(getpid())));
				std::filesystem::create_directories(*d);
				// Runs at normal exit, when the static pointer is already set, so calling
				// OutputDir() again just returns the path. The error_code overload keeps a failed
				// removal from throwing during exit.
				std::atexit([] {
					std::error_code ignored;
					std::filesystem::remove_all(OutputDir(), ignored);
				});
				return d;
			}();
			return *dir;
		}

		// An in-memory file behind libsndfile's virtual I/O callbacks below, which receive it as
		// their user pointer. The position may lie past the end of the bytes.
		struct SMemoryFile
		{
			std::vector<uint8_t> bytes;
			sf_count_t           position = 0;
		};

		sf_count_t MemLength(void* user) { return sf_count_t(static_cast<SMemoryFile*>(user)->bytes.size()); }
		sf_count_t MemTell(void* user) { return static_cast<SMemoryFile*>(user)->position; }
		// A whence other than SEEK_CUR or SEEK_END counts from the start. With 100 bytes, SEEK_END
		// and -4 give 96; a target below zero returns -1 and leaves the position alone.
		sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
		{
			auto* f = static_cast<SMemoryFile*>(user);
			sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? sf_count_t(f->bytes.size()) : 0;
			if (base + offset < 0)
				return -1;
			f->position = base + offset;
			return f->position;
		}
		sf_count_t MemRead(void* out, sf_count_t count, void* user)
		{
			auto* f = static_cast<SMemoryFile*>(user);
			// Negative when an earlier seek went past the end, which the check below turns into a
			// read of 0 bytes.
			sf_count_t left = sf_count_t(f->bytes.size()) - f->position;
			if (count > left)
				count = left;
			if (count <= 0)
				return 0;
			std::memcpy(out, f->bytes.data() + f->position, size_t(count));
			f->position += count;
			return count;
		}
		sf_count_t MemWrite(const void* in, sf_count_t count, void* user)
		{
			auto* f = static_cast<SMemoryFile*>(user);
			// Grows but never shrinks: libsndfile seeks back to rewrite the header once the sizes
			// are known, and the samples after it must survive. A write past the end leaves zeros
			// in the gap.
			if (size_t(f->position + count) > f->bytes.size())
				f->bytes.resize(size_t(f->position + count));
			std::memcpy(f->bytes.data() + f->position, in, size_t(count));
			f->position += count;
			return count;
		}

		// Turns a time into a frame index clamped to the capture, so the result can serve as an
		// exclusive end. At 44100 Hz, 0.5 s is frame 22050.
		size_t Index(const SCapture& c, double seconds)
		{
			if (seconds <= 0)
				return 0;
			size_t i = size_t(seconds * c.rate);
			return i < c.Frames() ? i : c.Frames();
		}
	}

	void PrepareSoundOutput()
	{
		// The static makes this run once per process. It has to happen before OpenAL is first
		// used, since later changes to the settings would not be read.
		static const bool prepared = [] {
			const auto conf = OutputDir() / "alsoft.conf";
			std::ofstream(conf) << "[general]\n"
			                       "drivers=wave\n"
			                       "channels=stereo\n"
			                       "sample-type=int16\n"
			                       "frequency=44100\n"
			                       "stereo-mode=speakers\n"
			                       "stereo-encoding=panpot\n"
			                       "hrtf=false\n"
			                       "[wave]\n"
			                       "file="
			                    << WaveOutputPath().string() << "\n";
			setenv("ALSOFT_CONF", conf.c_str(), 1);
			// This variable would take precedence over the drivers line in the configuration file.
			unsetenv("ALSOFT_DRIVERS");
			return true;
		}();
		(void)prepared;
	}

	std::filesystem::path WaveOutputPath()
	{
		return OutputDir() / "mix.wav";
	}

	double SCapture::Rms(int channel, double from, double to) const
	{
		const auto& s = channel == 0 ? left : right;
		size_t a = Index(*this, from), b = Index(*this, to);
		if (b <= a)
			return 0.0;
		double sum = 0;
		for (size_t i = a; i < b; ++i)
			sum += double(s[i]) * s[i];
		return std::sqrt(sum / double(b - a));
	}

	// An empty window, or one past the end of the capture, yields 0, so a check for silence passes
	// there as well.
	double SCapture::Peak(int channel, double from, double to) const
	{
		const auto& s = channel == 0 ? left : right;
		double peak = 0;
		for (size_t i = Index(*this, from), b = Index(*this, to); i < b; ++i)
			peak = std::max(peak, double(std::fabs(s[i])));
		return peak;
	}

	double SCapture::Onset(float level) const
	{
		for (size_t i = 0; i < Frames(); ++i)
			if (std::fabs(left[i]) > level || std::fabs(right[i]) > level)
				return double(i) / rate;
		return -1.0;
	}

	// Joins loud frames into bursts, bridging quiet stretches such as a sine's zero crossings.
	// With a gap of 0.01 s at 44100 Hz, loud frames 441 apart stay in one burst and 442 apart
	// start a new one.
	std::vector<SCapture::SBurst> SCapture::Bursts(float level, double gap) const
	{
		std::vector<SBurst> bursts;
		const size_t quiet = size_t(gap * rate);
		size_t last = 0;
		bool   open = false;
		size_t begin = 0;
		for (size_t i = 0; i < Frames(); ++i)
		{
			if (std::fabs(left[i]) <= level && std::fabs(right[i]) <= level)
				continue;
			if (open && i - last > quiet)
			{
				// The burst ends just after its last loud frame, not at the current one, so the
				// silence is not counted in its length.
				bursts.push_back({double(begin) / rate, double(last + 1) / rate});
				open = false;
			}
			if (!open)
			{
				begin = i;
				open = true;
			}
			last = i;
		}
		// Sound that lasts until the capture ends has no later loud frame to close its burst.
		if (open)
			bursts.push_back({double(begin) / rate, double(last + 1) / rate});
		return bursts;
	}

	SCapture ReadCapture()
	{
		SCapture capture;
		SF_INFO info = {};
		SNDFILE* file = sf_open(WaveOutputPath().c_str(), SFM_READ, &info);
		if (!file)
		{
			ADD_FAILURE() << "no wave output: " << sf_strerror(nullptr);
			return capture;
		}
		capture.rate = info.samplerate;
		std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
		// Fewer frames than the header promises may arrive, so the loop below goes by the count
		// returned.
		sf_count_t n = sf_readf_float(file, frames.data(), info.frames);
		sf_close(file);
		for (sf_count_t i = 0; i < n; ++i)
		{
			capture.left.push_back(frames[size_t(i * info.channels)]);
			// A mono file is copied to both sides.
			capture.right.push_back(frames[size_t(i * info.channels + (info.channels > 1 ? 1 : 0))]);
		}
		return capture;
	}

	std::vector<uint8_t> MakeTone(double frequency, double seconds, int channels, float amplitude,
	                              EToneFormat format, int rate)
	{
		SMemoryFile out;
		SF_VIRTUAL_IO io = {&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
		SF_INFO info = {};
		info.samplerate = rate;
		info.channels = channels;
		info.format = format == EToneFormat::Wav        ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
		              : format == EToneFormat::FloatWav ? (SF_FORMAT_WAV | SF_FORMAT_FLOAT)
		                                                : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
		SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
		if (!file)
		{
			ADD_FAILURE() << "cannot write a tone: " << sf_strerror(nullptr);
			return {};
		}
		const size_t frames = size_t(seconds * rate);
		std::vector<float> samples(frames * size_t(channels));
		for (size_t i = 0; i < frames; ++i)
		{
			float v = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / rate));
			for (int c = 0; c < channels; ++c)
				samples[i * size_t(channels) + size_t(c)] = v;
		}
		sf_writef_float(file, samples.data(), sf_count_t(frames));
		// Closing completes the header and flushes encoded data into the buffer, so the bytes are
		// complete only after this.
		sf_close(file);
		return out.bytes;
	}

	void Pump(double seconds, const std::function<void()>& update)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < end)
		{
			if (update)
				update();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	// Updates before each check, so done is tested at least once even with a zero timeout, and
	// success on the last round still counts.
	bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& update, double timeout)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
		for (;;)
		{
			if (update)
				update();
			if (done())
				return true;
			if (std::chrono::steady_clock::now() >= end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	void CLoopbackMix::CreateLoopback(const std::function<void()>& make)
	{
		PrepareSoundOutput();  // the same mixing settings as the wave writer's
		// The switch is static, so it is on only while make opens its engine; engines created
		// later get a normal device.
		plat::SoundEngine::SetLoopbackForTests(true);
		make();
		plat::SoundEngine::SetLoopbackForTests(false);
	}

	void CLoopbackMix::Attach(plat::SoundEngine* engine)
	{
		m_pEngine = engine;
		// Starts an empty timeline, so a second engine in the same test does not append to the
		// first one's audio.
		m_Capture = SCapture();
		m_Capture.rate = plat::SoundEngine::kLoopbackRate;
		if (!engine || !engine->IsLoopback())
			ADD_FAILURE() << "not a loopback engine";
	}

	void CLoopbackMix::Render(double seconds, const std::function<void()>& update)
	{
		const size_t frames = size_t(plat::SoundEngine::kLoopbackRate / 100);
		// Rounded because products such as 0.29 * 100 fall just below the whole number and would
		// lose a 10 ms step if truncated.
		const long   steps = std::lround(seconds * 100);
		m_Step.resize(frames * 2);
		for (long i = 0; i < steps; ++i)
		{
			// The update comes before the mixing, so a change it makes is heard within the same 10
			// ms.
			if (update)
				update();
			if (!m_pEngine || !m_pEngine->RenderLoopback(m_Step.data(), frames))
				return;
			for (size_t f = 0; f < frames; ++f)
			{
				m_Capture.left.push_back(m_Step[2 * f]);
				m_Capture.right.push_back(m_Step[2 * f + 1]);
			}
		}
	}
}
