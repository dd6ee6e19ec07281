// LauncherTests.cpp -- the launcher dialog's logic without a display: its lists, the stored
// values it shows, what it writes, its three ways out, its scripts and the user folders.
#include "game/CGameFolders.h"
#include "game/CXml.h"
#include "game/CSettings.h"
#include "launcher/CDialogScript.h"
#include "launcher/CDisplayProbe.h"
#include "launcher/CGameProcess.h"
#include "launcher/CSetupDlg.h"
#include "tests/ProcessTestSupport.h"
#include "tests/TestSupport.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	using D = CSetupDlg;

	// The default format is one the resolution list accepts, so a test names a format just when it
	// wants a mode turned away.
	gfx::DisplayMode Mode(uint32_t w, uint32_t h, uint32_t hz, gfx::EFormat format = gfx::EFormat::X8R8G8B8)
	{
		return {w, h, hz, format};
	}

	// An adapter like the ones the rules are about: a 56 Hz mode listed before the 60 Hz one
	// of the same size, and a mode in another format.
	D::SDisplay TypicalDisplay()
	{
		D::SDisplay display;
		display.Modes = {Mode(640, 480, 60),
		                 Mode(800, 600, 56),
		                 Mode(800, 600, 60),
		                 Mode(1024, 768, 75),
		                 Mode(1280, 720, 60, gfx::EFormat::A8R8G8B8),
		                 Mode(1920, 1080, 59),
		                 Mode(1920, 1080, 60)};
		// Three levels make the anti-aliasing list read None, 2, 3.
		display.uMultisampleLevels = 3;
		return display;
	}

	std::string Settings(const std::string& sections)
	{
		return "<?xml version=\"1.0\" ?>\n" + sections;
	}

	std::string Value(const CXml& xml, const std::string& section, const std::string& key)
	{
		auto s = xml.GetSections().find(section);
		if (s == xml.GetSections().end())
			return "<none>";
		auto k = s->second.find(key);
		return k == s->second.end() ? "<none>" : k->second;
	}

	std::string SelectedText(const D& dialog, int id)
	{
		const D::SList* list = dialog.GetList(id);
		if (!list || list->iSelected < 0)
			return "<none>";
		return list->Texts[size_t(list->iSelected)];
	}

	// What the launcher writes on a first save: the game's first-run file without the one key
	// only the game reads, "brightness".
	const std::string kFirstRunFile = []
	{
		// Derived from the game's file so that the two cannot drift apart. The brightness line
		// must match to the byte: if find came back empty-handed, erase would throw while the
		// program starts.
		std::string file = test::kFirstRunSettings;
		const std::string brightness = "    <brightness value=\"0\" />\n";
		file.erase(file.find(brightness), brightness.size());
		return file;
	}();

	class LauncherTest : public test::EngineTest
	{
	protected:
		std::string Path() const { return (m_Dir.Path() / "Settings.xml").string(); }
		// A path with no program behind it, so a test that presses save and play cannot start a
		// real game by accident.
		std::string MissingGame() const { return (m_Dir.Path() / "no-such-game").string(); }
	};

	// Makes writes fail as they would on a full disk for as long as the object lives. The limit
	// covers the whole process, log files included, so the scope should hold little more than the
	// save under test.
	class ScopedFileSizeLimit
	{
	public:
		explicit ScopedFileSizeLimit(rlim_t bytes)
		{
			getrlimit(RLIMIT_FSIZE, &m_Old);
			// Going past the limit raises SIGXFSZ, whose default action ends the process. Ignored,
			// the write fails with an error that the code under test can handle.
			m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
			rlimit limit = m_Old;
			// Lowering just the soft limit leaves the hard one alone, so the destructor can raise
			// it again without special rights.
			limit.rlim_cur = bytes;
			setrlimit(RLIMIT_FSIZE, &limit);
		}
		~ScopedFileSizeLimit()
		{
			// The limit is lifted before the signal handler returns, so there is no moment when a
			// write could hit the limit with the default action in force.
			setrlimit(RLIMIT_FSIZE, &m_Old);
			std::signal(SIGXFSZ, m_PreviousHandler);
		}

	private:
		rlimit m_Old;
		void (*m_PreviousHandler)(int);
	};
} // namespace

TEST_F(LauncherTest, ResolutionListKeepsModesOfSixtyHertzAndUpInTheDisplaysOrder)
{
	struct SCase
	{
		const char* pszStored; // graphics section, or null for no file
		const char* pszSelected;
	};
	// Without a file the default 800x600 at 60 Hz is selected. A stored mode has to match a listed
	// entry in size and refresh rate; otherwise entry 0 is taken.
	const SCase cases[] = {
	    {nullptr, "800x600 32-Bit 60Hz"},
	    {"<width value=\"800\" /><height value=\"600\" /><refreshrate value=\"60\" />", "800x600 32-Bit 60Hz"},
	    {"<width value=\"1920\" /><height value=\"1080\" /><refreshrate value=\"60\" />", "1920x1080 32-Bit 60Hz"},
	    // A mode the list does not offer (56 Hz is filtered out) falls back to the first entry.
	    {"<width value=\"800\" /><height value=\"600\" /><refreshrate value=\"56\" />", "640x480 32-Bit 60Hz"},
	    {"<width value=\"1280\" /><height value=\"720\" /><refreshrate value=\"60\" />", "640x480 32-Bit 60Hz"},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.pszStored ? c.pszStored : "no file");
		// Each case needs a clean start, since the file of the case before would otherwise serve
		// the one that has none.
		std::filesystem::remove(Path());
		if (c.pszStored)
			test::WriteText(Path(), Settings(std::string("<graphics>") + c.pszStored + "</graphics>\n"));
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		// Seven modes shrink to four: the 56 and 59 Hz ones are below 60, and 1280x720 is in
		// another format. The others keep the order of the display.
		const std::vector<std::string> expected = {"640x480 32-Bit 60Hz", "800x600 32-Bit 60Hz", "1024x768 32-Bit 75Hz",
		                                           "1920x1080 32-Bit 60Hz"};
		EXPECT_EQ(dialog.GetList(D::IDC_RESOLUTION)->Texts, expected);
		EXPECT_EQ(SelectedText(dialog, D::IDC_RESOLUTION), c.pszSelected);
	}
}

