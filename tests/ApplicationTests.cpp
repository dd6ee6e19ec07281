// ApplicationTests.cpp -- the real game program, run in an empty directory with scripted
// input: what it logs, writes, draws and how it ends.
#include "tests/TestSupport.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
	// Runs floebrawl in the current directory; returns its exit status, output in out.txt.
	// Under the sanitizers the game's exit-time leak report is off: the GL driver it
	// unloads at exit leaves its own blocks nameless (the suite checks the pieces' leaks).
	// prefix goes before the program: environment settings, or a command that runs it.
	int RunGame(const std::string& arguments, const std::string& prefix = "")
	{
		const std::string command = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" ") + prefix + " '" +
		                            FLOEBRAWL_GAME_DIR + "/floebrawl' " + arguments + " > out.txt 2>&1";
		const int status = std::system(command.c_str());
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// The installed game's content, seen from the current directory as the game sees it
	// beside its program.
	void LinkContent()
	{
		for (const char* folder : {"data", "textures"})
			std::filesystem::create_directory_symlink(std::filesystem::path(FLOEBRAWL_GAME_DIR) / folder, folder);
	}

	// The installed content with one file of "data" left out.
	void LinkContentWithout(const char* missing)
	{
		std::filesystem::create_directory_symlink(std::filesystem::path(FLOEBRAWL_GAME_DIR) / "textures", "textures");
		std::filesystem::create_directory("data");
		for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FLOEBRAWL_GAME_DIR) / "data"))
			if (entry.path().filename() != missing)
				std::filesystem::create_symlink(entry.path(), std::filesystem::path("data") / entry.path().filename());
	}

	size_t CountLines(const std::string& text)
	{
		return size_t(std::count(text.begin(), text.end(), '\n'));
	}

	bool IsBlackPicture(const char* file, int wantWidth, int wantHeight)
	{
		int w = 0, h = 0, n = 0;
		unsigned char* pixels = stbi_load(file, &w, &h, &n, 3);
		if (!pixels)
			return false;
		bool black = w == wantWidth && h == wantHeight;
		for (int i = 0; black && i < w * h * 3; ++i)
			black = pixels[i] == 0;
		stbi_image_free(pixels);
		return black;
	}

}

class ApplicationTest : public test::EngineTest {};

TEST_F(ApplicationTest, FirstRunLogsStartAndStopInOrderAndWritesDefaults)
{
	LinkContent();
	ASSERT_EQ(RunGame("--no-splash --frames 5"), 0) << test::ReadText("out.txt");
	EXPECT_EQ(test::ReadText("Settings.xml"), test::kFirstRunSettings);
	EXPECT_FALSE(test::Exists("mxAssert.txt"));
	EXPECT_FALSE(test::Exists("mxMemory.txt"));

	// Every subsystem starts, and stops in the reverse order.
	const std::string log = test::ReadText("mxLog.txt");
	EXPECT_EQ(log.rfind("Initializing mxCCPUInfo\n", 0), 0u);
	const char* const started[] = {"mxCCPUInfo",           "mxCD3D",           "mxCFileSystem",
	                               "mxCCameraManager",     "mxCShaderManager", "mxCTextureManager",
	                               "mxCLightManager",      "mxCWorldManager",  "mxCModelManager",
	                               "mxCAnimationManager",  "mxCPluginWindow",  "mxCPluginConsole",
	                               "mxCPluginFontManager", "mxCPluginInput",   "mxCPluginProfiler",
	                               "mxCPluginQuadManager", "mxCPluginSpriteManager", "mxCPluginTimer"};
	size_t at = 0;
	for (const char* name : started)
	{
		const size_t found = log.find(std::string("Initializing ") + name + "\n", at);
		ASSERT_NE(found, std::string::npos) << name << " starts, in order";
		at = found;
	}
	// The game's systems go between the engine's start and its shutdown, the round's
	// managers before the registries they hold records of.
	const char* const destroyed[] = {"CPlayerManager", "CPlayerDefinitionManager", "CNestManager", "CEggManager",
	                                 "CHeadsUpDisplay", "CSoundManager"};
	for (const char* name : destroyed)
	{
		const size_t found = log.find(std::string("Destroying ") + name + "\n", at);
		ASSERT_NE(found, std::string::npos) << name << " is destroyed, in order";
		at = found;
	}
	for (auto it = std::rbegin(started); it != std::rend(started); ++it)
	{
		const size_t found = log.find(std::string("Shutting down ") + *it + "\n", at);
		ASSERT_NE(found, std::string::npos) << *it << " stops, in reverse order";
		at = found;
	}
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}

