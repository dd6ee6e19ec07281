// SoundContentTests.cpp -- the generated sounds and data/sounds.xml, and the tool that makes them.
#include "tests/TestSupport.h"
#include "tests/ProcessTestSupport.h"

#include <sndfile.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Checks the built sound files against what the game needs from them, and runs the sound tool on
// good and bad sources. For the content tests kAliases is the yardstick: SetUp loads sounds.xml,
// and most tests go from an alias to its definition and files, decode these with libsndfile and
// measure the samples. Those tests need the built game directory, while the tool tests work on
// small sources they write themselves. RunTool returns the exit code and leaves the tool's
// standard error in a file, where the tests look for the expected message.
extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	// The checks only ask whether a kind is K_2D; the two 3D kinds are held to the same rule.
	enum EKind
	{
		K_2D,      // music, menus, countdown: may be stereo
		K_3D,      // played at a point in the world: must be mono
		K_3DFOLLOW // follows a player or the fish: must be mono
	};
	struct SAlias
	{
		const char* m_szAlias;
		EKind m_eKind;
		bool m_bLooped;     // the game plays it looped, so it must loop without a click
		int m_iMinVariants; // heard often: needs variants so repetition is not heard
	};

	// Every alias the game code plays, with how it plays it.
	const SAlias kAliases[] = {
	    {"ambiance", K_2D, true, 1},
	    {"countdownbeep_1", K_2D, false, 1},
	    {"countdownbeep_2", K_2D, false, 1},
	    {"countdownbeep_3", K_2D, false, 1},
	    {"menu_back", K_2D, false, 1},
	    {"menu_forward", K_2D, false, 1},
	    {"menu_selectpenguin", K_2D, false, 1},
	    {"music_countdown", K_2D, false, 1},
	    {"music_game", K_2D, true, 1},
	    {"music_menu", K_2D, true, 1},
	    {"music_scoreboard", K_2D, true, 1},
	    {"music_victory", K_2D, false, 1},
	    {"egg_drop_ice", K_3D, false, 1},
	    {"egg_drop_nest", K_3D, false, 1},
	    {"egg_pick_ice", K_3D, false, 1},
	    {"egg_pick_nest", K_3D, false, 1},
	    {"player_kick", K_3D, false, 3},
	    {"player_step", K_3D, false, 3},
	    {"player_step_stone", K_3D, false, 3},
	    {"player_water", K_3D, false, 3},
	    {"player_water2", K_3D, false, 2},
	    {"powerup_land", K_3D, false, 1},
	    {"powerup_swap", K_3D, false, 1},
	    {"player_kicked", K_3DFOLLOW, false, 3},
	    {"player_pickuppowerup", K_3DFOLLOW, false, 1},
	    {"player_victory", K_3DFOLLOW, false, 1},
	    {"powerup_fire_end", K_3DFOLLOW, false, 1},
	    {"powerup_fire_loop", K_3DFOLLOW, true, 1},
	    {"powerup_fire_start", K_3DFOLLOW, false, 1},
	    {"powerup_stone_end", K_3DFOLLOW, false, 1},
	    {"powerup_stone_loop", K_3DFOLLOW, true, 1},
	    {"powerup_stone_start", K_3DFOLLOW, false, 1},
	};

	const fs::path kGameDir = FLOEBRAWL_GAME_DIR;
	const fs::path kSources = fs::path(FLOEBRAWL_SOURCE_DIR) / "content" / "sounds";
	const fs::path kTool = fs::path(FLOEBRAWL_BINARY_DIR) / "tools" / "soundgen";

	// Samples are interleaved, so channel c of frame f lies at f * channels + c: in a stereo sound
	// the second channel of frame 3 is sample 7.
	struct SDecoded
	{
		int m_iChannels = 0;
		int m_iRate = 0;
		std::vector<float> m_Samples;
		// A default-made object has no channels; it counts as zero frames instead of dividing by
		// zero.
		size_t Frames() const { return m_iChannels ? m_Samples.size() / size_t(m_iChannels) : 0; }
		float At(size_t f, int c) const { return m_Samples[f * size_t(m_iChannels) + size_t(c)]; }
	};

	// Succeeds only for Vorbis in an Ogg container that reads to its full length. The output may
	// already be filled when the result is false, so callers must check the result before using
	// it.
	bool Decode(const fs::path& path, SDecoded& out)
	{
		SF_INFO info = {};
		SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
		if (!file)
			return false;
		out.m_iChannels = info.channels;
		out.m_iRate = info.samplerate;
		out.m_Samples.assign(size_t(info.frames) * size_t(info.channels), 0.0f);
		// This call counts in frames, not samples, which is why the buffer is frames times
		// channels long while the limit is frames alone. A file that breaks off early gives fewer
		// and fails the comparison below.
		const sf_count_t got = sf_readf_float(file, out.m_Samples.data(), info.frames);
		const bool vorbis = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
		                    (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
		sf_close(file);
		return got == info.frames && vorbis;
	}

	// Level relative to full scale: 1.0 is 0 dB and 0.5 about -6 dB. The floor keeps the logarithm
	// finite, so complete silence gives -240 dB.
	double Db(double v)
	{
		return 20.0 * std::log10(std::max(v, 1e-12));
	}

	double Peak(const SDecoded& d)
	{
		float p = 0.0f;
		for (float s : d.m_Samples)
			p = std::max(p, std::fabs(s));
		return p;
	}

	// Root mean square over frames from up to but not including to, with all channels taken
	// together. An empty range gives 0, because the divisor is at least 1.
	double Rms(const SDecoded& d, size_t from, size_t to)
	{
		double sum = 0.0;
		for (size_t f = from; f < to; ++f)
			for (int c = 0; c < d.m_iChannels; ++c)
				sum += double(d.At(f, c)) * d.At(f, c);
		return std::sqrt(sum / double(std::max<size_t>(1, (to - from) * size_t(d.m_iChannels))));
	}

	// The files are those found on disk, in variant order. The list stays empty when there are
	// none, which is left for a test to report rather than failing the load.
	struct SDefinition
	{
		std::string m_szBase;
		std::vector<fs::path> m_Files;
	};

	// sounds.xml read as the game reads it, with the files resolved by the game's rule:
	// base + "1" present means numbered variants up to the first gap, else the plain file.
	bool LoadDefinitions(std::map<std::string, SDefinition>& out, std::vector<std::string>& order)
	{
		TiXmlDocument doc((kGameDir / "data" / "sounds.xml").string().c_str());
		if (!doc.LoadFile())
			return false;
		const TiXmlElement* root = doc.RootElement();
		if (!root || std::string(root->Value()) != "sounds" || !root->Attribute("directory") ||
		    !root->Attribute("format"))
			return false;
		// Directory, base name and number are joined as plain text, so the attribute has to bring
		// its own trailing separator.
		const std::string dir = root->Attribute("directory");
		const std::string ext = std::string(".") + root->Attribute("format");
		for (const TiXmlElement* e = root->FirstChildElement("definition"); e; e = e->NextSiblingElement())
		{
			const char* alias = e->Attribute("alias");
			const char* base = e->Attribute("basefilename");
			if (!alias || !base)
				return false;
			// The list keeps repeated aliases, while the map's emplace keeps only the first
			// definition. Duplicates can therefore be counted only here.
			order.push_back(alias);
			SDefinition def;
			def.m_szBase = base;
			// The first missing number ends the scan: with files 1, 2 and 4 on disk, two variants
			// are taken and the last is ignored.
			for (int n = 1;; ++n)
			{
				const fs::path p = kGameDir / (dir + base + std::to_string(n) + ext);
				if (!fs::exists(p))
					break;
				def.m_Files.push_back(p);
			}
			if (def.m_Files.empty() && fs::exists(kGameDir / (dir + base + ext)))
				def.m_Files.push_back(kGameDir / (dir + base + ext));
			out.emplace(alias, def);
		}
		return true;
	}

	// The source that made a sound, and the peak level it asks for.
	fs::path SourceOf(const std::string& base)
	{
		// Searching backwards from position 0 can only match at the start, so this is a prefix
		// test. "music/menu" leads to music/menu.song and "step_ice" to effects/step_ice.sfx.
		if (base.rfind("music/", 0) == 0)
			return kSources / (base + ".song");
		return kSources / "effects" / (base + ".sfx");
	}
	// The first line of the form "peak <number>" decides. Each line gets its own stream, so a line
	// that does not parse cannot spoil the next. Without such a line the level is -3 dB for a song
	// and -1 dB for an effect, which the built files must then meet.
	double TargetPeakDb(const fs::path& source)
	{
		std::istringstream text(test::ReadText(source));
		std::string line;
		while (std::getline(text, line))
		{
			std::istringstream words(line);
			std::string key;
			double v = 0.0;
			if (words >> key && key == "peak" && words >> v)
				return v;
		}
		return source.extension() == ".song" ? -3.0 : -1.0;
	}

	// Runs the tool without a shell; its standard error goes to errPath.
	int RunTool(const std::vector<std::string>& args, const fs::path& errPath)
	{
		std::vector<std::string> all = {kTool.string()};
		all.insert(all.end(), args.begin(), args.end());
		return test::RunWithErrorsTo(all, errPath.string());
	}
} // namespace

