// InstallTests.cpp -- cmake --install into a temporary prefix: the layout, the desktop
// entries, and the installed programs keeping their files in the user's folders.
#include "tests/ProcessTestSupport.h"
#include "tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	// Adds the leak setting to the options already in the environment, with a colon just when
	// there are some: "a=1" becomes "a=1:detect_leaks=0", and an unset variable gives
	// "detect_leaks=0".
	std::string AsanWithoutLeakCheck()
	{
		const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
		return asan + (asan.empty() ? "" : ":") + "detect_leaks=0";
	}

	// Every file under folder, relative to it.
	std::vector<std::string> FilesUnder(const fs::path& folder)
	{
		std::vector<std::string> files;
		// With an error code the iterator does not throw for a folder it cannot open; the result
		// is then an empty list.
		std::error_code ignored;
		for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
			if (entry.is_regular_file())
				files.push_back(fs::relative(entry.path(), folder).string());
		return files;
	}
} // namespace

TEST(InstallTest, TheInstalledGameReadsItsContentAndKeepsItsFilesInTheUsersFolders)
{
	test::ScopedTempDir dir;
	// The spaces test the quoting: a path with spaces must survive the install command and the
	// Exec line of the desktop entries.
	const fs::path prefix = dir.Path() / "prefix with space";
	const test::SProcessResult install = test::RunProcess(
	    {FLOEBRAWL_CMAKE_COMMAND, "--install", FLOEBRAWL_BINARY_DIR, "--prefix", prefix.string()}, "", {}, 240);
	ASSERT_FALSE(install.bTimedOut);
	ASSERT_EQ(install.iExitCode, 0) << install.Output;

	EXPECT_TRUE(fs::is_symlink(prefix / "bin/floebrawl"));
	EXPECT_TRUE(fs::is_symlink(prefix / "bin/floebrawl-launcher"));
	EXPECT_TRUE(fs::is_regular_file(prefix / "lib/floebrawl/floebrawl-installed.txt"));
	EXPECT_TRUE(fs::is_regular_file(prefix / "lib/floebrawl/data/players.xml"));
	// Settings belong to the user, so the install must not bring a copy into the program folder.
	EXPECT_FALSE(fs::exists(prefix / "lib/floebrawl/Settings.xml"));
	const fs::path icon = prefix / "share/icons/hicolor/256x256/apps/floebrawl.png";
	EXPECT_TRUE(fs::is_regular_file(icon));
	struct SEntry
	{
		const char* pszFile;
		const char* pszProgram;
	};
	for (const SEntry& entry :
	     {SEntry{"floebrawl-launcher.desktop", "floebrawl-launcher"}, SEntry{"floebrawl.desktop", "floebrawl"}})
	{
		SCOPED_TRACE(entry.pszFile);
		const std::string text = test::ReadText(prefix / "share/applications" / entry.pszFile);
		EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
		EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
		// The newlines on both sides make this match the whole line, including the quotes around
		// the program path.
		EXPECT_NE(text.find("\nExec=\"" + (prefix / "bin" / entry.pszProgram).string() + "\"\n"), std::string::npos)
		    << text;
		EXPECT_NE(text.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << text;
	}

	// Started from somewhere else, as a desktop would, with a home of its own.
	const fs::path home = dir.Path() / "home";
	const fs::path elsewhere = dir.Path() / "elsewhere";
	fs::create_directories(home);
	fs::create_directories(elsewhere);
	// Taken before the first run, as the reference for showing that neither program writes into
	// the install.
	const std::vector<std::string> installedBefore = FilesUnder(prefix);
	// Both XDG variables are removed from the environment, so the game has to fall back to .config
	// and .local/state under the given HOME. The working folder is elsewhere, which keeps the
	// content, the user's files and the screenshot in three distinct places.
	const test::SProcessResult game = test::RunProcess(
	    {(prefix / "bin/floebrawl").string(), "--no-splash", "--frames", "5", "--screenshot", "5:shot.png"},
	    elsewhere.string(),
	    {{"HOME", home.string()},
	     {"XDG_CONFIG_HOME", std::nullopt},
	     {"XDG_STATE_HOME", std::nullopt},
	     {"ASAN_OPTIONS", AsanWithoutLeakCheck()}},
	    120);
	ASSERT_FALSE(game.bTimedOut) << game.Output;
	ASSERT_EQ(game.iExitCode, 0) << game.Output;
	const std::string settings = test::ReadText(home / ".config/floebrawl/Settings.xml");
	EXPECT_NE(settings.find("<width value=\"800\" />"), std::string::npos) << settings;
	EXPECT_TRUE(fs::is_regular_file(home / ".local/state/floebrawl/mxLog.txt"));
	// The content was found: no "file not found" kind of error was logged.
	EXPECT_FALSE(fs::exists(home / ".local/state/floebrawl/mxError.txt"))
	    << test::ReadText(home / ".local/state/floebrawl/mxError.txt");
	// A file named on the command line lands where the caller is; the install is untouched.
	EXPECT_TRUE(fs::is_regular_file(elsewhere / "shot.png"));
	// The list holds names and not contents, so this catches files added or removed.
	EXPECT_EQ(FilesUnder(prefix), installedBefore);

	// The installed launcher finds the same file through XDG_CONFIG_HOME.
	test::ScopedXvfb xvfb;
	ASSERT_FALSE(xvfb.Display().empty()) << xvfb.Error();
	const fs::path config = dir.Path() / "config";
	// The first action picks entry 4 of the first player's list and the second saves and closes,
	// which is why the file must then hold player1 as 4.
	test::WriteText(elsewhere / "actions.txt", "choose 1000 4\npress 1009\n");
	// XDG_CONFIG_HOME is set this time, so the settings must land there and not under HOME.
	// SDL_VIDEODRIVER is removed and GTK is held to x11, so that the program uses the virtual
	// display.
	const test::SProcessResult launcher =
	    test::RunProcess({(prefix / "bin/floebrawl-launcher").string(), "--script", "actions.txt"}, elsewhere.string(),
	                     {{"HOME", home.string()},
	                      {"XDG_CONFIG_HOME", config.string()},
	                      {"DISPLAY", xvfb.Display()},
	                      {"SDL_VIDEODRIVER", std::nullopt},
	                      {"GDK_BACKEND", std::string("x11")},
	                      {"ASAN_OPTIONS", AsanWithoutLeakCheck()}},
	                     60);
	ASSERT_FALSE(launcher.bTimedOut) << launcher.Output;
	ASSERT_EQ(launcher.iExitCode, 0) << launcher.Output;
	EXPECT_NE(test::ReadText(config / "floebrawl/Settings.xml").find("<player1 value=\"4\" />"), std::string::npos);
	EXPECT_EQ(FilesUnder(prefix), installedBefore);
}