TEST_F(ApplicationTest, WithoutContentTheGameStillStartsAndEndsInAnEmptyMenu)
{
	ASSERT_EQ(RunGame("--no-splash --frames 5 --screenshot 5:shot.png"), 0) << test::ReadText("out.txt");
	EXPECT_TRUE(IsBlackPicture("shot.png", 800, 600));
	EXPECT_EQ(test::ReadText("Settings.xml"), test::kFirstRunSettings);
	// What is missing is named in the error log.
	const std::string errors = test::ReadText("mxError.txt");
	for (const char* file : {"worlds/world.mfw", "models/egg.mfm"})
		EXPECT_NE(errors.find(file), std::string::npos) << file << "\n" << errors;
	EXPECT_NE(test::ReadText("mxLog.txt").find("Shutting down mxCCPUInfo\n"), std::string::npos);
}

TEST_F(ApplicationTest, ShiftEscapeAndClosingEndTheRunAfterTheFrameTheyArriveIn)
{
	const struct { const char* name; const char* script; } cases[] = {
		{"shift+escape", "3 key Shift down\n3 key Escape down\n"},
		{"escape then shift", "2 key Escape down\n2 key Escape up\n3 key Shift down\n"},
		{"close", "# the window's close box\n3 close\n"},
	};
	for (const auto& c : cases)
	{
		test::WriteText("script.txt", c.script);
		std::remove("f3.png");
		std::remove("f4.png");
		std::remove("f9.png");
		ASSERT_EQ(RunGame("--no-splash --frames 9 --script script.txt --screenshot 3:f3.png --screenshot 4:f4.png "
		                  "--screenshot 9:f9.png"),
		          0)
		    << c.name;
		const bool endsAtThree = std::string(c.name) != "escape then shift";
		EXPECT_TRUE(test::Exists("f3.png")) << c.name;
		EXPECT_EQ(test::Exists("f4.png"), !endsAtThree) << c.name;
		EXPECT_EQ(test::Exists("f9.png"), !endsAtThree) << c.name;
	}
}

TEST_F(ApplicationTest, BadCommandLinesAndScriptsStopBeforeAnythingStarts)
{
	test::WriteText("bad.txt", "1 key Shift down\n2 key Bogus down\n");
	EXPECT_EQ(RunGame("--no-splash --script bad.txt"), 1);
	EXPECT_NE(test::ReadText("out.txt").find("bad.txt:2"), std::string::npos) << test::ReadText("out.txt");
	EXPECT_FALSE(test::Exists("Settings.xml"));

	// Each bad line is refused with what is wrong with it.
	const struct
	{
		const char* line;
		const char* says;
	} badLines[] = {
	    {"--frames", "--frames needs a value\n"},
	    {"--frames x", "--frames needs a frame count above 0"},
	    {"--screenshot 0:a.png", "--screenshot needs FRAME:FILE"},
	    {"--round 5:floebrawl", "--round needs P:MODE"},
	    {"--round 2:soccer", "--round needs P:MODE"},
	    {"--virtual-pads 9", "--virtual-pads needs a count from 0 to 8\n"},
	    {"--whatever", "--whatever is not an option\n"},
	    {"--whatever 3", "--whatever is not an option\n"},
	    {"--no-splash --bogus", "--bogus is not an option\n"},
	    {"--fixed-step 11", "--fixed-step needs a number of seconds above 0 and at most 10\n"},
	    {"--fixed-step 0", "--fixed-step needs a number of seconds above 0 and at most 10\n"},
	};
	for (const auto& bad : badLines)
	{
		EXPECT_EQ(RunGame(bad.line), 1) << bad.line;
		EXPECT_NE(test::ReadText("out.txt").find(std::string("floebrawl: ") + bad.says), std::string::npos)
		    << bad.line << "\n" << test::ReadText("out.txt");
	}

	ASSERT_EQ(RunGame("--help"), 0);
	const std::string help = test::ReadText("out.txt");
	for (const char* option : {"--no-splash", "--seed", "--fixed-step", "--frames", "--screenshot", "--virtual-pads",
	                           "--script", "--round", "--results", "--console"})
		EXPECT_NE(help.find(option), std::string::npos) << option;
}

