// FileSystemTests.cpp -- plain files and zip members under the two data roots, damaged archives,
// running without zlib, and the mxinspect tool that shows the file system as the game sees it.
#include "engine/mxCFileSystem.h"
#include "tests/TestSupport.h"
#include "tests/ZipWriter.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
	using test::ReadText;
	using test::WriteText;
	using test::ZipWriter;

	// An initialised file system that is always shut down, so leaks show in the sanitizer build.
	class FileSystemTest : public test::EngineTest
	{
	protected:
		// Runs even when an assertion ended the test early. The flag avoids shutting down a file
		// system that was not started or that the test has already shut down.
		void TearDown() override
		{
			if (m_bStarted)
				m_Fs.Shutdown();
		}
		// Call this after the archives are written: Init scans the data roots, and later archives
		// stay unknown until the next scan.
		void Start()
		{
			m_Fs.Init();
			m_bStarted = true;
		}
		// The loaded bytes as text, or "<null>"; the size must match what was read.
		std::string Load(const char* name)
		{
			// A value no test expects, so that a load which forgets to set the size shows up in
			// the text.
			uint32_t size = 12345;
			uint8_t* data = m_Fs.FileLoad(name, &size);
			if (!data)
				return "<null>";
			// The length comes from the reported size, so zero bytes inside the data survive.
			std::string text(reinterpret_cast<const char*>(data), size);
			std::free(data);
			return text;
		}
		// Returns the index in list order, which is also the order in which a lookup tries the
		// entries.
		std::vector<std::string> Keys() const
		{
			std::vector<std::string> keys;
			for (const mxCFileSystem::SArchiveEntry* e = m_Fs.GetFirstEntry(); e; e = e->pNext)
				keys.push_back(e->szKey);
			return keys;
		}
		// The error file need not exist when nothing has failed, so a missing file counts as no
		// errors.
		static std::string Errors() { return test::Exists("mxError.txt") ? ReadText("mxError.txt") : ""; }
		// Finds the first occurrence of the message and checks that its line begins with the given
		// function name. A right message under the wrong function therefore fails.
		static bool HasError(const std::string& function, const std::string& message)
		{
			const std::string errors = Errors();
			const size_t at = errors.find(message);
			if (at == std::string::npos)
				return false;
			// "function Line: nnnnn - message": the context is the public entry, not a helper.
			const size_t lineStart = errors.rfind('\n', at) == std::string::npos ? 0 : errors.rfind('\n', at) + 1;
			// The 7 is the length of " Line: ", so the function name is compared together with the
			// text that must follow it, and a longer name does not match.
			return errors.compare(lineStart, function.size() + 7, function + " Line: ") == 0;
		}

		mxCFileSystem m_Fs;
		bool          m_bStarted = false;
	};

	std::string Repeated(const std::string& piece, int times)
	{
		std::string s;
		for (int i = 0; i < times; ++i)
			s += piece;
		return s;
	}
}

TEST_F(FileSystemTest, InitLogsTheScanAndShutdownLogsItsEnd)
{
	// The archive also holds a directory entry; the expected log has no line for it.
	ZipWriter().Stored("models/egg.mfm", "egg").Directory("models/").Write("data/content.zip");
	Start();
	m_Fs.Shutdown();
	// Keeps TearDown from shutting down a second time and adding to the log.
	m_bStarted = false;
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCFileSystem\n"
	                                 "Scanning DataDir: \n"
	                                 "Scanning DataDir: data/\n"
	                                 "Found zip: data/content.zip\n"
	                                 "Found file: data/models/egg.mfm\n"
	                                 "Shutting down mxCFileSystem\n");
	EXPECT_EQ(m_Fs.GetFirstEntry(), nullptr);
	EXPECT_FALSE(m_Fs.HasZlib());
}