TEST_F(LauncherTest, SavingWithoutTouchingTheListStoresTheSelectedMode)
{
	// The refresh rate is left out on purpose. The dialog selects the 60 Hz entry for this size,
	// and saving must write that 60 even though the list was not touched.
	test::WriteText(Path(), Settings("<graphics><width value=\"800\" /><height value=\"600\" /></graphics>\n"));
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	EXPECT_EQ(Value(written, "graphics", "width"), "800");
	EXPECT_EQ(Value(written, "graphics", "height"), "600");
	EXPECT_EQ(Value(written, "graphics", "refreshrate"), "60");
}

TEST_F(LauncherTest, AChosenModeIsSavedWhileNoListedModeKeepsTheStoredOne)
{
	{
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		// Index 2 counts the filtered list, not the display's modes, so it means 1024x768 at 75
		// Hz.
		ASSERT_TRUE(dialog.Select(D::IDC_RESOLUTION, 2));
		ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
		CXml written(Path(), CXml::kLoad | CXml::kQuiet);
		EXPECT_EQ(Value(written, "graphics", "width"), "1024");
		EXPECT_EQ(Value(written, "graphics", "height"), "768");
		EXPECT_EQ(Value(written, "graphics", "refreshrate"), "75");
	}
	test::WriteText(Path(), Settings("<graphics><width value=\"1234\" /><height value=\"567\" />"
	                                 "<refreshrate value=\"50\" /></graphics>\n"));
	D dialog(Path(), MissingGame());
	D::SDisplay display;
	// Both modes are turned away, one for its 50 Hz and one for its format, which leaves the list
	// empty.
	display.Modes = {Mode(800, 600, 50), Mode(1024, 768, 60, gfx::EFormat::Unknown)};
	dialog.InitControls(display);
	EXPECT_TRUE(dialog.GetList(D::IDC_RESOLUTION)->Texts.empty());
	EXPECT_EQ(dialog.GetList(D::IDC_RESOLUTION)->iSelected, -1);
	EXPECT_NE(dialog.GetMessage().find("No display mode"), std::string::npos);
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	// With nothing selected there is no mode to write, so saving must leave the user's three
	// values as they were.
	EXPECT_EQ(Value(written, "graphics", "width"), "1234");
	EXPECT_EQ(Value(written, "graphics", "height"), "567");
	EXPECT_EQ(Value(written, "graphics", "refreshrate"), "50");
}

// The two volume sliders show the stored volumes (kept within 0-100, 100 when missing) and
// save what they show.
TEST_F(LauncherTest, VolumeSlidersShowAndSaveTheAudioSection)
{
	// Missing volumes read as 100, 250 is cut to 100 and -4 is raised to 0.
	const struct
	{
		const char* pszFile;
		int iMusic, iEffects;
	} cases[] = {
	    {"", 100, 100},
	    {"<audio><musicvolume value=\"30\" /><effectsvolume value=\"0\" /></audio>", 30, 0},
	    {"<audio><musicvolume value=\"250\" /><effectsvolume value=\"-4\" /></audio>", 100, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.pszFile);
		test::WriteText(Path(), Settings(std::string(c.pszFile) + "\n"));
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		EXPECT_EQ(dialog.GetValue(D::IDC_MUSICVOLUME), c.iMusic);
		EXPECT_EQ(dialog.GetValue(D::IDC_EFFECTSVOLUME), c.iEffects);
	}
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	EXPECT_TRUE(dialog.SetValue(D::IDC_MUSICVOLUME, 55));
	// A value out of range is accepted and clamped, so 101 is saved as 100. The next call fails
	// for another reason: the water control is a list, not a slider.
	EXPECT_TRUE(dialog.SetValue(D::IDC_EFFECTSVOLUME, 101));
	EXPECT_FALSE(dialog.SetValue(D::IDC_WATER, 3));
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	EXPECT_EQ(Value(written, "audio", "musicvolume"), "55");
	EXPECT_EQ(Value(written, "audio", "effectsvolume"), "100");
}

