// mxCPluginTimer.cpp -- frame timing on the performance counter or the millisecond clock.
#include "engine/plugins/mxCPluginTimer.h"

#include "engine/mxLog.h"
#include "platform/Clock.h"

namespace
{
	// The period also governs how accurately the application's own sleeps wake up.
	constexpr uint32_t kTimerPeriodMs = 1;
}

bool mxCPluginTimer::Init(bool usePerformanceCounter)
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginTimer\n");
	// Saved across the reset below, which would otherwise clear a step set before the timer
	// starts.
	const double fixedStep = m_dFixedStep;
	if (m_bPeriodHeld)
		plat::EndTimerPeriod(kTimerPeriodMs);  // a second Init without Shutdown must not stack requests
	*this = mxCPluginTimer();
	m_dFixedStep = fixedStep;

	// The result is remembered so that Shutdown, or a second Init, ends the period only if the
	// request succeeded.
	m_bPeriodHeld = plat::BeginTimerPeriod(kTimerPeriodMs);

	uint64_t frequency = 0;
	if (usePerformanceCounter && plat::GetPerformanceFrequency(frequency) && frequency != 0)
	{
		m_uStartCounter = plat::ReadPerformanceCounter();
		m_dSecondsPerTick = 1.0 / static_cast<double>(frequency);
		m_bUsesPerformanceCounter = true;
	}
	else
	{
		m_uStartCounter = plat::ReadMilliseconds();
		m_dSecondsPerTick = 0.001;
		m_bUsesPerformanceCounter = false;
	}
	return true;
}

uint64_t mxCPluginTimer::ReadClock() const
{
	return m_bUsesPerformanceCounter ? plat::ReadPerformanceCounter() : static_cast<uint64_t>(plat::ReadMilliseconds());
}

void mxCPluginTimer::Update()
{
	const uint64_t elapsed = ReadClock() - m_uStartCounter;
	// The signed cast turns a backwards step into a negative number: 497 after 500 gives -3, which
	// becomes 0. The smaller reading is still stored, so the next frame is measured from 497.
	int64_t deltaTicks = static_cast<int64_t>(elapsed - m_uPreviousElapsed);
	if (deltaTicks < 0)
		deltaTicks = 0;
	++m_uFrameCount;
	m_uPreviousElapsed = elapsed;
	// The clock has been read and stored by now even with a fixed step, so returning to real time
	// does not produce one huge delta.
	m_dFrameDelta = m_dFixedStep > 0.0 ? m_dFixedStep : static_cast<double>(deltaTicks) * m_dSecondsPerTick;
}

void mxCPluginTimer::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginTimer\n");
	if (m_bPeriodHeld)
		plat::EndTimerPeriod(kTimerPeriodMs);
	*this = mxCPluginTimer();
}