TEST_F(FileSystemTest, SearchOrderIsPlainThenArchivesOfEachRootInTurn)
{
	WriteText("x.mfm", "plain in root");
	WriteText("data/x.mfm", "plain in data");
	ZipWriter().Stored("x.mfm", "member in root").Write("root.zip");
	// Deflated on purpose, so that the last source in the order also needs zlib, which the
	// assertion below makes sure of.
	ZipWriter().Deflated("x.mfm", "member in data").Write("data/data.zip");
	Start();
	ASSERT_TRUE(m_Fs.HasZlib());

	// Each step removes the source that won the step before.
	const struct
	{
		const char* remove;
		const char* expected;
	} steps[] = {
		{nullptr, "plain in root"},
		{"x.mfm", "member in root"},
		{"root.zip", "plain in data"},
		{"data/x.mfm", "member in data"},
		{"data/data.zip", "<null>"},
	};
	for (const auto& step : steps)
	{
		if (step.remove)
		{
			std::filesystem::remove(step.remove);
			// The index still lists members of a removed archive, so it is built again before the
			// next lookup.
			m_Fs.ScanZips();
		}
		SCOPED_TRACE(step.remove ? step.remove : "nothing removed");
		EXPECT_EQ(Load("x.mfm"), step.expected);
		// FileExists has to agree with FileLoad at every step, including the last one, where
		// nothing is left.
		EXPECT_EQ(m_Fs.FileExists("x.mfm"), std::string(step.expected) != "<null>");
	}
	// A file that no root yields is not reported: each caller reports its own.
	EXPECT_EQ(Errors(), "");
}

TEST_F(FileSystemTest, KeysCarryTheDataRootAndMatchCaseInsensitively)
{
	ZipWriter().Stored("Models/Egg.MFM", "egg").Write("data/content.zip");
	Start();
	// The key keeps the spelling stored in the archive and gets the data root in front; only the
	// comparison ignores case.
	EXPECT_EQ(Keys(), std::vector<std::string>{"data/Models/Egg.MFM"});
	const struct
	{
		const char* name;
		const char* expected;
	} cases[] = {
		{"models/egg.mfm", "egg"},
		{"MODELS/EGG.MFM", "egg"},
		{"data/models/egg.mfm", "egg"},  // the key itself, found through the working directory root
		{"models\\egg.mfm", "<null>"},   // no other normalisation: a backslash is not a slash
		{"models/egg.mf", "<null>"},
		{"egg.mfm", "<null>"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Load(c.name), c.expected) << c.name;
		EXPECT_EQ(m_Fs.FileExists(c.name), std::string(c.expected) != "<null>") << c.name;
	}
}

TEST_F(FileSystemTest, TheArchiveScannedLastIsTriedFirst)
{
	ZipWriter().Stored("a.txt", "from a").Stored("only-a.txt", "only a").Write("a.zip");
	ZipWriter().Stored("a.txt", "from b").Write("b.zip");
	Start();
	// Entries are put at the front of the list as they are read. a.zip leaves only-a.txt before
	// a.txt, and then the a.txt of b.zip goes before both.
	EXPECT_EQ(Keys(), (std::vector<std::string>{"a.txt", "only-a.txt", "a.txt"}));
	EXPECT_EQ(Load("a.txt"), "from b");
	EXPECT_EQ(Load("only-a.txt"), "only a");
}

TEST_F(FileSystemTest, ArchivesAreFoundByTheirExtension)
{
	// The extension may be in capitals and may continue after .zip, as in .zipx. It must be the
	// last one, so backup.zip.bak is left out, and so is a bare zip.
	for (const char* name : {"upper.ZIP", "longer.zipx", "plain.zip", "backup.zip.bak", "notes.txt", "zip"})
		ZipWriter().Stored(std::string(name) + ".member", "x").Write(name);
	// A directory with a fitting name must be passed over without an error.
	std::filesystem::create_directories("folder.zip");
	Start();
	EXPECT_EQ(Keys(), (std::vector<std::string>{"upper.ZIP.member", "plain.zip.member", "longer.zipx.member"}));
	EXPECT_EQ(Errors(), "");
}