TEST_F(LauncherTest, AntiAliasingListsNoneThenTheLevelsAndSelectsTheStoredOne)
{
	struct SCase
	{
		uint32_t uLevels;
		const char* pszStored;
		std::vector<std::string> Texts;
		int iSelected;
	};
	// The stored number is a list position and not a sample count, so 2 selects the entry that
	// reads "3". Valid positions are below the level count; with three levels, 3 falls back to
	// None. Zero levels and one level both leave None alone in the list.
	const SCase cases[] = {
	    {3, "0", {"None", "2", "3"}, 0},
	    {3, "2", {"None", "2", "3"}, 2},
	    {3, "3", {"None", "2", "3"}, 0}, // at or above the level count
	    {3, "-1", {"None", "2", "3"}, 0},
	    {0, "1", {"None"}, 0},
	    {1, "1", {"None"}, 0},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.uLevels) + " levels, stored " + c.pszStored);
		test::WriteText(Path(), Settings(std::string("<graphics><multisamplequality value=\"") + c.pszStored +
		                                 "\" /></graphics>\n"));
		D::SDisplay display = TypicalDisplay();
		display.uMultisampleLevels = c.uLevels;
		D dialog(Path(), MissingGame());
		dialog.InitControls(display);
		EXPECT_EQ(dialog.GetList(D::IDC_ANTIALIASING)->Texts, c.Texts);
		EXPECT_EQ(dialog.GetList(D::IDC_ANTIALIASING)->iSelected, c.iSelected);
	}
	// The list position is what is stored.
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	// Position 2 shows "3" but is stored as 2, matching how the value is read back.
	ASSERT_TRUE(dialog.Select(D::IDC_ANTIALIASING, 2));
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	EXPECT_EQ(Value(CXml(Path(), CXml::kLoad | CXml::kQuiet), "graphics", "multisamplequality"), "2");
}

TEST_F(LauncherTest, StoredValuesShowAsTheRulesSay)
{
	struct SCase
	{
		const char* pszFile;
		int iId;
		const char* pszShown;
	};
	// Control methods run from 0 to 6. Anything outside that, or not a number, falls back to the
	// gamepad of the player's own slot: 9 for player 3 shows Gamepad 3, and "abc" for player 4
	// shows Gamepad 4. The water sizes behave differently: an unlisted 1000 selects nothing, while
	// a missing key shows High.
	const SCase cases[] = {
	    {"<controlmethod><player3 value=\"9\" /></controlmethod>", D::IDC_PLAYER3, "Gamepad 3"},
	    {"<controlmethod><player3 value=\"6\" /></controlmethod>", D::IDC_PLAYER3, "Computer"},
	    {"<controlmethod><player3 value=\"7\" /></controlmethod>", D::IDC_PLAYER3, "Gamepad 3"},
	    {"<controlmethod><player1 value=\"-1\" /></controlmethod>", D::IDC_PLAYER1, "Gamepad 1"},
	    {"<controlmethod><player2 value=\"4\" /></controlmethod>", D::IDC_PLAYER2, "Keyboard 1 (WSAD)"},
	    {"<controlmethod><player4 value=\"5\" /></controlmethod>", D::IDC_PLAYER4, "Keyboard 2 (arrows)"},
	    {"<controlmethod><player4 value=\"abc\" /></controlmethod>", D::IDC_PLAYER4, "Gamepad 4"},
	    {"<effects><waterresolution value=\"128\" /></effects>", D::IDC_WATER, "Very low"},
	    {"<effects><waterresolution value=\"512\" /></effects>", D::IDC_WATER, "Medium"},
	    {"<effects><waterresolution value=\"2048\" /></effects>", D::IDC_WATER, "Very high"},
	    {"<effects><waterresolution value=\"1000\" /></effects>", D::IDC_WATER, "<none>"},
	    {"", D::IDC_WATER, "High"},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.pszFile);
		test::WriteText(Path(), Settings(std::string(c.pszFile) + "\n"));
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		EXPECT_EQ(SelectedText(dialog, c.iId), c.pszShown);
	}
}

TEST_F(LauncherTest, ListsHoldTheirEntriesInOrder)
{
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	const std::vector<std::string> methods = {"Gamepad 1",         "Gamepad 2",           "Gamepad 3", "Gamepad 4",
	                                          "Keyboard 1 (WSAD)", "Keyboard 2 (arrows)", "Computer"};
	// With no file, slot n starts on gamepad n, so the index doubles as the expected selection.
	for (int slot = 0; slot < 4; ++slot)
	{
		EXPECT_EQ(dialog.GetList(D::kPlayerListIds[slot])->Texts, methods);
		EXPECT_EQ(dialog.GetList(D::kPlayerListIds[slot])->iSelected, slot);
	}
	const std::vector<std::string> water = {"Very low", "Low", "Medium", "High", "Very high"};
	EXPECT_EQ(dialog.GetList(D::IDC_WATER)->Texts, water);
	EXPECT_FALSE(dialog.GetCheck(D::IDC_FULLSCREEN));
	EXPECT_FALSE(dialog.GetCheck(D::IDC_VSYNC));
	EXPECT_TRUE(dialog.GetMessage().empty());
	// Index 5 is one past the five water entries, 4242 is no control of the dialog, and a list has
	// no check mark to set. All three are refused by returning false.
	EXPECT_FALSE(dialog.Select(D::IDC_WATER, 5));
	EXPECT_FALSE(dialog.Select(4242, 0));
	EXPECT_FALSE(dialog.SetCheck(D::IDC_WATER, true));
}

TEST_F(LauncherTest, CheckBoxesShowWhatTheGameMakesOfTheValue)
{
	// 256 is 0x100, whose low byte is 0, so vsync shows as off although the stored number is not
	// zero.
	test::WriteText(Path(), Settings("<graphics><fullscreen value=\"1\" /><vsync value=\"256\" /></graphics>\n"));
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	EXPECT_TRUE(dialog.GetCheck(D::IDC_FULLSCREEN));
	EXPECT_FALSE(dialog.GetCheck(D::IDC_VSYNC)); // the game uses the low byte only
	ASSERT_TRUE(dialog.SetCheck(D::IDC_VSYNC, true));
	ASSERT_TRUE(dialog.SetCheck(D::IDC_FULLSCREEN, false));
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	EXPECT_EQ(Value(written, "graphics", "fullscreen"), "0");
	EXPECT_EQ(Value(written, "graphics", "vsync"), "1");
}

