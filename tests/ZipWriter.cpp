// ZipWriter.cpp -- zip archives for the tests, written with the real zlib.
#include "tests/ZipWriter.h"

#include "tests/TestSupport.h"

#include <zlib.h>

namespace test
{
	namespace
	{
		// Builds zip archives in memory from a list of members and can save them to disk. Adding a
		// member only queues it; headers, checksums and compression are produced anew on every
		// call that asks for bytes. The complete archive starts with the local part, then walks
		// the same members again for the central directory, so both passes must agree on order and
		// data size. All numbers go out low byte first, as zip requires: 0x04034B50 becomes 50 4B
		// 03 04.
		void Put16(std::vector<uint8_t>& b, uint32_t v)
		{
			b.push_back(static_cast<uint8_t>(v));
			b.push_back(static_cast<uint8_t>(v >> 8));
		}
		void Put32(std::vector<uint8_t>& b, uint32_t v)
		{
			Put16(b, v & 0xFFFF);
			Put16(b, v >> 16);
		}
	}

	std::vector<uint8_t> Bytes(const std::string& text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data)
	{
		z_stream s = {};
		// Negative window bits select raw deflate, with no zlib header or checksum around the
		// data.
		if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
			return {};
		// The bound is large enough for a single Z_FINISH call to complete the stream.
		std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(data.size())));
		s.next_in = const_cast<Bytef*>(data.data());
		s.avail_in = static_cast<uInt>(data.size());
		s.next_out = out.data();
		s.avail_out = static_cast<uInt>(out.size());
		const int result = deflate(&s, Z_FINISH);
		// Failure gives an empty vector; success never does, since even empty input deflates to a
		// few bytes.
		out.resize(result == Z_STREAM_END ? s.total_out : 0);
		deflateEnd(&s);
		return out;
	}

	ZipWriter& ZipWriter::Stored(const std::string& name, const std::string& text)
	{
		return Add({name, test::Bytes(text)});
	}

	ZipWriter& ZipWriter::Deflated(const std::string& name, const std::string& text)
	{
		return Add({name, test::Bytes(text), 8});
	}

	// The name is written unchanged, so the caller supplies the trailing slash that marks a folder
	// in a zip.
	ZipWriter& ZipWriter::Directory(const std::string& name)
	{
		return Add({name, {}});
	}

	ZipWriter& ZipWriter::Add(const SZipMember& member)
	{
		m_Members.push_back(member);
		return *this;
	}

	std::vector<uint8_t> ZipWriter::LocalPart() const
	{
		std::vector<uint8_t> zip;
		for (const SZipMember& m : m_Members)
		{
			// Payload wins over the method: it is written as given, even when the method is 8.
			const std::vector<uint8_t> data = m.Payload ? *m.Payload : m.uMethod == 8 ? RawDeflate(m.Data) : m.Data;
			Put32(zip, 0x04034B50);
			Put16(zip, 20);
			Put16(zip, m.uFlags);
			Put16(zip, m.uMethod);
			Put32(zip, 0);
			// The checksum covers the uncompressed Data, so a differing Payload does not change
			// it.
			Put32(zip, static_cast<uint32_t>(crc32(0, m.Data.data(), static_cast<uInt>(m.Data.size()))));
			Put32(zip, m.CompressedSize.value_or(static_cast<uint32_t>(data.size())));
			Put32(zip, m.UncompressedSize.value_or(static_cast<uint32_t>(m.Data.size())));
			Put16(zip, static_cast<uint32_t>(m.sName.size()));
			Put16(zip, static_cast<uint32_t>(m.Extra.size()));
			zip.insert(zip.end(), m.sName.begin(), m.sName.end());
			zip.insert(zip.end(), m.Extra.begin(), m.Extra.end());
			zip.insert(zip.end(), data.begin(), data.end());
		}
		return zip;
	}

	std::vector<uint8_t> ZipWriter::Bytes() const
	{
		std::vector<uint8_t> zip = LocalPart();
		// The central directory repeats each local header; the engine stops at its first
		// record, so offsets are recomputed only as far as a real reader would need them.
		std::vector<uint8_t> central;
		uint32_t offset = 0;
		for (const SZipMember& m : m_Members)
		{
			const std::vector<uint8_t> data = m.Payload ? *m.Payload : m.uMethod == 8 ? RawDeflate(m.Data) : m.Data;
			Put32(central, 0x02014B50);
			Put16(central, 20);
			Put16(central, 20);
			Put16(central, m.uFlags);
			Put16(central, m.uMethod);
			Put32(central, 0);
			Put32(central, static_cast<uint32_t>(crc32(0, m.Data.data(), static_cast<uInt>(m.Data.size()))));
			Put32(central, m.CompressedSize.value_or(static_cast<uint32_t>(data.size())));
			Put32(central, m.UncompressedSize.value_or(static_cast<uint32_t>(m.Data.size())));
			Put16(central, static_cast<uint32_t>(m.sName.size()));
			// The extra field is written only in the local header, so its length here is zero.
			Put16(central, 0);
			Put16(central, 0);
			Put16(central, 0);
			Put16(central, 0);
			Put32(central, 0);
			Put32(central, offset);
			central.insert(central.end(), m.sName.begin(), m.sName.end());
			// Counts the bytes really written, not overridden sizes: a 5-letter name with 3 stored
			// bytes puts the next header 38 bytes further.
			offset += 30 + static_cast<uint32_t>(m.sName.size() + m.Extra.size() + data.size());
		}
		const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
		zip.insert(zip.end(), central.begin(), central.end());
		Put32(zip, 0x06054B50);
		Put32(zip, 0);
		Put16(zip, static_cast<uint32_t>(m_Members.size()));
		Put16(zip, static_cast<uint32_t>(m_Members.size()));
		Put32(zip, static_cast<uint32_t>(central.size()));
		Put32(zip, centralOffset);
		Put16(zip, 0);
		return zip;
	}

	void ZipWriter::Write(const std::filesystem::path& path) const
	{
		WriteBytes(path, Bytes());
	}
}