TEST_F(FileSystemTest, DirectoriesAreNeverFiles)
{
	ZipWriter().Directory("models/").Directory("models/empty/").Stored("models/egg.mfm", "egg").Write("c.zip");
	std::filesystem::create_directories("data/sounds");
	Start();
	EXPECT_EQ(Keys(), std::vector<std::string>{"models/egg.mfm"});
	EXPECT_FALSE(m_Fs.FileExists("models/"));
	// A directory opens for reading on this system, but it is no content file.
	EXPECT_FALSE(m_Fs.FileExists("sounds"));
	EXPECT_EQ(Load("sounds"), "<null>");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FileSystemTest, PlainFilesAndTheStartOffset)
{
	WriteText("empty.txt", "");
	WriteText("short.txt", "abcdef");
	Start();
	uint32_t size = 0;
	// Starting at offset 2 leaves 6 - 2 = 4 bytes, and the size reports those, not the length of
	// the file.
	uint8_t* data = m_Fs.FileLoad("short.txt", &size, 2);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "cdef");
	std::free(data);

	EXPECT_EQ(Load("empty.txt"), "<null>");
	EXPECT_TRUE(HasError("mxCFileSystem::FileLoad", "File size <= 0: empty.txt\n"));
	// An offset equal to the file's length leaves nothing to read, which fails as an empty file
	// does.
	EXPECT_EQ(m_Fs.FileLoad("short.txt", &size, 6), nullptr);
	EXPECT_TRUE(HasError("mxCFileSystem::FileLoad", "File size <= 0: short.txt\n"));
	// An empty plain file exists although it cannot be loaded, so FileExists alone does not
	// promise a successful load.
	EXPECT_TRUE(m_Fs.FileExists("empty.txt"));
}

TEST_F(FileSystemTest, MembersEndWithFourZeroBytes)
{
	ZipWriter().Stored("s.bin", "stored").Deflated("d.bin", Repeated("deflated ", 50)).Write("m.zip");
	Start();
	for (const char* name : {"s.bin", "d.bin"})
	{
		uint32_t size = 0;
		uint8_t* data = m_Fs.FileLoad(name, &size);
		ASSERT_NE(data, nullptr) << name;
		// The reported size leaves out the four zero bytes, so a caller sees the true length and
		// can still read the data as terminated text.
		EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), name[0] == 's' ? "stored" : Repeated("deflated ", 50));
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(data[size + i], 0) << name;
		std::free(data);
	}
}

// Unlike an empty plain file, an empty member is a success: the pointer is not null, the size is
// 0, and the caller still has to free the buffer.
TEST_F(FileSystemTest, EmptyMembersLoadWithSizeZero)
{
	ZipWriter().Stored("s.bin", "").Deflated("d.bin", "").Write("m.zip");
	Start();
	for (const char* name : {"s.bin", "d.bin"})
	{
		uint32_t size = 99;
		uint8_t* data = m_Fs.FileLoad(name, &size);
		EXPECT_NE(data, nullptr) << name;
		EXPECT_EQ(size, 0u) << name;
		std::free(data);
	}
}

