// ConsoleTests.cpp -- the console's command registry, line buffer, input line, history and dispatch.
#include "engine/plugins/mxCPluginConsole.h"
#include "tests/TestSupport.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using test::ReadText;

	// Drives one console through its public calls and checks the printed lines, the log files and
	// the command records. ConsoleTest sets up a fresh console for each test. Commands are
	// registered with CreateCommand and run by Execute, which shows or sets a value or calls the
	// action. Typed characters and keys build an input line that Enter hands on to be run, and
	// lines that were run can be recalled from the history. What is printed lands in the line
	// buffer and in mxLog.txt, so the tests can read it from either.
	int  g_ActionRuns = 0;
	// What CountingAction reports back; false makes Execute print that the command failed.
	bool g_ActionResult = true;
	bool CountingAction()
	{
		++g_ActionRuns;
		return g_ActionResult;
	}
	// A second action, there to show that registering a name again does not replace the first one.
	bool OtherAction() { return true; }

	// Steps on by one character after a find, so overlapping matches count: "aa" is in "aaa"
	// twice.
	size_t CountOf(const std::string& text, const std::string& part)
	{
		size_t n = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
			++n;
		return n;
	}
}

// Holds the console by pointer so that a test can shut it down and drop it early; TearDown then
// finds null and does not shut it down a second time.
class ConsoleTest : public test::EngineTest
{
protected:
	void SetUp() override
	{
		m_pConsole = std::make_unique<mxCPluginConsole>();
		ASSERT_TRUE(m_pConsole->Init(16, false));
		// These are globals and would otherwise carry over from the test before.
		g_ActionRuns = 0;
		g_ActionResult = true;
	}
	void TearDown() override
	{
		if (m_pConsole)
			m_pConsole->Shutdown();
	}
	// Gives an empty text when nothing was printed, so an empty result alone does not prove that
	// an empty line is there.
	const char* LastLine() const
	{
		const uint32_t n = m_pConsole->GetLineCount();
		return n ? m_pConsole->GetLine(n - 1) : "";
	}
	// Sends characters, not keys: Enter, Backspace and the arrows have to go through InputKey.
	void Type(const char* text)
	{
		for (const char* p = text; *p; ++p)
			m_pConsole->InputChar(*p);
	}

	std::unique_ptr<mxCPluginConsole> m_pConsole;
};

// The commands are hidden, so creating 40 of them prints nothing, and Shutdown drops them without
// a word. That is why the log holds exactly two lines.
TEST_F(ConsoleTest, InitAndShutdownLogAndDropCommandsSilently)
{
	EXPECT_EQ(mxCPluginConsole::GetInstance(), m_pConsole.get());
	EXPECT_FLOAT_EQ(m_pConsole->GetViewHeightFraction(), 0.5f);
	EXPECT_FALSE(m_pConsole->IsOpen());
	EXPECT_EQ(m_pConsole->GetNextWindowProc(), nullptr);
	for (int i = 0; i < 40; ++i)  // several blocks
		m_pConsole->CreateCommand(("var" + std::to_string(i)).c_str(), "1", true, nullptr);
	m_pConsole->Shutdown();
	EXPECT_EQ(mxCPluginConsole::GetInstance(), nullptr);
	EXPECT_EQ(m_pConsole->GetCommandCount(), 0u);
	EXPECT_EQ(m_pConsole->GetLineCount(), 0u);
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCPluginConsole\nShutting down mxCPluginConsole\n");
	EXPECT_FALSE(test::Exists("mxError.txt"));
	m_pConsole.reset();
}

