// CRoundResults.h -- the --results file: one JSON line per ended round, for tools that watch automated games.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRoundResults
{
public:
	struct SPlayer
	{
		int32_t iNumber;
		std::string Character; // the definition's name
		int32_t iScore;
		uint32_t uWins; // counting the round just ended
	};

	// Empty: nothing is written.
	void SetFile(const std::string& fileName) { m_FileName = fileName; }
	const std::string& GetFile() const { return m_FileName; }

	// {"mode": "...", "players": [{"number": 1, "character": "...", "score": 3, "wins": 1}, ...]}
	static std::string Format(int32_t mode, const std::vector<SPlayer>& players);
	// Appends the line and flushes it at once, so a watcher sees every round as it ends even
	// if the game is stopped right after. False, after an error message, when it cannot.
	bool Append(int32_t mode, const std::vector<SPlayer>& players) const;

private:
	std::string m_FileName;
};