class SoundContentTest : public test::EngineTest
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(LoadDefinitions(m_Definitions, m_Order))
		    << "data/sounds.xml is missing or malformed in " << kGameDir << " (build the content target)";
	}
	std::map<std::string, SDefinition> m_Definitions;
	std::vector<std::string> m_Order;
};

TEST_F(SoundContentTest, SoundsXmlDefinesEveryAliasTheGamePlaysOnce)
{
	// Each alias found exactly once, together with the equal totals checked after the loop, leaves
	// no room for a definition the list does not name.
	for (const SAlias& a : kAliases)
	{
		EXPECT_EQ(std::count(m_Order.begin(), m_Order.end(), a.m_szAlias), 1) << a.m_szAlias;
		const auto it = m_Definitions.find(a.m_szAlias);
		// A missing alias has already failed the count above, so it is not reported a second time.
		if (it != m_Definitions.end())
		{
			EXPECT_GE(int(it->second.m_Files.size()), a.m_iMinVariants) << a.m_szAlias << " has too few variants";
		}
	}
	// Nothing in the list that the game never plays, nor a definition without files.
	EXPECT_EQ(m_Order.size(), std::size(kAliases));
	for (const auto& [alias, def] : m_Definitions)
		EXPECT_FALSE(def.m_Files.empty()) << alias << ": no file for basefilename " << def.m_szBase;
}

