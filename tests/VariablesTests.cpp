// VariablesTests.cpp -- tuning variables: reading "data/variables.xml", the console commands, and "save".
#include "engine/plugins/mxCPluginConsole.h"
#include "game/Variables.h"
#include "tests/TestSupport.h"

#include <boost/lexical_cast.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
	using test::ReadText;
	using test::WriteText;

	// Makes every write beyond the given size fail, as a full disk would; works for root too.
	class ScopedFileSizeLimit
	{
	public:
		// The limit holds for the whole process, so log files written while it is active fall
		// under it too.
		explicit ScopedFileSizeLimit(rlim_t bytes)
		{
			getrlimit(RLIMIT_FSIZE, &m_Old);
			// By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
			// instead, so this has to come before the limit is lowered.
			m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
			rlimit limit = m_Old;
			// Only the soft limit goes down. The hard limit stays, which lets the destructor raise
			// the soft one again without special rights.
			limit.rlim_cur = bytes;
			setrlimit(RLIMIT_FSIZE, &limit);
		}
		~ScopedFileSizeLimit()
		{
			// Undone in reverse order: the signal stays ignored until the old limit is back.
			setrlimit(RLIMIT_FSIZE, &m_Old);
			std::signal(SIGXFSZ, m_PreviousHandler);
		}

	private:
		rlimit m_Old;
		void (*m_PreviousHandler)(int);
	};
}

class VariablesTest : public test::EngineTest
{
protected:
	void SetUp() override
	{
		// g_Variables is global and would otherwise carry one test's values into the next.
		g_Variables.clear();
		m_pConsole = std::make_unique<mxCPluginConsole>();
		m_pConsole->Init(16, false);
	}
	// Expects a running console, so a test that shuts it down itself has to call Init again before
	// it ends.
	void TearDown() override { m_pConsole->Shutdown(); }

	// Names of the console's commands in creation order, read from its printed lines.
	std::vector<std::string> CreatedCommands() const
	{
		std::vector<std::string> names;
		const std::string prefix = " Creating command: ";
		for (uint32_t i = 0; i < m_pConsole->GetLineCount(); ++i)
		{
			const std::string line = m_pConsole->GetLine(i);
			// True only if the line starts with the prefix; other console output is skipped.
			if (line.rfind(prefix, 0) == 0)
				names.push_back(line.substr(prefix.size()));
		}
		return names;
	}

	std::unique_ptr<mxCPluginConsole> m_pConsole;
};

