// Processor.cpp -- processor affinity, cycle-counter timing and cache sizes on Linux.
#include "platform/Processor.h"

#include "platform/Clock.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define PLAT_HAS_CYCLE_COUNTER 1
#endif

// The mask is copied to and from cpu_set_t byte for byte: 16 words of 64 bits hold the same 1024
// processors.
static_assert(sizeof(plat::SProcessorAffinity::aMask) == sizeof(cpu_set_t), "affinity mask must match cpu_set_t");

namespace plat
{
	bool GetProcessorAffinity(SProcessorAffinity& affinity)
	{
		// Zeroing first leaves bValid false if the read below fails.
		std::memset(&affinity, 0, sizeof(affinity));
		cpu_set_t set;
		CPU_ZERO(&set);
		if (sched_getaffinity(0, sizeof(set), &set) != 0)
			return false;
		std::memcpy(affinity.aMask, &set, sizeof(set));
		affinity.bValid = true;
		return true;
	}

	bool PinToOneProcessor(SProcessorAffinity& saved)
	{
		if (!GetProcessorAffinity(saved))
			return false;
		cpu_set_t allowed;
		std::memcpy(&allowed, saved.aMask, sizeof(allowed));

		// Stay where the thread already is, so pinning does not itself cause a migration.
		int target = sched_getcpu();
		// sched_getcpu may fail, or the mask may exclude the processor it names; then the lowest
		// allowed processor is taken.
		if (target < 0 || target >= CPU_SETSIZE || !CPU_ISSET(target, &allowed))
		{
			target = -1;
			for (int i = 0; i < CPU_SETSIZE && target < 0; ++i)
				if (CPU_ISSET(i, &allowed))
					target = i;
		}
		if (target < 0)
			return false;
		cpu_set_t one;
		CPU_ZERO(&one);
		CPU_SET(target, &one);
		return sched_setaffinity(0, sizeof(one), &one) == 0;
	}

	bool RestoreProcessorAffinity(const SProcessorAffinity& saved)
	{
		if (!saved.bValid)
			return false;
		cpu_set_t set;
		std::memcpy(&set, saved.aMask, sizeof(set));
		return sched_setaffinity(0, sizeof(set), &set) == 0;
	}

	double MeasureClockMHz(uint32_t sampleMilliseconds)
	{
#ifdef PLAT_HAS_CYCLE_COUNTER
		const uint64_t startNs = ReadPerformanceCounter();
		// The cycle counter is read between the two clock reads, and the sleep need not be exact:
		// only the measured time counts. 30,000,000 cycles in 10,000,000 ns give 3000 MHz.
		const uint64_t startCycles = __rdtsc();
		SleepMilliseconds(sampleMilliseconds);
		const uint64_t endCycles = __rdtsc();
		const uint64_t endNs = ReadPerformanceCounter();
		// Keeps out a division by zero and unsigned wrap-around, should either counter stand still
		// or run backwards.
		if (endNs <= startNs || endCycles <= startCycles)
			return 0.0;
		// cycles per nanosecond times 1000 is cycles per microsecond, i.e. MHz.
		return static_cast<double>(endCycles - startCycles) * 1000.0 / static_cast<double>(endNs - startNs);
#else
		(void)sampleMilliseconds;
		return 0.0;
#endif
	}

	uint32_t GetOnlineProcessorCount()
	{
		// sysconf gives -1 on failure, which becomes one processor.
		const long n = sysconf(_SC_NPROCESSORS_ONLN);
		return n > 0 ? static_cast<uint32_t>(n) : 1u;
	}

	uint32_t GetCacheSizeBytes(int level)
	{
		// Stays -1 for levels outside 1..3, which ends up as 0 just like a size sysconf cannot
		// tell.
		long size = -1;
		switch (level)
		{
		case 1: size = sysconf(_SC_LEVEL1_DCACHE_SIZE); break;
		case 2: size = sysconf(_SC_LEVEL2_CACHE_SIZE); break;
		case 3: size = sysconf(_SC_LEVEL3_CACHE_SIZE); break;
		default: break;
		}
		return size > 0 ? static_cast<uint32_t>(size) : 0u;
	}
}