TEST_F(LauncherTest, SwappingTwoPlayersControlMethodsSwapsThemInTheFile)
{
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	// Each Select sets one player's list, so a swap takes two calls. Player 3 is left alone and
	// must be saved with its default of 2.
	ASSERT_TRUE(dialog.Select(D::IDC_PLAYER1, 1));
	ASSERT_TRUE(dialog.Select(D::IDC_PLAYER2, 0));
	ASSERT_TRUE(dialog.Select(D::IDC_PLAYER4, 5));
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	EXPECT_EQ(Value(written, "controlmethod", "player1"), "1");
	EXPECT_EQ(Value(written, "controlmethod", "player2"), "0");
	EXPECT_EQ(Value(written, "controlmethod", "player3"), "2");
	EXPECT_EQ(Value(written, "controlmethod", "player4"), "5");
}

TEST_F(LauncherTest, AFirstRunWritesTheSameBytesWhicheverWayItCloses)
{
	// Exit is included because on a first run it writes the defaults too, so both buttons must
	// leave identical files.
	for (int button : {int(D::IDC_SAVEANDEXIT), int(D::IDC_EXIT)})
	{
		SCOPED_TRACE(button);
		// Removed for each button, as the second pass would otherwise find the file from the first
		// and no longer be a first run.
		std::filesystem::remove(Path());
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		EXPECT_EQ(SelectedText(dialog, D::IDC_RESOLUTION), "800x600 32-Bit 60Hz");
		EXPECT_EQ(SelectedText(dialog, D::IDC_WATER), "High");
		ASSERT_EQ(dialog.OnCommand(button), D::EOutcome::Close);
		EXPECT_EQ(test::ReadText(Path()), kFirstRunFile);
	}
}

TEST_F(LauncherTest, AFileTheGameWroteComesBackByteForByteWhenNothingChanges)
{
	{
		// What the game does with the file from start-up to exit.
		CXml xml(Path(), CXml::kLoad | CXml::kSave | CXml::kQuiet);
		CSettings settings;
		// Reading all settings fills in the keys the empty document lacks. The file is complete
		// once xml goes out of scope, which is why these lines have a block of their own and the
		// text is read after it.
		settings.ReadAll(xml);
	}
	const std::string written = test::ReadText(Path());
	// Neither button may alter the file, so one reference text serves both passes.
	for (int button : {int(D::IDC_EXIT), int(D::IDC_SAVEANDEXIT)})
	{
		SCOPED_TRACE(button);
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		ASSERT_EQ(dialog.OnCommand(button), D::EOutcome::Close);
		EXPECT_EQ(test::ReadText(Path()), written);
	}
}

TEST_F(LauncherTest, TheProbeListsTheModesTheGamesDeviceSeesAndTheDriversLevels)
{
	// The probe runs before the test opens the graphics system itself, so it has to manage without
	// help from the caller.
	const D::SDisplay display = CDisplayProbe::Probe();
	ASSERT_TRUE(display.Problem.empty()) << display.Problem;
	EXPECT_GE(display.uMultisampleLevels, 1u);
	ASSERT_TRUE(gfx::System::Open());
	const std::vector<gfx::DisplayMode> modes = gfx::System::GetDisplayModes(0);
	// Closed ahead of the assertions, because one that fails returns at once and would leave the
	// system open.
	gfx::System::Close();
	ASSERT_FALSE(modes.empty());
	// The probe must pass on every mode in the device's order. Dropping low refresh rates and
	// other formats is left to InitControls.
	ASSERT_EQ(display.Modes.size(), modes.size());
	for (size_t i = 0; i < modes.size(); ++i)
	{
		EXPECT_EQ(display.Modes[i].width, modes[i].width);
		EXPECT_EQ(display.Modes[i].height, modes[i].height);
		EXPECT_EQ(display.Modes[i].refreshRate, modes[i].refreshRate);
	}
}

TEST_F(LauncherTest, ExitKeepsTheFilesValuesAndAddsOnlyMissingKeys)
{
	// Holds three values that differ from the defaults and nothing else, so kept values and added
	// keys can be told apart in the result.
	test::WriteText(Path(), Settings("<graphics>\n    <width value=\"1024\" />\n    <height value=\"768\" />\n"
	                                 "    <refreshrate value=\"75\" />\n</graphics>\n"));
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	// The selections from here on differ from what is stored, and Exit has to discard them all.
	dialog.Select(D::IDC_RESOLUTION, 0);
	dialog.Select(D::IDC_ANTIALIASING, 2);
	dialog.SetCheck(D::IDC_FULLSCREEN, true);
	dialog.SetCheck(D::IDC_VSYNC, true);
	for (int slot = 0; slot < 4; ++slot)
		dialog.Select(D::kPlayerListIds[slot], 5);
	dialog.Select(D::IDC_WATER, 0);
	ASSERT_EQ(dialog.OnCommand(D::IDC_EXIT), D::EOutcome::Close);
	// Expected is the first-run file with the three stored graphics values put in. Each
	// replacement relies on its text being present, since a position that was not found would make
	// replace throw.
	std::string expected = kFirstRunFile;
	auto replace = [&](const std::string& from, const std::string& to)
	{ expected.replace(expected.find(from), from.size(), to); };
	replace("<height value=\"600\"", "<height value=\"768\"");
	replace("<refreshrate value=\"60\"", "<refreshrate value=\"75\"");
	replace("<width value=\"800\"", "<width value=\"1024\"");
	EXPECT_EQ(test::ReadText(Path()), expected);
}

