// ApplicationTests.cpp -- the real game program, run in an empty directory with scripted
// input: what it logs, writes, draws and how it ends.
#include "tests/TestSupport.h"

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	// Runs floebrawl in the current directory; returns its exit status, output in out.txt.
	// Under the sanitizers the game's exit-time leak report is off: the GL driver it
	// unloads at exit leaves its own blocks nameless (the suite checks the pieces' leaks).
	int RunGame(const std::string& arguments)
	{
		const std::string command = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" '") + FLOEBRAWL_GAME_DIR +
		                            "/floebrawl' " + arguments + " > out.txt 2>&1";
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

	const char* const kDefaultSettings =
	    "<?xml version=\"1.0\" ?>\n"
	    "<controlmethod>\n"
	    "    <player1 value=\"0\" />\n"
	    "    <player2 value=\"1\" />\n"
	    "    <player3 value=\"2\" />\n"
	    "    <player4 value=\"3\" />\n"
	    "</controlmethod>\n"
	    "<graphics>\n"
	    "    <fullscreen value=\"0\" />\n"
	    "    <height value=\"600\" />\n"
	    "    <multisamplequality value=\"0\" />\n"
	    "    <refreshrate value=\"60\" />\n"
	    "    <vsync value=\"0\" />\n"
	    "    <width value=\"800\" />\n"
	    "</graphics>\n";
}

class ApplicationTest : public test::EngineTest {};

TEST_F(ApplicationTest, FirstRunLogsStartAndStopInOrderAndWritesDefaults)
{
	LinkContent();
	ASSERT_EQ(RunGame("--no-splash --frames 5"), 0) << test::ReadText("out.txt");
	EXPECT_EQ(test::ReadText("Settings.xml"), kDefaultSettings);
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
	EXPECT_EQ(test::ReadText("Settings.xml"), kDefaultSettings);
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

	const char* const badLines[] = {"--frames", "--frames x", "--screenshot 0:a.png", "--round 5:floebrawl",
	                                "--round 2:soccer", "--virtual-pads 9", "--whatever"};
	for (const char* line : badLines)
		EXPECT_EQ(RunGame(line), 1) << line;

	ASSERT_EQ(RunGame("--help"), 0);
	const std::string help = test::ReadText("out.txt");
	for (const char* option : {"--no-splash", "--seed", "--fixed-step", "--frames", "--screenshot", "--virtual-pads",
	                           "--script", "--round", "--results"})
		EXPECT_NE(help.find(option), std::string::npos) << option;
}
