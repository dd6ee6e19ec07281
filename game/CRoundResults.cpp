// CRoundResults.cpp -- formatting and appending round results as JSON lines.
#include "game/CRoundResults.h"

#include "engine/mxLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
	// JSON string contents: quotes, backslashes and control characters escaped; other bytes
	// (UTF-8 names) as they are.
	std::string Escape(const std::string& text)
	{
		std::string out;
		// Unsigned, so UTF-8 bytes from 0x80 up do not turn negative and pass for control
		// characters.
		for (unsigned char c : text)
		{
			if (c == '"' || c == '\\')
			{
				out += '\\';
				out += char(c);
			}
			else if (c < 0x20)
			{
				char buffer[8];
				std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
				out += buffer;
			}
			else
				out += char(c);
		}
		return out;
	}

	const char* ModeName(int32_t mode)
	{
		static const char* const kNames[] = {"floebrawl", "deathmatch", "elimination"};
		// A mode outside 0 to 2 still yields a valid line.
		return mode >= 0 && mode < 3 ? kNames[mode] : "unknown";
	}
} // namespace

std::string CRoundResults::Format(int32_t mode, const std::vector<SPlayer>& players)
{
	std::string line = "{\"mode\": \"";
	line += ModeName(mode);
	line += "\", \"players\": [";
	// The separator goes before every entry but the first, so no comma trails; an empty list gives
	// [].
	for (size_t i = 0; i < players.size(); ++i)
	{
		const SPlayer& p = players[i];
		if (i)
			line += ", ";
		line += "{\"number\": " + std::to_string(p.iNumber) + ", \"character\": \"" + Escape(p.Character) +
		        "\", \"score\": " + std::to_string(p.iScore) + ", \"wins\": " + std::to_string(p.uWins) + "}";
	}
	line += "]}";
	return line;
}

bool CRoundResults::Append(int32_t mode, const std::vector<SPlayer>& players) const
{
	// An empty file name means nothing is to be written, which counts as success.
	if (m_FileName.empty())
		return true;
	const std::string line = Format(mode, players) + "\n";
	FILE* file = std::fopen(m_FileName.c_str(), "a");
	// The flush brings out write errors that buffering would hide until later.
	bool ok = file && std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0;
	// Saved before fclose and the logging, which may change errno.
	const int error = errno;
	if (file && std::fclose(file) != 0)
		ok = false;
	if (!ok)
	{
		mxLOGCONTEXT;
		mxLogError("Cannot append the round results to %s: %s\n", m_FileName.c_str(), std::strerror(error));
	}
	return ok;
}