TEST_F(LauncherTest, KeysTheLauncherDoesNotKnowAreKept)
{
	// Covers three kinds of unknown data: a key the game alone reads, a whole section, and a stray
	// key in a section the launcher does write.
	test::WriteText(Path(), Settings("<graphics>\n    <brightness value=\"77\" />\n</graphics>\n"
	                                 "<mods>\n    <snowfall value=\"3\" />\n</mods>\n"
	                                 "<audio>\n    <music value=\"40\" />\n</audio>\n"));
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
	CXml written(Path(), CXml::kLoad | CXml::kQuiet);
	EXPECT_EQ(Value(written, "graphics", "brightness"), "77");
	EXPECT_EQ(Value(written, "mods", "snowfall"), "3");
	EXPECT_EQ(Value(written, "audio", "music"), "40");
	// ... and "brightness" is never created by the launcher.
	std::filesystem::remove(Path());
	D fresh(Path(), MissingGame());
	fresh.InitControls(TypicalDisplay());
	fresh.OnCommand(D::IDC_SAVEANDEXIT);
	EXPECT_EQ(test::ReadText(Path()).find("brightness"), std::string::npos);
}

TEST_F(LauncherTest, AnUnreadableFileShowsTheDefaultsAndIsReplacedOnlyWhenSaved)
{
	// Covers plain text, a document cut off inside a tag, an empty file and a closing tag that
	// does not match. In two of them a width of 1024 can be made out, yet the dialog must show its
	// defaults and not salvage it.
	const char* const damaged[] = {
	    "this is not XML at all",
	    "<?xml version=\"1.0\" ?>\n<graphics>\n    <width value=\"1024\" />\n    <hei", // cut short
	    "",
	    "<graphics><width value=\"1024\" /></controlmethod>",
	};
	for (const char* text : damaged)
	{
		SCOPED_TRACE(text);
		test::WriteText(Path(), text);
		{
			D dialog(Path(), MissingGame());
			dialog.InitControls(TypicalDisplay());
			EXPECT_TRUE(dialog.IsFileUnreadable());
			// The message is a notice and not an error, because the user can still go on and save.
			EXPECT_FALSE(dialog.IsMessageError());
			EXPECT_NE(dialog.GetMessage().find("could not be read"), std::string::npos);
			EXPECT_NE(dialog.GetMessage().find("replaces"), std::string::npos);
			EXPECT_EQ(SelectedText(dialog, D::IDC_RESOLUTION), "800x600 32-Bit 60Hz");
			// Unlike on a first run, Exit writes nothing here, so the user's damaged file can
			// still be repaired by hand.
			ASSERT_EQ(dialog.OnCommand(D::IDC_EXIT), D::EOutcome::Close);
			EXPECT_EQ(test::ReadText(Path()), text);
		}
		// A new dialog reads the same damaged file, and this time saving replaces it in full.
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Close);
		EXPECT_EQ(test::ReadText(Path()), kFirstRunFile);
	}
}

TEST_F(LauncherTest, AFailedSaveShowsAnErrorAndLeavesTheOldFile)
{
	const std::string old = Settings("<graphics>\n    <width value=\"1024\" />\n</graphics>\n");
	test::WriteText(Path(), old);
	{
		D dialog(Path(), MissingGame());
		dialog.InitControls(TypicalDisplay());
		dialog.Select(D::IDC_PLAYER1, 4);
		// The XML declaration alone is 22 characters long, so no settings file fits into 16 bytes.
		// Being declared after the dialog, the limit is lifted before the dialog is destroyed.
		ScopedFileSizeLimit full(16); // as a full disk
		// A failed save keeps the dialog open, so the second button can be pressed on the same
		// object. For save and play the message must be about saving, which shows it stops there
		// and does not go on to start the game.
		for (int button : {int(D::IDC_SAVEANDEXIT), int(D::IDC_SAVEANDPLAY)})
		{
			EXPECT_EQ(dialog.OnCommand(button), D::EOutcome::Stay);
			EXPECT_TRUE(dialog.IsMessageError());
			EXPECT_NE(dialog.GetMessage().find("could not be saved"), std::string::npos) << dialog.GetMessage();
		}
	}
	// The old text must be intact to the byte: a save that cut the file short before failing would
	// show up here.
	EXPECT_EQ(test::ReadText(Path()), old);

	// A folder where the file should be: it cannot be read and cannot be replaced.
	std::filesystem::remove(Path());
	std::filesystem::create_directory(Path());
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	EXPECT_TRUE(dialog.IsFileUnreadable());
	EXPECT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Stay);
	EXPECT_TRUE(dialog.IsMessageError());
	EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(LauncherTest, AReadOnlyFolderShowsAnErrorAndLeavesTheOldFile)
{
	// The superuser may write into a folder whatever its mode, so the save would succeed and the
	// test would prove nothing.
	if (geteuid() == 0)
		GTEST_SKIP() << "permissions do not stop the superuser";
	const std::filesystem::path folder = m_Dir.Path() / "locked";
	std::filesystem::create_directory(folder);
	const std::string path = (folder / "Settings.xml").string();
	const std::string old = Settings("<graphics>\n    <width value=\"1024\" />\n</graphics>\n");
	test::WriteText(path, old);
	// Takes write permission from the folder but not from the file in it. No file can then be
	// created or renamed there, and the save has to report that.
	chmod(folder.c_str(), 0555);
	D dialog(path, MissingGame());
	dialog.InitControls(TypicalDisplay());
	EXPECT_EQ(dialog.OnCommand(D::IDC_SAVEANDEXIT), D::EOutcome::Stay);
	EXPECT_TRUE(dialog.IsMessageError());
	// Given back so that the temporary folder can be cleaned up after the test.
	chmod(folder.c_str(), 0755);
	EXPECT_EQ(test::ReadText(path), old);
}