// A whole automated round of the real game, played by a script on keyboard layout one:
// player 1 walks to the first egg of an elimination round, picks it up, carries it home and
// deposits it; player 2 stands still. The round runs to its time limit and its result
// line names player 1 as the only winner. The same run's picture shows the floe drawn by
// the scene pass.
TEST_F(ApplicationTest, ScriptedEliminationRoundIsWonByTheOnlyDepositAndDrawsTheFloe)
{
	LinkContent();
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<controlmethod><player1 value=\"4\" /><player2 value=\"5\" /></controlmethod>\n"
	                                "<graphics><width value=\"320\" /><height value=\"240\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	// Frames of 0.2 s: the countdown ends in frame 23, when the egg drops at the centre.
	// Player 1 starts 7.5 out on +x facing the centre; D walks towards it, A back home.
	test::WriteText("script.txt", "20 key D down\n30 key D up\n"
	                              "# the egg has landed beside the player: pick it up\n"
	                              "33 key N down\n34 key N up\n35 key N down\n36 key N up\n"
	                              "40 key A down\n48 key A up\n"
	                              "# slowed down at the nest, facing it: deposit\n"
	                              "49 key N down\n50 key N up\n51 key N down\n52 key N up\n53 key N down\n54 key N up\n");
	// 23 frames of countdown and 600 of play: the line is written in frame 623.
	ASSERT_EQ(RunGame("--no-splash --round 2:elimination:0,1 --seed 7 --fixed-step 0.2 --script script.txt "
	                  "--frames 630 --results results.jsonl --screenshot 40:floe.png"),
	          0)
	    << test::ReadText("out.txt");
	EXPECT_EQ(test::ReadText("results.jsonl"),
	          "{\"mode\": \"elimination\", \"players\": [{\"number\": 1, \"character\": \"Pip\", \"score\": 1, \"wins\": 1}, "
	          "{\"number\": 2, \"character\": \"Waddles\", \"score\": 0, \"wins\": 0}]}\n");
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");

	// The middle of the picture is the floe's ice (blue under the ambient light and the
	// sun); the corners beyond it show the sea, not an empty void.
	int w = 0, h = 0, n = 0;
	unsigned char* pixels = stbi_load("floe.png", &w, &h, &n, 3);
	ASSERT_NE(pixels, nullptr);
	ASSERT_EQ(w, 320);
	ASSERT_EQ(h, 240);
	auto at = [&](int x, int y) { return pixels + (y * w + x) * 3; };
	for (const auto& [x, y] : {std::pair{160, 120}, std::pair{130, 100}, std::pair{190, 140}})
	{
		const unsigned char* p = at(x, y);
		EXPECT_GT(p[0] + p[1] + p[2], 60) << x << "," << y << " is lit";
		EXPECT_GT(p[2], p[0]) << x << "," << y << " is ice blue";
	}
	// The sea there is blue and far darker than the ice.
	const unsigned char* corner = at(2, 2);
	const unsigned char* ice = at(160, 120);
	EXPECT_GT(corner[0] + corner[1] + corner[2], 60);
	EXPECT_GE(corner[2], corner[0]);
	EXPECT_LT(corner[0] + corner[1] + corner[2] + 90, ice[0] + ice[1] + ice[2]);
	stbi_image_free(pixels);
}