TEST_F(SoundContentTest, EveryFileDecodesWithTheRightShapeAndLevel)
{
	for (const SAlias& a : kAliases)
	{
		const auto it = m_Definitions.find(a.m_szAlias);
		ASSERT_NE(it, m_Definitions.end()) << a.m_szAlias;
		// One source makes all variants of a sound, so they share one target level.
		const double target = TargetPeakDb(SourceOf(it->second.m_szBase));
		std::vector<std::string> contents;
		for (const fs::path& file : it->second.m_Files)
		{
			SCOPED_TRACE(file.filename().string() + " for " + a.m_szAlias);
			SDecoded d;
			ASSERT_TRUE(Decode(file, d)) << "not a readable Ogg Vorbis file";
			EXPECT_EQ(d.m_iRate, 44100);
			// More than 441 frames is more than 10 ms at 44100 Hz; it also guarantees the last
			// frame that is read further down.
			ASSERT_GT(d.Frames(), size_t(441));
			if (a.m_eKind != K_2D)
			{
				EXPECT_EQ(d.m_iChannels, 1) << "a 3D sound must be mono";
			}
			else
				EXPECT_TRUE(d.m_iChannels == 1 || d.m_iChannels == 2);
			const double peak = Peak(d);
			// Samples decoded to float can go beyond full scale, so an overshoot shows up as a
			// peak above 1.0.
			EXPECT_LE(peak, 1.0) << "clips";
			// Vorbis does not return the exact samples that went in, so the peak gets some room
			// both ways: a target of -1 dB accepts -1.6 to -0.4.
			EXPECT_NEAR(Db(peak), target, 0.6) << "peak not at its target level";
			EXPECT_GT(Db(Rms(d, 0, d.Frames())), -40.0) << "next to silent";
			if (!a.m_bLooped)
			{
				// A one-shot ends on silence rather than being cut off.
				for (int c = 0; c < d.m_iChannels; ++c)
					EXPECT_LT(std::fabs(d.At(d.Frames() - 1, c)), 0.02f);
			}
			contents.push_back(test::ReadText(file));
		}
		// Variants that are the same sound would defeat their purpose.
		std::sort(contents.begin(), contents.end());
		// Sorting puts equal contents side by side, so comparing neighbours finds any matching
		// pair. The file bytes are compared, not the decoded samples.
		EXPECT_EQ(std::adjacent_find(contents.begin(), contents.end()), contents.end()) << a.m_szAlias;
	}
}

