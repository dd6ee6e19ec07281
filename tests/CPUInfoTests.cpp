// CPUInfoTests.cpp -- the processor probe's log lines and what it reads from this machine.
#include "engine/mxCCPUInfo.h"
#include "platform/Processor.h"
#include "tests/TestSupport.h"

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	using test::ReadText;

	// Splits on '\n'. std::getline yields no extra empty entry after a final newline, so "a\nb\n"
	// and "a\nb" both give two lines.
	std::vector<std::string> Lines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::istringstream in(text);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

#if defined(__x86_64__) || defined(__i386__)
	// A constant instead of #if around the tests, so each one decides at run time whether to skip
	// or which result to expect.
	constexpr bool kHasCpuid = true;
#else
	constexpr bool kHasCpuid = false;
#endif
}

class CPUInfoTest : public test::EngineTest {};

TEST_F(CPUInfoTest, LogsEveryLineInOrderWithItsExactFormat)
{
	if (!kHasCpuid)
		GTEST_SKIP() << "no identification instruction on this architecture";
	mxCCPUInfo info;
	ASSERT_TRUE(info.Init());
	// Shut down before the log is read, because the table's last entry is the line Shutdown
	// writes.
	info.Shutdown();

	// Each line is its exact label followed by a value of the given kind.
	enum EValue { NONE, TEXT, NUMBER, MHZ, FLAG };
	// Entries stand in log order. The padding belongs to each label: every value starts at column
	// 24, so a changed space fails the test.
	const struct { const char* label; EValue value; } expected[] = {
		{"Initializing mxCCPUInfo", NONE},
		{"CPU Manufacturer:       ", TEXT},
		{"CPU Name:               ", TEXT},
		{"CPU Speed:              ", MHZ},
		{"CPU Number of Cores:    ", NUMBER},
		{"CPU L1 Cache Size:      ", NUMBER},
		{"CPU L2 Cache Size:      ", NUMBER},
		{"CPU L3 Cache Size:      ", NUMBER},
		{"CPU has FPU:            ", FLAG},
		{"CPU has HyperThreading: ", FLAG},
		{"CPU has MMX:            ", FLAG},
		{"CPU has AmdMMX:         ", FLAG},
		{"CPU has SSE:            ", FLAG},
		{"CPU has SSE2:           ", FLAG},
		{"CPU has SSE3:           ", FLAG},
		{"CPU has SSSE3:          ", FLAG},
		{"CPU has SSE4Rev1:       ", FLAG},
		{"CPU has SSE4Rev2:       ", FLAG},
		{"CPU has SSE4RevA:       ", FLAG},
		{"CPU has SSE5:           ", FLAG},
		{"CPU has 3DNow:          ", FLAG},
		{"CPU has 3DNow2:         ", FLAG},
		{"Shutting down mxCCPUInfo", NONE},
	};
	auto isNumber = [](const std::string& v) {
		// The empty check is needed because find_first_not_of also returns npos for an empty
		// string. Signs, spaces and decimal points are rejected.
		return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
	};
	const std::string log = ReadText("mxLog.txt");
	ASSERT_FALSE(log.empty());
	// Checked on the raw text, since Lines would hide a missing final newline.
	EXPECT_EQ(log.back(), '\n');
	const std::vector<std::string> lines = Lines(log);
	// Must stop the test on a mismatch: the loop below runs to lines.size() and indexes expected
	// with it.
	ASSERT_EQ(lines.size(), std::size(expected)) << log;
	for (size_t i = 0; i < lines.size(); ++i)
	{
		const std::string label = expected[i].label;
		// Also guards the next substr, which throws if the line is shorter than its label.
		ASSERT_EQ(lines[i].substr(0, label.size()), label) << "line " << i;
		const std::string value = lines[i].substr(label.size());
		switch (expected[i].value)
		{
		case NONE: EXPECT_EQ(value, "") << lines[i]; break;
		case TEXT: EXPECT_FALSE(value.empty()) << lines[i]; break;
		case NUMBER: EXPECT_TRUE(isNumber(value)) << lines[i]; break;
		case MHZ:
			// "3200MHz" has 7 characters, so the first 4, "3200", must be digits. A bare "MHz"
			// fails the size test.
			EXPECT_TRUE(value.size() > 3 && value.ends_with("MHz") && isNumber(value.substr(0, value.size() - 3)))
			    << lines[i];
			break;
		case FLAG: EXPECT_TRUE(value == "true" || value == "false") << lines[i]; break;
		}
	}
	EXPECT_FALSE(test::Exists("mxError.txt"));
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
}

