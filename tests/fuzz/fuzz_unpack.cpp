// fuzz_unpack.cpp -- any bytes as a packed stream: Unpack returns null or exactly the declared size.
#include "engine/mxUnpack.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > UINT32_MAX)
		return 0;
	uint32_t unpackedSize = 0;
	uint8_t* out = Unpack(data, static_cast<uint32_t>(size), &unpackedSize);
	if (!out)
		return 0;
	const uint32_t declared = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
	if (unpackedSize != declared)
		std::abort();
	// Packing the result again must come back to the same bytes.
	uint32_t packedSize = 0;
	uint8_t* packed = Pack(out, unpackedSize, &packedSize);
	uint32_t againSize = 0;
	uint8_t* again = packed ? Unpack(packed, packedSize, &againSize) : nullptr;
	if (!again || againSize != unpackedSize || std::memcmp(again, out, unpackedSize) != 0)
		std::abort();
	delete[] again;
	delete[] packed;
	delete[] out;
	return 0;
}
