// CZipPacker.h -- writes zip archives of deflated members, byte for byte the same for the same input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZipPacker
{
public:
	// Members keep the order they are added in; names use '/' between folders.
	void Add(const std::string& name, const std::vector<uint8_t>& data);
	// Adds every regular file under dir (sorted by path), named relative to it.
	bool AddTree(const std::string& dir);
	bool Write(const std::string& path) const;
	std::vector<uint8_t> Bytes() const;

private:
	struct SMember
	{
		std::string          sName;
		std::vector<uint8_t> Packed;
		uint32_t             uCrc = 0, uSize = 0;
		uint16_t             uMethod = 8;
	};
	std::vector<SMember> m_Members;
};