TEST_F(VariablesTest, DefinitionsBecomeCommandsInNameOrderFollowedBySave)
{
	// Entries that must not count surround the real ones: a different root element, a note ahead
	// of the first "variable", and a second "variables" list.
	WriteText("data/variables.xml", "<?xml version=\"1.0\" ?>\n"
	                                "<other><variable name=\"NotThisOne\" value=\"1\"/></other>\n"
	                                "<variables>\n"
	                                "  <note name=\"BeforeTheList\" value=\"1\"/>\n"
	                                "  <variable name=\"PlayerMoveSpeed\" value=\"5\"/>\n"
	                                "  <variable value=\"0.25\" name=\"EggGravity\" extra=\"ignored\"/>\n"
	                                "  <variable name=\"KickMinimumAngle\" value=\"2.5abc\"/>\n"
	                                "  <tuning name=\"FenceHeight\" value=\"-1.5\"/>\n"
	                                "  <variable name=\"PowerupFlipTime\" value=\"soon\"/>\n"
	                                "  <variable name=\"PlayerMoveSpeed\" value=\"7\"/>\n"
	                                "</variables>\n"
	                                "<variables><variable name=\"SecondList\" value=\"1\"/></variables>\n");
	CreateConsoleCommands(*m_pConsole);

	const std::map<std::string, float> expected = {
		{"EggGravity", 0.25f},       // value given before the name
		{"FenceHeight", -1.5f},      // any element after the first "variable" is a definition
		{"KickMinimumAngle", 2.5f},  // the leading number of the text
		{"PlayerMoveSpeed", 7.0f},   // the later definition wins
		{"PowerupFlipTime", 0.0f},   // not a number: 0
	};
	// Comparing the whole map also shows that NotThisOne, BeforeTheList and SecondList were left
	// out. The expected values are exact in binary, so no tolerance is needed.
	EXPECT_EQ(g_Variables, expected);
	// PlayerMoveSpeed is defined twice but becomes one command, and the order is the map's, not
	// the file's.
	EXPECT_EQ(CreatedCommands(), (std::vector<std::string>{"EggGravity", "FenceHeight", "KickMinimumAngle",
	                                                       "PlayerMoveSpeed", "PowerupFlipTime", "save"}));

	// Gameplay reads a variable through the console.
	const auto* speed = m_pConsole->GetCommand("PlayerMoveSpeed");
	ASSERT_NE(speed, nullptr);
	EXPECT_EQ(speed->m_fValue, 7.0f);
	EXPECT_STREQ(speed->m_szValue, "7");
	// A variable's command only holds a value; "save" is the one with a function behind it.
	EXPECT_EQ(speed->m_pAction, nullptr);
	const auto* save = m_pConsole->GetCommand("save");
	ASSERT_NE(save, nullptr);
	EXPECT_EQ(save->m_pAction, &SaveVariables);
	EXPECT_STREQ(save->m_szValue, "");
	EXPECT_EQ(m_pConsole->FindCommand("BeforeTheList"), nullptr);
	// Neither the repeated name nor the text "soon" counts as an error.
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(VariablesTest, PublishedTextReadsBackAsTheSameFloat)
{
	// The published text has up to nine significant digits, enough to tell any two floats apart.
	// Floats near 123456789 lie 8 apart, so the nearest one, 123456792, is published.
	const struct
	{
		const char* fileText;
		const char* published;
	} cases[] = {
		{"0.1", "0.100000001"},   {"5", "5"},           {"-0.5", "-0.5"},
		{"123456789", "123456792"}, {"1e-10", "1.00000001e-10"}, {"3.14159265358979", "3.14159274"},
		{"0", "0"},
	};
	std::string file = "<variables>";
	for (size_t i = 0; i < std::size(cases); ++i)
		file += "<variable name=\"v" + std::to_string(i) + "\" value=\"" + cases[i].fileText + "\"/>";
	WriteText("data/variables.xml", file + "</variables>");
	CreateConsoleCommands(*m_pConsole);
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		const auto* command = m_pConsole->GetCommand(("v" + std::to_string(i)).c_str());
		ASSERT_NE(command, nullptr);
		EXPECT_STREQ(command->m_szValue, cases[i].published);
		// Compared without tolerance: the console must hold the very float that was read, not one
		// rounded on its way through the text.
		EXPECT_EQ(command->m_fValue, g_Variables.at("v" + std::to_string(i))) << cases[i].fileText;
	}
}

TEST_F(VariablesTest, ValuesThatAreNoFiniteFloatCountAsZeroAndAreNamed)
{
	// Each reads as a number, but none is one the game can move anything by.
	const char* const texts[] = {"nan", "inf", "-infinity", "1e39", "-1e300"};
	std::string file = "<variables>";
	for (size_t i = 0; i < std::size(texts); ++i)
		file += "<variable name=\"v" + std::to_string(i) + "\" value=\"" + texts[i] + "\"/>";
	WriteText("data/variables.xml", file + "<variable name=\"edge\" value=\"3.4e38\"/></variables>");
	CreateConsoleCommands(*m_pConsole);
	const std::string warnings = test::ReadText("mxWarning.txt");
	for (size_t i = 0; i < std::size(texts); ++i)
	{
		const std::string name = "v" + std::to_string(i);
		// This would catch a NaN that slipped through, since NaN compares unequal to everything.
		EXPECT_EQ(g_Variables.at(name), 0.0f) << texts[i];
		EXPECT_EQ(m_pConsole->GetCommand(name.c_str())->m_fValue, 0.0f) << texts[i];
		EXPECT_NE(warnings.find("Variable " + name + " in data/variables.xml: value \"" + texts[i] +
		                        "\" is not a finite number, using 0\n"),
		          std::string::npos)
		    << warnings;
	}
	EXPECT_EQ(g_Variables.at("edge"), 3.4e38f);  // the largest floats still count
	EXPECT_EQ(warnings.find("Variable edge"), std::string::npos);
}

TEST_F(VariablesTest, NamelessDefinitionsAreReportedByPosition)
{
	// Positions start at 1 and nameless entries count as well, so the missing name is #2, the
	// empty one #3, and B would be #4.
	WriteText("data/variables.xml", "<variables>"
	                                "<variable name=\"A\" value=\"1\"/>"
	                                "<variable value=\"2\"/>"
	                                "<variable name=\"\" value=\"3\"/>"
	                                "<variable name=\"B\" value=\"4\"/>"
	                                "</variables>");
	CreateConsoleCommands(*m_pConsole);
	EXPECT_EQ(g_Variables, (std::map<std::string, float>{{"A", 1.0f}, {"B", 4.0f}}));
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("CreateConsoleCommands Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - Invalid variable definition: #2.\n"), std::string::npos);
	EXPECT_NE(errors.find(" - Invalid variable definition: #3.\n"), std::string::npos);
	EXPECT_EQ(errors.find("#1."), std::string::npos);
	EXPECT_EQ(errors.find("#4."), std::string::npos);
}

