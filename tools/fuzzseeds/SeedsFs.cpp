// SeedsFs.cpp -- seeds for the file-system targets: small zip archives and packed streams.
#include "tools/fuzzseeds/Seeds.h"

#include "engine/mxUnpack.h"
#include "platform/DynamicLibrary.h"

#include <cstring>
#include <zlib.h>  // the stream type only: zlib is opened at run time, as the engine does

namespace
{
	using seeds::SSeed;
	using Bytes = std::vector<uint8_t>;

	// The terminating zero is not copied.
	Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

	// Raw deflate through the installed zlib; without zlib the data goes into one stored
	// deflate block, which is still a valid deflated member.
	Bytes RawDeflate(const Bytes& data)
	{
		using InitFn = int (*)(z_stream*, int, int, int, int, int, const char*, int);
		using DeflateFn = int (*)(z_stream*, int);
		using EndFn = int (*)(z_stream*);
		void* zlib = plat::OpenLibrary("libz.so.1");
		// deflateInit2 is a macro in zlib.h, so the lookup asks for the function behind it, and
		// the call passes the version and the structure size that the macro would add.
		auto init = reinterpret_cast<InitFn>(plat::FindSymbol(zlib, "deflateInit2_"));
		auto deflate = reinterpret_cast<DeflateFn>(plat::FindSymbol(zlib, "deflate"));
		auto end = reinterpret_cast<EndFn>(plat::FindSymbol(zlib, "deflateEnd"));
		Bytes out;
		if (init && deflate && end)
		{
			z_stream s = {};
			// Negative window bits make zlib write bare deflate data without its own header and
			// checksum, which is the form a zip member holds.
			if (init(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, sizeof(s)) == Z_OK)
			{
				// Room for the whole result, since deflate is called only once: 1216 input bytes
				// get 1216 + 12 + 64 = 1292.
				out.resize(data.size() + data.size() / 100 + 64);
				s.next_in = const_cast<Bytef*>(data.data());
				s.avail_in = static_cast<uInt>(data.size());
				s.next_out = out.data();
				s.avail_out = static_cast<uInt>(out.size());
				const int result = deflate(&s, Z_FINISH);
				// Any result but a finished stream empties the output, which sends the data to the
				// stored block below.
				out.resize(result == Z_STREAM_END ? s.total_out : 0);
				end(&s);
			}
		}
		plat::CloseLibrary(zlib);
		// A finished deflate stream has at least one byte, even for empty input, so empty output
		// can only mean that zlib was not there or failed.
		if (out.empty())
		{
			const uint16_t n = static_cast<uint16_t>(data.size());
			// The 1 marks the final block and the stored type; then come the length and its
			// complement, low byte first. 1216 bytes (0x04C0) give 01 C0 04 3F FB. The length has
			// 16 bits, so one block holds at most 65535 bytes.
			out = {1, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
			       static_cast<uint8_t>(~n >> 8)};
			out.insert(out.end(), data.begin(), data.begin() + n);
		}
		return out;
	}

	// Zip numbers are little-endian. Bits above the low 16 are dropped.
	void Put16(Bytes& b, uint32_t v)
	{
		b.push_back(static_cast<uint8_t>(v));
		b.push_back(static_cast<uint8_t>(v >> 8));
	}
	// Low half first, so 0x04034B50 comes out as 50 4B 03 04.
	void Put32(Bytes& b, uint32_t v)
	{
		Put16(b, v & 0xFFFF);
		Put16(b, v >> 16);
	}

	// Data is always the unpacked content; bDeflate decides whether Zip packs it and which method
	// number the headers carry.
	struct SMember
	{
		const char* pszName;
		Bytes       Data;
		bool        bDeflate;
	};

