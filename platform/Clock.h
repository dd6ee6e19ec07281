// Clock.h -- the engine's only way to read time and to sleep (stands in for the performance
// counter, the multimedia millisecond clock and its timer period).
//
// Both clocks read CLOCK_MONOTONIC, so they never jump with the wall clock; only their
// units differ. Nothing above platform/ calls the operating system's clocks directly.
#pragma once

#include <cstdint>

namespace plat
{
	// Ticks per second of the performance counter, or false when it cannot be read.
	bool GetPerformanceFrequency(uint64_t& ticksPerSecond);
	// The performance counter: nanoseconds of the monotonic clock.
	uint64_t ReadPerformanceCounter();

	// The millisecond clock: whole milliseconds of the monotonic clock, cut to 32 bits like
	// the multimedia clock it stands in for (it wraps after about 49.7 days).
	uint32_t ReadMilliseconds();

	// Asks for sleeps and the millisecond clock to be accurate to the given period; every
	// Begin needs its End with the same period. Linux timers already are this accurate, so
	// this only keeps count of the requests in force.
	bool BeginTimerPeriod(uint32_t milliseconds);
	bool EndTimerPeriod(uint32_t milliseconds);
	// How many period requests are in force (for diagnostics and tests).
	uint32_t GetTimerPeriodRequests();

	// Sleeps at least the given time on the real clock; a signal does not cut it short.
	void SleepMilliseconds(uint32_t milliseconds);
	void SleepSeconds(double seconds);
}