TEST_F(LauncherTest, SaveAndPlayWithoutTheGameSavesAndStaysWithAnError)
{
	D dialog(Path(), MissingGame());
	dialog.InitControls(TypicalDisplay());
	dialog.Select(D::IDC_PLAYER1, 5);
	// Saving comes before starting, so the new choice must be in the file even though the start
	// fails and the dialog stays.
	EXPECT_EQ(dialog.OnCommand(D::IDC_SAVEANDPLAY), D::EOutcome::Stay);
	EXPECT_TRUE(dialog.IsMessageError());
	EXPECT_NE(dialog.GetMessage().find("could not be started"), std::string::npos);
	EXPECT_NE(dialog.GetMessage().find("no-such-game"), std::string::npos);
	EXPECT_EQ(Value(CXml(Path(), CXml::kLoad | CXml::kQuiet), "controlmethod", "player1"), "5");

	// A file that is not a program fails the same way.
	test::WriteText(m_Dir.Path() / "not-a-program", "text");
	std::string error;
	// The text file exists but has no execute permission, so being present is not enough: Start
	// must return false and fill in the error.
	EXPECT_FALSE(CGameProcess::Start((m_Dir.Path() / "not-a-program").string(), error));
	EXPECT_FALSE(error.empty());
}

TEST_F(LauncherTest, SaveAndPlayStartsTheGameWithoutArgumentsAfterTheFileIsComplete)
{
	// The stand-in game records its arguments, its folder and the file it found.
	const std::filesystem::path game = m_Dir.Path() / "floebrawl";
	// The script copies the settings first and renames its report into place last. Once
	// seen-start.txt exists, both records are therefore complete, and the test cannot read a
	// half-written one.
	test::WriteText(game, "#!/bin/sh\n"
	                      "cp Settings.xml seen-settings.xml\n"
	                      "echo \"$# $(pwd)\" > seen-start.txt.part\n"
	                      "mv seen-start.txt.part seen-start.txt\n");
	// A freshly written text file is not executable, so without this the start would fail.
	chmod(game.c_str(), 0755);
	EXPECT_EQ(CGameProcess::GamePathBeside(m_Dir.Path().string()), game.string());

	D dialog(Path(), game.string());
	dialog.InitControls(TypicalDisplay());
	dialog.Select(D::IDC_RESOLUTION, 3);
	dialog.Select(D::IDC_PLAYER1, 4);
	ASSERT_EQ(dialog.OnCommand(D::IDC_SAVEANDPLAY), D::EOutcome::Close) << dialog.GetMessage();
	// The dialog returns without waiting for the game, which runs as a process of its own, so the
	// test has to wait for its report.
	ASSERT_TRUE(test::WaitForFile((m_Dir.Path() / "seen-start.txt").string(), 20));
	// The leading 0 is the number of arguments, and the folder shows that the game inherits the
	// launcher's working directory.
	EXPECT_EQ(test::ReadText(m_Dir.Path() / "seen-start.txt"), "0 " + std::filesystem::current_path().string() + "\n");
	const std::string seen = test::ReadText(m_Dir.Path() / "seen-settings.xml");
	// The copy was made as the game started. Its being equal to the final file shows that the save
	// was finished by then.
	EXPECT_EQ(seen, test::ReadText(Path()));
	EXPECT_NE(seen.find("<player1 value=\"4\" />"), std::string::npos);
	EXPECT_NE(seen.find("<width value=\"1920\" />"), std::string::npos);
}

