// XmlTests.cpp -- the settings document: reading, defaults, byte-exact writing and the safe replace of the file.
#include "game/CXml.h"
#include "tests/TestSupport.h"

#include <tinyxml.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	using test::ReadText;
	using test::WriteText;
	namespace fs = std::filesystem;

	constexpr uint32_t kLoadSave = CXml::kLoad | CXml::kSave;

	// What TinyXML's own SaveFile prints for these sections: the reference for byte-exact
	// output.
	std::string TinyXmlPrint(const CXml::Sections& sections)
	{
		TiXmlDocument document;
		document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
		for (const auto& [sectionName, keys] : sections)
		{
			auto* section = new TiXmlElement(sectionName);
			for (const auto& [keyName, text] : keys)
			{
				auto* key = new TiXmlElement(keyName);
				key->SetAttribute("value", text);
				section->LinkEndChild(key);
			}
			document.LinkEndChild(section);
		}
		document.SaveFile("reference.xml");
		std::string text = ReadText("reference.xml");
		fs::remove("reference.xml");
		return text;
	}

	// Files in the directory other than the log files: a left-over temporary shows here.
	std::vector<std::string> OtherFiles(const std::vector<std::string>& expected)
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator("."))
		{
			const std::string name = entry.path().filename().string();
			if (name.rfind("mx", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
				continue;
			if (std::find(expected.begin(), expected.end(), name) == expected.end())
				names.push_back(name);
		}
		return names;
	}

	// Makes every write beyond a few bytes fail, as a full disk would, for the lifetime of
	// the object. Works for any user, root included.
	class ScopedFileSizeLimit
	{
	public:
		explicit ScopedFileSizeLimit(rlim_t bytes)
		{
			getrlimit(RLIMIT_FSIZE, &m_Old);
			m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
			rlimit limit = m_Old;
			limit.rlim_cur = bytes;
			setrlimit(RLIMIT_FSIZE, &limit);
		}
		~ScopedFileSizeLimit()
		{
			setrlimit(RLIMIT_FSIZE, &m_Old);
			std::signal(SIGXFSZ, m_PreviousHandler);
		}

	private:
		rlimit m_Old;
		void (*m_PreviousHandler)(int);
	};

	const char* const kUserFile = "<?xml version=\"1.0\" ?>\n"
	                              "<graphics>\n"
	                              "    <width value=\"1280\" />\n"
	                              "    <height value=\"720\" />\n"
	                              "</graphics>\n";
}

class XmlTest : public test::EngineTest {};

TEST_F(XmlTest, MissingFileWarnsGivesDefaultsAndIsCreatedWithThemInByteOrder)
{
	{
		CXml xml("Settings.xml", kLoadSave);
		EXPECT_TRUE(xml.GetSections().empty());
		int32_t width = 800, vsync = 0, player = 3;
		xml.GetValue("graphics", "width", width);
		xml.GetValue("graphics", "vsync", vsync);
		xml.GetValue("controlmethod", "player4", player);
		EXPECT_EQ(width, 800);
		EXPECT_EQ(player, 3);
		EXPECT_FALSE(test::Exists("Settings.xml"));  // nothing is written before destruction
	}
	EXPECT_NE(ReadText("mxWarning.txt").find("CXml::CXml Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxWarning.txt").find(" - Unable to parse XML document Settings.xml\n"), std::string::npos);
	EXPECT_EQ(ReadText("Settings.xml"), "<?xml version=\"1.0\" ?>\n"
	                                    "<controlmethod>\n"
	                                    "    <player4 value=\"3\" />\n"
	                                    "</controlmethod>\n"
	                                    "<graphics>\n"
	                                    "    <vsync value=\"0\" />\n"
	                                    "    <width value=\"800\" />\n"
	                                    "</graphics>\n");
}

