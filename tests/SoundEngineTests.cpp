// SoundEngineTests.cpp -- the OpenAL sound engine, heard through OpenAL Soft's loopback device and wave writer.
#include "platform/SoundEngine.h"
#include "tests/SoundTestSupport.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

using plat::ESoundStreamMode;
using plat::Sound;
using plat::SoundEngine;
using plat::SoundSource;
using test::EToneFormat;
using test::MakeTone;

namespace
{
	// OpenAL Soft's pan law puts a centred mono voice at this fraction of its level on each
	// of two speakers.
	constexpr double kCentreGain = 0.596;

	// An engine on the loopback device: it mixes only when the test renders, so where a sound
	// lands in the capture depends on what the test did before each render and on nothing else.
	class Session
	{
	public:
		Session()
		{
			test::CLoopbackMix::CreateLoopback([this] { m_pEngine = SoundEngine::Create(); });
			m_Mix.Attach(m_pEngine);
		}
		~Session()
		{
			if (m_pEngine)
				m_pEngine->Release();
		}
		SoundEngine* operator->() const { return m_pEngine; }
		SoundEngine* Get() const { return m_pEngine; }
		// Seconds of audio rendered: where a sound started now is heard.
		double Now() const { return m_Mix.Now(); }
		// Renders the given seconds, updating the engine every 10 ms as a frame loop does.
		void Pump(double seconds)
		{
			m_Mix.Render(seconds, [this] { m_pEngine->Update(); });
		}
		// Renders without updating the engine, as a frame loop that hangs.
		void Stall(double seconds) { m_Mix.Render(seconds); }
		SoundSource* Add(const std::vector<uint8_t>& bytes, ESoundStreamMode mode = ESoundStreamMode::Auto,
		                 bool preload = true)
		{
			SoundSource* s = m_pEngine->AddSource("tone", bytes.data(), bytes.size(), mode, preload);
			EXPECT_NE(s, nullptr) << m_pEngine->GetLastError();
			return s;
		}
		test::SCapture Close()
		{
			test::SCapture capture = m_Mix.Capture();
			m_pEngine->Release();
			m_pEngine = nullptr;
			return capture;
		}

	private:
		SoundEngine*      m_pEngine = nullptr;
		test::CLoopbackMix m_Mix;
	};
}

TEST(SoundEngine, TwoDimensionalSoundsPlayAtTheirVolume)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	struct Case
	{
		int   channels;
		float volume;
		double expectedPeak;  // on each speaker, for a tone of amplitude 0.8
	} cases[] = {
		{2, 1.0f, 0.8},                  // stereo passes through as it is
		{2, 0.5f, 0.4},
		{1, 1.0f, 0.8 * kCentreGain},    // mono is centred
		{1, 0.25f, 0.2 * kCentreGain},
		{1, 0.0f, 0.0},
	};
	double started[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SoundSource* source = s.Add(MakeTone(440, 0.12, cases[i].channels, 0.8f));
		ASSERT_NE(source, nullptr);
		Sound* sound = s->Play2D(source, false, true);
		ASSERT_NE(sound, nullptr) << s->GetLastError();
		sound->SetVolume(cases[i].volume);
		sound->SetPaused(false);
		started[i] = s.Now();
		s.Pump(0.16);
		EXPECT_TRUE(sound->IsFinished()) << i;
	}
	const test::SCapture c = s.Close();
	for (size_t i = 0; i < std::size(cases); ++i)
		for (int ch = 0; ch < 2; ++ch)
			EXPECT_NEAR(c.Peak(ch, started[i] + 0.03, started[i] + 0.09), cases[i].expectedPeak, 0.03)
			    << "case " << i << " channel " << ch;
}

