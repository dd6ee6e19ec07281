// mxSplash.h -- the start-up splash the core shows before anything else is initialised.
#pragma once

#include <cstdint>

// A 32-bit bitmap with alpha: B, G, R, A bytes, rows bottom-up.
struct mxSSplashBitmap
{
	const uint8_t* pPixels;
	int32_t iWidth;
	int32_t iHeight;
};

// Shows the bitmap (the built-in picture when null) and returns after it has faded out.
// A damaged built-in picture, or no display to show it on, returns at once.
void ShowSplash(const mxSSplashBitmap* bitmap, float holdSeconds);

// Start-up without the splash, for automated runs (the game's --no-splash, tests).
void mxSetSplashEnabled(bool enabled);
bool mxGetSplashEnabled();

// Unpacks the built-in picture into a bitmap file image (header included); false when
// either stage fails or gives a size other than the one it was made with.
bool mxUnpackBuiltInSplash(uint8_t*& file, uint32_t& fileSize);
