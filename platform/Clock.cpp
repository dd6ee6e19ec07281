// Clock.cpp -- monotonic clock readings and sleeps on POSIX.
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace
{
	// Requests begun and not yet ended; it has no effect on how the sleeps or clocks behave.
	uint32_t g_PeriodRequests = 0;

	bool ReadMonotonic(timespec& now)
	{
		return clock_gettime(CLOCK_MONOTONIC, &now) == 0;
	}

	void SleepFor(timespec wait)
	{
		// nanosleep reports the remaining time when a signal interrupts it: sleep on.
		timespec remaining{};
		// Only an interruption repeats the sleep; any other error ends it.
		while (nanosleep(&wait, &remaining) != 0 && errno == EINTR)
			wait = remaining;
	}
}

namespace plat
{
	bool GetPerformanceFrequency(uint64_t& ticksPerSecond)
	{
		// A trial reading, so that success means the counter itself can be read.
		timespec probe{};
		if (!ReadMonotonic(probe))
		{
			ticksPerSecond = 0;
			return false;
		}
		ticksPerSecond = 1000000000ull;
		return true;
	}

	uint64_t ReadPerformanceCounter()
	{
		timespec now{};
		if (!ReadMonotonic(now))
			return 0;
		return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
	}

	uint32_t ReadMilliseconds()
	{
		timespec now{};
		if (!ReadMonotonic(now))
			return 0;
		// Computed in 64 bits and cut last: 3 s and 250999999 ns give 3250.
		const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000ull + static_cast<uint64_t>(now.tv_nsec) / 1000000ull;
		return static_cast<uint32_t>(ms);
	}

	bool BeginTimerPeriod(uint32_t milliseconds)
	{
		if (milliseconds == 0)
			return false;
		++g_PeriodRequests;
		return true;
	}

	bool EndTimerPeriod(uint32_t milliseconds)
	{
		// Refusing at zero keeps the unsigned count from wrapping around.
		if (milliseconds == 0 || g_PeriodRequests == 0)
			return false;
		--g_PeriodRequests;
		return true;
	}

	uint32_t GetTimerPeriodRequests()
	{
		return g_PeriodRequests;
	}

	void SleepMilliseconds(uint32_t milliseconds)
	{
		timespec wait{};
		// 2500 ms becomes 2 s and 500000000 ns, because nanosleep rejects a nanosecond part of a
		// full second or more.
		wait.tv_sec = static_cast<time_t>(milliseconds / 1000u);
		wait.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000l;
		SleepFor(wait);
	}

	void SleepSeconds(double seconds)
	{
		// Written as a negation so that NaN returns here too.
		if (!(seconds > 0.0))
			return;
		// Capped at a day so the conversion to whole seconds cannot overflow.
		if (seconds > 86400.0)
			seconds = 86400.0;
		timespec wait{};
		wait.tv_sec = static_cast<time_t>(seconds);
		wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
		// Guards against floating-point rounding that would make the fraction a whole second.
		if (wait.tv_nsec >= 1000000000l)
			wait.tv_nsec = 999999999l;
		SleepFor(wait);
	}
}