TEST_F(XmlTest, WrittenFileIsExactlyWhatTinyXmlPrintsForTheSameContent)
{
	// Names sorted by bytes (upper case first), values that need escaping, negative numbers.
	WriteText("Settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
	                          "<!-- hand edited -->\n"
	                          "<zeta><b value=\"x &amp; &lt;y&gt; &quot;q&quot;\"/><a value=\"1\"/></zeta>\n"
	                          "<Alpha><key value=\"-7\" other=\"lost\"/></Alpha>\n");
	CXml::Sections sections;
	{
		CXml xml("Settings.xml", kLoadSave);
		xml.SetValue("graphics", "width", int32_t{-1});
		xml.SetValue("graphics", "height", uint32_t{4294967295u});
		sections = xml.GetSections();
	}
	const std::string written = ReadText("Settings.xml");
	EXPECT_EQ(written, TinyXmlPrint(sections));
	EXPECT_EQ(written, "<?xml version=\"1.0\" ?>\n"
	                   "<Alpha>\n"
	                   "    <key value=\"-7\" />\n"
	                   "</Alpha>\n"
	                   "<graphics>\n"
	                   "    <height value=\"4294967295\" />\n"
	                   "    <width value=\"-1\" />\n"
	                   "</graphics>\n"
	                   "<zeta>\n"
	                   "    <a value=\"1\" />\n"
	                   "    <b value='x &amp; &lt;y&gt; &quot;q&quot;' />\n"  // a value holding " is quoted with '
	                   "</zeta>\n");
	// And it reads back to the same content.
	CXml again("Settings.xml", CXml::kLoad);
	EXPECT_EQ(again.GetSections(), sections);
	EXPECT_EQ(again.GetSections().at("zeta").at("b"), "x & <y> \"q\"");
}

TEST_F(XmlTest, ReadingIgnoresWhatIsNotASectionKeyOrValue)
{
	WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                          "<!-- a comment -->\n"
	                          "<graphics note=\"x\">some text<width value=\"1024\"/>\n"
	                          "  <deep value=\"1\"><deeper value=\"2\"/></deep>\n"
	                          "  <novalue other=\"3\"/>\n"
	                          "</graphics>\n"
	                          "<effects/>\n"
	                          "<graphics><height value=\"768\"/><width value=\"1152\"/></graphics>\n");
	CXml xml("Settings.xml", CXml::kLoad);
	const CXml::Sections expected = {
		{"graphics", {{"deep", "1"}, {"height", "768"}, {"width", "1152"}}},
	};
	// Two "graphics" elements form one section, the later width wins; the key nested a
	// level deeper, the key without a value and the empty section leave no trace.
	EXPECT_EQ(xml.GetSections(), expected);

	int32_t novalue = 5;
	xml.GetValue("graphics", "novalue", novalue);
	EXPECT_EQ(novalue, 5);
	EXPECT_EQ(xml.GetSections().at("graphics").at("novalue"), "5");
}

TEST_F(XmlTest, DeclarationOnlyFileGivesDefaultsAndWritesWhatWasRead)
{
	WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n");
	{
		CXml xml("Settings.xml", kLoadSave);
		int32_t value = 1024;
		xml.GetValue("effects", "waterresolution", value);
		EXPECT_EQ(value, 1024);
	}
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
	EXPECT_EQ(ReadText("Settings.xml"),
	          "<?xml version=\"1.0\" ?>\n<effects>\n    <waterresolution value=\"1024\" />\n</effects>\n");
}

