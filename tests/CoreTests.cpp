// CoreTests.cpp -- the engine log, bounded name copies, block storage and the registry protocol.
#include "engine/mxCRegistry.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "tests/TestSupport.h"

#include <string>
#include <vector>

namespace
{
	using test::ReadText;

	// Record without a reference count, used below with ReturnLoaded, where a repeated Create
	// hands back the loaded record without counting it.
	struct STestRecord
	{
		char m_szName[256];
		int  m_iValue;
	};
	// Adds m_iRefCount, which the registry raises on a repeated Create with AddReference and
	// lowers on Destroy.
	struct SCountedRecord
	{
		char m_szName[256];
		int  m_iRefCount;
		int  m_iValue;
	};

	// The fields are filled by position, so their order matters: the first becomes the
	// "mxCCameraManager::" prefix of warnings and errors, the last is the warning for a name that
	// exists already.
	const mxSRegistryTexts kCameraTexts = {
		"mxCCameraManager", ".\\mxCCameraManager.cpp", " Creating camera: %s\n", " Destroying camera: %s\n",
		"Failed to destroy camera: %s\n", "Found not destroyed camera: %s\n",
		"Failed to create camera, no name specified\n",
		"Camera: %s has already been created, returning the already created camera\n"};
	// The left-over text takes the reference count as a second argument here. The last two texts
	// are null; sharing a texture by name is normal use and the cases below need no text for it.
	const mxSRegistryTexts kTextureTexts = {
		"mxCTextureManager", ".\\mxCTextureManager.cpp", " Creating texture: %s\n", " Destroying texture: %s\n",
		"Failed to destroy texture: %s\n", "Found not destroyed texture: %s, reference count: %d\n", nullptr, nullptr};

	// Returns a generic lambda, so one helper fills both record types. Its true result tells
	// Create to keep the record; the value shows later which Create call really built it.
	auto Build(int value)
	{
		return [value](auto& r) {
			r.m_iValue = value;
			return true;
		};
	}
	// The test records own nothing outside their slot, so the release step that Destroy and
	// Shutdown ask for stays empty.
	auto NoRelease = [](auto&) {};
}

class LogTest : public test::EngineTest {};

TEST_F(LogTest, FirstCallClearsAllFiveFilesAndWarningsCarryTheContext)
{
	// Files left over from an earlier run: the first log call of a process removes them.
	// (This process may already have logged in an earlier test case; each case runs alone.)
	for (const char* f : {"mxAssert.txt", "mxMemory.txt"})
		test::WriteText(f, "stale");
	mxLOGCONTEXT;
	mxLog("Initializing mxCCPUInfo\n");
	EXPECT_FALSE(test::Exists("mxAssert.txt"));
	EXPECT_FALSE(test::Exists("mxMemory.txt"));
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCCPUInfo\n");

	// The context is set by hand so that the prefix is predictable. The line number is
	// right-aligned to five places: 42 gets three spaces of padding, 12345 gets none. The file
	// path does not appear in the output.
	mxLogContext(".\\mxCCameraManager.cpp", "mxCCameraManager::Destroy", 42);
	mxLogWarning("Failed to destroy camera: %s\n", "cam");
	mxLogContext(".\\mxCCore.cpp", "mxCCore::Init", 12345);
	mxLogError("Failed to init mxCFileSystem");
	EXPECT_EQ(ReadText("mxWarning.txt"), "mxCCameraManager::Destroy Line:    42 - Failed to destroy camera: cam\n");
	EXPECT_EQ(ReadText("mxError.txt"), "mxCCore::Init Line: 12345 - Failed to init mxCFileSystem");
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCCPUInfo\n");  // warnings stay out of the info file
}

TEST_F(LogTest, LongMessagesAreCutAt1024Characters)
{
	const std::string longText(3000, 'x');
	mxLog("%s", longText.c_str());
	// Of the 3000 characters 1023 arrive, which is the limit of 1024 less one for the terminating
	// null.
	EXPECT_EQ(ReadText("mxLog.txt").size(), 1023u);
}