// Each damaged archive holds two good members in front of the damage and one behind it.
TEST_F(FileSystemTest, ADamagedHeaderLosesOnlyTheMembersFromItOn)
{
	test::SZipMember descriptor{"bad.txt", test::Bytes("data")};
	// Flag bit 3 says that the sizes follow the data in a descriptor. A scan that steps from
	// header to header cannot rely on the sizes in such a header.
	descriptor.uFlags = 1u << 3;
	test::SZipMember shrink{"bad.txt", test::Bytes("data")};
	// The scan accepts stored members (0) and deflated ones (8); 12 is neither.
	shrink.uMethod = 12;

	const struct
	{
		const char*      name;
		test::SZipMember bad;
		const char*      message;
	} cases[] = {
		{"descriptor.zip", descriptor, "Something broken about flags in zip file: %s\n"},
		{"method.zip", shrink, "Bad compression type in zip file: %s\n"},
	};
	for (const auto& c : cases)
	{
		ZipWriter()
		    .Stored("one.txt", "one")
		    .Deflated("two.txt", "two two two")
		    .Add(c.bad)
		    .Stored("three.txt", "three")
		    .Write(c.name);
	}
	// Garbage where the next header should be.
	std::vector<uint8_t> garbage = ZipWriter().Stored("one.txt", "one").Deflated("two.txt", "two two two").LocalPart();
	// The junk is longer than the 30 bytes of a local header, so the read succeeds and the content
	// is what gets refused.
	for (const char* p = "JUNKJUNKJUNKJUNKJUNKJUNKJUNKJUNKJUNK"; *p; ++p)
		garbage.push_back(static_cast<uint8_t>(*p));
	test::WriteBytes("garbage.zip", garbage);
	// Cut before the central directory: the next header cannot be read.
	test::WriteBytes("truncated.zip",
	                 ZipWriter().Stored("one.txt", "one").Deflated("two.txt", "two two two").LocalPart());

	Start();
	const struct
	{
		const char* archive;
		const char* message;
	} expected[] = {
		{"descriptor.zip", "Something broken about flags in zip file: descriptor.zip\n"},
		{"garbage.zip", "Something broken about files in zip file: garbage.zip\n"},
		{"method.zip", "Bad compression type in zip file: method.zip\n"},
		{"truncated.zip", "Failed to read from zip file: truncated.zip\n"},
	};
	for (const auto& e : expected)
		EXPECT_TRUE(HasError("mxCFileSystem::ScanZips", e.message)) << e.message;
	// Four archives with "one.txt" and "two.txt" each, nothing else.
	const std::vector<std::string> keys = Keys();
	// Four archives keep two members each. A header that cannot be used gives no reliable way to
	// the next one, so three.txt is lost too.
	EXPECT_EQ(keys.size(), 8u);
	for (const std::string& key : keys)
		EXPECT_TRUE(key == "one.txt" || key == "two.txt") << key;
	EXPECT_EQ(Load("one.txt"), "one");
	EXPECT_EQ(Load("two.txt"), "two two two");
	EXPECT_FALSE(m_Fs.FileExists("three.txt"));
}