TEST_F(SoundContentTest, LoopsRunIntoThemselvesWithoutAClick)
{
	for (const SAlias& a : kAliases)
	{
		if (!a.m_bLooped)
			continue;
		// An alias without a definition gives an empty file list here and so no checks; the test
		// of sounds.xml is the one that reports it.
		for (const fs::path& file : m_Definitions[a.m_szAlias].m_Files)
		{
			SCOPED_TRACE(file.filename().string());
			SDecoded d;
			ASSERT_TRUE(Decode(file, d));
			const size_t n = d.Frames();
			// The step from the last sample to the first must be no bigger than the steps the
			// sound takes anyway between neighbouring samples. (Lossy coding alone moves the
			// edges of a file by about a hundredth of full scale, hence the floor.)
			double stepSum = 0.0;
			// Starts at frame 1 because each sample is compared with the one before it in the same
			// channel, never with the other channel.
			for (size_t f = 1; f < n; ++f)
				for (int c = 0; c < d.m_iChannels; ++c)
					stepSum += std::pow(double(d.At(f, c)) - d.At(f - 1, c), 2.0);
			const double typicalStep = std::sqrt(stepSum / double((n - 1) * size_t(d.m_iChannels)));
			// The limit follows the sound: a typical step of 0.01 allows a jump of 0.05, while a
			// smooth sound with 0.001 falls back to the floor of 0.02.
			for (int c = 0; c < d.m_iChannels; ++c)
				EXPECT_LE(std::fabs(d.At(0, c) - d.At(n - 1, c)), std::max(0.02, 5.0 * typicalStep))
				    << "channel " << c << " jumps at the loop point";
			// A steady sound (not music, whose downbeat is rightly louder than the bar's end)
			// neither swells nor dips across the seam.
			if (std::string(a.m_szAlias).rfind("music_", 0) != 0)
			{
				// A tenth of a second, 4410 frames at 44100 Hz, is compared at each end. The loop
				// must be at least this long for n - window to stay in range. The 6 dB allowed is
				// about a factor of two in amplitude.
				const size_t window = size_t(d.m_iRate / 10);
				EXPECT_NEAR(Db(Rms(d, n - window, n)), Db(Rms(d, 0, window)), 6.0);
			}
		}
	}
}

TEST_F(SoundContentTest, MusicLengthsFitTheirUse)
{
	// The limits are in seconds, both inclusive, and only the first file of each alias is
	// measured.
	const struct
	{
		const char* m_szAlias;
		double m_fMin, m_fMax;
	} cases[] = {
	    {"music_menu", 30, 60},         {"music_game", 30, 60},         {"music_scoreboard", 30, 60},
	    {"ambiance", 10, 60},           {"music_countdown", 9, 13},     {"music_victory", 2, 10},
	    {"countdownbeep_1", 0.05, 1.5}, {"countdownbeep_2", 0.05, 1.5}, {"countdownbeep_3", 0.05, 1.5},
	};
	for (const auto& c : cases)
	{
		SDecoded d;
		// With no file, at(0) throws, which GoogleTest reports as a failure, where plain indexing
		// would be undefined.
		ASSERT_TRUE(Decode(m_Definitions[c.m_szAlias].m_Files.at(0), d)) << c.m_szAlias;
		const double seconds = double(d.Frames()) / d.m_iRate;
		EXPECT_GE(seconds, c.m_fMin) << c.m_szAlias;
		EXPECT_LE(seconds, c.m_fMax) << c.m_szAlias;
	}
}