// A deathmatch round of the real game played by a script: player 1 (keyboard layout one)
// runs left and right across the floe kicking; player 2 stands still. The copy of the
// tuning lets a kick reach across the floe in any direction and throws the target five
// times the kicker's speed, high enough to clear the fence from anywhere it respawns, so
// each kick is a kill; the rule under test, a kill scores for the kicker and the tenth ends
// the round, is the game's own. The round ends long before its 120 s clock (frame 1246),
// player 1 the winner at exactly ten. A tiny window keeps the software renderer quick.
TEST_F(ApplicationTest, ScriptedDeathmatchRoundEndsAtExactlyTenKills)
{
	namespace fs = std::filesystem;
	const fs::path game = FLOEBRAWL_GAME_DIR;
	fs::create_directory("data");
	for (const fs::directory_entry& entry : fs::directory_iterator(game / "data"))
		if (entry.path().filename() != "variables.xml")
			fs::create_symlink(entry.path(), fs::path("data") / entry.path().filename());
	fs::create_directory_symlink(game / "textures", "textures");
	std::string variables = test::ReadText((game / "data/variables.xml").string().c_str());
	const std::pair<const char*, const char*> tuning[] = {{"KickMinimumAngle", "-1.5"},
	                                                      {"KickBoundingBoxFactor", "100.0"},
	                                                      {"KickeeVelocityFactor", "5.0"},
	                                                      {"KickeeAirspeedFactor", "0.6"}};
	for (const auto& [name, value] : tuning)
	{
		const std::string key = std::string("name=\"") + name + "\" value=\"";
		const size_t at = variables.find(key);
		ASSERT_NE(at, std::string::npos) << name;
		const size_t end = variables.find('"', at + key.size());
		variables.replace(at + key.size(), end - at - key.size(), value);
	}
	test::WriteText("data/variables.xml", variables);
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<controlmethod><player1 value=\"4\" /><player2 value=\"5\" /></controlmethod>\n"
	                                "<graphics><width value=\"64\" /><height value=\"48\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	// Frames of 0.1 s: the countdown ends in frame 46. From then on, runs of 1.2 s right and
	// left with a kick every 0.4 s.
	std::string script;
	for (int frame = 40; frame < 420; frame += 24)
		script += std::to_string(frame) + " key D down\n" + std::to_string(frame + 12) + " key D up\n" +
		          std::to_string(frame + 12) + " key A down\n" + std::to_string(frame + 24) + " key A up\n";
	for (int frame = 48; frame < 420; frame += 4)
		script += std::to_string(frame) + " key B down\n" + std::to_string(frame + 1) + " key B up\n";
	test::WriteText("script.txt", script);
	ASSERT_EQ(RunGame("--no-splash --round 2:deathmatch --seed 1 --fixed-step 0.1 --script script.txt "
	                  "--frames 420 --results results.jsonl"),
	          0)
	    << test::ReadText("out.txt");
	EXPECT_EQ(test::ReadText("results.jsonl"),
	          "{\"mode\": \"deathmatch\", \"players\": [{\"number\": 1, \"character\": \"Pip\", \"score\": 10, "
	          "\"wins\": 1}, {\"number\": 2, \"character\": \"Waddles\", \"score\": 0, \"wins\": 0}]}\n");
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}

// Two people play the whole loop through the real screens, without --round: keyboard layout
// one for player 1, pad 1 for player 2, pad 0 and the keyboard driving the menus. Frames of
// 0.5 s keep the two full rounds short for the software renderer.
TEST_F(ApplicationTest, TwoPlayersGoFromTheMainMenuThroughTwoRoundsBackToTheMainMenuAndExit)
{
	LinkContent();
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<controlmethod><player1 value=\"4\" /><player2 value=\"1\" /></controlmethod>\n"
	                                "<graphics><width value=\"160\" /><height value=\"120\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	test::WriteText("script.txt",
	                "# main menu: Enter on \"play\"; pad 0 chooses \"players2\"; Enter on \"floebrawl\"\n"
	                "5 key Enter down\n6 key Enter up\n"
	                "10 pad 0 button 0 down\n11 pad 0 button 0 up\n"
	                "15 key Enter down\n16 key Enter up\n"
	                "# character select: player 1 locks Pip; player 2 moves one left and locks Duchess\n"
	                "20 key B down\n21 key B up\n"
	                "24 pad 1 hat left\n25 pad 1 hat centre\n"
	                "26 pad 1 button 0 down\n27 pad 1 button 0 up\n"
	                "# a second of fade, 4.5 s of countdown, 120 s of round, 6 s of victory pose: the\n"
	                "# scoreboard shows by frame 290. Enter: the top scores; Enter: continue\n"
	                "300 key Enter down\n301 key Enter up\n"
	                "305 key Enter down\n306 key Enter up\n"
	                "# the rematch: player 2 pauses with the start button, Escape resumes five seconds later\n"
	                "330 pad 1 button 7 down\n331 pad 1 button 7 up\n"
	                "340 key Escape down\n341 key Escape up\n"
	                "# after the second round: the top scores, \"quit\", then \"exit\" on the main menu\n"
	                "600 key Enter down\n601 key Enter up\n"
	                "605 key Down down\n606 key Down up\n"
	                "610 key Enter down\n611 key Enter up\n"
	                "615 key Up down\n616 key Up up\n"
	                "620 key Enter down\n621 key Enter up\n");
	ASSERT_EQ(RunGame("--no-splash --seed 3 --fixed-step 0.5 --virtual-pads 2 --script script.txt --frames 700 "
	                  "--results results.jsonl --screenshot 336:paused.png --screenshot 346:playing.png "
	                  "--screenshot 650:late.png"),
	          0)
	    << test::ReadText("out.txt");
	// Both rounds ended; the second kept the tally (a rematch), so both tied players hold two wins.
	const std::string round = "{\"mode\": \"floebrawl\", \"players\": [{\"number\": 1, \"character\": \"Pip\", \"score\": 3, "
	                          "\"wins\": %W}, {\"number\": 2, \"character\": \"Duchess\", \"score\": 3, \"wins\": %W}]}\n";
	auto withWins = [&](const char* wins)
	{
		std::string line = round;
		for (size_t at; (at = line.find("%W")) != std::string::npos;)
			line.replace(at, 2, wins);
		return line;
	};
	EXPECT_EQ(test::ReadText("results.jsonl"), withWins("1") + withWins("2"));
	EXPECT_FALSE(test::Exists("late.png")) << "the main menu's exit ended the run";
	// The pause screen stood over the round, and the round came back.
	ASSERT_TRUE(test::Exists("paused.png"));
	ASSERT_TRUE(test::Exists("playing.png"));
	EXPECT_NE(test::ReadBytes("paused.png"), test::ReadBytes("playing.png"));
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}

