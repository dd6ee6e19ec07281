// mxCPluginTimer.h -- the game's one time base: the frame delta in seconds, read once per frame.
#pragma once

#include <cstdint>

class mxCPluginTimer
{
public:
	// Always true. With usePerformanceCounter false (or no counter) the millisecond clock is
	// read, and every delta is a whole number of milliseconds. Holds a 1 ms timer period
	// until Shutdown.
	bool Init(bool usePerformanceCounter);
	// Once per frame, before any game update. The first call after Init measures from Init.
	// A clock reading smaller than the previous one gives a delta of 0 for that frame.
	void Update();
	void Shutdown();

	// Seconds between the last two Update calls. Not clamped: a long stall is one long frame.
	double GetDelta() const { return m_dFrameDelta; }
	uint64_t GetFrameCount() const { return m_uFrameCount; }
	double GetSecondsPerTick() const { return m_dSecondsPerTick; }
	bool UsesPerformanceCounter() const { return m_bUsesPerformanceCounter; }

	// Automation (replays, recordings, tests): with a step above 0 every Update reports that
	// many seconds whatever the clock says; 0 returns to the real clock. The clock is still
	// read, so switching back mid-run measures from the last Update. Init keeps it, so it
	// may be set before the timer starts; Shutdown clears it with everything else.
	void SetFixedStep(double seconds) { m_dFixedStep = seconds > 0.0 ? seconds : 0.0; }
	double GetFixedStep() const { return m_dFixedStep; }

private:
	uint64_t ReadClock() const;

	double   m_dSecondsPerTick = 0.0;
	double   m_dFrameDelta = 0.0;
	uint64_t m_uFrameCount = 0;
	uint64_t m_uStartCounter = 0;
	uint64_t m_uPreviousElapsed = 0;
	bool     m_bUsesPerformanceCounter = false;
	bool     m_bPeriodHeld = false;
	double   m_dFixedStep = 0.0;
};