TEST_F(SoundContentTest, ToolGivesTheSameBytesEveryRun)
{
	// Two fresh runs, and the build's own files: all byte for byte the same. An effect with
	// variants, the stereo ambiance and one piece of music cover every path of the tool.
	const std::vector<std::vector<std::string>> runs = {
	    {"effect", (kSources / "effects" / "step_ice.sfx").string()},
	    {"effect", (kSources / "effects" / "ambiance.sfx").string()},
	    {"music", (kSources / "music" / "victory.song").string()},
	};
	const std::vector<std::string> files = {"step_ice1.ogg", "step_ice2.ogg", "step_ice3.ogg",
	                                        "step_ice4.ogg", "ambiance.ogg",  "music/victory.ogg"};
	for (const char* dir : {"a", "b"})
		for (std::vector<std::string> args : runs)
		{
			// The arguments are a copy made for this pass, so the folder added here does not carry
			// over into the second one.
			args.push_back(dir);
			// Each pass gets its own work folder, so the second cannot reuse anything the first
			// left behind and the comparison stays a real one.
			if (args[0] == "music")
				args.insert(args.end(), {"--work", std::string(dir) + "_work"});
			ASSERT_EQ(RunTool(args, "err.txt"), 0) << test::ReadText("err.txt");
		}
	for (const std::string& f : files)
	{
		const auto a = test::ReadBytes(fs::path("a") / f);
		// Two empty results would compare equal, so emptiness is ruled out before the comparisons.
		ASSERT_FALSE(a.empty()) << f;
		EXPECT_EQ(a, test::ReadBytes(fs::path("b") / f)) << f << " differs between two runs";
		EXPECT_EQ(a, test::ReadBytes(kGameDir / "data" / "sounds" / f)) << f << " differs from the build's";
	}
}

TEST_F(SoundContentTest, EveryOggPageOfAFileCarriesOneSerialAndFilesDiffer)
{
	std::vector<uint32_t> serials;
	for (const char* f : {"ambiance.ogg", "step_ice1.ogg", "step_ice2.ogg", "music/menu.ogg"})
	{
		const auto bytes = test::ReadBytes(kGameDir / "data" / "sounds" / f);
		// The size is checked first because serialAt(0) reads up to byte 17 straight away.
		ASSERT_GT(bytes.size(), 58u) << f;
		const auto serialAt = [&](size_t p)
		{
			// The serial is stored low byte first at offset 14 of the page header: bytes 01 02 00
			// 00 give 513.
			return uint32_t(bytes[p + 14]) | uint32_t(bytes[p + 15]) << 8 | uint32_t(bytes[p + 16]) << 16 |
			       uint32_t(bytes[p + 17]) << 24;
		};
		const uint32_t first = serialAt(0);
		size_t p = 0, pages = 0;
		while (p + 27 <= bytes.size())
		{
			// A wrong page length would put p in the middle of some data, where this mark is
			// missing; the fatal check ends the walk there.
			ASSERT_EQ(std::string(bytes.begin() + long(p), bytes.begin() + long(p) + 4), "OggS") << f;
			EXPECT_EQ(serialAt(p), first) << f << " page " << pages;
			// A page is a fixed 27-byte header, one length byte per segment and then the segments
			// themselves. Two segments of 255 and 45 bytes make a page of 27 + 2 + 300 = 329
			// bytes.
			const size_t segments = bytes[p + 26];
			size_t body = 0;
			for (size_t s = 0; s < segments; ++s)
				body += bytes[p + 27 + s];
			p += 27 + segments + body;
			++pages;
		}
		// The walk has to end exactly at the end of the file: a cut-off last page would carry p
		// past it, and a few stray bytes would leave p short.
		EXPECT_EQ(p, bytes.size()) << f;
		serials.push_back(first);
	}
	std::sort(serials.begin(), serials.end());
	EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
}

