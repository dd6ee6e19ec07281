// SplashWindow.h -- the borderless start-up picture that fades in, holds and fades out.
#pragma once

#include <cstdint>

namespace plat
{
	// Shows a width × height picture (B, G, R, A bytes, rows bottom-up as a 32-bit bitmap
	// stores them) centred on the primary screen. The window's alpha runs 0 → 255 over
	// 0.25 s, holds for holdSeconds, runs back to 0 over 0.25 s; each pass of the fade
	// updates the window, sleeps 1 ms and drains pending window events. Returns false at
	// once when no window can be made (no display); the caller starts up regardless.
	bool ShowSplashWindow(const uint8_t* bgraBottomUp, int width, int height, float holdSeconds);

	// Global alpha values the last splash actually drew, sampled once a millisecond pass
	// (for tests of the fade's shape).
	struct SSplashTrace
	{
		uint32_t uPasses;
		uint32_t uFullPasses;     // passes drawn at alpha 255
		float    fFullSeconds;    // time between the first and last pass at alpha 255
		float    fTotalSeconds;
	};
	const SSplashTrace& GetLastSplashTrace();
}
