// fuzz_image.cpp -- texture file decoding must refuse any bytes cleanly.
#include "engine/mxCImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	// A valid file may declare a picture of hundreds of megapixels; decoding it is slow by
	// nature, not a fault, so such inputs are only read as far as their header.
	mxSImageInfo declared;
	if (mxCImage::ReadInfo(data, uint32_t(size), declared) &&
	    uint64_t(declared.uWidth) * declared.uHeight * declared.uDepth > (1u << 22))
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