TEST(LogName, QualifiedNamesFromCompilerSignatures)
{
	// Return type, "static", parameter list, trailing const and the template clause must all go.
	// The operator() case is the tricky one: its first pair of parentheses belongs to the name and
	// only the second opens the parameters. A plain "main" has nothing to cut.
	const struct { const char* pretty; const char* name; } cases[] = {
		{"bool mxCCore::Init(unsigned int, unsigned int)", "mxCCore::Init"},
		{"void mxCLinkedArrays::Destroy()", "mxCLinkedArrays::Destroy"},
		{"static mxCCore* mxCCore::GetInstance()", "mxCCore::GetInstance"},
		{"const char* CXml::GetText() const", "CXml::GetText"},
		{"T* mxCRegistry<TRecord>::Create(const char*) [with TRecord = A]", "mxCRegistry<TRecord>::Create"},
		{"bool ns::operator()(int)", "ns::operator()"},
		{"main", "main"},
	};
	for (const auto& c : cases)
	{
		char out[128];
		mxLogQualifiedName(c.pretty, out, sizeof(out));
		EXPECT_STREQ(out, c.name) << c.pretty;
	}
}

TEST(StrCopy, CutsToFieldSizeMinusOneAndZeroFills)
{
	char field[8];
	// The field starts full of non-zero bytes, so any byte the copy leaves untouched shows up in
	// the loop below.
	std::memset(field, 'z', sizeof(field));
	mxStrCopy(field, "abc");
	EXPECT_STREQ(field, "abc");
	for (int i = 3; i < 8; ++i)
		EXPECT_EQ(field[i], '\0');
	// Eleven characters meet an eight-byte field: seven are kept and the eighth byte holds the
	// terminator.
	mxStrCopy(field, "abcdefghijk");
	EXPECT_STREQ(field, "abcdefg");
	// A null source counts as an empty string.
	mxStrCopy(field, nullptr);
	EXPECT_STREQ(field, "");
}

class RegistryTest : public test::EngineTest {};

TEST_F(RegistryTest, CountedRegistrySharesARecordUntilTheLastDestroy)
{
	mxCRegistry<SCountedRecord> reg;
	reg.Init(kTextureTexts, 4);
	SCountedRecord* a = reg.Create("snow.dds", ERegistryRepeat::AddReference, Build(1));
	SCountedRecord* b = reg.Create("snow.dds", ERegistryRepeat::AddReference, Build(2));
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a->m_iRefCount, 2);
	EXPECT_EQ(a->m_iValue, 1);  // the second Create did not rebuild

	// Destroy takes the pointer by reference and nulls it, so a second pointer is needed to look
	// at the record afterwards.
	SCountedRecord* keep = a;
	// The count goes from 2 to 1: the caller loses its pointer, but the record and its name stay
	// for the other holder.
	reg.Destroy(a, NoRelease);
	EXPECT_EQ(a, nullptr);
	EXPECT_STREQ(keep->m_szName, "snow.dds");
	reg.Destroy(b, NoRelease);
	// The last Destroy empties the name, which makes the slot unfindable. Reading it through keep
	// still works because the block itself lives until Shutdown.
	EXPECT_EQ(keep->m_szName[0], '\0');
	EXPECT_EQ(reg.GetCount(), 0u);
	reg.Shutdown(NoRelease);
	// The whole log is compared, so it also proves that the second Create and the first Destroy
	// wrote nothing.
	EXPECT_EQ(ReadText("mxLog.txt"),
	          "Initializing mxCTextureManager\n Creating texture: snow.dds\n Destroying texture: snow.dds\n"
	          "Shutting down mxCTextureManager\n");
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(RegistryTest, RepeatedCameraWarnsAndFirstDestroyFrees)
{
	mxCRegistry<STestRecord> reg;
	reg.Init(kCameraTexts, 4);
	STestRecord* a = reg.Create("game", ERegistryRepeat::ReturnLoaded, Build(1));
	STestRecord* b = reg.Create("game", ERegistryRepeat::ReturnLoaded, Build(2));
	EXPECT_EQ(a, b);
	// The text is searched in two halves because the line number between them changes with the
	// registry's source.
	EXPECT_NE(ReadText("mxWarning.txt").find(
	              "mxCCameraManager::Create Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxWarning.txt").find(
	              " - Camera: game has already been created, returning the already created camera\n"),
	          std::string::npos);
	// Two pointers were handed out but nothing counted them, so the first Destroy already frees
	// the record.
	reg.Destroy(a, NoRelease);
	EXPECT_EQ(reg.GetCount(), 0u);
	// b still points at the freed slot: destroying it again is harmless.
	reg.Destroy(b, NoRelease);
	EXPECT_EQ(b, nullptr);
	EXPECT_FALSE(test::Exists("mxError.txt"));
	reg.Shutdown(NoRelease);
}

