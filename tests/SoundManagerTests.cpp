// SoundManagerTests.cpp -- sound definitions, aliases, tracked 3D sounds and the listener, heard through OpenAL Soft.
#include "engine/mxCFileSystem.h"
#include "game/CSoundManager.h"
#include "tests/SoundTestSupport.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <cstdlib>
#include <set>
#include <string>

using test::EToneFormat;
using test::ReadText;

namespace
{
	constexpr const char* kNoDevice = "No Such Device";

	void WriteTone(const std::string& path, float amplitude = 0.5f, double seconds = 0.12, int channels = 1,
	               double frequency = 440, EToneFormat format = EToneFormat::Wav)
	{
		test::WriteBytes(path, test::MakeTone(frequency, seconds, channels, amplitude, format));
	}

	std::string Sounds(const std::string& definitions, const std::string& rootAttributes =
	                                                        "directory=\"data/sounds/\" format=\"wav\"")
	{
		return "<?xml version=\"1.0\" ?>\n<sounds " + rootAttributes + ">\n" + definitions + "</sounds>\n";
	}

	uint32_t Crc32(const std::vector<uint8_t>& bytes)
	{
		uint32_t crc = 0xFFFFFFFFu;
		for (uint8_t b : bytes)
		{
			crc ^= b;
			for (int k = 0; k < 8; ++k)
				crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
		}
		return ~crc;
	}

	// A zip archive of stored (uncompressed) members, which every build can read.
	std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members)
	{
		std::vector<uint8_t> zip;
		auto put16 = [&](uint32_t v) { zip.push_back(uint8_t(v)); zip.push_back(uint8_t(v >> 8)); };
		auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
		for (const auto& [name, data] : members)
		{
			put32(0x04034b50);
			put16(10);  // version needed
			put16(0);   // flags
			put16(0);   // stored
			put16(0);   // time
			put16(0);   // date
			put32(Crc32(data));
			put32(uint32_t(data.size()));
			put32(uint32_t(data.size()));
			put16(uint16_t(name.size()));
			put16(0);
			zip.insert(zip.end(), name.begin(), name.end());
			zip.insert(zip.end(), data.begin(), data.end());
		}
		put32(0x02014b50);  // the central directory ends the scan
		zip.resize(zip.size() + 26, 0);
		return zip;
	}

	// A log file with the line numbers taken out, so the texts can be compared whole.
	std::string LogWithoutLines(const char* file)
	{
		return std::regex_replace(ReadText(file), std::regex(" Line: +[0-9]+ - "), " - ");
	}

	double Frequency(const test::SCapture& c, int channel, double from, double to)
	{
		const auto& s = channel == 0 ? c.left : c.right;
		size_t a = size_t(from * c.rate), b = std::min(size_t(to * c.rate), s.size());
		int crossings = 0;
		for (size_t i = a + 1; i < b; ++i)
			if ((s[i - 1] < 0) != (s[i] < 0))
				++crossings;
		return b > a ? crossings / (2.0 * double(b - a) / c.rate) : 0.0;
	}
}

enum class EOutput
{
	None,        // no device: the game runs silently
	Loopback,    // mixed only when the test renders, so the capture is the test's timeline
	WaveWriter,  // the real device path: mixed on OpenAL's thread in real time into the wave file
};

class SoundManagerTest : public test::EngineTest
{
protected:
	void SetUp() override { m_FileSystem.Init(); }
	void TearDown() override
	{
		m_Manager.DestroyManager();
		m_FileSystem.Shutdown();
	}

