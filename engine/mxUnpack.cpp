// mxUnpack.cpp -- decoding and encoding of the built-in pictures' LZ scheme.
#include "engine/mxUnpack.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{
	constexpr uint32_t kHeaderSize = 8;
	constexpr uint32_t kMinMatch = 3;
	constexpr uint32_t kMaxMatch = 18;
	constexpr uint32_t kWindow = 4096;
	// A back reference takes two bytes and yields at most 18, so no stream can unpack to more
	// than 9 times its packed length; a header claiming more is refused before allocating.
	constexpr uint64_t kMaxExpansion = kMaxMatch / 2;

	uint32_t Be32(const uint8_t* p)
	{
		return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
		       (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
	}

	void PutBe32(uint8_t* p, uint32_t v)
	{
		p[0] = static_cast<uint8_t>(v >> 24);
		p[1] = static_cast<uint8_t>(v >> 16);
		p[2] = static_cast<uint8_t>(v >> 8);
		p[3] = static_cast<uint8_t>(v);
	}
}

uint8_t* Unpack(const uint8_t* input, uint32_t inputLength, uint32_t* outUnpackedSize)
{
	if (!input || inputLength < kHeaderSize)
		return nullptr;
	const uint32_t size = Be32(input);
	const uint32_t packedLength = Be32(input + 4);
	if (inputLength - kHeaderSize < packedLength)
		return nullptr;
	if (size > kMaxExpansion * packedLength)
		return nullptr;

	uint8_t* out = new (std::nothrow) uint8_t[size ? size : 1]();
	if (!out)
		return nullptr;
	const uint8_t* in = input + kHeaderSize;
	uint32_t inPos = 0;
	uint32_t outPos = 0;
	bool broken = false;
	while (!broken && outPos < size && packedLength - inPos >= 2)
	{
		const uint8_t flags = in[inPos++];
		for (int bit = 7; bit >= 0; --bit)
		{
			if (inPos >= packedLength || outPos >= size)
				break;
			if (!(flags & (1u << bit)))
			{
				out[outPos++] = in[inPos++];
				continue;
			}
			if (packedLength - inPos < 2)
			{
				broken = true;
				break;
			}
			const uint32_t v = (static_cast<uint32_t>(in[inPos]) << 8) | in[inPos + 1];
			inPos += 2;
			const uint32_t length = (v >> 12) + kMinMatch;
			const uint32_t distance = (v & 0xFFF) + 1;
			if (distance > outPos || length > size - outPos)
			{
				broken = true;
				break;
			}
			// Byte by byte: the source may run into the bytes this copy writes.
			for (uint32_t i = 0; i < length; ++i, ++outPos)
				out[outPos] = out[outPos - distance];
		}
	}
	if (broken || inPos != packedLength || outPos != size)
	{
		delete[] out;
		return nullptr;
	}
	if (outUnpackedSize)
		*outUnpackedSize = size;
	return out;
}

uint8_t* Pack(const uint8_t* input, uint32_t inputLength, uint32_t* outPackedSize)
{
	if (!input && inputLength)
		return nullptr;
	// Worst case: every byte a literal, plus one flag byte per eight.
	const uint64_t worst = kHeaderSize + uint64_t(inputLength) + (uint64_t(inputLength) + 7) / 8;
	if (worst > UINT32_MAX)
		return nullptr;
	std::vector<uint8_t> packed;
	packed.reserve(static_cast<size_t>(worst));
	packed.resize(kHeaderSize);

	// Hash chains over 3-byte prefixes; prev links positions within the window.
	constexpr uint32_t kHashSize = 1u << 15;
	constexpr uint32_t kNone = UINT32_MAX;
	std::vector<uint32_t> head(kHashSize, kNone);
	std::vector<uint32_t> prev(kWindow, kNone);
	auto hash = [&](uint32_t pos) {
		return ((uint32_t(input[pos]) << 10) ^ (uint32_t(input[pos + 1]) << 5) ^ input[pos + 2]) & (kHashSize - 1);
	};
	auto insert = [&](uint32_t pos) {
		if (pos + kMinMatch > inputLength)
			return;
		const uint32_t h = hash(pos);
		prev[pos % kWindow] = head[h];
		head[h] = pos;
	};

	size_t flagIndex = 0;
	int bit = -1;
	uint32_t pos = 0;
	while (pos < inputLength)
	{
		if (bit < 0)
		{
			flagIndex = packed.size();
			packed.push_back(0);
			bit = 7;
		}
		uint32_t bestLength = 0;
		uint32_t bestDistance = 0;
		if (pos + kMinMatch <= inputLength)
		{
			const uint32_t limit = inputLength - pos < kMaxMatch ? inputLength - pos : kMaxMatch;
			for (uint32_t candidate = head[hash(pos)]; candidate != kNone && pos - candidate <= kWindow;
			     candidate = prev[candidate % kWindow])
			{
				uint32_t length = 0;
				while (length < limit && input[candidate + length] == input[pos + length])
					++length;
				if (length > bestLength)
				{
					bestLength = length;
					bestDistance = pos - candidate;
					if (length == limit)
						break;
				}
				// A slot of prev may already hold a newer position than the one it linked
				// from; the chain only ever runs backwards.
				const uint32_t next = prev[candidate % kWindow];
				if (next != kNone && next >= candidate)
					break;
			}
		}
		if (bestLength >= kMinMatch)
		{
			const uint32_t v = ((bestLength - kMinMatch) << 12) | (bestDistance - 1);
			packed[flagIndex] |= static_cast<uint8_t>(1u << bit);
			packed.push_back(static_cast<uint8_t>(v >> 8));
			packed.push_back(static_cast<uint8_t>(v));
			for (uint32_t i = 0; i < bestLength; ++i)
				insert(pos + i);
			pos += bestLength;
		}
		else
		{
			packed.push_back(input[pos]);
			insert(pos);
			++pos;
		}
		--bit;
	}

	const uint32_t total = static_cast<uint32_t>(packed.size());
	PutBe32(packed.data(), inputLength);
	PutBe32(packed.data() + 4, total - kHeaderSize);
	uint8_t* out = new (std::nothrow) uint8_t[total];
	if (!out)
		return nullptr;
	std::memcpy(out, packed.data(), total);
	if (outPackedSize)
		*outPackedSize = total;
	return out;
}
