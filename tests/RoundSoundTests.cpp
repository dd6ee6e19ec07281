// RoundSoundTests.cpp -- what a round sounds like: the real game heard through OpenAL Soft's wave
// writer, and every alias the game plays loaded from the installed sound list and heard.
#include "engine/mxCFileSystem.h"
#include "engine/mxCVector3.h"
#include "game/CSoundManager.h"
#include "tests/SoundTestSupport.h"
#include "tests/TestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// Runs floebrawl in the current directory with OpenAL Soft writing its mix to out.wav;
	// returns its exit status, output in out.txt. The leak report is off as in the
	// application tests (the GL driver unloaded at exit leaves nameless blocks).
	int RunGameHeard(const std::string& arguments)
	{
		test::WriteText("alsoft.conf", "[general]\n"
		                               "drivers=wave\n"
		                               "channels=stereo\n"
		                               "sample-type=int16\n"
		                               "frequency=44100\n"
		                               "hrtf=false\n"
		                               "[wave]\n"
		                               "file=out.wav\n");
		const std::string command = std::string("ALSOFT_DRIVERS= ALSOFT_CONF=alsoft.conf "
		                                        "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" '") +
		                            FLOEBRAWL_GAME_DIR + "/floebrawl' " + arguments + " > out.txt 2>&1";
		const int status = std::system(command.c_str());
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	void LinkContent()
	{
		for (const char* folder : {"data", "textures"})
			fs::create_directory_symlink(fs::path(FLOEBRAWL_GAME_DIR) / folder, folder);
	}

	// The written mix, down to one channel.
	bool ReadMono(const char* path, std::vector<float>& mono, int& rate)
	{
		SF_INFO info = {};
		SNDFILE* file = sf_open(path, SFM_READ, &info);
		if (!file)
			return false;
		std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
		const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
		sf_close(file);
		rate = info.samplerate;
		mono.assign(size_t(got), 0.0f);
		for (size_t f = 0; f < mono.size(); ++f)
		{
			for (int c = 0; c < info.channels; ++c)
				mono[f] += frames[f * size_t(info.channels) + size_t(c)];
			mono[f] /= float(info.channels);
		}
		return got > 0;
	}

	// Power of one frequency over a window (Goertzel), per sample.
	double ToneAt(const std::vector<float>& s, size_t from, size_t length, double frequency, int rate)
	{
		const double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
		double a = 0, b = 0;
		for (size_t i = from; i < from + length; ++i)
		{
			const double c = s[i] + k * a - b;
			b = a;
			a = c;
		}
		return (a * a + b * b - k * a * b) / double(length * length);
	}

	double Rms(const std::vector<float>& s, size_t from, size_t to)
	{
		double sum = 0;
		for (size_t i = from; i < to; ++i)
			sum += double(s[i]) * s[i];
		return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
	}

	// Where a tone stands clearly above the notes a little below and above it: the windows
	// (in seconds) where all the given frequencies do, so a chord is told from one of its notes.
	std::vector<double> ToneWindows(const std::vector<float>& s, int rate, std::vector<double> frequencies)
	{
		const size_t window = 2048, hop = 1024;
		std::vector<double> at;
		for (size_t from = 0; from + window <= s.size(); from += hop)
		{
			bool all = true;
			for (double f : frequencies)
			{
				const double on = ToneAt(s, from, window, f, rate);
				const double off = std::max(ToneAt(s, from, window, f * 0.84, rate), ToneAt(s, from, window, f * 1.19, rate));
				all = all && on > 1e-5 && on > 10.0 * off;
			}
			if (all)
				at.push_back(double(from) / rate);
		}
		return at;
	}

	std::vector<std::string> SoundErrorLines(const std::string& log)
	{
		std::vector<std::string> lines;
		size_t start = 0;
		while (start < log.size())
		{
			size_t end = log.find('\n', start);
			if (end == std::string::npos)
				end = log.size();
			const std::string line = log.substr(start, end - start);
			for (const char* bad : {"Unable to load", "Unable to locate", "Trying to play invalid sound", "CSoundManager::"})
				if (line.find(bad) != std::string::npos && line.find("Destroying CSoundManager") == std::string::npos)
				{
					lines.push_back(line);
					break;
				}
			start = end + 1;
		}
		return lines;
	}
}

class RoundSoundTest : public test::EngineTest {};

// A round's start heard from the game itself: ambiance from the set-up on, the three countdown
// beeps (their own notes: E5, A5, then the E6-A6 chord of the start), and no sound missing.
// Frames of 1/30 s: the beeps fall in frames 45, 90 and 135. The wave writer keeps wall-clock
// time and the frames take whatever the machine gives them, so the notes are looked for over
// the whole mix and only their order is checked. A small window keeps the frames quick.
TEST_F(RoundSoundTest, TheCountdownBeepsAreHeardInOrderOverTheAmbianceAndNoSoundIsMissing)
{
	LinkContent();
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<graphics><width value=\"160\" /><height value=\"120\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	ASSERT_EQ(RunGameHeard("--no-splash --round 2:floebrawl --seed 1 --fixed-step 0.0333333 --frames 200"), 0)
	    << test::ReadText("out.txt");

	const std::string log = test::ReadText("mxLog.txt");
	EXPECT_NE(log.find("Destroying CSoundManager"), std::string::npos) << "the sound manager never ran";
	EXPECT_TRUE(SoundErrorLines(log).empty()) << SoundErrorLines(log).front();
	if (test::Exists("mxError.txt"))
	{
		const std::vector<std::string> errors = SoundErrorLines(test::ReadText("mxError.txt"));
		EXPECT_TRUE(errors.empty()) << errors.front();
	}

	std::vector<float> mix;
	int rate = 0;
	ASSERT_TRUE(ReadMono("out.wav", mix, rate)) << "no mix written";
	ASSERT_EQ(rate, 44100);
	ASSERT_GT(mix.size(), size_t(rate)) << "under a second of mix";
	EXPECT_GT(Rms(mix, 0, mix.size()), 0.005) << "the round is silent";

	const std::vector<double> three = ToneWindows(mix, rate, {659.3});
	const std::vector<double> two = ToneWindows(mix, rate, {880.0});
	const std::vector<double> go = ToneWindows(mix, rate, {1318.5, 1760.0});
	ASSERT_FALSE(three.empty()) << "first beep not heard";
	ASSERT_FALSE(two.empty()) << "second beep not heard";
	ASSERT_FALSE(go.empty()) << "start beep not heard";
	// Two windows of slack: a frame's sounds start in the mixer's next period.
	const double slack = 2048.0 / rate;
	EXPECT_LE(three.front(), two.front() + slack);
	EXPECT_LE(two.front(), go.front() + slack);
	// A beep is short: it is not heard all through the round.
	EXPECT_LT(double(two.size()) * 1024.0 / rate, 1.0);

	// The ambiance starts with the round, before the first beep.
	const size_t beep = size_t(three.front() * rate);
	bool before = false;
	for (size_t from = 0; from + 2048 <= beep && !before; from += 1024)
		before = Rms(mix, from, from + 2048) > 0.001;
	EXPECT_TRUE(before) << "nothing heard before the first beep";
}

namespace
{
	enum EPlay
	{
		P_2D,
		P_3D,
		P_FOLLOW
	};
	struct SPlayed
	{
		const char* m_szAlias;
		EPlay m_ePlay;
	};
	// Every alias the game plays, as it plays it.
	const SPlayed kPlayed[] = {
	    {"ambiance", P_2D},           {"countdownbeep_1", P_2D},     {"countdownbeep_2", P_2D},
	    {"countdownbeep_3", P_2D},    {"menu_back", P_2D},           {"menu_forward", P_2D},
	    {"menu_selectpenguin", P_2D}, {"music_countdown", P_2D},     {"music_game", P_2D},
	    {"music_menu", P_2D},         {"music_scoreboard", P_2D},    {"music_victory", P_2D},
	    {"egg_drop_ice", P_3D},       {"egg_drop_nest", P_3D},       {"egg_pick_ice", P_3D},
	    {"egg_pick_nest", P_3D},      {"player_kick", P_3D},         {"player_step", P_3D},
	    {"player_step_stone", P_3D},  {"player_water", P_3D},        {"player_water2", P_3D},
	    {"powerup_land", P_3D},       {"powerup_swap", P_3D},        {"player_kicked", P_FOLLOW},
	    {"player_pickuppowerup", P_FOLLOW}, {"player_victory", P_FOLLOW}, {"powerup_fire_end", P_FOLLOW},
	    {"powerup_fire_loop", P_FOLLOW},    {"powerup_fire_start", P_FOLLOW}, {"powerup_stone_end", P_FOLLOW},
	    {"powerup_stone_loop", P_FOLLOW},   {"powerup_stone_start", P_FOLLOW},
	};
}

// The installed list read as the game reads it: every alias loads without an error and each
// one, played alone the way the game plays it, is heard.
TEST_F(RoundSoundTest, EveryAliasTheGamePlaysLoadsFromTheInstalledListAndIsHeard)
{
	LinkContent();
	mxCFileSystem fileSystem;
	fileSystem.Init();
	CSoundManager manager;
	bool created = false;
	test::CLoopbackMix::CreateLoopback([&] { created = manager.Create(&fileSystem); });
	ASSERT_TRUE(created);
	test::CLoopbackMix mix;
	mix.Attach(manager.GetEngine());
	ASSERT_TRUE(manager.Load("data/sounds.xml", true));
	manager.SetListener(mxCVector3(0, 0, 0), mxCVector3(0, 0, 1));

	const mxCVector3 near(0.0f, 0.0f, 1.0f);
	const mxCVector3 still(0.0f, 0.0f, 0.0f);
	for (const SPlayed& p : kPlayed)
	{
		const std::vector<plat::SoundSource*>* sources = manager.FindSources(p.m_szAlias);
		EXPECT_TRUE(sources && !sources->empty()) << p.m_szAlias << " is not defined";
		CSoundManager::SoundHandle h = p.m_ePlay == P_2D ? manager.PlaySound2D(p.m_szAlias, 1.0f, false)
		                               : p.m_ePlay == P_3D ? manager.PlaySound3D(p.m_szAlias, &near, false)
		                                                   : manager.PlaySound3D(p.m_szAlias, &near, false, &still);
		EXPECT_NE(h, nullptr) << p.m_szAlias;
		const double from = mix.Now();
		mix.Render(0.25, [&] { manager.Update(0.01f); });
		// A one-shot that has finished is already released by the manager, so its handle
		// is not ours to touch any more; stop whatever still plays through the engine.
		manager.GetEngine()->StopAll();
		manager.Update(0.01f);
		const test::SCapture& heard = mix.Capture();
		EXPECT_GT(std::max(heard.Peak(0, from, mix.Now()), heard.Peak(1, from, mix.Now())), 0.01)
		    << p.m_szAlias << " is silent";
	}
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
	manager.DestroyManager();
	fileSystem.Shutdown();
}