TEST(SoundEngine, ThreeDimensionalSoundsArePannedAndFadeWithDistance)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* near = s.Add(MakeTone(440, 0.12, 1, 0.8f));
	SoundSource* far = s.Add(MakeTone(440, 0.12, 1, 0.8f));
	ASSERT_TRUE(near && far);
	near->SetDefaultMinDistance(2.0f);
	far->SetDefaultMinDistance(2.0f);

	struct Case
	{
		const char*       what;
		plat::SoundVector listener, look, soundAt;
		double            left, right;
	} cases[] = {
		// OpenAL's space is right-handed: looking down -z, -x is on the left.
		{"left", {0, 0, 0}, {0, 0, -1}, {-4, 0, 0}, 0.4, 0.0},
		{"right", {0, 0, 0}, {0, 0, -1}, {4, 0, 0}, 0.0, 0.4},
		{"inside the minimum distance", {10, 0, 0}, {0, 0, -1}, {10, 0, -1.5f}, 0.8 * kCentreGain, 0.8 * kCentreGain},
		{"four minimum distances away", {10, 0, 0}, {0, 0, -1}, {10, 0, -8}, 0.2 * kCentreGain, 0.2 * kCentreGain},
		// Turned to look down +x, the -z side is the left.
		{"turned listener", {0, 0, 0}, {1, 0, 0}, {0, 0, -4}, 0.4, 0.0},
	};
	double started[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		s->SetListener(cases[i].listener, cases[i].look, {0, 0, 0}, {0, 1, 0});
		Sound* sound = s->Play3D(i % 2 ? far : near, cases[i].soundAt, false, false);
		ASSERT_NE(sound, nullptr) << s->GetLastError();
		started[i] = s.Now();
		s.Pump(0.16);
	}
	const test::SCapture c = s.Close();
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		EXPECT_NEAR(c.Peak(0, started[i] + 0.03, started[i] + 0.09), cases[i].left, 0.03) << cases[i].what;
		EXPECT_NEAR(c.Peak(1, started[i] + 0.03, started[i] + 0.09), cases[i].right, 0.03) << cases[i].what;
	}
}

TEST(SoundEngine, LoopsPlayOnPausesHoldAndStopsEnd)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* source = s.Add(MakeTone(440, 0.1, 2, 0.5f));
	ASSERT_NE(source, nullptr);

	Sound* once = s->Play2D(source, false, false);
	Sound* looped = s->Play2D(source, true, false);
	ASSERT_TRUE(once && looped);
	s.Pump(0.35);
	EXPECT_TRUE(once->IsFinished());
	EXPECT_FALSE(looped->IsFinished());
	const double stillLooping = s.Now();

	looped->SetPaused(true);
	EXPECT_TRUE(looped->IsPaused());
	s.Pump(0.15);
	EXPECT_FALSE(looped->IsFinished());  // paused is not finished
	const double paused = s.Now();
	looped->SetPaused(false);
	s.Pump(0.15);
	const double resumed = s.Now();
	looped->Stop();
	EXPECT_TRUE(looped->IsFinished());
	looped->SetPaused(false);  // a stopped sound stays stopped
	EXPECT_TRUE(looped->IsFinished());
	s.Pump(0.15);
	const double stopped = s.Now();

	const test::SCapture c = s.Close();
	// Heard while looping and again once resumed, silent while paused and once stopped.
	const auto bursts = c.Bursts();
	ASSERT_EQ(bursts.size(), 2u);
	EXPECT_NEAR(bursts[0].begin, 0.0, 0.002);
	EXPECT_NEAR(bursts[0].end, stillLooping, 0.002);  // more than three times the file's length
	EXPECT_NEAR(bursts[1].begin, paused, 0.002);
	EXPECT_NEAR(bursts[1].end, resumed, 0.002);
	EXPECT_LT(c.Peak(0, resumed + 0.002, stopped), 0.01);
	// The loop wraps without a gap, before the pause and after it.
	for (double t = 0.005; t + 0.02 < stillLooping; t += 0.02)
		EXPECT_GT(c.Rms(0, t, t + 0.02), 0.3) << "gap at " << t;
	for (double t = paused + 0.005; t + 0.02 < resumed; t += 0.02)
		EXPECT_GT(c.Rms(0, t, t + 0.02), 0.3) << "gap at " << t;
}