	void Create(EOutput output)
	{
		m_Output = output;
		bool created = false;
		if (output == EOutput::Loopback)
			test::CLoopbackMix::CreateLoopback([&] { created = m_Manager.Create(&m_FileSystem); });
		else
		{
			if (output == EOutput::WaveWriter)
				test::PrepareSoundOutput();
			created = m_Manager.Create(&m_FileSystem, output == EOutput::None ? kNoDevice : nullptr);
		}
		ASSERT_TRUE(created);
		if (output != EOutput::None)
		{
			ASSERT_TRUE(m_Manager.GetEngine()->HasDevice()) << m_Manager.GetEngine()->GetDeviceError();
		}
		if (output == EOutput::Loopback)
			m_Mix.Attach(m_Manager.GetEngine());
	}
	bool Load(const std::string& xml)
	{
		test::WriteText("data/sounds.xml", xml);
		return m_Manager.Load("data/sounds.xml", true);
	}
	// Seconds of audio rendered on the loopback device: where a sound started now is heard.
	double Now() const { return m_Mix.Now(); }
	// Runs frames of 10 ms: on the loopback device each renders its 10 ms of audio, without
	// one each takes 10 ms of wall-clock time.
	void Pump(double seconds, const std::function<void()>& beforeUpdate = {})
	{
		auto frame = [&] {
			if (beforeUpdate)
				beforeUpdate();
			m_Manager.Update(0.01f);
		};
		if (m_Output == EOutput::Loopback)
			m_Mix.Render(seconds, frame);
		else
			test::Pump(seconds, frame);
	}
	// Runs frames until done holds; for the wave writer, whose mixer keeps its own time.
	void PumpUntil(const std::function<bool()>& done)
	{
		EXPECT_TRUE(test::PumpUntil(done, [&] { m_Manager.Update(0.01f); })) << "the mixer never got there";
	}
	test::SCapture Close()
	{
		test::SCapture capture = m_Mix.Capture();
		m_Manager.DestroyManager();
		return m_Output == EOutput::WaveWriter ? test::ReadCapture() : capture;
	}
	float MinDistance(const char* alias, size_t variant = 0)
	{
		auto* sources = m_Manager.FindSources(alias);
		return sources && variant < sources->size() ? (*sources)[variant]->GetDefaultMinDistance() : -1.0f;
	}

	mxCFileSystem m_FileSystem;
	CSoundManager m_Manager;
	EOutput       m_Output = EOutput::None;
	test::CLoopbackMix m_Mix;
};