TEST_F(VariablesTest, AVariableNamedLikeTheSaveCommandIsRefusedAndSaveStillWorks)
{
	WriteText("data/variables.xml", "<variables>"
	                                "<variable name=\"save\" value=\"1\"/>"
	                                "<variable name=\"A\" value=\"2\"/>"
	                                "</variables>");
	CreateConsoleCommands(*m_pConsole);
	// Only the clashing entry is dropped; the definition after it is still read.
	EXPECT_EQ(g_Variables, (std::map<std::string, float>{{"A", 2.0f}}));
	EXPECT_NE(ReadText("mxError.txt").find(" - Variable name is taken by a console command: save\n"), std::string::npos);
	const mxCPluginConsole::CCommand* save = m_pConsole->FindCommand("save");
	ASSERT_NE(save, nullptr);
	// Had the variable taken the name, the command would hold a value and no function to call.
	ASSERT_NE(save->m_pAction, nullptr);
	EXPECT_TRUE(save->m_pAction());
}

TEST_F(VariablesTest, NoUsableFileCreatesNothingAndIsNamedOnce)
{
	// The missing file has to come first, because each later text leaves a file behind for the
	// rest of the loop.
	const char* const files[] = {
		nullptr,                                            // missing
		"<variables><variable name=\"A\" value=\"1\"/>",   // not well-formed
		"<settings><variable name=\"A\" value=\"1\"/></settings>",  // no "variables"
		"",
	};
	for (const char* text : files)
	{
		if (text)
			WriteText("data/variables.xml", text);
		// The log is removed before each round, so the line count below covers this round alone.
		std::remove("mxError.txt");
		CreateConsoleCommands(*m_pConsole);
		EXPECT_TRUE(g_Variables.empty()) << (text ? text : "missing");
		// No "save" either: it would write an empty list over a file that is only broken.
		EXPECT_EQ(m_pConsole->GetCommandCount(), 0u) << (text ? text : "missing");
		const std::string errors = test::ReadText("mxError.txt");
		EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
		EXPECT_NE(errors.find("Unable to read the tuning variables from data/variables.xml"), std::string::npos)
		    << errors;
	}
	EXPECT_FALSE(test::Exists("mxWarning.txt"));

	// A list without any "variable" still gets its "save" command.
	WriteText("data/variables.xml", "<variables><note name=\"A\" value=\"1\"/></variables>");
	// The same console serves again: the failed rounds added no commands, so the count of 1 is
	// "save" alone.
	CreateConsoleCommands(*m_pConsole);
	EXPECT_TRUE(g_Variables.empty());
	EXPECT_EQ(m_pConsole->GetCommandCount(), 1u);
	EXPECT_NE(m_pConsole->FindCommand("save"), nullptr);
}

TEST_F(VariablesTest, SaveWritesNameOrderWithSixDecimalsUnderVariables)
{
	// The comment, the encoding and the attribute order are all gone after saving, because the
	// file is built anew from the variables. Names sort by byte value, so "A" comes before "a & c"
	// and "b".
	WriteText("data/variables.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
	                                "<!-- tuned by hand -->\n"
	                                "<variables>\n"
	                                "  <variable value=\"0.1\" name=\"b\"/>\n"
	                                "  <variable name=\"A\" value=\"1e3\"/>\n"
	                                "  <variable name=\"a &amp; c\" value=\"-2.5\"/>\n"
	                                "</variables>\n");
	CreateConsoleCommands(*m_pConsole);
	ASSERT_TRUE(SaveVariables());
	const std::string expected = "<?xml version=\"1.0\" ?>\n"
	                             "<variables>\n"
	                             "    <variable name=\"A\" value=\"1000.000000\" />\n"
	                             "    <variable name=\"a &amp; c\" value=\"-2.500000\" />\n"
	                             "    <variable name=\"b\" value=\"0.100000\" />\n"
	                             "</variables>\n";
	EXPECT_EQ(ReadText("data/variables.xml"), expected);
	EXPECT_STREQ(m_pConsole->GetLine(m_pConsole->GetLineCount() - 1), "Variables saved.");

	// The same bytes as TinyXML's own saving of that document.
	TiXmlDocument reference;
	// TinyXML leaves out a declaration's empty encoding and standalone, which gives the short
	// first line. LinkEndChild hands each node to the document, so nothing here is deleted by
	// hand.
	reference.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
	auto* root = new TiXmlElement("variables");
	reference.LinkEndChild(root);
	// The name is given unescaped; TinyXML writes the & as &amp; itself.
	for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
	         {"A", "1000.000000"}, {"a & c", "-2.500000"}, {"b", "0.100000"}})
	{
		auto* e = new TiXmlElement("variable");
		e->SetAttribute("name", name);
		e->SetAttribute("value", value);
		root->LinkEndChild(e);
	}
	reference.SaveFile("reference.xml");
	EXPECT_EQ(ReadText("data/variables.xml"), ReadText("reference.xml"));

	// What was saved loads back to the same variables (to six decimals).
	m_pConsole->Shutdown();
	m_pConsole->Init(16, false);
	CreateConsoleCommands(*m_pConsole);
	// Equality holds because these values survive six decimals. One like 1e-10 would be saved as
	// 0.000000 and come back as 0.
	EXPECT_EQ(g_Variables, (std::map<std::string, float>{{"A", 1000.0f}, {"a & c", -2.5f}, {"b", 0.1f}}));
}