TEST_F(CPUInfoTest, ReadsThisProcessorAndAgreesWithTheCompiler)
{
	if (!kHasCpuid)
		GTEST_SKIP() << "no identification instruction on this architecture";
	mxCCPUInfo info;
	ASSERT_TRUE(info.Init());
	// The instruction returns the vendor as three 4-byte registers, hence 12 characters.
	EXPECT_EQ(std::strlen(info.GetVendor()), 12u);
	if (std::strcmp(info.GetVendor(), "GenuineIntel") == 0)
		EXPECT_EQ(info.GetVendorId(), mxCCPUInfo::VENDOR_INTEL);
	else if (std::strcmp(info.GetVendor(), "AuthenticAMD") == 0)
		EXPECT_EQ(info.GetVendorId(), mxCCPUInfo::VENDOR_AMD);
	else
		EXPECT_EQ(info.GetVendorId(), mxCCPUInfo::VENDOR_UNKNOWN);
	// An empty brand passes too, as its first character is then '\0'.
	EXPECT_NE(info.GetBrand()[0], ' ');
	EXPECT_GT(info.GetSpeedMHz(), 100.0);
	EXPECT_LT(info.GetSpeedMHz(), 100000.0);
	EXPECT_GE(info.GetCoreCount(), 1);
	// An upper bound, not an equality: with two hardware threads per core, 4 cores show up as 8
	// processors.
	EXPECT_LE(static_cast<uint32_t>(info.GetCoreCount()), plat::GetOnlineProcessorCount());
	EXPECT_GE(info.GetL1CacheSize(), 0);

	// Every x86-64 processor has these.
	for (auto f : {mxCCPUInfo::FEATURE_FPU, mxCCPUInfo::FEATURE_MMX, mxCCPUInfo::FEATURE_SSE, mxCCPUInfo::FEATURE_SSE2})
		EXPECT_TRUE(info.HasFeature(f)) << f;
	// The compiler's own probe is an independent reading of the same bits.
	__builtin_cpu_init();
	// The builtin returns an int that may be any nonzero value, so it is reduced to a bool before
	// comparing.
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSE3), __builtin_cpu_supports("sse3") != 0);
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSSE3), __builtin_cpu_supports("ssse3") != 0);
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSE4REV1), __builtin_cpu_supports("sse4.1") != 0);
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSE4REV2), __builtin_cpu_supports("sse4.2") != 0);
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSE4REVA), __builtin_cpu_supports("sse4a") != 0);
	// SSE5 was never shipped under that name; the flag is held to the XOP bit, its successor.
	EXPECT_EQ(info.HasFeature(mxCCPUInfo::FEATURE_SSE5), __builtin_cpu_supports("xop") != 0);
	// FEATURE_COUNT is one past the last feature and must read as absent.
	EXPECT_FALSE(info.HasFeature(mxCCPUInfo::FEATURE_COUNT));

	info.Shutdown();
	// The getters stay callable after Shutdown and must give empty values. FPU was true above, so
	// false here shows the flags were cleared.
	EXPECT_EQ(info.GetVendor()[0], '\0');
	EXPECT_EQ(info.GetCoreCount(), 0);
	EXPECT_FALSE(info.HasFeature(mxCCPUInfo::FEATURE_FPU));
}

TEST_F(CPUInfoTest, PutsTheThreadsAffinityBack)
{
	plat::SProcessorAffinity before{};
	ASSERT_TRUE(plat::GetProcessorAffinity(before));
	mxCCPUInfo info;
	// No skip here: the mask must come back unchanged when Init fails as well.
	EXPECT_EQ(info.Init(), kHasCpuid);
	plat::SProcessorAffinity after{};
	ASSERT_TRUE(plat::GetProcessorAffinity(after));
	EXPECT_EQ(std::memcmp(before.aMask, after.aMask, sizeof(before.aMask)), 0);
	info.Shutdown();
}

TEST_F(CPUInfoTest, PinningLeavesExactlyOneProcessor)
{
	plat::SProcessorAffinity saved{};
	if (!plat::PinToOneProcessor(saved))
		GTEST_SKIP() << "this system does not let a thread choose its processors";
	plat::SProcessorAffinity pinned{};
	ASSERT_TRUE(plat::GetProcessorAffinity(pinned));
	int count = 0;
	// The mask spans several words, so the bits are summed over all of them: 0 + 1 + 0 gives 1.
	for (uint64_t word : pinned.aMask)
		count += __builtin_popcountll(word);
	// EXPECT rather than ASSERT, so a wrong count still reaches the restore below and the thread
	// does not stay pinned.
	EXPECT_EQ(count, 1);
	EXPECT_TRUE(plat::RestoreProcessorAffinity(saved));
}

TEST_F(CPUInfoTest, WithoutTheInstructionInitFailsWithTheError)
{
	if (kHasCpuid)
		GTEST_SKIP() << "this architecture has the identification instruction";
	mxCCPUInfo info;
	EXPECT_FALSE(info.Init());
	const std::string errors = ReadText("mxError.txt");
	// The line number after "Line:" is left out of the search, so edits to Init do not break the
	// test.
	EXPECT_NE(errors.find("mxCCPUInfo::Init Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - cpuid not supported\n"), std::string::npos);
}