TEST_F(SoundManagerTest, DefinitionFilesAreReadWithTheirErrors)
{
	Create(EOutput::None);
	WriteTone("data/sounds/menu_back.wav");
	WriteTone("data/sounds/step1.wav");
	WriteTone("data/sounds/step2.wav");
	WriteTone("data/sounds/kick1.wav");
	test::WriteText("data/sounds/kick2.wav", "not a sound at all");
	WriteTone("data/sounds/kick3.wav");
	test::WriteText("data/sounds/broken.wav", "RIFF....WAVEfmt ");
	WriteTone("data/sounds/first.wav", 0.5f, 0.12);
	WriteTone("data/sounds/second.wav", 0.5f, 0.5);
	WriteTone("data/sounds/ogg.ogg", 0.5f, 0.12, 1, 440, EToneFormat::Ogg);

	ASSERT_TRUE(Load(Sounds("<definition alias=\"menu_back\" basefilename=\"menu_back\" mindistance=\"2.5\"/>\n"
	                        "<definition alias=\"\" basefilename=\"menu_back\"/>\n"
	                        "<definition alias=\"nameless\"/>\n"
	                        "<definition alias=\"player_step\" basefilename=\"step\" other=\"x\"/>\n"
	                        "<definition alias=\"player_kick\" basefilename=\"kick\"/>\n"
	                        "<definition alias=\"missing\" basefilename=\"missing\"/>\n"
	                        "<definition alias=\"broken\" basefilename=\"broken\"/>\n"
	                        "<other alias=\"twice\" basefilename=\"first\"/>\n"
	                        "<definition alias=\"twice\" basefilename=\"second\"/>\n"
	                        "<definition alias=\"odd\" basefilename=\"menu_back\" mindistance=\"far\"/>\n"
	                        "<definition alias=\"odder\" basefilename=\"menu_back\" mindistance=\"nan\"/>\n")));
	EXPECT_EQ(LogWithoutLines("mxError.txt"),
	          "CSoundManager::Load - Invalid sound definition #2 in data/sounds.xml (line 4): it needs an alias and a "
	          "basefilename.\n"
	          "CSoundManager::Load - Invalid sound definition #3 in data/sounds.xml (line 5): it needs an alias and a "
	          "basefilename.\n"
	          "CSoundManager::Load - Unable to load file \"data/sounds/kick2.wav\" for sound alias "
	          "\"player_kick\".\n"
	          "CSoundManager::Load - Unable to locate base file \"data/sounds/missing.wav\" for sound "
	          "alias \"missing\".\n"
	          "CSoundManager::Load - Unable to load file \"data/sounds/broken.wav\" for sound alias "
	          "\"broken\".\n");
	EXPECT_NE(ReadText("mxLog.txt").find("Sound file \"data/sounds/kick2.wav\": "), std::string::npos);
	EXPECT_NE(ReadText("mxWarning.txt").find("Invalid mindistance \"far\" for sound alias \"odd\", using 0.\n"),
	          std::string::npos);
	EXPECT_NE(ReadText("mxWarning.txt").find("Invalid mindistance \"nan\" for sound alias \"odder\", using 0.\n"),
	          std::string::npos);

	// menu_back, player_step, player_kick, twice (from the sibling named "other"), twice, odd, odder.
	EXPECT_EQ(m_Manager.GetDefinitionCount(), 7u);
	ASSERT_NE(m_Manager.FindSources("player_step"), nullptr);
	EXPECT_EQ(m_Manager.FindSources("player_step")->size(), 2u);  // no step3: the scan just ends
	EXPECT_EQ(m_Manager.FindSources("player_kick")->size(), 1u);  // kick2 fails, so kick3 is never tried
	EXPECT_EQ(m_Manager.FindSources("missing"), nullptr);
	EXPECT_EQ(m_Manager.FindSources("broken"), nullptr);  // no source, not registered
	EXPECT_EQ(m_Manager.FindSources("nameless"), nullptr);
	// The first definition of an alias wins.
	EXPECT_NEAR((*m_Manager.FindSources("twice"))[0]->GetLength(), 0.12, 1e-3);
	EXPECT_FLOAT_EQ(MinDistance("menu_back"), 2.5f);
	EXPECT_FLOAT_EQ(MinDistance("player_step"), 1.0f);  // absent: 0, which the engine takes as its default
}

TEST_F(SoundManagerTest, FilesWithoutTheRootOrItsAttributesAreRefused)
{
	Create(EOutput::None);
	WriteTone("data/sounds/a.wav");
	WriteTone("data/sounds/a.ogg", 0.5f, 0.1, 1, 440, EToneFormat::Ogg);
	const std::string good = "<definition alias=\"a\" basefilename=\"a\"/>\n";
	const struct
	{
		const char* what;
		std::string xml;
		bool        loads;
		const char* error;
	} cases[] = {
		// What cannot be read at all is named with the reason.
		{"other root", "<settings directory=\"data/sounds/\" format=\"wav\">" + good + "</settings>", false,
		 "CSoundManager::Load - Unable to read sound definitions from data/sounds.xml: its root element is not "
		 "<sounds>.\n"},
		{"not XML", "<sounds directory=\"data/sounds/\"", false,
		 "CSoundManager::Load - Unable to read sound definitions from data/sounds.xml: it is not well-formed XML "
		 "(Error parsing Element., line 1); the game runs without sound.\n"},
		{"empty", "", false,
		 "CSoundManager::Load - Unable to read sound definitions from data/sounds.xml: it is not well-formed XML "
		 "(Error document empty., line 0); the game runs without sound.\n"},
		{"no directory", Sounds(good, "format=\"wav\""), false,
		 "CSoundManager::Load - Directory attribute not specified in data/sounds.xml.\n"},
		{"no format", Sounds(good, "directory=\"data/sounds/\""), false,
		 "CSoundManager::Load - Format attribute not specified in data/sounds.xml.\n"},
		{"no definitions", Sounds("<sound alias=\"a\" basefilename=\"a\"/>"), true, ""},
		{"ogg files", Sounds(good, "directory=\"data/sounds/\" format=\"ogg\""), true, ""},
	};
	for (const auto& c : cases)
	{
		std::remove("mxError.txt");
		EXPECT_EQ(Load(c.xml), c.loads) << c.what;
		EXPECT_EQ(LogWithoutLines("mxError.txt"), c.error) << c.what;
	}
	EXPECT_EQ(m_Manager.GetDefinitionCount(), 1u);  // the ogg case
	EXPECT_FALSE(m_Manager.Load("data/nowhere.xml", true));
	std::filesystem::create_directories("data/folder.xml");
	EXPECT_FALSE(m_Manager.Load("data/folder.xml", true));
	EXPECT_FALSE(m_Manager.Load(nullptr, true));
}