// Headers whose sizes would have the engine read or allocate what the archive does not hold.
TEST_F(FileSystemTest, HeadersThatLieAboutSizesAreRefused)
{
	const std::string big = Repeated("a", 100000);
	test::SZipMember pastEnd{"past-end.txt", test::Bytes("short")};
	// Claims a million bytes where the archive holds only a few more.
	pastEnd.CompressedSize = 1000000;
	test::SZipMember hugeOutput{"huge.bin", test::Bytes("x")};
	hugeOutput.uMethod = 8;
	// About 2 GiB from a few bytes of input; the buffer must not be allocated on the header's
	// word.
	hugeOutput.UncompressedSize = 0x7FFFFFFF;
	test::SZipMember tooDense{"dense.bin", test::Bytes(big)};
	tooDense.uMethod = 8;
	test::SZipMember overGiB{"gib.bin", test::Bytes(big)};
	overGiB.uMethod = 8;
	// One byte over 1 GiB. With 1,100,000 bytes of payload the ratio is about 976, below deflate's
	// limit of about 1032, so the ratio check would let it through.
	overGiB.UncompressedSize = (1u << 30) + 1;
	overGiB.Payload = std::vector<uint8_t>(1100000, 0);  // within the ratio: only the size limit refuses it
	// The real data compresses about 1000 times; declaring 1033 times its size is impossible.
	const uint32_t denseCompressed = static_cast<uint32_t>(test::RawDeflate(tooDense.Data).size());
	// Just one step above what deflate can reach, which tests the ratio limit close to its edge.
	tooDense.UncompressedSize = denseCompressed * 1033;
	tooDense.Payload = test::RawDeflate(tooDense.Data);

	const test::SZipMember* cases[] = {&pastEnd, &hugeOutput, &tooDense, &overGiB};
	for (const test::SZipMember* bad : cases)
	{
		// The bad member sits between two good ones, to show that what came before it is kept and
		// what follows is dropped.
		ZipWriter().Stored("good.txt", "good").Add(*bad).Stored("after.txt", "after").Write(bad->sName + ".zip");
	}
	// A header cut off inside its own name.
	std::vector<uint8_t> cutName = ZipWriter().Stored("good.txt", "good").Stored("a-long-name.txt", "x").LocalPart();
	// The last record ends with a 15-character name and one byte of data, so removing ten bytes
	// leaves only the first six characters of the name.
	cutName.resize(cutName.size() - 10);
	test::WriteBytes("cut-name.zip", cutName);
	Start();
	for (const char* archive : {"past-end.txt.zip", "huge.bin.zip", "dense.bin.zip", "gib.bin.zip", "cut-name.zip"})
	{
		EXPECT_TRUE(HasError("mxCFileSystem::ScanZips",
		                     std::string("Something broken about files in zip file: ") + archive + "\n"))
		    << archive;
	}
	EXPECT_EQ(Keys(), std::vector<std::string>(5, "good.txt"));
}

TEST_F(FileSystemTest, TheLargestHonestRatioIsAccepted)
{
	// All zeros compresses close to deflate's limit; the honest header must still load.
	const std::string zeros(4 << 20, '\0');
	ZipWriter().Deflated("zeros.bin", zeros).Write("z.zip");
	Start();
	EXPECT_EQ(Load("zeros.bin"), zeros);
}

TEST_F(FileSystemTest, NamesThatDoNotFitAKeyAreSkippedAlone)
{
	// A key holds at most 255 characters, so 255 fits and 256 does not.
	const std::string fits(255, 'n');
	const std::string tooLong(256, 'l');
	// The prefix data/ takes 5 characters of the key: 250 + 5 = 255 still fits, 251 + 5 = 256 does
	// not.
	const std::string fitsInData(250, 'd');
	const std::string tooLongInData(251, 'e');
	// The long name comes first, so finding the second member proves that the scan went on past
	// it.
	ZipWriter().Stored(tooLong, "long").Stored(fits, "fits").Write("root.zip");
	ZipWriter().Stored(tooLongInData, "long").Stored(fitsInData, "fits").Write("data/data.zip");
	Start();
	EXPECT_EQ(Keys(), (std::vector<std::string>{"data/" + fitsInData, fits}));
	EXPECT_TRUE(HasError("mxCFileSystem::ScanZips", "Something broken about files in zip file: root.zip\n"));
	EXPECT_TRUE(HasError("mxCFileSystem::ScanZips", "Something broken about files in zip file: data/data.zip\n"));
	EXPECT_EQ(Load(fits.c_str()), "fits");
	EXPECT_EQ(Load(fitsInData.c_str()), "fits");
	// A request too long for a key is not cut down to some other file's name.
	EXPECT_EQ(Load((fits + "x").c_str()), "<null>");
	EXPECT_EQ(Load((fitsInData + "x").c_str()), "<null>");
}

