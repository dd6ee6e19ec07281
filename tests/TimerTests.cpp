// TimerTests.cpp -- the frame timer, its fixed step for automation, and the profiler.
#include "engine/plugins/mxCPluginProfiler.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "platform/Clock.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <string>

namespace
{
	using test::ReadText;

	bool IsWholeMilliseconds(double seconds)
	{
		const double ms = seconds * 1000.0;
		return std::fabs(ms - std::round(ms)) < 1e-6;
	}
}

class TimerTest : public test::EngineTest {};

TEST_F(TimerTest, ClockChoiceFollowsTheArgument)
{
	const struct { bool usePerformanceCounter; double secondsPerTick; } cases[] = {
		{true, 1e-9},    // the monotonic counter counts nanoseconds
		{false, 0.001},  // asked for the millisecond clock although the counter exists
	};
	for (const auto& c : cases)
	{
		mxCPluginTimer timer;
		EXPECT_TRUE(timer.Init(c.usePerformanceCounter));
		EXPECT_EQ(timer.UsesPerformanceCounter(), c.usePerformanceCounter);
		EXPECT_DOUBLE_EQ(timer.GetSecondsPerTick(), c.secondsPerTick);
		EXPECT_EQ(timer.GetFrameCount(), 0u);
		EXPECT_EQ(timer.GetDelta(), 0.0);
		timer.Shutdown();
	}
}

TEST_F(TimerTest, DeltaMeasuresARealSleepAndTheFirstFrameCountsFromInit)
{
	mxCPluginTimer timer;
	timer.Init(true);
	plat::SleepMilliseconds(30);  // start-up work between Init and the first frame
	timer.Update();
	EXPECT_GE(timer.GetDelta(), 0.029);
	EXPECT_LT(timer.GetDelta(), 10.0);
	EXPECT_EQ(timer.GetFrameCount(), 1u);

	plat::SleepMilliseconds(15);
	timer.Update();
	EXPECT_GE(timer.GetDelta(), 0.014);
	EXPECT_LT(timer.GetDelta(), 10.0);
	EXPECT_EQ(timer.GetFrameCount(), 2u);
	timer.Shutdown();
}

TEST_F(TimerTest, BackToBackUpdatesGiveTinyDeltasAndCountEveryFrame)
{
	mxCPluginTimer timer;
	timer.Init(true);
	timer.Update();
	timer.Update();
	timer.Update();
	EXPECT_EQ(timer.GetFrameCount(), 3u);
	EXPECT_GE(timer.GetDelta(), 0.0);
	EXPECT_LT(timer.GetDelta(), 0.5);
	timer.Shutdown();
}

TEST_F(TimerTest, MillisecondClockGivesWholeMilliseconds)
{
	mxCPluginTimer timer;
	timer.Init(false);
	double total = 0.0;
	for (uint32_t wait : {0u, 3u, 7u, 1u, 12u})
	{
		plat::SleepMilliseconds(wait);
		timer.Update();
		EXPECT_TRUE(IsWholeMilliseconds(timer.GetDelta())) << timer.GetDelta();
		EXPECT_GE(timer.GetDelta(), 0.0);
		total += timer.GetDelta();
	}
	EXPECT_GE(total, 0.022);  // at least the 23 ms slept, give or take one tick
	EXPECT_EQ(timer.GetFrameCount(), 5u);
	timer.Shutdown();
}

TEST_F(TimerTest, FixedStepReportsTheStepWhileTheClockRunsOn)
{
	mxCPluginTimer timer;
	timer.SetFixedStep(1.0 / 60.0);  // set before Init, as the application does from its options
	timer.Init(true);
	for (int frame = 0; frame < 3; ++frame)
	{
		timer.Update();
		EXPECT_DOUBLE_EQ(timer.GetDelta(), 1.0 / 60.0);
	}
	plat::SleepMilliseconds(200);  // a real stall does not show through the fixed step
	timer.Update();
	EXPECT_DOUBLE_EQ(timer.GetDelta(), 1.0 / 60.0);

	// Back on the real clock the next frame measures from the last Update, not from Init.
	timer.SetFixedStep(0.0);
	plat::SleepMilliseconds(5);
	timer.Update();
	EXPECT_GE(timer.GetDelta(), 0.004);
	EXPECT_LT(timer.GetDelta(), 0.2);  // the stall above belongs to a fixed-step frame
	EXPECT_EQ(timer.GetFrameCount(), 5u);

	timer.SetFixedStep(-1.0);  // nonsense steps mean the real clock
	EXPECT_EQ(timer.GetFixedStep(), 0.0);
	timer.SetFixedStep(0.25);
	timer.Shutdown();
	EXPECT_EQ(timer.GetFixedStep(), 0.0);
}