// One newline at the end is dropped and the others become spaces, so a call makes one line
// whatever it contains: "trailing two\n\n" keeps a single space at its end. The log receives the
// stored form plus a newline, not the text as passed.
TEST_F(ConsoleTest, PrintMakesOneLineAndMirrorsItToTheLog)
{
	const struct
	{
		std::string printed;
		std::string stored;
	} cases[] = {
		{"a\nb\n", "a b"},
		{"plain", "plain"},
		{"\n", ""},
		{"\n\nx", "  x"},
		{"trailing two\n\n", "trailing two "},
	};
	for (const auto& c : cases)
	{
		// Goes through "%s" so the text is not read as a format.
		m_pConsole->Print("%s", c.printed.c_str());
		EXPECT_STREQ(LastLine(), c.stored.c_str()) << c.printed;
	}
	m_pConsole->Print("%d players, %s\n", 4, "ready");
	EXPECT_STREQ(LastLine(), "4 players, ready");
	EXPECT_EQ(ReadText("mxLog.txt"),
	          "Initializing mxCPluginConsole\na b\nplain\n\n  x\ntrailing two \n4 players, ready\n");

	// At most 255 characters make the line.
	const std::string longText(600, 'q');
	m_pConsole->Print("%s", longText.c_str());
	EXPECT_EQ(std::string(LastLine()), std::string(255, 'q'));
}

TEST_F(ConsoleTest, FullBufferDropsTheOlderHalf)
{
	for (int i = 1; i <= 2047; ++i)
		m_pConsole->Print("line %d", i);
	EXPECT_EQ(m_pConsole->GetLineCount(), 2047u);
	EXPECT_STREQ(m_pConsole->GetLine(0), "line 1");
	m_pConsole->Print("line %d", 2048);
	ASSERT_EQ(m_pConsole->GetLineCount(), 1024u);
	EXPECT_STREQ(m_pConsole->GetLine(0), "line 1025");
	EXPECT_STREQ(m_pConsole->GetLine(1023), "line 2048");
	EXPECT_EQ(m_pConsole->GetLine(1024), nullptr);
	m_pConsole->Print("next");
	EXPECT_EQ(m_pConsole->GetLineCount(), 1025u);
	EXPECT_STREQ(m_pConsole->GetLine(1024), "next");
}

// The integer is read from the text on its own and not cast from the float: "1e3" is 1000 as a
// float but 1 as an integer, because integer reading stops at the e. Numbers beyond 32 bits end at
// the nearest limit, and text without a number gives 0.
TEST_F(ConsoleTest, CommandValuesAreReadAsNumbersTheCLibraryWay)
{
	const struct
	{
		const char* text;
		float       number;
		int32_t     integer;
	} cases[] = {
		{"0.100000001", 0.1f, 0},
		{"5", 5.0f, 5},
		{"-2.75", -2.75f, -2},
		{"2.5abc", 2.5f, 2},
		{"  12", 12.0f, 12},
		{"abc", 0.0f, 0},
		{"", 0.0f, 0},
		{"1e3", 1000.0f, 1},
		{"99999999999", 99999999999.0f, INT32_MAX},
		{"-99999999999", -99999999999.0f, INT32_MIN},
	};
	int n = 0;
	for (const auto& c : cases)
	{
		// A new name for each case, since a repeated one would return the first record with its
		// old value.
		const std::string name = "value" + std::to_string(n++);
		auto* command = m_pConsole->CreateCommand(name.c_str(), c.text, false, nullptr);
		ASSERT_NE(command, nullptr);
		EXPECT_STREQ(command->m_szValue, c.text);
		EXPECT_EQ(command->m_fValue, c.number) << c.text;
		EXPECT_EQ(command->m_iValue, c.integer) << c.text;
		EXPECT_EQ(command->m_pAction, nullptr);
		EXPECT_FALSE(command->m_bHidden);
	}
	// A value text is cut to 255 characters; a null one is empty.
	const std::string longValue(400, '7');
	EXPECT_EQ(std::strlen(m_pConsole->CreateCommand("long", longValue.c_str(), false, nullptr)->m_szValue), 255u);
	EXPECT_STREQ(m_pConsole->CreateCommand("null", nullptr, false, nullptr)->m_szValue, "");
}