TEST_F(SoundManagerTest, SoundFilesAreReadFromArchives)
{
	Create(EOutput::None);
	test::WriteBytes("data/sounds.zip",
	                 StoredZip({{"sounds/splash1.wav", test::MakeTone(440, 0.1, 1, 0.5f)},
	                            {"sounds/splash2.wav", test::MakeTone(440, 0.2, 1, 0.5f)},
	                            {"sounds/music_menu.ogg", test::MakeTone(440, 0.3, 2, 0.5f, EToneFormat::Ogg)}}));
	m_FileSystem.ScanZips();
	ASSERT_TRUE(Load(Sounds("<definition alias=\"player_water\" basefilename=\"splash\"/>\n")));
	ASSERT_TRUE(Load(Sounds("<definition alias=\"music_menu\" basefilename=\"music_menu\"/>\n",
	                        "directory=\"data/sounds/\" format=\"ogg\"")));
	EXPECT_EQ(ReadText("mxError.txt"), "");
	ASSERT_NE(m_Manager.FindSources("player_water"), nullptr);
	ASSERT_EQ(m_Manager.FindSources("player_water")->size(), 2u);
	EXPECT_NEAR((*m_Manager.FindSources("player_water"))[1]->GetLength(), 0.2, 1e-3);
	ASSERT_NE(m_Manager.FindSources("music_menu"), nullptr);
	EXPECT_EQ((*m_Manager.FindSources("music_menu"))[0]->GetChannels(), 2u);
}

TEST_F(SoundManagerTest, UnknownAliasesAreReportedAndPlayNothing)
{
	Create(EOutput::None);
	ASSERT_TRUE(Load(Sounds("")));
	mxCVector3 at(1, 2, 3), velocity(0, 0, 0);
	EXPECT_EQ(m_Manager.PlaySound2D("music_menu", 1.0f, true), nullptr);
	EXPECT_EQ(m_Manager.PlaySound3D("player_kick", &at, false), nullptr);
	EXPECT_EQ(m_Manager.PlaySound3D("player_kicked", &at, false, &velocity), nullptr);
	EXPECT_EQ(m_Manager.PlaySound2D(nullptr, 1.0f, false), nullptr);
	// One line each.
	EXPECT_EQ(LogWithoutLines("mxError.txt"),
	          "CSoundManager::PlaySound2D - Trying to play invalid sound: music_menu\n"
	          "CSoundManager::PlaySound3D - Trying to play invalid sound: player_kick\n"
	          "CSoundManager::PlaySound3D - Trying to play invalid sound: player_kicked\n"
	          "CSoundManager::PlaySound2D - Trying to play invalid sound: (null)\n");
	EXPECT_EQ(m_Manager.GetTracked2DCount() + m_Manager.GetTracked3DCount(), 0u);

	// Without a definitions file every play is an invalid sound, as after a failed Load.
	CSoundManager bare;
	EXPECT_EQ(bare.PlaySound2D("music_menu", 1.0f, false), nullptr);
	EXPECT_TRUE(bare.DestroyManager());
}

