// mxCPluginProfiler.cpp -- named section timing on the performance counter or the millisecond clock.
#include "engine/plugins/mxCPluginProfiler.h"

#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/Clock.h"

#include <cstdlib>
#include <cstring>

namespace
{
	// Accumulates time per named section in a growable table of fixed-size records that
	// BeginSection and EndSection look up by name. Init picks the clock and registers the object,
	// and the chosen clock then supplies both readings of a section, so their difference converts
	// to seconds with one factor. BeginSection adds a record when a name is new, EndSection adds
	// the elapsed ticks to it, and GetSection converts the sum. Sections are refused until Init
	// has run and again after Shutdown.
	constexpr uint32_t kGrowthStep = 32;

	mxCPluginProfiler* g_pProfiler = nullptr;
}

mxCPluginProfiler* mxCPluginProfiler::GetInstance()
{
	return g_pProfiler;
}

bool mxCPluginProfiler::Init(bool usePerformanceCounter)
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginProfiler\n");
	std::free(m_pSections);  // a repeated Init starts with an empty table, not a leak
	*this = mxCPluginProfiler();
	g_pProfiler = this;

	uint64_t frequency = 0;
	if (usePerformanceCounter && plat::GetPerformanceFrequency(frequency) && frequency != 0)
	{
		m_dSecondsPerTick = 1.0 / static_cast<double>(frequency);
		m_bUsesPerformanceCounter = true;
	}
	else
	{
		m_dSecondsPerTick = 0.001;
		m_bUsesPerformanceCounter = false;
	}
	// A non-zero step doubles as the mark that Init has run: BeginSection refuses to work while it
	// is 0, which is also what Shutdown leaves behind.
	m_uGrowthStep = kGrowthStep;
	return true;
}

void mxCPluginProfiler::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginProfiler\n");
	std::free(m_pSections);
	*this = mxCPluginProfiler();
	// Nobody may reach a profiler that is about to be deleted.
	if (g_pProfiler == this)
		g_pProfiler = nullptr;
}

uint64_t mxCPluginProfiler::ReadClock() const
{
	return m_bUsesPerformanceCounter ? plat::ReadPerformanceCounter() : static_cast<uint64_t>(plat::ReadMilliseconds());
}

// Linear search on the stored form of the name, so two names that share their first 63 characters
// share one record. The name must not be null; the callers check that first. The result points
// into the table and goes stale when BeginSection grows it.
mxCPluginProfiler::SSection* mxCPluginProfiler::FindSection(const char* name) const
{
	// Compare the way the name was stored, so an over-long name finds its own entry.
	char key[sizeof(SSection::m_szName)];
	mxStrCopy(key, name);
	for (uint32_t i = 0; i < m_uSectionCount; ++i)
		if (std::strcmp(m_pSections[i].m_szName, key) == 0)
			return &m_pSections[i];
	return nullptr;
}

void mxCPluginProfiler::BeginSection(const char* name)
{
	if (!name || !*name)
	{
		mxLOGCONTEXT;
		mxLogWarning("Profiler section without a name ignored\n");
		return;
	}
	if (m_uGrowthStep == 0)
	{
		mxLOGCONTEXT;
		mxLogWarning("Profiler section %s begun before Init, ignored\n", name);
		return;
	}
	SSection* section = FindSection(name);
	if (!section)
	{
		if (m_uSectionCount == m_uSectionCapacity)
		{
			const uint32_t capacity = m_uSectionCapacity + m_uGrowthStep;
			auto* grown = static_cast<SSection*>(std::realloc(m_pSections, capacity * sizeof(SSection)));
			// On failure realloc leaves the old block intact, and m_pSections has not been
			// overwritten yet, so the sections recorded so far survive.
			if (!grown)
			{
				mxLOGCONTEXT;
				mxLogError("Out of memory for profiler section %s (%u sections)\n", name, capacity);
				return;
			}
			m_pSections = grown;
			m_uSectionCapacity = capacity;
		}
		section = &m_pSections[m_uSectionCount++];
		// realloc leaves the added bytes uninitialised; without this the open flag and the totals
		// would start as garbage.
		std::memset(section, 0, sizeof(*section));
		mxStrCopy(section->m_szName, name);
	}
	if (section->m_bOpen)
	{
		mxLOGCONTEXT;
		mxLogWarning("Profiler section %s begun again before its end; timing restarts\n", name);
	}
	section->m_bOpen = true;
	// Read last, so that the search, a growth of the table and the logging are not charged to the
	// section.
	section->m_uStartTicks = ReadClock();
}

void mxCPluginProfiler::EndSection(const char* name)
{
	SSection* section = name ? FindSection(name) : nullptr;
	if (!section || !section->m_bOpen)
	{
		mxLOGCONTEXT;
		mxLogWarning("Profiler section %s ended without a begin, ignored\n", name ? name : "(null)");
		return;
	}
	const uint64_t now = ReadClock();
	// A backwards step of the clock counts as no time, as in the frame timer.
	if (now > section->m_uStartTicks)
		section->m_uTotalTicks += now - section->m_uStartTicks;
	++section->m_uCalls;
	section->m_bOpen = false;
}

// Covers completed calls only: a section begun but not yet ended returns true with its earlier
// totals. At 10 MHz, 25000 ticks times 0.0000001 give 0.0025 seconds.
bool mxCPluginProfiler::GetSection(const char* name, uint64_t& calls, double& seconds) const
{
	const SSection* section = name && *name ? FindSection(name) : nullptr;
	if (!section)
	{
		calls = 0;
		seconds = 0.0;
		return false;
	}
	calls = section->m_uCalls;
	seconds = static_cast<double>(section->m_uTotalTicks) * m_dSecondsPerTick;
	return true;
}
