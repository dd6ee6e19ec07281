// UnpackTests.cpp -- the built-in pictures' LZ scheme: hand-made streams for every failure rule,
// and packer round trips.
#include "engine/mxUnpack.h"
#include "tests/TestSupport.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
	using Bytes = std::vector<uint8_t>;

	// Header (unpacked size, packed length = the body's length) followed by the body.
	Bytes Stream(uint32_t unpackedSize, const Bytes& body)
	{
		// Both header fields go out most significant byte first. Stream(3, {0x00, 'a', 'b', 'c'})
		// starts 00 00 00 03, then 00 00 00 04 for the four body bytes.
		Bytes s;
		for (uint32_t v : {unpackedSize, static_cast<uint32_t>(body.size())})
			for (int shift = 24; shift >= 0; shift -= 8)
				s.push_back(static_cast<uint8_t>(v >> shift));
		s.insert(s.end(), body.begin(), body.end());
		return s;
	}

	// The unpacked bytes as text, or "<null>".
	std::string UnpackText(const Bytes& stream)
	{
		// No case expects 777 bytes, so a success that leaves the size unwritten cannot pass for a
		// right one.
		uint32_t size = 777;
		uint8_t* out = Unpack(stream.data(), static_cast<uint32_t>(stream.size()), &size);
		// Null means failure, while an empty result is a non-null pointer with size 0. The "empty"
		// case relies on that difference.
		if (!out)
			return "<null>";
		std::string text(reinterpret_cast<char*>(out), size);
		delete[] out;
		return text;
	}

	// A failure in either direction comes back as the single byte 0xEE, which no round-trip case
	// uses as its data, so the caller's comparison fails. packedSize is filled only once Pack has
	// succeeded.
	Bytes RoundTrip(const Bytes& data, uint32_t* packedSize = nullptr)
	{
		uint32_t packed = 0;
		uint8_t* stream = Pack(data.data(), static_cast<uint32_t>(data.size()), &packed);
		if (!stream)
			return {0xEE};
		if (packedSize)
			*packedSize = packed;
		uint32_t size = 0;
		uint8_t* out = Unpack(stream, packed, &size);
		// Freed before the result is checked, so both ways out release it.
		delete[] stream;
		if (!out)
			return {0xEE};
		Bytes result(out, out + size);
		delete[] out;
		return result;
	}
}

TEST(Unpack, HandMadeStreams)
{
	// Flag bits are read from the top: 0 takes a literal, 1 a two-byte reference. A reference's
	// high nibble plus 3 is its length, and here its second byte plus 1 is the distance. In {0x40,
	// 'a', 0xF0, 0x00} the second flag bit is set: 'a' is copied, then 15 + 3 = 18 bytes from
	// distance 1, which makes 19.
	const struct
	{
		const char* what;
		Bytes       stream;
		std::string expected;
	} cases[] = {
		{"literals only", Stream(3, {0x00, 'a', 'b', 'c'}), "abc"},
		{"distance 1, length 18 repeats the last byte", Stream(19, {0x40, 'a', 0xF0, 0x00}), std::string(19, 'a')},
		{"shortest reference", Stream(5, {0x20, 'a', 'b', 0x00, 0x01}), "ababa"},
		{"reference reaching the first byte", Stream(6, {0x10, 'x', 'y', 'z', 0x00, 0x02}), "xyzxyz"},
		{"leftover flag bits after the output is full", Stream(2, {0x3F, 'a', 'b'}), "ab"},
		{"second group", Stream(9, {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00, '9'}), "123456789"},
		{"empty", Stream(0, {}), ""},
		{"container longer than 8 + L", [] {
			 // Added after Stream has set L to 2, so the '!' lies outside 8 + L and is ignored. An
			 // extra byte that L does count makes the stream invalid, as the next case shows.
			 Bytes s = Stream(1, {0x00, 'q'});
			 s.push_back('!');
			 return s;
		 }(), "q"},
		{"one byte more than the groups need", Stream(2, {0x00, 'a', 'b', 'c'}), "<null>"},
		{"a lone flag byte is left over", Stream(0, {0x00}), "<null>"},
		{"output short of the unpacked size", Stream(4, {0x00, 'a', 'b'}), "<null>"},
		{"reference before the start of the output", Stream(3, {0x80, 0x00, 0x00}), "<null>"},
		{"reference further back than written", Stream(5, {0x40, 'a', 0x00, 0x01}), "<null>"},
		{"reference past the unpacked size", Stream(5, {0x40, 'a', 0xF0, 0x00}), "<null>"},
		{"reference's second byte beyond the input", Stream(19, {0x40, 'a', 0xF0}), "<null>"},
		{"unpacked size no stream of this length can reach", Stream(0xFFFFFFFF, {0x00, 'a'}), "<null>"},
		{"shorter than its header", Bytes{0, 0, 0, 1, 0, 0, 0}, "<null>"},
		{"shorter than 8 + L", [] {
			 // L still says 3 after the cut, but only two body bytes remain.
			 Bytes s = Stream(2, {0x00, 'a', 'b'});
			 s.pop_back();
			 return s;
		 }(), "<null>"},
		{"L near 2^32", Bytes{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 'a'}, "<null>"},
	};
	// In the last case 8 + 0xFFFFFFFF would wrap to 7 in 32 bits and seem to fit the ten bytes
	// given, so the length check has to hold without wrapping.
	for (const auto& c : cases)
		EXPECT_EQ(UnpackText(c.stream), c.expected) << c.what;
	uint32_t size = 5;
	EXPECT_EQ(Unpack(nullptr, 100, &size), nullptr);
	EXPECT_EQ(size, 5u) << "a failure leaves the size alone";
}