TEST(LauncherScriptTest, ReadsActionsAndNamesTheLineItCannotRead)
{
	CDialogScript script;
	std::string error;
	ASSERT_TRUE(
	    script.Parse("# a comment\n\nchoose 1002 3\r\ntick 1003 1\npress 4\nsnapshot out dir/d.png\nslide 1030 40\n", "s", error))
	    << error;
	// Seven lines give five steps, because the comment and the blank line are skipped.
	ASSERT_EQ(script.GetSteps().size(), 5u);
	EXPECT_EQ(script.GetSteps()[4].eAction, CDialogScript::EAction::Slide);
	EXPECT_EQ(script.GetSteps()[4].iValue, 40);
	EXPECT_EQ(script.GetSteps()[0].eAction, CDialogScript::EAction::Choose);
	EXPECT_EQ(script.GetSteps()[0].iId, 1002);
	EXPECT_EQ(script.GetSteps()[0].iValue, 3);
	EXPECT_EQ(script.GetSteps()[1].eAction, CDialogScript::EAction::Tick);
	EXPECT_EQ(script.GetSteps()[2].eAction, CDialogScript::EAction::Press);
	// Everything after the action word is the file name, so the space in it is kept.
	EXPECT_EQ(script.GetSteps()[3].File, "out dir/d.png");
	// Steps remember their place in the text, counting the skipped lines, so that a later failure
	// can name the right line.
	EXPECT_EQ(script.GetSteps()[3].iLine, 6);

	struct SCase
	{
		const char* pszText;
		const char* pszError;
	};
	// A number too large for the id, such as 99999999999, gets the same message as a word or a
	// missing number. Extra words after a complete action are refused as well.
	const SCase bad[] = {
	    {"choose 1002\n", "s:1: needs a control id and a number"},
	    {"press 4\nchoose x 1\n", "s:2: needs a control id and a number"},
	    {"tick 1003 2\n", "s:1: tick needs 0 or 1"},
	    {"press\n", "s:1: needs a control id"},
	    {"press 4 5\n", "s:1: needs a control id"},
	    {"press 99999999999\n", "s:1: needs a control id"},
	    {"snapshot\n", "s:1: needs a file name"},
	    {"slide 1030 101\n", "s:1: slide needs 0 to 100"},
	    {"click 4\n", "s:1: is not an action (choose, tick, slide, press or snapshot)"},
	};
	for (const SCase& c : bad)
	{
		SCOPED_TRACE(c.pszText);
		EXPECT_FALSE(script.Parse(c.pszText, "s", error));
		EXPECT_EQ(error, c.pszError);
		// The same script object is used throughout and held five steps before the first bad text,
		// so a failed parse has to clear what was there.
		EXPECT_TRUE(script.GetSteps().empty());
	}
	EXPECT_FALSE(script.Load("/nonexistent/script.txt", error));
}

TEST(GameFoldersTest, InstalledCopiesUseTheXdgFoldersAndTheBuildFolderUsesTheWorkingDirectory)
{
	struct SCase
	{
		bool bInstalled;
		const char* pszHome;
		const char* pszConfig;
		const char* pszState;
		const char* pszSettings;
		const char* pszLogs;
	};
	// A build folder ignores the environment and gives empty names, which stand for the working
	// directory. An installed copy takes each XDG folder if it is absolute, else the default under
	// an absolute home, else an empty name. A trailing slash must not be doubled in the result.
	const SCase cases[] = {
	    {false, "/home/pip", "/x/config", "/x/state", "", ""},
	    {true, "/home/pip", nullptr, nullptr, "/home/pip/.config/floebrawl", "/home/pip/.local/state/floebrawl"},
	    {true, "/home/pip/", "/x/config/", "/x/state", "/x/config/floebrawl", "/x/state/floebrawl"},
	    // Relative values are to be ignored.
	    {true, "/home/pip", "config", "", "/home/pip/.config/floebrawl", "/home/pip/.local/state/floebrawl"},
	    {true, nullptr, "/x/config", nullptr, "/x/config/floebrawl", ""},
	    {true, "relative", nullptr, nullptr, "", ""},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.pszHome ? c.pszHome : "no home") + (c.bInstalled ? " installed" : " build"));
		// The environment is passed in as plain values, so the cases can cover missing variables
		// without changing those of the test process.
		CGameFolders::SEnvironment environment;
		environment.pszHome = c.pszHome;
		environment.pszConfigHome = c.pszConfig;
		environment.pszStateHome = c.pszState;
		const CGameFolders::SFolders folders =
		    CGameFolders::Resolve("/opt/fb/lib/floebrawl", c.bInstalled, environment);
		EXPECT_EQ(folders.bInstalled, c.bInstalled);
		EXPECT_EQ(folders.ProgramFolder, "/opt/fb/lib/floebrawl");
		EXPECT_EQ(folders.SettingsFolder, c.pszSettings);
		EXPECT_EQ(folders.LogFolder, c.pszLogs);
	}
}

TEST_F(LauncherTest, UserFoldersAreMadeWithTheirParents)
{
	std::string error;
	const std::string deep = (m_Dir.Path() / "a/b/c").string();
	EXPECT_TRUE(CGameFolders::MakeFolders(deep, error)) << error;
	EXPECT_TRUE(std::filesystem::is_directory(deep));
	// A folder that already exists counts as success, since programs ask for theirs at each start.
	EXPECT_TRUE(CGameFolders::MakeFolders(deep, error)) << error;
	// A regular file where a parent folder is needed cannot be passed, and the error must name the
	// path so that the user can find it.
	test::WriteText(m_Dir.Path() / "file", "x");
	EXPECT_FALSE(CGameFolders::MakeFolders((m_Dir.Path() / "file/d").string(), error));
	EXPECT_NE(error.find("file"), std::string::npos);
	EXPECT_FALSE(CGameFolders::FindProgramFolder().empty());
}

namespace
{
	// The real launcher under a virtual X display, copied into a folder of its own beside
	// a stand-in game, driven through its widgets by its --script option.
	class LauncherViewTest : public LauncherTest
	{
	protected:
		void SetUp() override
		{
			ASSERT_FALSE(m_Xvfb.Display().empty()) << m_Xvfb.Error();
			// The launcher looks for the game beside itself, so it is copied next to the script
			// written below and cannot start the real one.
			std::filesystem::copy_file(FLOEBRAWL_GAME_DIR "/floebrawl-launcher", m_Dir.Path() / "floebrawl-launcher");
			const std::filesystem::path game = m_Dir.Path() / "floebrawl";
			// The report is written under another name and then renamed, so the file a test waits
			// for is complete when it appears.
			test::WriteText(game, "#!/bin/sh\n"
			                      "cp Settings.xml seen-settings.xml\n"
			                      "echo \"$#\" > seen-start.txt.part\n"
			                      "mv seen-start.txt.part seen-start.txt\n");
			chmod(game.c_str(), 0755);
		}