// Does not load sounds.xml, so these tests depend on the tool but not on the built content.
class SoundToolTest : public test::EngineTest
{
};

TEST_F(SoundToolTest, BadSourcesAreRefusedWithTheirLine)
{
	const struct
	{
		const char* m_szFile;
		const char* m_szText;
		const char* m_szMessage; // part of what the tool must say
	} cases[] = {
	    {"a.sfx", "alias x\nlength 0.1\nlayer\n  tone sine 440\n  wobble 3\n", "a.sfx:5: unknown layer keyword"},
	    {"b.sfx", "length 0.1\nlayer\n  noise white\n", "names no \"alias\""},
	    {"c.sfx", "alias x\nlayer\n  noise white\n", "gives no \"length\""},
	    {"d.sfx", "alias x\nlength 0.1\nlayer\n  gain -3\n", "d.sfx:3: the layer has no source"},
	    {"e.sfx", "alias x\nlength 0.5x\nlayer\n  noise white\n", "e.sfx:2: \"0.5x\" is not a number"},
	    {"f.sfx", "alias x\nvariants 0\nlength 0.1\nlayer\n  noise white\n", "f.sfx:2:"},
	    {"g.sfx", "alias x\nlength 0.1\nlayer\n  noise white\n  tone sine 300\n", "g.sfx:5: a layer has one source"},
	    {"h.sfx", "alias x\nlength 0.2\nloop crossfade 0.5\nlayer\n  noise white\n", "crossfade is longer"},
	    {"i.sfx", "alias x\nlength 0.1\nlayer\n  lowpass 500 q\n", "i.sfx:4: \"lowpass\" needs more values"},
	    {"a.song", "alias m\ntempo 120\ninstrument p program 1\ntrack p\n  C4:1 riff\nend\n",
	     "a.song:5: unknown pattern \"riff\""},
	    {"b.song", "alias m\ntempo 120\ninstrument p program 1\npattern a\n  C4:1 a\nend\ntrack p\n  a\nend\n",
	     "nest too deep"},
	    {"c.song", "alias m\ntempo 120\ninstrument p program 1\ntrack p\n  A9:1\nend\n",
	     "c.song:5: \"A9\" is not a note"},
	    {"d.song", "alias m\ntempo 120\ninstrument p program 129\n", "d.song:3:"},
	    {"e.song", "alias m\ntempo 120\ninstrument p program 1\ntrack p\n  C4:1\n", "has no \"end\""},
	    {"f.song", "alias m\ntempo 120\ninstrument k drums\ntrack k\n  kick:1 bell:1\nend\n",
	     "f.song:5: \"bell\" is not a drum"},
	};
	for (const auto& c : cases)
	{
		test::WriteText(c.m_szFile, c.m_szText);
		const bool song = std::string(c.m_szFile).find(".song") != std::string::npos;
		std::vector<std::string> args = {song ? "music" : "effect", c.m_szFile, "out"};
		// Only the music command is given a work folder; effects are run without one.
		if (song)
			args.insert(args.end(), {"--work", "work"});
		EXPECT_EQ(RunTool(args, "err.txt"), 1) << c.m_szFile;
		EXPECT_NE(test::ReadText("err.txt").find(c.m_szMessage), std::string::npos)
		    << c.m_szFile << " said: " << test::ReadText("err.txt");
	}
	EXPECT_FALSE(test::Exists("out/x.ogg"));
}