TEST_F(XmlTest, StoredTextsConvertOnlyWhenTheyAreWholeNumbersOfTheType)
{
	const struct
	{
		const char* text;
		bool        isSigned;
		bool        converts;
		int64_t     result;  // the value read, or the default 60 when it does not convert
	} cases[] = {
		{"-1", true, true, -1},
		{"+75", true, true, 75},
		{"007", true, true, 7},
		{"2147483647", true, true, 2147483647},
		{"2147483648", true, false, 60},
		{"800.0", true, false, 60},
		{" 60", true, false, 60},
		{"60 ", true, false, 60},
		{"", true, false, 60},
		{"abc", true, false, 60},
		{"0x10", true, false, 60},
		{"4294967295", false, true, 4294967295},
		{"4294967296", false, false, 60},
		// Boost reads a negative text into an unsigned value the way strtoul does; the
		// launcher then treats it like any out-of-range number.
		{"-1", false, true, 4294967295},
	};
	for (const auto& c : cases)
	{
		WriteText("Settings.xml", std::string("<s><k value=\"") + c.text + "\"/></s>");
		CXml xml("Settings.xml", CXml::kLoad);
		int64_t read = 0;
		if (c.isSigned)
		{
			int32_t value = 60;
			xml.GetValue("s", "k", value);
			read = value;
		}
		else
		{
			uint32_t value = 60;
			xml.GetValue("s", "k", value);
			read = value;
		}
		EXPECT_EQ(read, c.result) << '"' << c.text << '"';
		// A text that does not convert is replaced by the default, so the file heals.
		EXPECT_EQ(xml.GetSections().at("s").at("k"), c.converts ? std::string(c.text) : std::string("60"))
			<< '"' << c.text << '"';
	}
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find("CXml::GetValue Line:"), std::string::npos);
	EXPECT_NE(warnings.find(" - Value \"800.0\" of s/k in Settings.xml is not a whole number, using 60\n"),
	          std::string::npos);
}

TEST_F(XmlTest, SetValueCreatesOrReplacesAndGetValueThenReadsIt)
{
	CXml xml("Settings.xml", 0);
	xml.SetValue("controlmethod", "player1", uint32_t{5});
	xml.SetValue("controlmethod", "player1", uint32_t{4});
	uint32_t method = 0;
	xml.GetValue("controlmethod", "player1", method);
	EXPECT_EQ(method, 4u);
	int32_t signedMethod = 0;
	xml.SetValue("controlmethod", "player2", int32_t{-3});
	xml.GetValue("controlmethod", "player2", signedMethod);
	EXPECT_EQ(signedMethod, -3);
}

TEST_F(XmlTest, FlagsDecideWhetherTheFileIsReadAndWritten)
{
	WriteText("Settings.xml", kUserFile);
	{
		CXml xml("Settings.xml", 0);  // neither: the file is not read and not touched
		EXPECT_TRUE(xml.GetSections().empty());
		xml.SetValue("graphics", "width", int32_t{1});
	}
	EXPECT_EQ(ReadText("Settings.xml"), kUserFile);
	{
		CXml xml("Settings.xml", CXml::kLoad);
		xml.SetValue("graphics", "width", int32_t{2});
	}
	EXPECT_EQ(ReadText("Settings.xml"), kUserFile);
	{
		CXml xml("Settings.xml", CXml::kSave);  // not read, but replaced
		xml.SetValue("graphics", "width", int32_t{3});
	}
	EXPECT_EQ(ReadText("Settings.xml"), "<?xml version=\"1.0\" ?>\n<graphics>\n    <width value=\"3\" />\n</graphics>\n");
}

TEST_F(XmlTest, QuietDocumentLeavesTheEngineLogAlone)
{
	{
		CXml xml("Settings.xml", kLoadSave | CXml::kQuiet);
		int32_t value = 0;
		WriteText("Settings.xml", "");
		xml.GetValue("graphics", "vsync", value);
	}
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
	EXPECT_FALSE(test::Exists("mxLog.txt"));
	EXPECT_EQ(ReadText("Settings.xml"), "<?xml version=\"1.0\" ?>\n<graphics>\n    <vsync value=\"0\" />\n</graphics>\n");
}