// Four players on random pad moves, drawn by llvmpipe with its own rasteriser threads as a
// player's machine without a graphics card would: this round once froze for good in frame
// 220, one rasteriser thread spinning in the anisotropic sampler while drawing an egg. The
// run must reach its last frame and end on its own well inside the time limit.
TEST_F(ApplicationTest, RandomPadRoundThatOnceFrozeTheRasteriserRunsToItsLastFrame)
{
	LinkContent();
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<graphics><width value=\"400\" /><height value=\"300\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	const std::string script = std::string(FLOEBRAWL_SOURCE_DIR) + "/tests/scripts/random-pads-froze.txt";
	ASSERT_EQ(RunGame("--no-splash --seed 3 --fixed-step 0.05 --virtual-pads 4 --round 4:floebrawl --script '" + script +
	                      "' --frames 230",
	                  "LP_NUM_THREADS=3 timeout -s KILL 150"),
	          0)
	    << test::ReadText("out.txt");
}

// Content that is missing stays missing: it is named once, and a round played on without it
// writes no more warnings and errors in 80 frames than in 40.
TEST_F(ApplicationTest, MissingContentIsNamedOnceAndDoesNotFloodTheLog)
{
	const struct
	{
		const char* missing;
		const char* named;  // a line of the log that names what is missing
	} cases[] = {
	    {"variables.xml", "data/variables.xml"},
	    {"floe.zip", "No collision world \"world_collision\" (worlds/world_collision.mfw)"},
	};
	for (const auto& c : cases)
	{
		const std::filesystem::path home = std::filesystem::current_path();
		std::filesystem::create_directory(c.missing);
		std::filesystem::current_path(c.missing);
		LinkContentWithout(c.missing);
		// A first run's missing settings file is its own (single) warning.
		test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n<graphics><width value=\"320\" /><height "
		                                "value=\"240\" /></graphics>\n"
		                                "<effects><waterresolution value=\"128\" /></effects>\n");
		size_t lines[2] = {};
		for (int run = 0; run < 2; ++run)
		{
			const std::string frames = run == 0 ? "40" : "80";
			ASSERT_EQ(RunGame("--no-splash --seed 1 --fixed-step 0.05 --round 2:floebrawl --frames " + frames), 0)
			    << c.missing << ": " << test::ReadText("out.txt");
			const std::string log = test::ReadText("mxWarning.txt") + test::ReadText("mxError.txt");
			lines[run] = CountLines(log);
			EXPECT_NE(log.find(c.named), std::string::npos) << c.missing << ":\n" << log;
		}
		EXPECT_EQ(lines[0], lines[1]) << c.missing;
		EXPECT_LT(lines[1], 60u) << c.missing;
		std::filesystem::current_path(home);
	}
}