TEST_F(RegistryTest, GrowsByBlocksWithoutMovingRecordsAndFreesEverythingAtShutdown)
{
	mxCRegistry<STestRecord> reg;
	// Four slots per block: the ten records below fill two blocks and half of a third, hence the
	// three blocks expected.
	reg.Init(kCameraTexts, 4);
	std::vector<STestRecord*> records;
	for (int i = 0; i < 10; ++i)
		records.push_back(reg.Create(("cam" + std::to_string(i)).c_str(), ERegistryRepeat::ReturnLoaded, Build(i)));
	EXPECT_EQ(reg.GetArrays().GetBlockCount(), 3u);
	for (int i = 0; i < 10; ++i)
	{
		// The pointers were taken while the chain was still growing; they stay valid only because
		// growth adds blocks instead of reallocating.
		EXPECT_EQ(records[i]->m_iValue, i);
		EXPECT_EQ(reg.Find(("cam" + std::to_string(i)).c_str()), records[i]);
	}
	// Free slots are taken newest block first: the head's two free slots, then the slot
	// freed in the oldest block, before the chain grows.
	STestRecord* freed = records[1];
	reg.Destroy(records[1], NoRelease);
	// The newest block holds cam8 and cam9, so head1 and head2 fill it to four, and "again" has to
	// go back to the slot cam1 left.
	STestRecord* head1 = reg.Create("head1", ERegistryRepeat::ReturnLoaded, Build(97));
	STestRecord* head2 = reg.Create("head2", ERegistryRepeat::ReturnLoaded, Build(98));
	STestRecord* reused = reg.Create("again", ERegistryRepeat::ReturnLoaded, Build(99));
	EXPECT_EQ(reg.GetArrays().GetHead()->uUsed, 4u);
	EXPECT_EQ(reused, freed);
	EXPECT_EQ(reg.GetArrays().GetBlockCount(), 3u);
	reg.Destroy(head1, NoRelease);
	reg.Destroy(head2, NoRelease);

	// Two left behind: reported with the left-over text and freed anyway.
	for (int i = 0; i < 10; ++i)
		if (i != 1 && i != 4 && i != 9)
			reg.Destroy(records[i], NoRelease);
	// This record sits in cam1's old slot, which the loop skips because records[1] was nulled by
	// its own Destroy. Only cam4 and cam9 now remain.
	reg.Destroy(reused, NoRelease);
	reg.Shutdown(NoRelease);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCCameraManager::Shutdown Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - Found not destroyed camera: cam4\n"), std::string::npos);
	EXPECT_NE(errors.find(" - Found not destroyed camera: cam9\n"), std::string::npos);
	// Shutdown has to empty the left-over records before it frees the blocks, or the linked arrays
	// would refuse as they do in LinkedArraysRefuseToFreeTwoLiveBlocks.
	EXPECT_EQ(errors.find("Can't free linked array"), std::string::npos);
	EXPECT_EQ(reg.GetArrays().GetBlockCount(), 0u);
}

