// mxCPluginProfiler.h -- a process-wide clock for timing named code sections by hand.
//
// The game initialises it and shuts it down but records nothing in it; the section calls
// are there for a developer chasing a slow frame.
#pragma once

#include <cstdint>

class mxCPluginProfiler
{
public:
	// The profiler registered by the last Init; null before it and after its Shutdown.
	static mxCPluginProfiler* GetInstance();

	// Always true. Registers this object as the process-wide profiler.
	bool Init(bool usePerformanceCounter);
	// Frees the section table (if any section was ever recorded) and zeroes the object.
	void Shutdown();

	// Times the code between a Begin and the End of the same name; sections may nest or
	// interleave as long as each name is open once at a time. Names are cut to 63 characters.
	void BeginSection(const char* name);
	void EndSection(const char* name);

	// Calls completed and the seconds they took in total; false for a name never begun.
	bool GetSection(const char* name, uint64_t& calls, double& seconds) const;
	uint32_t GetSectionCount() const { return m_uSectionCount; }
	uint32_t GetSectionCapacity() const { return m_uSectionCapacity; }
	bool HasSectionStorage() const { return m_pSections != nullptr; }

	double GetSecondsPerTick() const { return m_dSecondsPerTick; }
	uint32_t GetGrowthStep() const { return m_uGrowthStep; }
	bool UsesPerformanceCounter() const { return m_bUsesPerformanceCounter; }

private:
	struct SSection
	{
		char     m_szName[64];
		uint64_t m_uStartTicks;
		uint64_t m_uTotalTicks;
		uint64_t m_uCalls;
		bool     m_bOpen;
	};

	uint64_t  ReadClock() const;
	SSection* FindSection(const char* name) const;

	SSection* m_pSections = nullptr;  // owned; grows by m_uGrowthStep entries
	uint32_t  m_uSectionCount = 0;
	uint32_t  m_uSectionCapacity = 0;
	double    m_dSecondsPerTick = 0.0;
	uint32_t  m_uGrowthStep = 0;
	bool      m_bUsesPerformanceCounter = false;
};