// Script events for pads that are not attached are told on standard error at the start,
// once for each such pad with the first line that drives it, and the run goes on.
TEST_F(ApplicationTest, ScriptEventsForPadsThatAreNotAttachedAreToldAtTheStart)
{
	test::WriteText("script.txt", "1 pad 0 button 0 down\n2 pad 3 axis 0 0.5\n3 pad 3 button 1 down\n4 pad 6 hat up\n");
	ASSERT_EQ(RunGame("--no-splash --frames 6 --virtual-pads 2 --script script.txt"), 0) << test::ReadText("out.txt");
	const std::string out = test::ReadText("out.txt");
	for (const char* line : {"floebrawl: script.txt:2: pad 3 is not attached (2 virtual pads, see --virtual-pads): its "
	                         "events are ignored\n",
	                         "floebrawl: script.txt:4: pad 6 is not attached"})
		EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
	EXPECT_EQ(out.find("script.txt:3:"), std::string::npos) << out;
	EXPECT_EQ(out.find("pad 0 is not"), std::string::npos) << out;
}

// The drop-down console is a developer's tool: only with --console does its key open it.
// Without, the key does nothing and the picture stays what it is without the key.
TEST_F(ApplicationTest, TheConsoleOpensOnlyWithTheDeveloperOption)
{
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<graphics><width value=\"320\" /><height value=\"240\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	test::WriteText("key.txt", "2 key Backquote down\n3 key Backquote up\n");
	test::WriteText("none.txt", "# nothing\n");
	const std::string common = "--no-splash --seed 5 --fixed-step 0.05 --frames 12 --screenshot 12:";
	ASSERT_EQ(RunGame(common + "plain.png --script none.txt"), 0) << test::ReadText("out.txt");
	ASSERT_EQ(RunGame(common + "key.png --script key.txt"), 0) << test::ReadText("out.txt");
	ASSERT_EQ(RunGame(common + "console.png --script key.txt --console"), 0) << test::ReadText("out.txt");
	EXPECT_EQ(test::ReadBytes("key.png"), test::ReadBytes("plain.png"));
	EXPECT_NE(test::ReadBytes("console.png"), test::ReadBytes("plain.png"));
}

// A stored window size the display cannot give runs in the nearest one it can, says so on
// standard error, and leaves the stored values as they were; with no window at all the run
// stops at once with a failure and the reason.
TEST_F(ApplicationTest, WindowSizesTheDisplayCannotGiveFallBackAndNoWindowAtAllFails)
{
	for (const char* width : {"-1", "100000"})
	{
		const std::string stored = std::string("<?xml version=\"1.0\" ?>\n<graphics><width value=\"") + width +
		                           "\" /><height value=\"240\" /></graphics>\n";
		test::WriteText("Settings.xml", stored);
		std::remove("shot.png");
		ASSERT_EQ(RunGame("--no-splash --frames 3 --screenshot 3:shot.png"), 0) << test::ReadText("out.txt");
		const std::string out = test::ReadText("out.txt");
		EXPECT_NE(out.find(std::string("floebrawl: the window size ") + width + " x 240 cannot be used"),
		          std::string::npos)
		    << out;
		EXPECT_NE(test::ReadText("mxWarning.txt").find("cannot be used"), std::string::npos);
		EXPECT_EQ(test::ReadText("mxError.txt").find("no device"), std::string::npos) << test::ReadText("mxError.txt");
		int w = 0, h = 0, n = 0;
		ASSERT_TRUE(stbi_info("shot.png", &w, &h, &n)) << width;
		EXPECT_GT(w, 0);
		EXPECT_GT(h, 0);
		EXPECT_NE(test::ReadText("Settings.xml").find(std::string("<width value=\"") + width + "\" />"),
		          std::string::npos)
		    << test::ReadText("Settings.xml");
	}

	// A video driver without OpenGL windows: nothing can be shown.
	std::remove("Settings.xml");
	EXPECT_EQ(RunGame("--no-splash --frames 3", "SDL_VIDEODRIVER=dummy"), 1);
	EXPECT_NE(test::ReadText("out.txt").find("floebrawl: no window can be made"), std::string::npos)
	    << test::ReadText("out.txt");
}

