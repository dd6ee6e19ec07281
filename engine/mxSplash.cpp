// mxSplash.cpp -- unpacks the built-in splash picture and hands it to the platform window.
#include "engine/mxSplash.h"

#include "engine/mxUnpack.h"
#include "platform/SplashWindow.h"

#include <cstring>

// Made at build time (see tools/splashgen).
extern const uint32_t g_uSplashBitmapSize;
extern const uint32_t g_uSplashStageSize;
extern const uint32_t g_uSplashBlobSize;
extern const uint8_t  g_SplashBlob[];

namespace
{
	bool g_bSplashEnabled = true;

	// Builds the value byte by byte, so neither the host's byte order nor the alignment of p
	// matters.
	uint32_t ReadLE32(const uint8_t* p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
}

void mxSetSplashEnabled(bool enabled)
{
	g_bSplashEnabled = enabled;
}

bool mxGetSplashEnabled()
{
	return g_bSplashEnabled;
}

// The blob is packed twice: the first Unpack gives the stage, itself a packed stream, and the
// second gives the bitmap file. On success the caller releases file with delete[]; on failure it
// stays null and fileSize 0.
bool mxUnpackBuiltInSplash(uint8_t*& file, uint32_t& fileSize)
{
	file = nullptr;
	fileSize = 0;
	uint32_t stageSize = 0;
	uint8_t* stage = Unpack(g_SplashBlob, g_uSplashBlobSize, &stageSize);
	if (!stage || stageSize != g_uSplashStageSize)
	{
		delete[] stage;
		return false;
	}
	uint32_t bitmapSize = 0;
	uint8_t* bitmap = Unpack(stage, stageSize, &bitmapSize);
	delete[] stage;
	// 54 bytes are the 14-byte file header plus the 40-byte info header, so ShowSplash can read
	// the header fields without a length check.
	if (!bitmap || bitmapSize != g_uSplashBitmapSize || bitmapSize < 54)
	{
		delete[] bitmap;
		return false;
	}
	file = bitmap;
	fileSize = bitmapSize;
	return true;
}

void ShowSplash(const mxSSplashBitmap* bitmap, float holdSeconds)
{
	if (!g_bSplashEnabled)
		return;
	if (bitmap)
	{
		plat::ShowSplashWindow(bitmap->pPixels, bitmap->iWidth, bitmap->iHeight, holdSeconds);
		return;
	}
	uint8_t* file = nullptr;
	uint32_t size = 0;
	if (!mxUnpackBuiltInSplash(file, size))
		return;
	// Width and height sit at offsets 18 and 22; a negative height, which marks top-down rows,
	// fails the test below.
	const int32_t width = int32_t(ReadLE32(file + 18));
	const int32_t height = int32_t(ReadLE32(file + 22));
	// The header's size must agree with the pixels that are there before any are read.
	if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 + 54 <= size)
		plat::ShowSplashWindow(file + 54, width, height, holdSeconds);
	delete[] file;
}