		// Writes the actions next to the launcher and runs it there, so relative names such as
		// actions.txt, a snapshot or Settings.xml all refer to the test's own folder. Both the
		// Wayland and the SDL driver variables are removed to keep the program on the virtual X
		// display.
		test::SProcessResult RunLauncher(const std::string& script)
		{
			test::WriteText(m_Dir.Path() / "actions.txt", script);
			const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
			// GTK keeps its caches until the process ends; that is not the launcher's leak.
			return test::RunProcess({(m_Dir.Path() / "floebrawl-launcher").string(), "--script", "actions.txt"},
			                        m_Dir.Path().string(),
			                        {{"DISPLAY", m_Xvfb.Display()},
			                         {"SDL_VIDEODRIVER", std::nullopt},
			                         {"WAYLAND_DISPLAY", std::nullopt},
			                         {"GDK_BACKEND", std::string("x11")},
			                         {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "detect_leaks=0"}},
			                        60);
		}

		// Each test gets a display of its own, which goes away with the fixture.
		test::ScopedXvfb m_Xvfb;
	};
} // namespace

TEST_F(LauncherViewTest, ChoicesMadeInTheDialogAreSavedAndSaveAndPlayStartsTheGame)
{
	// In order: player 1 to entry 5, full screen on, water to its first entry, music volume to 40,
	// a picture of the window, then save and play. The picture comes before the last press because
	// that one closes the dialog.
	const test::SProcessResult run = RunLauncher("choose 1000 5\n"
	                                             "tick 1003 1\n"
	                                             "choose 1022 0\n"
	                                             "slide 1030 40\n"
	                                             "snapshot dialog.png\n"
	                                             "press 4\n");
	ASSERT_TRUE(run.bStarted);
	ASSERT_FALSE(run.bTimedOut) << run.Output;
	// An exit code of 0 also means that each action found its control; the next test shows a run
	// that fails for want of one.
	ASSERT_EQ(run.iExitCode, 0) << run.Output;
	ASSERT_TRUE(test::WaitForFile((m_Dir.Path() / "seen-start.txt").string(), 20));
	EXPECT_EQ(test::ReadText(m_Dir.Path() / "seen-start.txt"), "0\n");

	const std::string seen = test::ReadText(m_Dir.Path() / "seen-settings.xml");
	EXPECT_NE(seen.find("<player1 value=\"5\" />"), std::string::npos) << seen;
	EXPECT_NE(seen.find("<fullscreen value=\"1\" />"), std::string::npos) << seen;
	EXPECT_NE(seen.find("<waterresolution value=\"128\" />"), std::string::npos) << seen;
	// Player 2 and the effects volume were not touched by the script, so they must arrive with
	// their defaults of 1 and 100.
	EXPECT_NE(seen.find("<player2 value=\"1\" />"), std::string::npos) << seen;
	EXPECT_NE(seen.find("<musicvolume value=\"40\" />"), std::string::npos) << seen;
	EXPECT_NE(seen.find("<effectsvolume value=\"100\" />"), std::string::npos) << seen;

	const std::vector<uint8_t> png = test::ReadBytes(m_Dir.Path() / "dialog.png");
	// Has to stop the test on a short file, because the next line reads the first four bytes.
	ASSERT_GT(png.size(), 1000u);
	// A PNG file starts with a byte that is not text, followed by these three letters, so the
	// comparison begins at offset 1.
	EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
	// Kept where a person can look at it after the run.
	std::error_code ignored;
	// Errors are collected and ignored: keeping the picture is a convenience and must not decide
	// the test.
	std::filesystem::create_directories(FLOEBRAWL_BINARY_DIR "/test-output", ignored);
	std::filesystem::copy_file(m_Dir.Path() / "dialog.png", FLOEBRAWL_BINARY_DIR "/test-output/launcher-dialog.png",
	                           std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST_F(LauncherViewTest, ADamagedFileIsShownWithTheDefaultsAndKeptWhenClosedWithoutSaving)
{
	test::WriteText(Path(), "<graphics><width value=");
	// Control 2 closes without saving, so the broken text must remain exactly as written and no
	// game may start.
	const test::SProcessResult run = RunLauncher("snapshot damaged.png\npress 2\n");
	ASSERT_FALSE(run.bTimedOut) << run.Output;
	ASSERT_EQ(run.iExitCode, 0) << run.Output;
	EXPECT_EQ(test::ReadText(Path()), "<graphics><width value=");
	EXPECT_FALSE(test::Exists(m_Dir.Path() / "seen-start.txt"));
	std::error_code ignored;
	std::filesystem::create_directories(FLOEBRAWL_BINARY_DIR "/test-output", ignored);
	std::filesystem::copy_file(m_Dir.Path() / "damaged.png", FLOEBRAWL_BINARY_DIR "/test-output/launcher-damaged.png",
	                           std::filesystem::copy_options::overwrite_existing, ignored);

	// A script that names a control the dialog does not have fails the run.
	const test::SProcessResult bad = RunLauncher("press 4242\n");
	// The exit code and the line number let whoever wrote the script find the action that failed.
	EXPECT_EQ(bad.iExitCode, 1);
	EXPECT_NE(bad.Output.find("actions.txt:1: no such control"), std::string::npos) << bad.Output;
}