TEST_F(FileSystemTest, BadDeflateDataFailsAndTheNextMemberOfThatNameIsTried)
{
	const std::string text = Repeated("penguin ", 40);
	test::SZipMember shortOutput{"x.bin", test::Bytes(text)};
	// The text has 320 characters. This header promises 330 and the next one 310, so inflating
	// ends too early in one case and does not fit in the other.
	shortOutput.uMethod = 8;
	shortOutput.UncompressedSize = static_cast<uint32_t>(text.size() + 10);
	test::SZipMember longOutput{"x.bin", test::Bytes(text)};
	longOutput.uMethod = 8;
	longOutput.UncompressedSize = static_cast<uint32_t>(text.size() - 10);
	test::SZipMember corrupt{"x.bin", test::Bytes(text)};
	corrupt.uMethod = 8;
	corrupt.Payload = test::Bytes("\xff\xff\xff\xff not deflate");
	test::SZipMember cut{"x.bin", test::Bytes(text)};
	cut.uMethod = 8;
	cut.Payload = test::RawDeflate(cut.Data);
	// The header is consistent with the shortened data, so the scan accepts it and only inflating
	// finds the missing end.
	cut.Payload->resize(cut.Payload->size() / 2);

	// Scanned first and therefore tried last: the lookup has to fail on e, d, c and b before it
	// gets here.
	ZipWriter().Deflated("x.bin", "the good one").Write("a.zip");
	const test::SZipMember* cases[] = {&shortOutput, &longOutput, &corrupt, &cut};
	const char* archives[] = {"b.zip", "c.zip", "d.zip", "e.zip"};
	for (int i = 0; i < 4; ++i)
		ZipWriter().Add(*cases[i]).Write(archives[i]);
	Start();
	EXPECT_EQ(Load("x.bin"), "the good one");
	for (const char* archive : archives)
	{
		EXPECT_TRUE(HasError("mxCFileSystem::FileLoad", std::string("Failed to inflate for x.bin: in zip: ") + archive))
		    << archive;
	}
	EXPECT_NE(Errors().find("invalid"), std::string::npos) << "zlib's own message is passed on";
}

TEST_F(FileSystemTest, ArchivesChangedAfterTheScan)
{
	ZipWriter().Stored("x.txt", "older").Write("a.zip");
	ZipWriter().Stored("x.txt", "newer").Write("b.zip");
	ZipWriter().Stored("gone.txt", "gone").Write("c.zip");
	Start();
	// The index keeps the entry although the archive is gone, so the failure appears only when the
	// member is loaded.
	std::filesystem::remove("c.zip");
	// The archive still opens, but the read at the member's position comes up short. The lookup
	// must then go on to the older x.txt in a.zip.
	test::WriteBytes("b.zip", {'P', 'K'});
	EXPECT_EQ(Load("gone.txt"), "<null>");
	EXPECT_TRUE(HasError("mxCFileSystem::FileLoad", "Failed to open zip: c.zip when looking for file gone.txt\n"));
	// The shortened archive no longer holds the member: no padded zeros come back as data.
	EXPECT_EQ(Load("x.txt"), "older");
	EXPECT_TRUE(HasError("mxCFileSystem::FileLoad", "Failed to read from zip file: b.zip\n"));
}

TEST_F(FileSystemTest, WithoutZlibOnlyStoredMembersLoad)
{
	ZipWriter().Stored("data/stored.txt", "stored").Deflated("deflated.txt", "deflated").Write("content.zip");
	// Set only around Start, because the library is looked for during Init. Removing it straight
	// away keeps the setting from reaching later tests.
	setenv("FLOEBRAWL_HIDE_LIBRARY", "libz.so.1", 1);
	Start();
	unsetenv("FLOEBRAWL_HIDE_LIBRARY");
	EXPECT_FALSE(m_Fs.HasZlib());
	EXPECT_EQ(Errors(), "") << "a missing zlib is not reported at start-up";
	// The member's own name starts with data/, so the request matches it once the second root is
	// put in front.
	EXPECT_EQ(Load("stored.txt"), "stored");
	EXPECT_TRUE(m_Fs.FileExists("stored.txt"));
	EXPECT_EQ(Load("deflated.txt"), "<null>");
	// A member that cannot be inflated counts as missing, so FileExists does not promise what
	// FileLoad cannot deliver.
	EXPECT_FALSE(m_Fs.FileExists("deflated.txt"));
	EXPECT_TRUE(HasError("mxCFileSystem::FileLoad",
	                     "Failed to load file deflated.txt: in zip: content.zip, because it is compressed and zlib "
	                     "library wasn't loaded\n"));
}