TEST_F(SoundManagerTest, VariantsArePickedAtRandom)
{
	Create(EOutput::None);
	WriteTone("data/sounds/step1.wav", 0.5f, 0.05);
	WriteTone("data/sounds/step2.wav", 0.5f, 0.06);
	WriteTone("data/sounds/step3.wav", 0.5f, 0.07);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"player_step\" basefilename=\"step\"/>\n")));
	ASSERT_EQ(m_Manager.FindSources("player_step")->size(), 3u);
	std::srand(7);
	std::set<const plat::SoundSource*> heard;
	mxCVector3 at(0, 0, 0);
	for (int i = 0; i < 60; ++i)
	{
		CSoundManager::SoundHandle h = m_Manager.PlaySound3D("player_step", &at, false);
		ASSERT_NE(h, nullptr);
		heard.insert(h->GetSource());
	}
	EXPECT_EQ(heard.size(), 3u);
}

TEST_F(SoundManagerTest, TwoDimensionalSoundsPlayAtTheirVolumeAndAreReleasedWhenDone)
{
	Create(EOutput::Loopback);
	WriteTone("data/sounds/menu_forward.wav", 0.8f, 0.12, 2);
	WriteTone("data/sounds/ambiance.wav", 0.8f, 0.1, 2, 330);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"menu_forward\" basefilename=\"menu_forward\"/>\n"
	                        "<definition alias=\"ambiance\" basefilename=\"ambiance\"/>\n")));
	CSoundManager::SoundHandle once = m_Manager.PlaySound2D("menu_forward", 0.5f, false);
	ASSERT_NE(once, nullptr);
	EXPECT_FLOAT_EQ(once->GetVolume(), 0.5f);
	EXPECT_FALSE(once->IsPaused());
	const double onceAt = Now();
	Pump(0.2);
	EXPECT_EQ(m_Manager.GetTracked2DCount(), 0u);  // finished and released

	CSoundManager::SoundHandle looped = m_Manager.PlaySound2D("ambiance", 1.0f, true);
	ASSERT_NE(looped, nullptr);
	Pump(0.35);
	EXPECT_EQ(m_Manager.GetTracked2DCount(), 1u);  // longer than its file: still playing
	const double loopedAt = Now();
	looped->SetVolume(0.25f);  // holders may change the volume...
	Pump(0.1);
	const double quieterAt = Now();
	looped->Stop();  // ...and stop it; the next Update releases it
	m_Manager.Update(0.01f);
	EXPECT_EQ(m_Manager.GetTracked2DCount(), 0u);
	Pump(0.1);
	const double stoppedAt = Now();

	const test::SCapture c = Close();
	EXPECT_NEAR(c.Peak(0, onceAt + 0.03, onceAt + 0.09), 0.4, 0.03);
	EXPECT_NEAR(c.Peak(1, onceAt + 0.03, onceAt + 0.09), 0.4, 0.03);
	EXPECT_NEAR(c.Peak(0, loopedAt - 0.1, loopedAt), 0.8, 0.03);
	EXPECT_NEAR(c.Peak(0, quieterAt - 0.06, quieterAt), 0.2, 0.03);
	EXPECT_LT(c.Peak(0, stoppedAt - 0.07, stoppedAt), 0.01);
}

