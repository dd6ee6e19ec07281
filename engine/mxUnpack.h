// mxUnpack.h -- the small LZ scheme the engine keeps built-in pictures in, and its packer.
//
// Stream: unpacked size (32-bit big-endian), packed length L (32-bit big-endian), then L
// bytes of groups. Each group is a flag byte read from its most significant bit down: a
// clear bit is one literal byte, a set bit a big-endian back reference v copying
// (v >> 12) + 3 bytes from (v & 0xFFF) + 1 bytes behind the output position.
#pragma once

#include <cstdint>

// Returns the unpacked bytes (release with delete[]) and their count, or null when the
// stream is damaged in any way: too short for its header or its L bytes, a reference
// before the start or past the end of the output, bytes left over, or output missing.
uint8_t* Unpack(const uint8_t* input, uint32_t inputLength, uint32_t* outUnpackedSize);

// The matching packer (greedy, 4096-byte window, references of 3 to 18 bytes). Returns the
// whole stream including its header (release with delete[]), or null if it would not fit
// the header's 32-bit lengths.
uint8_t* Pack(const uint8_t* input, uint32_t inputLength, uint32_t* outPackedSize);