TEST_F(RegistryTest, FailedBuildLeavesNothingFindableAndEmptyNameIsAnError)
{
	mxCRegistry<STestRecord> reg;
	reg.Init(kCameraTexts, 2);
	EXPECT_EQ(reg.Create("broken", ERegistryRepeat::ReturnLoaded, [](STestRecord&) { return false; }), nullptr);
	EXPECT_EQ(reg.Find("broken"), nullptr);
	EXPECT_EQ(reg.GetCount(), 0u);
	// The high-water mark is back at zero, so a failed build gives its slot back instead of
	// leaving a nameless hole.
	EXPECT_EQ(reg.GetArrays().GetHead()->uHighWater, 0u);

	EXPECT_EQ(reg.Create("", ERegistryRepeat::ReturnLoaded, Build(1)), nullptr);
	EXPECT_NE(ReadText("mxError.txt").find("mxCCameraManager::Create Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to create camera, no name specified\n"), std::string::npos);

	const std::string longName(300, 'n');
	STestRecord* r = reg.Create(longName.c_str(), ERegistryRepeat::ReturnLoaded, Build(1));
	// The 300 characters are cut to the 256-byte field less its terminator.
	EXPECT_EQ(std::string(r->m_szName), std::string(255, 'n'));
	reg.Destroy(r, NoRelease);
	reg.Shutdown(NoRelease);
}

TEST_F(RegistryTest, DestroyOfARecordNoBlockHoldsReportsAndClearsIt)
{
	mxCRegistry<STestRecord> reg;
	reg.Init(kCameraTexts, 2);
	// This record lives on the stack, so the search through the registry's blocks cannot find it.
	STestRecord stray{};
	mxStrCopy(stray.m_szName, "stray");
	STestRecord* p = &stray;
	reg.Destroy(p, NoRelease);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(stray.m_szName[0], '\0');
	EXPECT_NE(ReadText("mxError.txt").find("mxCCameraManager::Destroy Line:"), std::string::npos);
	// The message still carries the name although the record ends up cleared, so the report must
	// be made before the clearing.
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to destroy camera: stray\n"), std::string::npos);
	// A null pointer is accepted too. Nothing is asserted after it; only a crash would fail here.
	STestRecord* none = nullptr;
	reg.Destroy(none, NoRelease);
	reg.Shutdown(NoRelease);
}