TEST_F(SoundToolTest, TheListRefusesDuplicateAliasesAndNamesTheVariantScanWouldMisread)
{
	// The same text under two file names gives two sounds with different base names but one alias.
	const char* one = "alias same\nlength 0.1\nlayer\n  noise white\n";
	test::WriteText("boom.sfx", one);
	test::WriteText("bang.sfx", one);
	EXPECT_EQ(RunTool({"list", "sounds.xml", "boom.sfx", "bang.sfx"}, "err.txt"), 1);
	EXPECT_NE(test::ReadText("err.txt").find("alias \"same\""), std::string::npos) << test::ReadText("err.txt");

	// "hit" as one file beside "hit1", "hit2" of another sound: the game would take the
	// latter for variants of the former.
	test::WriteText("hit.sfx", "alias hit\nlength 0.1\nlayer\n  noise white\n");
	test::WriteText("hit1.sfx", "alias other\nlength 0.1\nlayer\n  noise white\n");
	EXPECT_EQ(RunTool({"list", "sounds.xml", "hit.sfx", "hit1.sfx"}, "err.txt"), 1);
	EXPECT_NE(test::ReadText("err.txt").find("taken as a variant"), std::string::npos) << test::ReadText("err.txt");
	// Both refused runs named this file as their output, so its absence shows that a refused list
	// writes nothing.
	EXPECT_FALSE(test::Exists("sounds.xml"));

	test::WriteText("steps.sfx", "alias step\nvariants 3\nlength 0.1\nmindistance 4.5\nlayer\n  noise white\n");
	// hit.sfx passes this time although hit1.sfx still lies beside it, because only the sources
	// named in the call are compared.
	ASSERT_EQ(RunTool({"list", "data/sounds.xml", "steps.sfx", "hit.sfx"}, "err.txt"), 0) << test::ReadText("err.txt");
	// The alias comes from the text of the source and the base name from its file name, hence
	// "step" beside "steps".
	EXPECT_NE(test::ReadText("data/sounds.xml")
	              .find("<definition alias=\"step\" basefilename=\"steps\" "
	                    "mindistance=\"4.5\" />"),
	          std::string::npos)
	    << test::ReadText("data/sounds.xml");
}

TEST_F(SoundToolTest, VariantsAreNumberedFromOneAndASingleSoundIsPlain)
{
	test::WriteText("tick.sfx",
	                "alias t\nvariants 3\nvary 2\nlength 0.05\nlayer\n  noise white\n  env 0.001 0.02 0 0.02\n");
	test::WriteText("tock.sfx", "alias u\nlength 0.05\nlayer\n  tone sine 440\n");
	ASSERT_EQ(RunTool({"effect", "tick.sfx", "out"}, "err.txt"), 0) << test::ReadText("err.txt");
	ASSERT_EQ(RunTool({"effect", "tock.sfx", "out"}, "err.txt"), 0) << test::ReadText("err.txt");
	for (const char* f : {"out/tick1.ogg", "out/tick2.ogg", "out/tick3.ogg", "out/tock.ogg"})
		EXPECT_TRUE(test::Exists(f)) << f;
	// The names that must be absent matter as much: a stray tock1.ogg would make the game's scan
	// pass over the plain tock.ogg.
	for (const char* f : {"out/tick.ogg", "out/tick4.ogg", "out/tock1.ogg"})
		EXPECT_FALSE(test::Exists(f)) << f;
	// A recipe that drops its variants takes the old numbered files away with it, so the
	// game's variant scan does not find them; and the other way round.
	test::WriteText("tick.sfx", "alias t\nvariants 2\nlength 0.05\nlayer\n  noise white\n");
	ASSERT_EQ(RunTool({"effect", "tick.sfx", "out"}, "err.txt"), 0) << test::ReadText("err.txt");
	EXPECT_TRUE(test::Exists("out/tick2.ogg"));
	// Going from three variants to two has to remove the third file, or the scan would still count
	// it.
	EXPECT_FALSE(test::Exists("out/tick3.ogg"));
	test::WriteText("tock.sfx", "alias u\nvariants 2\nlength 0.05\nlayer\n  tone sine 440\n");
	ASSERT_EQ(RunTool({"effect", "tock.sfx", "out"}, "err.txt"), 0) << test::ReadText("err.txt");
	// Here a single sound becomes two variants, so the plain file has to go once the numbered ones
	// take its place.
	EXPECT_FALSE(test::Exists("out/tock.ogg"));
	EXPECT_TRUE(test::Exists("out/tock1.ogg"));
	// Nothing half-written is left behind.
	for (const auto& e : fs::directory_iterator("out"))
		EXPECT_EQ(e.path().extension(), ".ogg") << e.path();
}