TEST_F(VariablesTest, SaveCommandRunsFromTheConsoleAndKeepsValuesSetThere)
{
	WriteText("data/variables.xml", "<variables><variable name=\"PlayerMaxSpeed\" value=\"12\"/>"
	                                "<variable name=\"PlayerGravity\" value=\"-30\"/></variables>");
	CreateConsoleCommands(*m_pConsole);
	// Changes the console's copy only. Saving takes the values from there, so the file gets 14.5
	// while g_Variables keeps 12.
	m_pConsole->Execute("PlayerMaxSpeed 14.5");
	EXPECT_EQ(m_pConsole->GetCommand("PlayerMaxSpeed")->m_fValue, 14.5f);
	m_pConsole->Execute("save");
	EXPECT_STREQ(m_pConsole->GetLine(m_pConsole->GetLineCount() - 1), "Variables saved.");
	EXPECT_EQ(ReadText("data/variables.xml"), "<?xml version=\"1.0\" ?>\n"
	                                          "<variables>\n"
	                                          "    <variable name=\"PlayerGravity\" value=\"-30.000000\" />\n"
	                                          "    <variable name=\"PlayerMaxSpeed\" value=\"14.500000\" />\n"
	                                          "</variables>\n");
	// The start-up values themselves stay as read.
	EXPECT_EQ(g_Variables.at("PlayerMaxSpeed"), 12.0f);
}

TEST_F(VariablesTest, FailedSaveKeepsTheFileAndSaysSo)
{
	// A hundred definitions make the saved file more than 5000 bytes long, well past the limit of
	// 1024 set below. The original is written before the limit applies.
	std::string file = "<variables>";
	for (int i = 0; i < 100; ++i)
		file += "<variable name=\"Variable" + std::to_string(i) + "\" value=\"" + std::to_string(i) + "\"/>";
	file += "</variables>";
	WriteText("data/variables.xml", file);
	CreateConsoleCommands(*m_pConsole);
	{
		ScopedFileSizeLimit limit(1024);  // room for the log lines, not for the file
		EXPECT_FALSE(SaveVariables());
	}
	// The old file must be untouched to the byte, so a save may not truncate it before the new
	// text is completely written.
	EXPECT_EQ(ReadText("data/variables.xml"), file);
	// One entry in the directory means that the failed save left no partial file beside the
	// original.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data"), std::filesystem::directory_iterator()), 1);
	// The reason is the system's text for the error a write beyond the size limit gives.
	EXPECT_STREQ(m_pConsole->GetLine(m_pConsole->GetLineCount() - 1), "Unable to save variables: File too large");
	EXPECT_NE(ReadText("mxError.txt").find("SaveVariables Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Unable to save variables to data/variables.xml: File too large\n"),
	          std::string::npos);
}

TEST_F(VariablesTest, SaveWithoutAConsoleStillWritesTheFile)
{
	// With no console to ask, the values saved are those of g_Variables itself, so the test fills
	// it directly.
	g_Variables = {{"EggGravity", 9.81f}};
	m_pConsole->Shutdown();
	// No variables file was written in this test, so the directory is made by hand.
	std::filesystem::create_directory("data");
	EXPECT_TRUE(SaveVariables());
	EXPECT_NE(ReadText("data/variables.xml").find("<variable name=\"EggGravity\" value=\"9.810000\" />"),
	          std::string::npos);
	// Gives TearDown a running console to shut down.
	m_pConsole->Init(16, false);
}