TEST_F(ConsoleTest, CreatingPrintsUnlessHiddenAndRepeatsReturnTheFirstRecord)
{
	auto* save = m_pConsole->CreateCommand("save", "", false, CountingAction);
	EXPECT_STREQ(LastLine(), " Creating command: save");
	// The value "9" and OtherAction are ignored: the first registration wins, and nothing is
	// printed for the repeat.
	auto* again = m_pConsole->CreateCommand("save", "9", false, OtherAction);
	EXPECT_EQ(again, save);
	EXPECT_STREQ(save->m_szValue, "");
	EXPECT_EQ(save->m_pAction, &CountingAction);
	EXPECT_EQ(m_pConsole->GetLineCount(), 1u);

	auto* hidden = m_pConsole->CreateCommand("quiet", "1", true, nullptr);
	EXPECT_TRUE(hidden->m_bHidden);
	EXPECT_EQ(m_pConsole->GetLineCount(), 1u);
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCPluginConsole\n Creating command: save\n");
	EXPECT_EQ(m_pConsole->GetCommandCount(), 2u);
}

// A missing name is an error and an unknown one a warning, in separate files. Warnings are not
// held back on repeats: PlayerMoveSpeed is asked for twice and reported twice.
TEST_F(ConsoleTest, EmptyNameIsAnErrorAndUnknownNamesWarnEveryTime)
{
	EXPECT_EQ(m_pConsole->CreateCommand("", "1", false, nullptr), nullptr);
	EXPECT_EQ(m_pConsole->CreateCommand(nullptr, "1", false, nullptr), nullptr);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCPluginConsole::CreateCommand Line:"), std::string::npos);
	EXPECT_EQ(CountOf(errors, " - Failed to create console command, no file name specified\n"), 2u);

	EXPECT_EQ(m_pConsole->GetCommand("PlayerMoveSpeed"), nullptr);  // also on an empty registry
	m_pConsole->CreateCommand("FenceHeight", "1", false, nullptr);
	EXPECT_EQ(m_pConsole->GetCommand("PlayerMoveSpeed"), nullptr);
	EXPECT_EQ(m_pConsole->GetCommand("fenceheight"), nullptr);  // exact comparison
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find("mxCPluginConsole::GetCommand Line:"), std::string::npos);
	EXPECT_EQ(CountOf(warnings, " - Command: PlayerMoveSpeed doesn't exist\n"), 2u);
	EXPECT_EQ(CountOf(warnings, " - Command: fenceheight doesn't exist\n"), 1u);

	// The quiet look-up says nothing.
	EXPECT_EQ(m_pConsole->FindCommand("nothing"), nullptr);
	EXPECT_EQ(CountOf(ReadText("mxWarning.txt"), "nothing"), 0u);
}

// Names are stored with 31 characters, and a look-up goes by the same length. Two longer names
// that agree in their first 31 characters therefore share one record.
TEST_F(ConsoleTest, LongNamesAreCutAndStillFoundByTheirFullName)
{
	const std::string full = "ThisNameIsLongerThanThirtyOneCharacters";
	auto* command = m_pConsole->CreateCommand(full.c_str(), "3", false, nullptr);
	ASSERT_NE(command, nullptr);
	EXPECT_EQ(std::string(command->m_szName), full.substr(0, 31));
	EXPECT_EQ(m_pConsole->GetCommand(full.c_str()), command);
	EXPECT_EQ(m_pConsole->GetCommand(full.substr(0, 31).c_str()), command);
	EXPECT_EQ(m_pConsole->CreateCommand(full.c_str(), "4", false, nullptr), command);
	EXPECT_EQ(m_pConsole->GetCommandCount(), 1u);
}

// The pointers were taken while the registry was still growing and must still be the ones it
// returns at the end, so callers may keep a record's address while commands are added.
TEST_F(ConsoleTest, ManyCommandsKeepTheirRecords)
{
	std::vector<mxCPluginConsole::CCommand*> records;
	for (int i = 0; i < 100; ++i)
		records.push_back(m_pConsole->CreateCommand(("v" + std::to_string(i)).c_str(), std::to_string(i).c_str(),
		                                            true, nullptr));
	EXPECT_EQ(m_pConsole->GetCommandCount(), 100u);
	for (int i = 0; i < 100; ++i)
	{
		EXPECT_EQ(m_pConsole->GetCommand(("v" + std::to_string(i)).c_str()), records[i]);
		EXPECT_EQ(records[i]->m_iValue, i);
	}
}