TEST(SoundEngine, StartedPausedIsSilentUntilUnpaused)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* source = s.Add(MakeTone(440, 0.15, 1, 0.5f));
	ASSERT_NE(source, nullptr);
	Sound* sound = s->Play3D(source, {0, 0, -1}, false, true);
	ASSERT_NE(sound, nullptr);
	s.Pump(0.2);
	EXPECT_FALSE(sound->IsFinished());
	const double unpaused = s.Now();
	sound->SetPaused(false);
	s.Pump(0.25);
	EXPECT_TRUE(sound->IsFinished());
	// Unpausing a sound that has played out must not start it again.
	sound->SetPaused(true);
	sound->SetPaused(false);
	EXPECT_TRUE(sound->IsFinished());
	const test::SCapture c = s.Close();
	EXPECT_GE(c.Onset(), unpaused);
	EXPECT_LT(c.Onset(), unpaused + 0.001);
}

TEST(SoundEngine, StreamsPlayWithoutGapsAndWrapWhenLooped)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	// At 192 kHz one stream buffer lasts under 0.1 s, so these need many refills.
	const auto once = MakeTone(440, 0.6, 1, 0.5f, EToneFormat::Wav, 192000);
	const auto loop = MakeTone(660, 0.15, 2, 0.5f, EToneFormat::Wav, 192000);
	SoundSource* onceSource = s.Add(once, ESoundStreamMode::Stream);
	SoundSource* loopSource = s.Add(loop, ESoundStreamMode::Stream);
	ASSERT_TRUE(onceSource && loopSource);
	EXPECT_TRUE(onceSource->IsStreamed());
	EXPECT_NEAR(onceSource->GetLength(), 0.6, 1e-3);

	Sound* a = s->Play2D(onceSource, false, false);
	const double start = s.Now();
	s.Pump(0.75);
	EXPECT_TRUE(a->IsFinished());
	Sound* b = s->Play2D(loopSource, true, false);
	const double loopStart = s.Now();
	s.Pump(0.6);
	EXPECT_FALSE(b->IsFinished());
	b->Stop();
	EXPECT_TRUE(b->IsFinished());
	const double loopEnd = s.Now();
	s.Pump(0.1);

	// A frame loop that stalls for longer than the queued buffers last starves the stream:
	// that is not its end, and the next Update carries on where it ran dry.
	Sound* starved = s->Play2D(onceSource, false, false);
	const double starvedStart = s.Now();
	s.Stall(0.5);
	EXPECT_FALSE(starved->IsFinished());
	s.Pump(0.5);
	EXPECT_TRUE(starved->IsFinished());

	const test::SCapture c = s.Close();
	for (double t = start; t + 0.02 <= start + 0.6; t += 0.02)
		EXPECT_GT(c.Rms(0, t, t + 0.02), 0.15) << "gap at " << t - start;
	for (double t = loopStart; t + 0.02 <= loopEnd; t += 0.02)
		EXPECT_GT(c.Rms(1, t, t + 0.02), 0.2) << "looped stream gap at " << t - loopStart;
	const auto bursts = c.Bursts();
	ASSERT_EQ(bursts.size(), 4u);
	EXPECT_NEAR(bursts[0].Length(), 0.6, 0.002);
	EXPECT_NEAR(bursts[1].Length(), loopEnd - loopStart, 0.002);
	// The starved stream went quiet once its queue ran out and played the rest when fed.
	EXPECT_NEAR(bursts[2].begin, starvedStart, 0.002);
	EXPECT_LT(bursts[2].end, starvedStart + 0.5);
	EXPECT_NEAR(bursts[2].Length() + bursts[3].Length(), 0.6, 0.002);
}