namespace
{
	// The leak blocks of a sanitizer report that name a caller outside the sanitizer runtime.
	// A block made inside a library built without frame pointers (the GL driver's threads)
	// has a stack that never leaves the runtime: the unwinder cannot see who asked for it.
	// Our own code keeps its frame pointers, so a leak of ours always names a frame of ours.
	std::string LeaksWithAKnownCaller(const std::string& report)
	{
		std::string known;
		size_t at = 0;
		while ((at = report.find("leak of ", at)) != std::string::npos)
		{
			const size_t end = std::min(report.find("leak of ", at + 1), report.find("SUMMARY:", at));
			const std::string block = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
			bool outside = false;
			size_t line = 0;
			while ((line = block.find("\n    #", line)) != std::string::npos)
			{
				const size_t stop = block.find('\n', line + 1);
				const std::string frame = block.substr(line + 1, stop - line - 1);
				line = stop;
				if (frame.rfind("    #0 ", 0) == 0)
					continue; // the allocator's own entry
				if (frame.find("libasan.so") == std::string::npos && frame.find("libubsan.so") == std::string::npos)
					outside = true;
			}
			if (outside)
				known += block;
			at = end == std::string::npos ? report.size() : end;
		}
		return known;
	}
}

// Which leak reports fail the round: a block of ours names our frames; one made by a library
// without frame pointers names only the sanitizer runtime.
TEST_F(ApplicationTest, LeakBlocksCountOnlyWhenTheyNameACallerOutsideTheRuntime)
{
	const std::string runtimeOnly =
	    "Indirect leak of 56 byte(s) in 1 object(s) allocated from:\n"
	    "    #0 0x7ffa5eab83b7 in __interceptor_calloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77\n"
	    "    #1 0x7ffa5998edd3  (/usr/lib/x86_64-linux-gnu/libasan.so.8.0.0+0x58edd3)\n"
	    "\n";
	const std::string ours = "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n"
	                         "    #0 0x7ffa5eab83b7 in operator new(unsigned long)\n"
	                         "    #1 0x55d0c0 in CApplication::InitGame() game/CApplication.cpp:300\n"
	                         "\n";
	const std::string summary = "SUMMARY: AddressSanitizer: 80 byte(s) leaked in 2 allocation(s).\n";
	EXPECT_EQ(LeaksWithAKnownCaller(runtimeOnly + runtimeOnly + summary), "");
	const std::string known = LeaksWithAKnownCaller(runtimeOnly + ours + summary);
	EXPECT_NE(known.find("CApplication::InitGame"), std::string::npos) << known;
	EXPECT_EQ(known.find("libasan.so"), std::string::npos) << known;
	EXPECT_EQ(LeaksWithAKnownCaller("no report at all\n"), "");
}

// A four-player round of the real program on random pad moves, with the leak check on at
// exit: in the sanitizer build, memory errors, undefined behaviour and leaks of our own fail
// it (the system libraries' own leftovers are suppressed by name in tests/lsan.supp, and
// blocks whose stacks never leave the sanitizer runtime belong to no caller it can see).
TEST_F(ApplicationTest, AFourPlayerRoundRunsCleanWithTheLeakCheckOn)
{
	LinkContent();
	test::WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<graphics><width value=\"320\" /><height value=\"240\" /></graphics>\n"
	                                "<effects><waterresolution value=\"128\" /></effects>\n");
	const std::string source = FLOEBRAWL_SOURCE_DIR;
	// A leak report ends the run with exit code 23 instead of an abort, so the report can be read.
	const std::string prefix = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=1:abort_on_error=0:exitcode=23\" "
	                           "LSAN_OPTIONS=\"suppressions=" +
	                           source + "/tests/lsan.supp:print_suppressions=0\" timeout -s KILL 250";
	const int status = RunGame("--no-splash --seed 3 --fixed-step 0.2 --virtual-pads 4 --round 4:floebrawl --script '" +
	                               source + "/tests/scripts/random-pads-froze.txt' --frames 80",
	                           prefix);
	const std::string out = test::ReadText("out.txt");
	for (const char* fault : {"ERROR: AddressSanitizer", "runtime error:"})
		EXPECT_EQ(out.find(fault), std::string::npos) << fault << "\n" << out;
	if (out.find("ERROR: LeakSanitizer") != std::string::npos)
	{
		EXPECT_EQ(status, 23) << out;
		EXPECT_EQ(LeaksWithAKnownCaller(out), "");
	}
	else
		EXPECT_EQ(status, 0) << out;
	EXPECT_FALSE(test::Exists("mxError.txt")) << test::ReadText("mxError.txt");
}