TEST_F(ConsoleTest, CommandsNeedAnInitializedConsole)
{
	// A console of its own without Init; the fixture's is already initialized.
	mxCPluginConsole other;
	EXPECT_EQ(other.CreateCommand("x", "1", false, nullptr), nullptr);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to create console command x, the console is not initialized\n"),
	          std::string::npos);
	EXPECT_EQ(other.GetCommand("x"), nullptr);
}

// A name alone shows the value, and a name with an argument sets it and shows the new one. A
// command with an action is run instead, with or without arguments. Spaces around the words are
// ignored, and an unknown command is reported by its first word.
TEST_F(ConsoleTest, ExecuteShowsSetsAndRunsCommands)
{
	m_pConsole->CreateCommand("PlayerMoveSpeed", "5", false, nullptr);
	m_pConsole->CreateCommand("save", "", false, CountingAction);

	const struct
	{
		const char* line;
		const char* lastLine;  // null: nothing printed
		// A running total over the cases, not the runs of this one.
		int         actionRuns;
	} cases[] = {
		{"PlayerMoveSpeed", "PlayerMoveSpeed = 5", 0},
		{"  PlayerMoveSpeed   7.25  ", "PlayerMoveSpeed = 7.25", 0},
		{"PlayerMoveSpeed", "PlayerMoveSpeed = 7.25", 0},
		{"save", "> save", 1},
		{"save with arguments", "> save with arguments", 2},
		{"nothing here", "Unknown command: nothing", 2},
		{"playermovespeed", "Unknown command: playermovespeed", 2},
		{"   ", nullptr, 2},
		{"", nullptr, 2},
	};
	for (const auto& c : cases)
	{
		// A blank line prints nothing at all, not even the echo.
		const uint32_t before = m_pConsole->GetLineCount();
		m_pConsole->Execute(c.line);
		if (c.lastLine)
			EXPECT_STREQ(LastLine(), c.lastLine) << c.line;
		else
			EXPECT_EQ(m_pConsole->GetLineCount(), before) << c.line;
		EXPECT_EQ(g_ActionRuns, c.actionRuns) << c.line;
	}
	const auto* speed = m_pConsole->GetCommand("PlayerMoveSpeed");
	// Setting a value refreshes the float and the integer along with the text.
	EXPECT_EQ(speed->m_fValue, 7.25f);
	EXPECT_EQ(speed->m_iValue, 7);

	g_ActionResult = false;
	m_pConsole->Execute("save");
	EXPECT_STREQ(LastLine(), "save failed");
	const uint32_t lines = m_pConsole->GetLineCount();
	m_pConsole->Execute(nullptr);
	EXPECT_EQ(m_pConsole->GetLineCount(), lines);
}

TEST_F(ConsoleTest, InputLineEditsAndRunsOnEnter)
{
	m_pConsole->CreateCommand("FenceHeight", "1.5", true, nullptr);
	// The tab, 0x7f and 0x80 are dropped from the input, so the two halves join up.
	Type("Fence\tHeigh");
	m_pConsole->InputChar('\x7f');
	m_pConsole->InputChar('\x80');
	EXPECT_STREQ(m_pConsole->GetInputLine(), "FenceHeigh");
	// The extra x is there for Backspace to remove.
	Type("tx");
	EXPECT_TRUE(m_pConsole->InputKey(0x08));
	EXPECT_STREQ(m_pConsole->GetInputLine(), "FenceHeight");
	EXPECT_TRUE(m_pConsole->InputKey(0x0D));
	EXPECT_STREQ(m_pConsole->GetInputLine(), "");
	EXPECT_STREQ(LastLine(), "FenceHeight = 1.5");
	// The echo of the typed line comes first, then the command's answer.
	EXPECT_STREQ(m_pConsole->GetLine(m_pConsole->GetLineCount() - 2), "> FenceHeight");

	// Still reported as handled, though there is nothing to remove.
	EXPECT_TRUE(m_pConsole->InputKey(0x08));  // on an empty line: nothing to delete
	Type("abc");
	EXPECT_TRUE(m_pConsole->InputKey(0x1B));
	EXPECT_STREQ(m_pConsole->GetInputLine(), "");
	// A letter key is left to the caller; its text arrives through InputChar.
	EXPECT_FALSE(m_pConsole->InputKey(0x41));

	// Room for 255 characters.
	for (int i = 0; i < 300; ++i)
		m_pConsole->InputChar('z');
	EXPECT_EQ(std::strlen(m_pConsole->GetInputLine()), 255u);
}