TEST(SoundEngine, WavAndOggFromMemoryDecodeNowOrAtFirstPlay)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	struct Case
	{
		EToneFormat      format;
		ESoundStreamMode mode;
		bool             preload;
	} cases[] = {
		{EToneFormat::Ogg, ESoundStreamMode::Auto, true},
		{EToneFormat::Ogg, ESoundStreamMode::Decode, false},
		{EToneFormat::Ogg, ESoundStreamMode::Stream, false},
		{EToneFormat::Wav, ESoundStreamMode::Auto, false},
	};
	double started[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SoundSource* source = s.Add(MakeTone(440, 0.12, 2, 0.5f, cases[i].format), cases[i].mode, cases[i].preload);
		ASSERT_NE(source, nullptr) << i;
		EXPECT_EQ(source->GetChannels(), 2u);
		EXPECT_EQ(source->GetSampleRate(), 44100u);
		EXPECT_EQ(source->IsStreamed(), cases[i].mode == ESoundStreamMode::Stream);
		ASSERT_NE(s->Play2D(source, false, false), nullptr) << s->GetLastError();
		started[i] = s.Now();
		s.Pump(0.16);
	}
	const test::SCapture c = s.Close();
	for (size_t i = 0; i < std::size(cases); ++i)
		EXPECT_NEAR(c.Peak(0, started[i] + 0.03, started[i] + 0.09), 0.5, 0.05) << i;
}

TEST(SoundEngine, SamplesBeyondFullScaleAreClippedNotWrapped)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	// A floating-point file that overshoots full scale by half.
	const double frequency = 441;
	SoundSource* decoded = s.Add(MakeTone(frequency, 0.12, 2, 1.5f, EToneFormat::FloatWav), ESoundStreamMode::Decode);
	SoundSource* streamed = s.Add(MakeTone(frequency, 0.12, 2, 1.5f, EToneFormat::FloatWav), ESoundStreamMode::Stream);
	ASSERT_TRUE(decoded && streamed);
	double started[2];
	for (int i = 0; i < 2; ++i)
	{
		Sound* sound = s->Play2D(i ? streamed : decoded, false, false);
		ASSERT_NE(sound, nullptr);
		sound->SetVolume(0.5f);
		started[i] = s.Now();
		s.Pump(0.16);
	}
	double sum = 0;
	const int steps = 10000;
	for (int i = 0; i < steps; ++i)
	{
		double v = std::clamp(1.5 * std::sin(2 * M_PI * i / steps), -1.0, 1.0) * 0.5;
		sum += v * v;
	}
	const double clippedRms = std::sqrt(sum / steps);
	const test::SCapture c = s.Close();
	for (int i = 0; i < 2; ++i)
		EXPECT_NEAR(c.Rms(0, started[i] + 0.03, started[i] + 0.09), clippedRms, 0.02) << (i ? "streamed" : "decoded");
}

TEST(SoundEngine, LongFilesStreamAndShortOnesAreDecodedInAutoMode)
{
	SoundEngine* e = SoundEngine::Create("No Such Device");  // decisions do not need a device
	const auto shortTone = MakeTone(440, 0.5, 2, 0.5f);
	const auto longTone = MakeTone(440, 8.0, 2, 0.5f, EToneFormat::Ogg);
	SoundSource* a = e->AddSource("short", shortTone.data(), shortTone.size());
	SoundSource* b = e->AddSource("long", longTone.data(), longTone.size());
	ASSERT_TRUE(a && b);
	EXPECT_FALSE(a->IsStreamed());
	EXPECT_TRUE(b->IsStreamed());
	EXPECT_NEAR(b->GetLength(), 8.0, 0.01);
	e->Release();
}

TEST(SoundEngine, FilesThatAreNotPlayableSoundsAreRefused)
{
	test::PrepareSoundOutput();
	SoundEngine* e = SoundEngine::Create();
	std::vector<uint8_t> good = MakeTone(440, 0.1, 1, 0.5f);
	std::vector<uint8_t> truncated(good.begin(), good.begin() + 20);
	std::vector<uint8_t> garbage(400, 0x5A);
	std::vector<uint8_t> surround = MakeTone(440, 0.1, 6, 0.5f);
	std::vector<uint8_t> silentFile = MakeTone(440, 0.0, 1, 0.5f);
	std::vector<uint8_t> empty;
	const struct
	{
		const char*                 what;
		const std::vector<uint8_t>* bytes;
	} cases[] = {
		{"truncated header", &truncated}, {"garbage", &garbage}, {"six channels", &surround},
		{"no frames", &silentFile},       {"empty", &empty},
	};
	for (const auto& c : cases)
	{
		for (ESoundStreamMode mode : {ESoundStreamMode::Decode, ESoundStreamMode::Stream})
		{
			EXPECT_EQ(e->AddSource(c.what, c.bytes->data(), c.bytes->size(), mode), nullptr) << c.what;
			EXPECT_STRNE(e->GetLastError(), "") << c.what;
		}
	}
	EXPECT_EQ(e->GetSourceCount(), 0u);
	EXPECT_EQ(e->Play2D(nullptr, false, false), nullptr);
	EXPECT_NE(e->AddSource("good", good.data(), good.size()), nullptr);
	e->Release();
}