TEST_F(XmlTest, UnreadableFilesAreTreatedAsMissing)
{
	const char* const malformed[] = {"", "not xml at all", "<graphics><width value=\"1\"></graphics>",
	                                 "<graphics><width value=\"1\"/>", "\xEF\xBB\xBF<a><b value='1'/>"};
	for (const char* text : malformed)
	{
		WriteText("Settings.xml", text);
		CXml xml("Settings.xml", CXml::kLoad);
		EXPECT_TRUE(xml.GetSections().empty()) << text;
	}
	// A directory in the file's place is unreadable too, and is not replaced.
	fs::remove("Settings.xml");
	fs::create_directory("Settings.xml");
	{
		CXml xml("Settings.xml", kLoadSave);
		EXPECT_TRUE(xml.GetSections().empty());
		xml.SetValue("graphics", "width", int32_t{1});
	}
	EXPECT_TRUE(fs::is_directory("Settings.xml"));
	EXPECT_NE(ReadText("mxError.txt").find(" - Unable to save XML document Settings.xml: not a regular file\n"),
	          std::string::npos);
	EXPECT_TRUE(OtherFiles({"Settings.xml"}).empty());
}

TEST_F(XmlTest, FailedWriteKeepsThePreviousFileIntactAndLeavesNoTemporary)
{
	WriteText("Settings.xml", kUserFile);
	{
		// Room for the log lines, not for the new file.
		ScopedFileSizeLimit limit(1024);
		CXml xml("Settings.xml", kLoadSave);
		for (int i = 0; i < 200; ++i)
			xml.SetValue("graphics", "key" + std::to_string(i), int32_t{i});
		EXPECT_FALSE(xml.Save());
	}  // the destructor's save, still under the limit, fails the same way
	EXPECT_EQ(ReadText("Settings.xml"), kUserFile);
	EXPECT_TRUE(OtherFiles({"Settings.xml"}).empty());
	EXPECT_NE(ReadText("mxError.txt").find("CXml::Save Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Unable to save XML document Settings.xml: File too large\n"),
	          std::string::npos);
}

// A writer killed between making its temporary file and the rename leaves the file behind:
// the next write removes every such file of the settings file whose writer is gone, and
// nothing else.
TEST_F(XmlTest, TemporariesLeftByAKilledWriterGoAtTheNextWrite)
{
	const pid_t dead = fork();
	ASSERT_GE(dead, 0);
	if (dead == 0)
		_exit(0);
	ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
	const std::string gone = std::to_string(dead), alive = std::to_string(getppid()), self = std::to_string(getpid());
	const std::vector<std::string> stale = {"Settings.xml." + gone + ".0.tmp", "Settings.xml." + gone + ".17.tmp",
	                                        "Settings.xml." + self + ".3.tmp"};
	const std::vector<std::string> kept = {"Settings.xml." + alive + ".0.tmp", "Settings.xml.x.0.tmp",
	                                       "Settings.xml." + gone + ".0.tmp.bak", "Other.xml." + gone + ".0.tmp",
	                                       "Settings.xml." + gone + ".tmp", "Settings.xml"};
	for (const auto& name : stale)
		WriteText(name, "<half");
	for (const auto& name : kept)
		WriteText(name, kUserFile);
	{
		CXml xml("Settings.xml", kLoadSave);
		EXPECT_TRUE(xml.Save());
	}
	for (const auto& name : stale)
		EXPECT_FALSE(fs::exists(name)) << name;
	EXPECT_TRUE(OtherFiles(kept).empty());
}

TEST_F(XmlTest, ReadOnlyPlacesKeepTheirFile)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "permissions do not bind root";
	fs::create_directory("ro");
	WriteText("ro/Settings.xml", kUserFile);
	WriteText("Settings.xml", kUserFile);
	chmod("ro", 0555);
	chmod("Settings.xml", 0444);
	for (const char* name : {"ro/Settings.xml", "Settings.xml"})
	{
		CXml xml(name, kLoadSave);
		xml.SetValue("graphics", "width", int32_t{1});
		EXPECT_FALSE(xml.Save()) << name;
	}
	chmod("ro", 0755);
	EXPECT_EQ(ReadText("ro/Settings.xml"), kUserFile);
	EXPECT_EQ(ReadText("Settings.xml"), kUserFile);
	EXPECT_TRUE(OtherFiles({"Settings.xml", "ro"}).empty());
	EXPECT_EQ(std::distance(fs::directory_iterator("ro"), fs::directory_iterator()), 1);
}