// A line equal to the one run just before it is stored once, so four runs leave three entries,
// newest at index 0.
TEST_F(ConsoleTest, HistoryStepsBackAndForthAndSkipsRepeats)
{
	for (const char* line : {"first", "second", "second", "third"})
		m_pConsole->Execute(line);
	ASSERT_EQ(m_pConsole->GetHistoryCount(), 3u);
	EXPECT_STREQ(m_pConsole->GetHistory(0), "third");
	EXPECT_STREQ(m_pConsole->GetHistory(2), "first");
	EXPECT_EQ(m_pConsole->GetHistory(3), nullptr);

	// The unfinished line is not kept: stepping forward past the newest entry gives an empty line,
	// not "draft".
	Type("draft");
	const struct
	{
		uint32_t    key;
		const char* line;
	} steps[] = {
		{0x26, "third"}, {0x26, "second"}, {0x26, "first"}, {0x26, "first"},  // stops at the oldest
		{0x28, "second"}, {0x28, "third"}, {0x28, ""},  {0x28, ""},
	};
	for (const auto& s : steps)
	{
		m_pConsole->InputKey(s.key);
		EXPECT_STREQ(m_pConsole->GetInputLine(), s.line);
	}

	// Running a recalled line puts it on top again.
	m_pConsole->InputKey(0x26);
	// Two steps back from the empty line: "third", then "second", which Enter runs.
	m_pConsole->InputKey(0x26);
	m_pConsole->InputKey(0x0D);
	EXPECT_STREQ(m_pConsole->GetHistory(0), "second");

	// The oldest lines give way once the history is full.
	for (uint32_t i = 0; i < mxCPluginConsole::kHistoryCapacity + 5; ++i)
		m_pConsole->Execute(("cmd" + std::to_string(i)).c_str());
	EXPECT_EQ(m_pConsole->GetHistoryCount(), mxCPluginConsole::kHistoryCapacity);
	EXPECT_STREQ(m_pConsole->GetHistory(0), ("cmd" + std::to_string(mxCPluginConsole::kHistoryCapacity + 4)).c_str());
	// With five lines too many, cmd0 to cmd4 are gone and cmd5 is the oldest left.
	EXPECT_STREQ(m_pConsole->GetHistory(mxCPluginConsole::kHistoryCapacity - 1), "cmd5");
}

TEST_F(ConsoleTest, ViewSlidesOpenAndClosedOnItsClock)
{
	m_pConsole->Update();
	EXPECT_EQ(m_pConsole->GetViewHeight(), 0.0f);  // closed: nothing moves
	m_pConsole->Render();

	// The view moves by the console's own clock, so this waits in real time. The ten-second limit
	// turns a stuck slide into a failed test instead of a hang. Comparing floats exactly works
	// because the view has to stop right on its target, and the checks inside catch it
	// overshooting on the way.
	auto runUntil = [&](float height) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (m_pConsole->GetViewHeight() != height && std::chrono::steady_clock::now() < deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			m_pConsole->Update();
			EXPECT_GE(m_pConsole->GetViewHeight(), 0.0f);
			EXPECT_LE(m_pConsole->GetViewHeight(), 0.5f);
		}
		return m_pConsole->GetViewHeight();
	};
	m_pConsole->SetOpen(true);
	EXPECT_EQ(runUntil(0.5f), 0.5f);
	m_pConsole->SetOpen(false);
	EXPECT_EQ(runUntil(0.0f), 0.0f);
	EXPECT_GT(m_pConsole->GetTime(), 0.0);
}