TEST_F(TimerTest, LogsAndHoldsTheTimerPeriodFromInitToShutdown)
{
	const uint32_t before = plat::GetTimerPeriodRequests();
	mxCPluginTimer timer;
	timer.Init(true);
	EXPECT_EQ(plat::GetTimerPeriodRequests(), before + 1);
	timer.Init(true);  // initialised again without a Shutdown: still one request
	EXPECT_EQ(plat::GetTimerPeriodRequests(), before + 1);
	timer.Shutdown();
	EXPECT_EQ(plat::GetTimerPeriodRequests(), before);
	timer.Shutdown();  // a second Shutdown releases nothing more
	EXPECT_EQ(plat::GetTimerPeriodRequests(), before);
	EXPECT_EQ(timer.GetFrameCount(), 0u);
	EXPECT_EQ(timer.GetSecondsPerTick(), 0.0);
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCPluginTimer\nInitializing mxCPluginTimer\n"
	                                 "Shutting down mxCPluginTimer\nShutting down mxCPluginTimer\n");
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(TimerTest, SleepSecondsWaitsAtLeastTheTime)
{
	const uint64_t start = plat::ReadPerformanceCounter();
	plat::SleepSeconds(0.012);
	plat::SleepSeconds(-3.0);  // nothing to wait for
	EXPECT_GE(plat::ReadPerformanceCounter() - start, 12000000u);
}

class ProfilerTest : public test::EngineTest {};

TEST_F(ProfilerTest, InitRegistersAnEmptyTableAndShutdownUnregisters)
{
	EXPECT_EQ(mxCPluginProfiler::GetInstance(), nullptr);
	const struct { bool usePerformanceCounter; double secondsPerTick; } cases[] = {{true, 1e-9}, {false, 0.001}};
	for (const auto& c : cases)
	{
		mxCPluginProfiler profiler;
		EXPECT_TRUE(profiler.Init(c.usePerformanceCounter));
		EXPECT_EQ(mxCPluginProfiler::GetInstance(), &profiler);
		EXPECT_EQ(profiler.UsesPerformanceCounter(), c.usePerformanceCounter);
		EXPECT_DOUBLE_EQ(profiler.GetSecondsPerTick(), c.secondsPerTick);
		EXPECT_EQ(profiler.GetGrowthStep(), 32u);
		EXPECT_FALSE(profiler.HasSectionStorage());
		profiler.Shutdown();
		EXPECT_EQ(mxCPluginProfiler::GetInstance(), nullptr);
		EXPECT_EQ(profiler.GetGrowthStep(), 0u);
		EXPECT_EQ(profiler.GetSecondsPerTick(), 0.0);
	}
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCPluginProfiler\nShutting down mxCPluginProfiler\n"
	                                 "Initializing mxCPluginProfiler\nShutting down mxCPluginProfiler\n");
}

TEST_F(ProfilerTest, SectionsAccumulateAndTheTableGrowsBy32)
{
	mxCPluginProfiler profiler;
	profiler.Init(true);
	profiler.BeginSection("frame");
	plat::SleepMilliseconds(5);
	profiler.EndSection("frame");
	profiler.BeginSection("frame");
	profiler.EndSection("frame");
	uint64_t calls = 0;
	double seconds = 0.0;
	ASSERT_TRUE(profiler.GetSection("frame", calls, seconds));
	EXPECT_EQ(calls, 2u);
	EXPECT_GE(seconds, 0.004);
	EXPECT_LT(seconds, 10.0);
	EXPECT_EQ(profiler.GetSectionCapacity(), 32u);

	for (int i = 0; i < 32; ++i)
	{
		const std::string name = "s" + std::to_string(i);
		profiler.BeginSection(name.c_str());
		profiler.EndSection(name.c_str());
	}
	EXPECT_EQ(profiler.GetSectionCount(), 33u);
	EXPECT_EQ(profiler.GetSectionCapacity(), 64u);
	ASSERT_TRUE(profiler.GetSection("frame", calls, seconds));  // survived the growth
	EXPECT_EQ(calls, 2u);

	// An over-long name finds its own (cut) entry again.
	const std::string longName(100, 'x');
	profiler.BeginSection(longName.c_str());
	profiler.EndSection(longName.c_str());
	EXPECT_TRUE(profiler.GetSection(longName.c_str(), calls, seconds));
	EXPECT_EQ(calls, 1u);
	EXPECT_FALSE(test::Exists("mxWarning.txt"));

	profiler.Shutdown();  // frees the table; the sanitizer build checks nothing leaks
	EXPECT_FALSE(profiler.HasSectionStorage());
	EXPECT_EQ(profiler.GetSectionCount(), 0u);
}

TEST_F(ProfilerTest, MisusedSectionsWarnAndChangeNothing)
{
	mxCPluginProfiler profiler;
	profiler.BeginSection("early");  // before Init
	profiler.Init(false);
	profiler.EndSection("never");
	profiler.BeginSection("");
	profiler.BeginSection(nullptr);
	profiler.EndSection(nullptr);
	uint64_t calls = 7;
	double seconds = 1.0;
	EXPECT_FALSE(profiler.GetSection("never", calls, seconds));
	EXPECT_EQ(calls, 0u);
	EXPECT_EQ(profiler.GetSectionCount(), 0u);
	EXPECT_FALSE(profiler.HasSectionStorage());
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find(" - Profiler section early begun before Init, ignored\n"), std::string::npos);
	EXPECT_NE(warnings.find(" - Profiler section never ended without a begin, ignored\n"), std::string::npos);
	EXPECT_NE(warnings.find(" - Profiler section without a name ignored\n"), std::string::npos);

	// With the millisecond clock, section times are whole milliseconds too.
	profiler.BeginSection("ms");
	plat::SleepMilliseconds(3);
	profiler.EndSection("ms");
	ASSERT_TRUE(profiler.GetSection("ms", calls, seconds));
	EXPECT_TRUE(IsWholeMilliseconds(seconds));
	profiler.Shutdown();
}