// Cut short, an Ogg file loses the last page that tells its length: libsndfile then claims
// 2^63 - 1 frames. Wherever the cut falls, the file is refused, or it is taken with the
// length that can really be decoded and plays that.
TEST(SoundEngine, OggFilesCutShortAreRefusedOrKeepWhatCanBeDecoded)
{
	test::PrepareSoundOutput();
	SoundEngine* e = SoundEngine::Create();
	const std::vector<uint8_t> ogg = MakeTone(440, 8.0, 2, 0.5f, EToneFormat::Ogg);
	size_t refused = 0, kept = 0;
	for (size_t cut = ogg.size() / 16; cut < ogg.size(); cut += ogg.size() / 16)
		for (ESoundStreamMode mode : {ESoundStreamMode::Auto, ESoundStreamMode::Stream})
		{
			SoundSource* source = e->AddSource("cut", ogg.data(), cut, mode, true);
			if (!source)
			{
				EXPECT_STRNE(e->GetLastError(), "") << cut;
				++refused;
				continue;
			}
			++kept;
			EXPECT_GT(source->GetLength(), 0.0) << cut;
			EXPECT_LE(source->GetLength(), 8.0) << cut;
			Sound* sound = e->Play2D(source, false, false);
			EXPECT_NE(sound, nullptr) << cut << ": " << e->GetLastError();
			if (sound)
				sound->Release();
		}
	EXPECT_GT(refused, 0u);
	EXPECT_GT(kept, 0u);
	e->Release();
}

TEST(SoundEngine, ReleasedSoundsPlayOnAndAreReclaimedWhenFinished)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* source = s.Add(MakeTone(440, 0.1, 1, 0.5f));
	ASSERT_NE(source, nullptr);
	s->Play2D(source, false, false)->Release();
	s->Play3D(source, {0, 0, -1}, true, false)->Release();
	Sound* kept = s->Play2D(source, false, false);
	s.Pump(0.25);
	// The finished one-shot is gone; the looped one plays on; a held handle stays valid.
	EXPECT_EQ(s->GetSoundCount(), 2u);
	EXPECT_TRUE(kept->IsFinished());
	const double looping = s.Now();
	s->StopAll();
	s->Update();
	EXPECT_EQ(s->GetSoundCount(), 1u);
	kept->Release();
	s->Update();
	EXPECT_EQ(s->GetSoundCount(), 0u);
	const test::SCapture c = s.Close();
	EXPECT_GT(c.Rms(0, looping - 0.1, looping - 0.03), 0.1);
}