// On the real device path: the wave writer mixes on its own thread, which a busy machine holds
// up, so each sound is waited for until the mixer has played it out, a silent one waited for
// in the same way keeps it apart from the next, and the sounds are found in the signal.
TEST_F(SoundManagerTest, ThreeDimensionalSoundsAreHeardFromTheirSideOfTheListener)
{
	Create(EOutput::WaveWriter);
	WriteTone("data/sounds/player_kick.wav", 0.8f, 0.12);
	WriteTone("data/sounds/gap.wav", 0.0f, 0.08, 2);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"player_kick\" basefilename=\"player_kick\" mindistance=\"2\"/>\n"
	                        "<definition alias=\"gap\" basefilename=\"gap\"/>\n")));
	// The camera looks down the world's +z axis; in the engine's left-handed world -x is on
	// its left.
	m_Manager.SetListener(mxCVector3(0, 5, -10), mxCVector3(0, 0, 1));
	m_Manager.Update(0.01f);
	const struct
	{
		mxCVector3 at;
		double     left, right;
	} cases[] = {
		{{-8, 5, -10}, 0.2, 0.0},  // four minimum distances to the left
		{{8, 5, -10}, 0.0, 0.2},
		{{-1, 5, -10}, 0.8, 0.0},  // inside the minimum distance
	};
	for (const auto& c : cases)
	{
		ASSERT_NE(m_Manager.PlaySound3D("player_kick", &c.at, false), nullptr);
		PumpUntil([&] { return m_Manager.GetTracked3DCount() == 0; });  // played out and released
		ASSERT_NE(m_Manager.PlaySound2D("gap", 1.0f, false), nullptr);
		PumpUntil([&] { return m_Manager.GetTracked2DCount() == 0; });
	}
	const test::SCapture c = Close();
	const auto bursts = c.Bursts();
	ASSERT_EQ(bursts.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		EXPECT_NEAR(bursts[i].Length(), 0.12, 0.003) << i;
		EXPECT_NEAR(c.Peak(0, bursts[i].begin + 0.02, bursts[i].end - 0.02), cases[i].left, 0.03) << i;
		EXPECT_NEAR(c.Peak(1, bursts[i].begin + 0.02, bursts[i].end - 0.02), cases[i].right, 0.03) << i;
	}
}

TEST_F(SoundManagerTest, TrackedSoundsFollowTheirTargetUntilItIsForgotten)
{
	Create(EOutput::Loopback);
	WriteTone("data/sounds/powerup_fire_loop.wav", 0.8f, 0.1);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"powerup_fire_loop\" basefilename=\"powerup_fire_loop\" "
	                        "mindistance=\"4\"/>\n")));
	m_Manager.SetListener(mxCVector3(0, 0, 0), mxCVector3(0, 0, 1));
	// A player: it owns its position and velocity and lends both to the sound.
	mxCVector3 position(-4, 0, 0), velocity(0, 0, 0);
	CSoundManager::SoundHandle fire = m_Manager.PlaySound3D("powerup_fire_loop", &position, true, &velocity);
	ASSERT_NE(fire, nullptr);
	const double startedAt = Now();
	Pump(0.15);
	const double leftAt = Now();
	position = mxCVector3(4, 0, 0);  // the player walks over to the right
	Pump(0.15);
	const double rightAt = Now();
	m_Manager.ForgetTarget(&position);  // the player is destroyed...
	m_Manager.ForgetTarget(&velocity);
	position = mxCVector3(-4, 0, 0);    // ...and its memory is reused
	Pump(0.15);
	const double forgottenAt = Now();
	EXPECT_EQ(m_Manager.GetTracked3DCount(), 1u);  // still playing, looped
	EXPECT_FLOAT_EQ(fire->GetPosition().x, -4.0f);  // mirrored: world x 4
	// Each move is heard from the next 10 ms frame on; the windows span whole phases after it.
	const test::SCapture c = Close();
	const struct
	{
		const char* what;
		double      from, to;
		bool        onLeft;
	} phases[] = {
		{"on the left", startedAt, leftAt, true},
		{"walked to the right", leftAt, rightAt, false},
		{"forgotten: stays where it was", rightAt, forgottenAt, false},
	};
	for (const auto& p : phases)
	{
		for (double t = p.from + 0.01; t + 0.02 <= p.to; t += 0.02)  // the loop never drops out
		{
			EXPECT_GT(c.Peak(p.onLeft ? 0 : 1, t, t + 0.02), 0.7) << p.what << " at " << t;
			EXPECT_LT(c.Peak(p.onLeft ? 1 : 0, t, t + 0.02), 0.01) << p.what << " at " << t;
		}
	}
}