	// CRC-32 through the installed zlib (zero without it: the engine does not check it).
	uint32_t Crc32(const Bytes& data)
	{
		using CrcFn = unsigned long (*)(unsigned long, const Bytef*, uInt);
		void* zlib = plat::OpenLibrary("libz.so.1");
		auto crc32 = reinterpret_cast<CrcFn>(plat::FindSymbol(zlib, "crc32"));
		const uint32_t crc = crc32 ? static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))) : 0;
		plat::CloseLibrary(zlib);
		return crc;
	}

	// A plain zip: local headers, central directory, end record.
	Bytes Zip(const std::vector<SMember>& members)
	{
		// Both parts grow in one pass over the members; the central directory is kept apart
		// because it must follow the last member's data.
		Bytes zip;
		Bytes central;
		for (const SMember& m : members)
		{
			const Bytes stored = m.bDeflate ? RawDeflate(m.Data) : m.Data;
			// Taken before the local header is added, so it is the position of that header, which
			// the central entry has to point to.
			const uint32_t offset = static_cast<uint32_t>(zip.size());
			const uint32_t nameLength = static_cast<uint32_t>(std::strlen(m.pszName));
			// The two headers share most fields in the same order. The central one adds a second
			// version number in front, and more fields before the name.
			for (Bytes* b : {&zip, &central})
			{
				const bool local = b == &zip;
				Put32(*b, local ? 0x04034B50 : 0x02014B50);
				if (!local)
					Put16(*b, 20);
				Put16(*b, 20);
				Put16(*b, 0);
				Put16(*b, m.bDeflate ? 8 : 0);
				Put32(*b, 0);  // time and date
				// The checksum covers the unpacked data; the sizes after it are packed first, then
				// unpacked.
				Put32(*b, Crc32(m.Data));
				Put32(*b, static_cast<uint32_t>(stored.size()));
				Put32(*b, static_cast<uint32_t>(m.Data.size()));
				Put16(*b, nameLength);
				Put16(*b, 0);
				if (!local)
				{
					// Comment length, disk number and attributes, all zero, then the offset of the
					// local header.
					Put16(*b, 0);
					Put16(*b, 0);
					Put16(*b, 0);
					Put32(*b, 0);
					Put32(*b, offset);
				}
				b->insert(b->end(), m.pszName, m.pszName + nameLength);
			}
			// The data follows its local header only; the central directory holds headers alone.
			zip.insert(zip.end(), stored.begin(), stored.end());
		}
		const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
		zip.insert(zip.end(), central.begin(), central.end());
		Put32(zip, 0x06054B50);
		// One write fills two 16-bit disk numbers. The two counts after it are the entries on this
		// disk and in all, equal in a one-disk archive.
		Put32(zip, 0);
		Put16(zip, static_cast<uint32_t>(members.size()));
		Put16(zip, static_cast<uint32_t>(members.size()));
		Put32(zip, static_cast<uint32_t>(central.size()));
		Put32(zip, centralOffset);
		Put16(zip, 0);
		return zip;
	}

	std::vector<SSeed> ZipSeeds()
	{
		Bytes repeated;
		// 19 characters repeated 64 times give 1216 bytes that deflate can shrink well.
		for (int i = 0; i < 64; ++i)
			for (const char* p = "egg nest fish floe "; *p; ++p)
				repeated.push_back(static_cast<uint8_t>(*p));
		return {
			{"stored.zip", Zip({{"a.txt", Text("hello, floe\n"), false}})},
			{"deflated.zip", Zip({{"models/egg.mfm", repeated, true}})},
			{"several.zip", Zip({{"one.txt", Text("one"), false},
			                     {"Two/Two.TXT", repeated, true},
			                     {"empty.bin", {}, false},
			                     {"three.txt", Text("three three three three"), true}})},
			{"directory.zip", Zip({{"models/", {}, false}, {"models/nest.mfm", repeated, true}})},
		};
	}

	std::vector<SSeed> UnpackSeeds()
	{
		static const char* const kTexts[] = {
			"",
			"a",
			"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
			("Penguins on an ice floe carry eggs to nests, steal them and kick each other into the water. "
			 "Penguins on an ice floe carry eggs to nests."),
		};
		std::vector<SSeed> out;
		int index = 0;
		for (const char* text : kTexts)
		{
			uint32_t size = 0;
			uint8_t* packed = Pack(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)),
			                       &size);
			// The number advances only when Pack delivers, so the file names stay without gaps if
			// a text is skipped.
			if (packed)
				out.push_back({"packed" + std::to_string(index++) + ".bin", Bytes(packed, packed + size)});
			// The packed buffer belongs to the caller. Its bytes were copied into the seed above,
			// and delete[] accepts null.
			delete[] packed;
		}
		return out;
	}

	const seeds::STarget kTargets[] = {
		{"fuzz_zip", ZipSeeds},
		{"fuzz_unpack", UnpackSeeds},
	};
}

const seeds::STargetGroup seeds::g_FsTargets = {kTargets, sizeof(kTargets) / sizeof(kTargets[0])};