TEST_F(XmlTest, ReplacingKeepsTheFileModeAndWritesThroughALink)
{
	fs::create_directory("real");
	WriteText("real/Settings.xml", kUserFile);
	chmod("real/Settings.xml", 0640);
	fs::create_symlink("real/Settings.xml", "Settings.xml");
	{
		CXml xml("Settings.xml", kLoadSave);
		xml.SetValue("graphics", "width", int32_t{1920});
	}
	EXPECT_TRUE(fs::is_symlink("Settings.xml"));
	EXPECT_NE(ReadText("real/Settings.xml").find("<width value=\"1920\" />"), std::string::npos);
	struct stat info;
	ASSERT_EQ(stat("real/Settings.xml", &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0640u);
	EXPECT_TRUE(OtherFiles({"Settings.xml", "real"}).empty());
	EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
}

TEST_F(XmlTest, FileNameWithAPathIsWrittenThere)
{
	fs::create_directory("cfg");
	{
		CXml xml("cfg/Settings.xml", kLoadSave);
		int32_t value = 1;
		xml.GetValue("graphics", "fullscreen", value);
	}
	EXPECT_EQ(ReadText("cfg/Settings.xml"),
	          "<?xml version=\"1.0\" ?>\n<graphics>\n    <fullscreen value=\"1\" />\n</graphics>\n");
	EXPECT_EQ(std::distance(fs::directory_iterator("cfg"), fs::directory_iterator()), 1);
}

// TinyXML's parser reads up to two bytes past a multi-byte lead at the very end of the
// text; a file cut there must be refused without reading past what was loaded (the
// sanitizer build catches a read past the buffer).
TEST(XmlDocument, FilesEndingInACutMultiByteSequenceAreReadSafely)
{
	test::ScopedTempDir dir;
	const char* const cases[] = {"<a>\xEF", "<a>\xEF\xBB", "\xEF", "<a/>\r\n\r", "<a x=\"1\"/>\0<b/>"};
	for (const char* text : cases)
	{
		test::WriteText("cut.xml", text);
		TiXmlDocument document;
		CXml::LoadDocument(document, "cut.xml");
	}
	test::WriteText("ok.xml", "<a>\r\n<b value=\"1\"/>\r</a>");
	TiXmlDocument document;
	ASSERT_TRUE(CXml::LoadDocument(document, "ok.xml"));
	ASSERT_NE(document.FirstChildElement("a"), nullptr);
	EXPECT_NE(document.FirstChildElement("a")->FirstChildElement("b"), nullptr);
}

// The settings read from bytes in memory are those of the same file, and the text made in
// memory is byte for byte what saving writes.
TEST_F(XmlTest, TextInMemoryReadsAndPrintsAsTheFileDoes)
{
	WriteText("Settings.xml", kUserFile);
	CXml fromFile("Settings.xml", CXml::kLoad);
	const std::string text = ReadText("Settings.xml");
	CXml fromText("Settings.xml", 0);
	EXPECT_TRUE(fromText.LoadText(text.data(), text.size()));
	EXPECT_EQ(fromText.GetSections(), fromFile.GetSections());
	const std::string printed = fromText.ToText();
	ASSERT_TRUE(fromFile.Save());
	EXPECT_EQ(printed, ReadText("Settings.xml"));
	EXPECT_FALSE(fromText.LoadText("<graphics", 9));
	EXPECT_TRUE(fromText.GetSections().empty());
}