TEST_F(SoundManagerTest, ListenerAndTrackedVelocitiesShiftThePitch)
{
	Create(EOutput::Loopback);
	WriteTone("data/sounds/music_game.wav", 0.5f, 0.2, 1, 440);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"music_game\" basefilename=\"music_game\" mindistance=\"5000\"/>\n")));
	const mxCVector3 look(0, 0, 1);
	mxCVector3 listener(0, 0, 0);
	m_Manager.SetListener(listener, look);
	m_Manager.Update(0.01f);

	// The camera flies towards a sound ahead at 100 units per second (1 unit per 10 ms
	// Update): the pitch rises by (343.3 + 100) / 343.3.
	mxCVector3 ahead(0, 0, 1000);
	ASSERT_NE(m_Manager.PlaySound3D("music_game", &ahead, true), nullptr);
	const double flying = Now();
	Pump(0.25, [&] {
		listener.z += 1.0f;
		m_Manager.SetListener(listener, look);
	});
	const double flown = Now();
	Pump(0.1);  // at rest again
	const double rested = Now();
	test::SCapture c = Close();
	EXPECT_NEAR(Frequency(c, 0, flying + 0.02, flown), 440 * 443.3 / 343.3, 15);
	EXPECT_NEAR(Frequency(c, 0, flown + 0.02, rested), 440, 15);

	// A sound that follows a player running away from the camera drops in pitch; once its
	// velocity is forgotten it is still again.
	Create(EOutput::Loopback);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"player_kicked\" basefilename=\"music_game\" mindistance=\"5000\"/>\n")));
	m_Manager.SetListener(mxCVector3(0, 0, 0), look);
	mxCVector3 runner(0, 0, 1000), away(0, 0, 100);
	ASSERT_NE(m_Manager.PlaySound3D("player_kicked", &runner, true, &away), nullptr);
	const double kicked = Now();
	Pump(0.2);
	const double running = Now();
	m_Manager.ForgetTarget(&away);
	Pump(0.15);
	const double stopped = Now();
	c = Close();
	EXPECT_NEAR(Frequency(c, 0, kicked + 0.02, running), 440 * 343.3 / 443.3, 15);
	EXPECT_NEAR(Frequency(c, 0, running + 0.02, stopped), 440, 15);
}

TEST_F(SoundManagerTest, WithoutADeviceTheGameRunsSilentlyAfterOneWarning)
{
	Create(EOutput::None);
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_EQ(warnings.rfind("CSoundManager::Create Line: ", 0), 0u) << warnings;
	EXPECT_NE(warnings.find("No sound device available"), std::string::npos);
	EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);

	WriteTone("data/sounds/countdownbeep_1.wav", 0.5f, 0.1);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"countdownbeep_1\" basefilename=\"countdownbeep_1\"/>\n")));
	mxCVector3 at(1, 0, 0), velocity(1, 0, 0);
	m_Manager.SetListener(mxCVector3(0, 0, 0), mxCVector3(0, 0, 1));
	ASSERT_NE(m_Manager.PlaySound2D("countdownbeep_1", 1.0f, false), nullptr);
	ASSERT_NE(m_Manager.PlaySound3D("countdownbeep_1", &at, false), nullptr);
	ASSERT_NE(m_Manager.PlaySound3D("countdownbeep_1", &at, true, &velocity), nullptr);
	Pump(0.2);
	// The one-shots took their time and were released; the looped one plays on.
	EXPECT_EQ(m_Manager.GetTracked2DCount(), 0u);
	EXPECT_EQ(m_Manager.GetTracked3DCount(), 1u);
	EXPECT_EQ(ReadText("mxError.txt"), "");
	EXPECT_EQ(ReadText("mxWarning.txt"), warnings);
}