TEST_F(FileSystemTest, ExtraFieldsAreSkipped)
{
	test::SZipMember m{"x.txt", test::Bytes(Repeated("extra ", 30))};
	m.uMethod = 8;
	m.Extra = test::Bytes("UT\x05\x00\x01\x02\x03\x04\x05");
	// The second member checks the scan as well: if the extra bytes were not stepped over, the
	// next header would be sought in the wrong place.
	ZipWriter().Add(m).Stored("y.txt", "y").Write("e.zip");
	Start();
	EXPECT_EQ(Load("x.txt"), Repeated("extra ", 30));
	EXPECT_EQ(Load("y.txt"), "y");
}

// ---- mxinspect ----

namespace
{
	// What one run of the tool left behind. The exit code is -1 if the process did not end
	// normally.
	struct SRun
	{
		int         iExit;
		std::string sOut;
		std::string sErr;
	};

	// Runs the tool through the shell in the current directory, so it sees the files the test has
	// written. Arguments are passed on unquoted and split at spaces.
	SRun Inspect(const std::string& args)
	{
		const std::string command =
		    "'" FLOEBRAWL_BINARY_DIR "/tools/mxinspect' " + args + " >inspect.out 2>inspect.err";
		const int status = std::system(command.c_str());
		// The members are filled from left to right, so both outputs are read before the files are
		// removed below.
		SRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText("inspect.out"), ReadText("inspect.err")};
		std::filesystem::remove("inspect.out");
		std::filesystem::remove("inspect.err");
		return run;
	}
}

class InspectTest : public test::EngineTest {};

TEST_F(InspectTest, FsCommandsAnswerOnStandardOutput)
{
	ZipWriter().Stored("a.txt", "from a").Deflated("models/egg.mfm", "egg egg egg").Write("a.zip");
	ZipWriter().Stored("b.txt", "from b").Write("data/b.zip");
	// A plain file is not part of the archive index, so the expected listing does not show it.
	WriteText("plain.txt", "plain");

	const struct
	{
		const char* args;
		int         exit;
		const char* out;
	} cases[] = {
		{"fs ls", 0, "data/b.txt\nmodels/egg.mfm\na.txt\n"},
		{"fs exists b.txt", 0, "yes\n"},
		{"fs exists MODELS/EGG.MFM", 0, "yes\n"},
		{"fs exists nothing.txt", 1, "no\n"},
		{"fs cat models/egg.mfm got.bin", 0, ""},
		{"fs cat nothing.txt none.bin", 1, ""},
	};
	for (const auto& c : cases)
	{
		const SRun run = Inspect(c.args);
		EXPECT_EQ(run.iExit, c.exit) << c.args;
		EXPECT_EQ(run.sOut, c.out) << c.args;
		// The engine log goes to standard error, which keeps standard output usable for the answer
		// alone.
		EXPECT_NE(run.sErr.find("Initializing mxCFileSystem\n"), std::string::npos) << c.args;
	}
	EXPECT_EQ(ReadText("got.bin"), "egg egg egg");
	// A failed cat must not leave an empty output file behind.
	EXPECT_FALSE(test::Exists("none.bin"));
	// Like the game, it writes the engine log in the working directory.
	EXPECT_NE(ReadText("mxLog.txt").find("Found file: data/b.txt\n"), std::string::npos);
}

