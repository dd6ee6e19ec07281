// Processor.h -- what the processor probe needs from the operating system: pinning the
// thread to one processor, timing the cycle counter, and the system's own processor and
// cache counts for when the identification instruction does not give them.
#pragma once

#include <cstdint>

namespace plat
{
	// A thread's processor affinity, kept so it can be put back exactly.
	struct SProcessorAffinity
	{
		uint64_t aMask[16];  // one bit per processor, 1024 processors
		bool     bValid;
	};

	// Reads the calling thread's affinity; false (and bValid false) when it cannot.
	bool GetProcessorAffinity(SProcessorAffinity& affinity);
	// Saves the calling thread's affinity into saved, then pins the thread to the processor
	// it runs on (one it is allowed on). False when the system refuses; saved is still
	// valid to restore whenever bValid is set.
	bool PinToOneProcessor(SProcessorAffinity& saved);
	// Puts back an affinity from PinToOneProcessor or GetProcessorAffinity; no-op when not valid.
	bool RestoreProcessorAffinity(const SProcessorAffinity& saved);

	// The cycle counter's rate in MHz, timed against the monotonic clock over about
	// sampleMilliseconds; 0 where the processor has no such counter.
	double MeasureClockMHz(uint32_t sampleMilliseconds);

	// Processors the system has online (logical processors, at least 1).
	uint32_t GetOnlineProcessorCount();
	// Size in bytes of the level 1 data, level 2 or level 3 cache as the system reports it;
	// 0 when unknown.
	uint32_t GetCacheSizeBytes(int level);
}
