// CZipPacker.cpp -- raw deflate through zlib, local headers, the central directory and the end record.
#include "tools/meshgen/CZipPacker.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
	void Put16(std::vector<uint8_t>& out, uint32_t v)
	{
		// Zip fields are little-endian, so the low byte goes first: Put32 of 0x04034B50 writes 50
		// 4B 03 04.
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	void Put32(std::vector<uint8_t>& out, uint32_t v)
	{
		Put16(out, v & 0xFFFF);
		Put16(out, v >> 16);
	}
	// 1 January 2000, 00:00: every member carries the same stamp so builds compare equal.
	constexpr uint16_t kDosTime = 0, kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
}

void CZipPacker::Add(const std::string& name, const std::vector<uint8_t>& data)
{
	SMember m;
	m.sName = name;
	m.uSize = uint32_t(data.size());
	m.uCrc = uint32_t(crc32(0, data.data(), uInt(data.size())));
	z_stream z{};
	// Negative window bits ask zlib for a bare deflate stream, without its own header and
	// checksum, which is what a zip member holds.
	deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
	// Sized for the worst case, so the single Z_FINISH call below can emit the whole stream;
	// total_out then trims the buffer.
	m.Packed.resize(deflateBound(&z, uLong(data.size())) + 16);
	z.next_in = const_cast<Bytef*>(data.data());
	z.avail_in = uInt(data.size());
	z.next_out = m.Packed.data();
	z.avail_out = uInt(m.Packed.size());
	deflate(&z, Z_FINISH);
	m.Packed.resize(z.total_out);
	deflateEnd(&z);
	// Tiny or incompressible members are stored; the engine reads both kinds.
	if (m.Packed.size() >= data.size())
	{
		// Empty data lands here as well, since even an empty deflate stream takes up bytes. The
		// size and CRC describe the unpacked data, so they stay valid for either method.
		m.Packed = data;
		m.uMethod = 0;
	}
	m_Members.push_back(std::move(m));
}

bool CZipPacker::AddTree(const std::string& dir)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	std::vector<fs::path> files;
	for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
		if (it->is_regular_file())
			files.push_back(it->path());
	if (ec)
	{
		std::fprintf(stderr, "meshgen: cannot list %s\n", dir.c_str());
		return false;
	}
	// Directory iteration order is unspecified; sorting gives the same tree the same member order,
	// and so the same bytes.
	std::sort(files.begin(), files.end());
	for (const fs::path& f : files)
	{
		std::ifstream in(f, std::ios::binary);
		const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
		// Names are relative to dir with forward slashes on every platform, as zip expects:
		// "a/b.tga" for dir/a/b.tga.
		Add(fs::relative(f, dir).generic_string(), data);
	}
	return true;
}

std::vector<uint8_t> CZipPacker::Bytes() const
{
	// One pass fills both buffers: the directory has to follow all members, so its entries gather
	// in central until the loop ends.
	std::vector<uint8_t> out, central;
	for (const SMember& m : m_Members)
	{
		// Taken before the local header is written, because the directory entry must point at that
		// header's first byte.
		const uint32_t offset = uint32_t(out.size());
		Put32(out, 0x04034B50);
		Put16(out, 20);
		Put16(out, 0);
		Put16(out, m.uMethod);
		Put16(out, kDosTime);
		Put16(out, kDosDate);
		Put32(out, m.uCrc);
		Put32(out, uint32_t(m.Packed.size()));
		Put32(out, m.uSize);
		Put16(out, uint32_t(m.sName.size()));
		Put16(out, 0);
		out.insert(out.end(), m.sName.begin(), m.sName.end());
		out.insert(out.end(), m.Packed.begin(), m.Packed.end());

		Put32(central, 0x02014B50);
		Put16(central, 20);
		Put16(central, 20);
		Put16(central, 0);
		Put16(central, m.uMethod);
		Put16(central, kDosTime);
		Put16(central, kDosDate);
		Put32(central, m.uCrc);
		Put32(central, uint32_t(m.Packed.size()));
		Put32(central, m.uSize);
		Put16(central, uint32_t(m.sName.size()));
		Put16(central, 0);
		Put16(central, 0);
		Put16(central, 0);
		Put16(central, 0);
		Put32(central, 0);
		Put32(central, offset);
		central.insert(central.end(), m.sName.begin(), m.sName.end());
	}
	// Must be read before central is appended, as the end record stores where the directory
	// starts.
	const uint32_t centralOffset = uint32_t(out.size());
	out.insert(out.end(), central.begin(), central.end());
	Put32(out, 0x06054B50);
	Put16(out, 0);
	Put16(out, 0);
	// Written twice: the entries on this disk and the entries in total, equal in a single-file
	// archive.
	Put16(out, uint32_t(m_Members.size()));
	Put16(out, uint32_t(m_Members.size()));
	Put32(out, uint32_t(central.size()));
	Put32(out, centralOffset);
	Put16(out, 0);
	return out;
}

bool CZipPacker::Write(const std::string& path) const
{
	const std::vector<uint8_t> bytes = Bytes();
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	// If the file could not be opened, the write does nothing and this returns false.
	return bool(out);
}
