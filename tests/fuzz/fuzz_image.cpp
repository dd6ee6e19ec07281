// fuzz_image.cpp -- texture file decoding must refuse any bytes cleanly.
#include "engine/mxCImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	mxCImage image;
	if (image.Load(data, uint32_t(size)))
	{
		image.Clamp(64, 64);
		image.Decompress();
	}
	mxSImageInfo info;
	mxCImage::ReadInfo(data, uint32_t(size), info);
	return 0;
}