TEST(SoundEngine, WithoutADeviceEverythingWorksSilently)
{
	SoundEngine* e = SoundEngine::Create("No Such Device");
	ASSERT_NE(e, nullptr);
	EXPECT_FALSE(e->HasDevice());
	EXPECT_STRNE(e->GetDeviceError(), "");

	// Progress is kept by the wall clock here, so every check leaves half a second or more
	// for a test thread that a busy machine holds up.
	const auto tone = MakeTone(440, 0.1, 1, 0.5f);
	const auto music = MakeTone(440, 0.1, 2, 0.5f, EToneFormat::Ogg);
	const auto longTone = MakeTone(440, 0.7, 1, 0.5f);
	SoundSource* effect = e->AddSource("effect", tone.data(), tone.size());
	SoundSource* stream = e->AddSource("music", music.data(), music.size(), ESoundStreamMode::Stream);
	SoundSource* slow = e->AddSource("slow", longTone.data(), longTone.size());
	ASSERT_TRUE(effect && stream && slow);
	std::vector<uint8_t> garbage(100, 1);
	EXPECT_EQ(e->AddSource("bad", garbage.data(), garbage.size()), nullptr);  // still checked

	e->SetListener({1, 2, 3}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0});
	Sound* once = e->Play3D(effect, {1, 0, 0}, false, false);
	Sound* streamed = e->Play2D(stream, false, false);
	Sound* looped = e->Play2D(effect, true, false);
	Sound* longer = e->Play2D(slow, false, false);
	Sound* held = e->Play2D(slow, false, true);
	ASSERT_TRUE(once && streamed && looped && longer && held);
	once->SetVolume(0.5f);
	once->SetPosition({2, 0, 0});
	once->SetVelocity({1, 0, 0});
	EXPECT_EQ(once->GetPosition().x, 2.0f);
	test::Pump(0.2, [&] { e->Update(); });
	// Sounds still take their time to play out.
	EXPECT_TRUE(once->IsFinished());
	EXPECT_TRUE(streamed->IsFinished());
	EXPECT_FALSE(longer->IsFinished());
	EXPECT_FALSE(looped->IsFinished());
	EXPECT_FALSE(held->IsFinished());
	held->SetPaused(false);
	test::Pump(0.05, [&] { e->Update(); });
	held->SetPaused(true);
	test::Pump(0.7, [&] { e->Update(); });
	EXPECT_FALSE(held->IsFinished());  // paused time does not count
	held->SetPaused(false);
	test::Pump(0.7, [&] { e->Update(); });
	EXPECT_TRUE(held->IsFinished());
	EXPECT_TRUE(longer->IsFinished());
	EXPECT_FALSE(looped->IsFinished());
	e->StopAll();
	EXPECT_TRUE(looped->IsFinished());
	for (Sound* s : {once, streamed, looped, longer, held})
		s->Release();
	e->Update();
	EXPECT_EQ(e->GetSoundCount(), 0u);
	e->Release();
}

TEST(SoundEngine, DegenerateListenerAndPositionsAreIgnored)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* source = s.Add(MakeTone(440, 0.12, 1, 0.8f));
	ASSERT_NE(source, nullptr);
	s->SetListener({0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0});
	// Looking straight along up, or nowhere, keeps the orientation it had.
	s->SetListener({0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0});
	s->SetListener({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0});
	const float inf = std::numeric_limits<float>::infinity();
	Sound* sound = s->Play3D(source, {-4, 0, 0}, false, false);
	sound->SetPosition({inf, 0, 0});
	sound->SetVelocity({0, inf, 0});
	EXPECT_EQ(sound->GetPosition().x, -4.0f);
	const double started = s.Now();
	s.Pump(0.16);
	const test::SCapture c = s.Close();
	EXPECT_NEAR(c.Peak(0, started + 0.03, started + 0.09), 0.8 / 4, 0.03);
	EXPECT_LT(c.Peak(1, started + 0.03, started + 0.09), 0.01);
}

TEST(SoundEngine, RunningOutOfVoicesRefusesNewSoundsUntilOldOnesAreGone)
{
	Session s;
	ASSERT_TRUE(s->HasDevice()) << s->GetDeviceError();
	SoundSource* source = s.Add(MakeTone(440, 0.05, 1, 0.01f));
	ASSERT_NE(source, nullptr);
	std::vector<Sound*> playing;
	bool refused = false;
	for (int i = 0; i < 2000 && !refused; ++i)
	{
		Sound* sound = s->Play2D(source, true, false);
		refused = sound == nullptr;
		if (sound)
			playing.push_back(sound);
	}
	ASSERT_TRUE(refused) << "the mixer never ran out of voices";
	EXPECT_STREQ(s->GetLastError(), "every voice of the mixer is in use");
	EXPECT_EQ(s->GetSoundCount(), playing.size());
	s->StopAll();
	for (Sound* sound : playing)
		sound->Release();
	s->Update();
	EXPECT_EQ(s->GetSoundCount(), 0u);
	EXPECT_NE(s->Play2D(source, false, false), nullptr);
}