TEST_F(RegistryTest, LinkedArraysRefuseToFreeTwoLiveBlocks)
{
	mxCLinkedArrays arrays;
	// One slot per block, so two blocks are enough to reach the refusing case. The marks are set
	// by hand because no registry is managing these arrays.
	arrays.Create(16, 1);
	arrays.GetHead()->uHighWater = 1;  // the first block's slot is in use
	arrays.AddArray();                 // and so is the new head's
	arrays.Destroy();
	EXPECT_EQ(arrays.GetBlockCount(), 2u);
	EXPECT_NE(ReadText("mxError.txt").find("mxCLinkedArrays::Destroy Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find("Can't free linked array: NumArrays > 1\n"), std::string::npos);
	// Emptied, they can go.
	arrays.GetHead()->uHighWater = 0;
	// Lowering the head's mark alone is enough, as the refusal concerns more than one block in
	// use.
	arrays.Destroy();
	EXPECT_EQ(arrays.GetBlockCount(), 0u);
}

#include "engine/mxCCore.h"
#include "engine/mxSplash.h"

class CoreTest : public test::EngineTest {};

TEST_F(CoreTest, InitStartsTheLogWithTheProbeAndShutdownReversesTheOrder)
{
	test::WriteText("mxAssert.txt", "stale");
	mxCCore core;
	ASSERT_TRUE(core.Init(4, 8, 16, 4, 4, 16, 4));
	EXPECT_EQ(mxCCore::GetInstance(), &core);
	EXPECT_STREQ(core.GetName(), "Moxel");
	EXPECT_EQ(core.GetWidth(), 640);
	EXPECT_EQ(core.GetHeight(), 480);
	EXPECT_EQ(core.GetRefreshRate(), 60);
	EXPECT_TRUE(core.GetVSync());
	EXPECT_FALSE(core.GetFullscreen());
	EXPECT_EQ(core.GetActive(), 1);
	EXPECT_EQ(core.GetMaxAnisotropy(), 1u);
	ASSERT_NE(core.GetFileSystem(), nullptr);
	core.Shutdown();
	EXPECT_EQ(core.GetFileSystem(), nullptr);

	const std::string log = ReadText("mxLog.txt");
	// Searching backwards from position 0 can only match at the very start, so this checks that
	// the probe's line opens the log.
	EXPECT_EQ(log.rfind("Initializing mxCCPUInfo\n", 0), 0u);
	const size_t fsDown = log.find("Shutting down mxCFileSystem\n");
	const size_t cpuDown = log.find("Shutting down mxCCPUInfo\n");
	ASSERT_NE(fsDown, std::string::npos);
	ASSERT_NE(cpuDown, std::string::npos);
	// A missing start-up line would give npos, the largest value, and fail this comparison as
	// well.
	EXPECT_LT(log.find("Initializing mxCFileSystem\n"), fsDown);
	EXPECT_LT(fsDown, cpuDown);
	EXPECT_FALSE(test::Exists("mxAssert.txt"));
	EXPECT_FALSE(test::Exists("mxMemory.txt"));
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(CoreTest, NameIsCutToItsFieldAndAnisotropyNeverZero)
{
	mxCCore core;
	ASSERT_TRUE(core.Init(4, 8, 16, 4, 4, 16, 4));
	// The name field holds 63 characters and a terminator.
	core.SetName(std::string(100, 'f').c_str());
	EXPECT_EQ(std::string(core.GetName()), std::string(63, 'f'));
	core.SetMaxAnisotropy(0);
	EXPECT_EQ(core.GetMaxAnisotropy(), 1u);
	core.Shutdown();
}

#include "engine/mxSplash.h"
#include "platform/SplashWindow.h"

TEST(Splash, BuiltInPictureUnpacksInBothStagesToA32BitBitmap)
{
	uint8_t* file = nullptr;
	uint32_t size = 0;
	// On success the caller owns the buffer and must release it with delete[], as the end of this
	// case does.
	ASSERT_TRUE(mxUnpackBuiltInSplash(file, size));
	// A BMP file header and info header take 14 + 40 = 54 bytes; the fixed offsets read below lie
	// inside them.
	ASSERT_GE(size, 54u);
	EXPECT_EQ(file[0], 'B');
	EXPECT_EQ(file[1], 'M');
	// Only the low two bytes of each little-endian four-byte field are read, enough for sizes up
	// to 65535.
	const uint32_t width = file[18] | file[19] << 8, height = file[22] | file[23] << 8;
	EXPECT_EQ(file[28], 32);  // bits per pixel
	// At four bytes per pixel the rows need no padding, so the size follows exactly.
	EXPECT_EQ(54 + width * height * 4, size);
	// Both opaque picture and transparent corners are there.
	bool opaque = false, clear = false;
	for (uint32_t i = 54 + 3; i < size; i += 4)
	{
		// The loop starts at the fourth byte of the first pixel, its alpha, and steps from alpha
		// to alpha.
		opaque |= file[i] == 255;
		clear |= file[i] == 0;
	}
	EXPECT_TRUE(opaque);
	EXPECT_TRUE(clear);
	delete[] file;
}

TEST(Splash, HoldsFullyVisibleBetweenTheTwoQuarterSecondFades)
{
	// A small picture on the offscreen display: the timing is what matters here.
	std::vector<uint8_t> pixels(16 * 8 * 4, 255);
	// The bitmap only points at the vector's pixels, so the vector has to outlive the ShowSplash
	// call.
	mxSSplashBitmap bitmap{pixels.data(), 16, 8};
	{
		// SDL's video start-up keeps a few blocks in a display library it unloads again,
		// which leaves them without a name to suppress; they are not the splash's.
		test::ScopedLeakCheckOff systemLibraries;
		mxSetSplashEnabled(true);
		ShowSplash(&bitmap, 0.5f);
		mxSetSplashEnabled(false);
	}
	const auto& trace = plat::GetLastSplashTrace();
	// Without a window the times below would mean nothing, so the case stops here.
	ASSERT_GT(trace.uPasses, 0u) << "no window could be made";
	// The hold may fall 10 ms short of the half second. The upper bound is the hold plus one fade,
	// so a fade wrongly counted as full visibility would exceed it.
	EXPECT_GE(trace.fFullSeconds, 0.49f);
	EXPECT_LT(trace.fFullSeconds, 0.75f);
	// The hold, two fades and a further 0.1 s, less 20 ms of tolerance, give at least 1.08 s.
	EXPECT_GE(trace.fTotalSeconds, 0.5f + 0.25f + 0.25f + 0.1f - 0.02f);
	EXPECT_GT(trace.uFullPasses, 10u);
}
