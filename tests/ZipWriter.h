// ZipWriter.h -- builds zip archives for the tests, including the damaged kinds the engine must survive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test
{
	std::vector<uint8_t> Bytes(const std::string& text);
	// Raw deflate (no zlib header), as zip members hold it.
	std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data);

	struct SZipMember
	{
		SZipMember(std::string name, std::vector<uint8_t> data, uint16_t method = 0)
		    : sName(std::move(name)), Data(std::move(data)), uMethod(method)
		{
		}

		std::string          sName;
		std::vector<uint8_t> Data;      // the member's content (before compression)
		uint16_t             uMethod = 0;  // 8: Data is deflated by the writer; anything else is written as is
		uint16_t             uFlags = 0;
		std::optional<uint32_t> CompressedSize;    // header value instead of the real one
		std::optional<uint32_t> UncompressedSize;  // header value instead of the real one
		std::vector<uint8_t> Extra;
		std::optional<std::vector<uint8_t>> Payload;  // bytes written as the member's data instead of Data
	};

	class ZipWriter
	{
	public:
		ZipWriter& Stored(const std::string& name, const std::string& text);
		ZipWriter& Deflated(const std::string& name, const std::string& text);
		ZipWriter& Directory(const std::string& name);
		ZipWriter& Add(const SZipMember& member);

		// The archive with its central directory and end record, like any zip tool writes it.
		std::vector<uint8_t> Bytes() const;
		// Only the local headers and data: the archive cut just before its central directory.
		std::vector<uint8_t> LocalPart() const;
		void Write(const std::filesystem::path& path) const;

	private:
		std::vector<SZipMember> m_Members;
	};
}