// The one engine test on a real output device: OpenAL Soft's wave writer, which mixes on its
// own thread in real time and falls behind the clock on a busy machine. So nothing here is
// placed by the clock: the test waits until the mixer reports each sound finished, silent
// sounds waited for in the same way keep the sounds apart in the file, and each sound is then
// found in the written signal itself.
TEST(SoundEngine, TheOutputDeviceWritesWhatIsPlayed)
{
	test::PrepareSoundOutput();
	SoundEngine* e = SoundEngine::Create();
	ASSERT_TRUE(e->HasDevice()) << e->GetDeviceError();
	EXPECT_FALSE(e->IsLoopback());
	auto add = [&](const std::vector<uint8_t>& bytes) {
		SoundSource* source = e->AddSource("tone", bytes.data(), bytes.size());
		EXPECT_NE(source, nullptr) << e->GetLastError();
		return source;
	};
	SoundSource* stereo = add(MakeTone(440, 0.12, 2, 0.8f));
	SoundSource* mono = add(MakeTone(440, 0.12, 1, 0.8f));
	SoundSource* loop = add(MakeTone(440, 0.1, 2, 0.5f));
	SoundSource* gap = add(MakeTone(440, 0.08, 2, 0.0f));
	SoundSource* timer = add(MakeTone(440, 0.4, 2, 0.0f));
	ASSERT_TRUE(stereo && mono && loop && gap && timer);
	mono->SetDefaultMinDistance(2.0f);
	e->SetListener({0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0});

	auto playOut = [&](Sound* sound) {
		ASSERT_NE(sound, nullptr) << e->GetLastError();
		EXPECT_TRUE(test::PumpUntil([&] { return sound->IsFinished(); }, [&] { e->Update(); }))
		    << "the mixer never finished a sound";
		sound->Release();
	};
	Sound* quieter = e->Play2D(stereo, false, true);
	ASSERT_NE(quieter, nullptr);
	quieter->SetVolume(0.5f);
	quieter->SetPaused(false);
	playOut(quieter);
	playOut(e->Play2D(gap, false, false));
	playOut(e->Play3D(mono, {-4, 0, 0}, false, false));
	playOut(e->Play2D(gap, false, false));
	playOut(e->Play3D(mono, {4, 0, 0}, false, false));
	playOut(e->Play2D(gap, false, false));
	// The loop plays at least as long as the silent timer started after it.
	Sound* looped = e->Play2D(loop, true, false);
	ASSERT_NE(looped, nullptr);
	playOut(e->Play2D(timer, false, false));
	EXPECT_FALSE(looped->IsFinished());
	looped->Stop();
	EXPECT_TRUE(looped->IsFinished());
	playOut(e->Play2D(gap, false, false));
	e->Release();

	const test::SCapture c = test::ReadCapture();
	const auto bursts = c.Bursts();
	ASSERT_EQ(bursts.size(), 4u);
	const struct
	{
		const char* what;
		double      left, right;
	} tones[] = {{"stereo at half volume", 0.4, 0.4}, {"left", 0.4, 0.0}, {"right", 0.0, 0.4}};
	for (size_t i = 0; i < std::size(tones); ++i)
	{
		EXPECT_NEAR(bursts[i].Length(), 0.12, 0.003) << tones[i].what;
		EXPECT_NEAR(c.Peak(0, bursts[i].begin + 0.02, bursts[i].end - 0.02), tones[i].left, 0.03) << tones[i].what;
		EXPECT_NEAR(c.Peak(1, bursts[i].begin + 0.02, bursts[i].end - 0.02), tones[i].right, 0.03) << tones[i].what;
	}
	const auto& held = bursts[3];
	EXPECT_GT(held.Length(), 0.39);
	for (double t = held.begin + 0.005; t + 0.02 < held.end; t += 0.02)
		EXPECT_GT(c.Rms(0, t, t + 0.02), 0.3) << "loop gap at " << t - held.begin;
	// Stopped for good: the gap that followed is silent to the end of the file.
	EXPECT_GT(c.Seconds() - held.end, 0.07);
}