TEST_F(SoundManagerTest, DestroyManagerStopsAndForgetsEverything)
{
	Create(EOutput::None);
	WriteTone("data/sounds/music_menu.wav");
	ASSERT_TRUE(Load(Sounds("<definition alias=\"music_menu\" basefilename=\"music_menu\"/>\n")));
	mxCVector3 at(0, 0, 0);
	ASSERT_NE(m_Manager.PlaySound2D("music_menu", 1.0f, true), nullptr);
	ASSERT_NE(m_Manager.PlaySound3D("music_menu", &at, true, &at), nullptr);
	m_Manager.SetListener(mxCVector3(0, 0, 0), mxCVector3(0, 0, 1));
	m_Manager.Update(0.0f);  // a frame without time moves nothing and divides by nothing
	EXPECT_TRUE(m_Manager.DestroyManager());
	EXPECT_NE(ReadText("mxLog.txt").find("Destroying CSoundManager\n"), std::string::npos);
	EXPECT_EQ(m_Manager.GetEngine(), nullptr);
	EXPECT_EQ(m_Manager.GetDefinitionCount(), 0u);
	EXPECT_EQ(m_Manager.GetTracked2DCount() + m_Manager.GetTracked3DCount(), 0u);
	m_Manager.Update(0.01f);  // harmless once destroyed
	EXPECT_EQ(m_Manager.PlaySound2D("music_menu", 1.0f, false), nullptr);
}

// The player's music and effects volumes scale what is heard on top of each sound's own
// volume: music is every alias starting with "music", the rest are effects, and a change
// reaches the sounds already playing.
TEST_F(SoundManagerTest, MusicAndEffectsVolumesReachTheOutput)
{
	Create(EOutput::Loopback);
	WriteTone("data/sounds/music_menu.wav", 0.8f, 2.0, 2);
	WriteTone("data/sounds/menu_forward.wav", 0.8f, 2.0, 2, 330);
	ASSERT_TRUE(Load(Sounds("<definition alias=\"music_menu\" basefilename=\"music_menu\"/>\n"
	                        "<definition alias=\"menu_forward\" basefilename=\"menu_forward\"/>\n")));
	m_Manager.SetVolumes(50, 25);
	EXPECT_FLOAT_EQ(m_Manager.GetMusicLevel(), 0.5f);
	EXPECT_FLOAT_EQ(m_Manager.GetEffectsLevel(), 0.25f);

	CSoundManager::SoundHandle music = m_Manager.PlaySound2D("music_menu", 1.0f, true);
	ASSERT_NE(music, nullptr);
	EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);  // the holder's own volume is untouched
	Pump(0.2);
	const double musicAt = Now();
	music->Stop();
	m_Manager.Update(0.01f);

	CSoundManager::SoundHandle effect = m_Manager.PlaySound2D("menu_forward", 1.0f, true);
	ASSERT_NE(effect, nullptr);
	Pump(0.2);
	const double effectAt = Now();
	m_Manager.SetVolumes(100, 0);  // out of range values are clamped; the playing effect follows
	Pump(0.1);
	const double mutedAt = Now();
	m_Manager.SetVolumes(1000, -5);
	EXPECT_FLOAT_EQ(m_Manager.GetMusicLevel(), 1.0f);
	EXPECT_FLOAT_EQ(m_Manager.GetEffectsLevel(), 0.0f);
	effect->Stop();
	m_Manager.Update(0.01f);

	const test::SCapture c = Close();
	EXPECT_NEAR(c.Peak(0, musicAt - 0.1, musicAt), 0.4, 0.03);
	EXPECT_NEAR(c.Peak(0, effectAt - 0.1, effectAt), 0.2, 0.03);
	EXPECT_LT(c.Peak(0, mutedAt - 0.06, mutedAt), 0.01);
}