TEST_F(InspectTest, UnpackAndBadUsage)
{
	// One literal and a reference that repeats it: "zzzz".
	test::WriteBytes("good.pak", {0, 0, 0, 4, 0, 0, 0, 4, 0x40, 'z', 0x00, 0x00});
	// The same bytes without the last one, so the packed data ends too soon.
	test::WriteBytes("bad.pak", {0, 0, 0, 4, 0, 0, 0, 4, 0x40, 'z', 0x00});
	// Exit code 0 means success, 1 that the work failed and 2 that the arguments were wrong; only
	// the last prints the usage text.
	const struct
	{
		const char* args;
		int         exit;
	} cases[] = {
		{"unpack good.pak good.out", 0},
		{"unpack bad.pak bad.out", 1},
		{"unpack missing.pak missing.out", 1},
		{"", 2},
		{"fs", 2},
		{"fs cat onlyone", 2},
		{"fs ls extra", 2},
		{"unpack good.pak", 2},
		{"nosuch ls", 2},
	};
	for (const auto& c : cases)
	{
		const SRun run = Inspect(c.args);
		EXPECT_EQ(run.iExit, c.exit) << c.args;
		EXPECT_EQ(run.sOut, "") << c.args;
		if (c.exit == 2)
		{
			EXPECT_NE(run.sErr.find("usage: mxinspect"), std::string::npos) << c.args;
		}
	}
	EXPECT_EQ(ReadText("good.out"), "zzzz");
	EXPECT_FALSE(test::Exists("bad.out"));
	EXPECT_FALSE(test::Exists("missing.out"));
}

// An archive held in memory is indexed and read as the same bytes in a file are, and the
// next scan of the roots forgets it.
TEST_F(FileSystemTest, AnArchiveInMemoryReadsLikeTheSameBytesInAFile)
{
	const std::vector<uint8_t> bytes =
	    ZipWriter().Stored("a.txt", "stored").Deflated("models/b.mfm", "deflated member").Directory("models/").Bytes();
	std::filesystem::create_directory("data");
	Start();
	// The bytes are given a root and a name, from which the keys and the archive path are formed.
	// They have to stay alive while the index refers to them.
	m_Fs.ScanArchiveBytes("data/", "memory.zip", bytes.data(), bytes.size());
	const std::vector<std::string> fromMemory = Keys();
	EXPECT_EQ(Load("data/a.txt"), "stored");
	EXPECT_EQ(Load("data/models/b.mfm"), "deflated member");
	EXPECT_EQ(std::string(m_Fs.GetFirstEntry()->szArchive), "data/memory.zip");

	ZipWriter().Stored("a.txt", "stored").Deflated("models/b.mfm", "deflated member").Directory("models/").Write(
	    "data/memory.zip");
	m_Fs.ScanZips();
	// The index now comes from the file, and the same keys in the same order show that both ways
	// treat the archive alike.
	EXPECT_EQ(Keys(), fromMemory);
	EXPECT_EQ(Load("data/models/b.mfm"), "deflated member");

	// Empty or cut bytes are refused like such a file.
	m_Fs.ScanArchiveBytes("data/", "memory.zip", bytes.data(), 0);
	EXPECT_TRUE(Keys().empty());
	// Twenty bytes are less than one 30-byte local header.
	m_Fs.ScanArchiveBytes("data/", "memory.zip", bytes.data(), 20);
	EXPECT_TRUE(Keys().empty());
	EXPECT_NE(Errors().find("Failed to read from zip file: data/memory.zip\n"), std::string::npos) << Errors();

	// A null root empties the index without a word, so the bytes may go.
	m_Fs.ScanArchiveBytes("data/", "memory.zip", bytes.data(), bytes.size());
	// Makes sure that there is something to forget before the null root is tried.
	ASSERT_FALSE(Keys().empty());
	const std::string before = Errors();
	m_Fs.ScanArchiveBytes(nullptr, nullptr, nullptr, 0);
	EXPECT_TRUE(Keys().empty());
	EXPECT_EQ(Load("data/a.txt"), "<null>");
	// Neither clearing the index nor the failed load may add an error.
	EXPECT_EQ(Errors(), before);
}