TEST(Unpack, PackRoundTrips)
{
	// The fixed seed gives the same bytes on each run. The cases below share this generator, so
	// reordering or adding calls to noise changes the data of those that follow.
	std::mt19937 random(1234);
	auto noise = [&](size_t n) {
		Bytes b(n);
		for (uint8_t& v : b)
			v = static_cast<uint8_t>(random());
		return b;
	};
	// Repeats a random block, so long matches lie a whole period back: 4096 is still within a
	// reference's reach, 4097 is not.
	auto periodic = [&](size_t period, size_t n) {
		const Bytes block = noise(period);
		Bytes b;
		while (b.size() < n)
			b.push_back(block[b.size() % period]);
		return b;
	};
	Bytes allValues;
	for (int i = 0; i < 1024; ++i)
		allValues.push_back(static_cast<uint8_t>(i));
	Bytes text;
	for (int i = 0; i < 500; ++i)
		for (const char* p = "Penguins carry eggs to nests, steal them and kick each other. "; *p; ++p)
			text.push_back(static_cast<uint8_t>(*p));
	// A picture-like run: flat tiles of colour with an alpha channel.
	Bytes picture;
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 256; ++x)
			for (uint8_t v : {uint8_t(x / 32 * 40), uint8_t(y / 16 * 60), uint8_t(128), uint8_t(x < 128 ? 255 : 0)})
				picture.push_back(v);

	// "shrinks" asks for less than half the input size. False claims nothing about the ratio; only
	// the upper bound below applies, for example 8 + 50000 + 6250 = 56258 bytes for the noise.
	const struct
	{
		const char* what;
		Bytes       data;
		bool        shrinks;
	} cases[] = {
		{"empty", {}, false},
		{"one byte", {42}, false},
		{"two bytes", {1, 2}, false},
		{"a run", Bytes(100000, 7), true},
		{"noise", noise(50000), false},
		{"period at the window's size", periodic(4096, 20000), true},
		{"period one past the window", periodic(4097, 20000), false},
		{"all byte values four times", allValues, true},
		{"text", text, true},
		{"picture", picture, true},
	};
	for (const auto& c : cases)
	{
		uint32_t packed = 0;
		EXPECT_EQ(RoundTrip(c.data, &packed), c.data) << c.what;
		if (c.shrinks)
		{
			EXPECT_LT(packed, c.data.size() / 2) << c.what;
		}
		// Incompressible input grows by at most one flag byte per eight plus the header.
		EXPECT_LE(packed, 8 + c.data.size() + (c.data.size() + 7) / 8) << c.what;
	}
}

TEST(Unpack, TwoStagesLikeTheBuiltInPicture)
{
	Bytes picture(54, 0);
	for (int i = 0; i < 200 * 100; ++i)
		for (uint8_t v : {uint8_t(i % 200), uint8_t(i / 200), uint8_t(i % 7), uint8_t(255)})
			picture.push_back(v);
	uint32_t onceSize = 0;
	uint8_t* once = Pack(picture.data(), static_cast<uint32_t>(picture.size()), &onceSize);
	ASSERT_NE(once, nullptr);
	uint32_t twiceSize = 0;
	uint8_t* twice = Pack(once, onceSize, &twiceSize);
	ASSERT_NE(twice, nullptr);

	// The outer layer comes off first. Its result must equal the first packed stream byte for
	// byte, header included, because it is the input of the second Unpack.
	uint32_t stageSize = 0;
	uint8_t* stage = Unpack(twice, twiceSize, &stageSize);
	ASSERT_NE(stage, nullptr);
	EXPECT_EQ(Bytes(stage, stage + stageSize), Bytes(once, once + onceSize));
	uint32_t finalSize = 0;
	uint8_t* final = Unpack(stage, stageSize, &finalSize);
	ASSERT_NE(final, nullptr);
	EXPECT_EQ(Bytes(final, final + finalSize), picture);
	delete[] once;
	delete[] twice;
	delete[] stage;
	delete[] final;
}
