// CMenuScreenScoreboard.h -- the "scoreboard" screen: the round's result, hidden during the victory pose.
#pragma once

#include "game/menu/CMenuScreen.h"

#include <cstdint>
#include <vector>

class CPlayer;

class CMenuScreenScoreboard : public CMenuScreen
{
public:
	// One row: the player and its count (the round score here, rounds won on the top scores).
	struct SResult
	{
		CPlayer* pPlayer;
		uint32_t uCount;
	};

	CMenuScreenScoreboard() : CMenuScreen("scoreboard") {}

	// The screen reacts and draws only while visible.
	void SetVisible(bool visible) { m_bVisible = visible; }
	bool IsVisible() const { return m_bVisible; }
	// Sorted highest first, once per round.
	void SetResults(const std::vector<SResult>& results) { m_Results = results; }
	const std::vector<SResult>& GetResults() const { return m_Results; }

private:
	std::vector<SResult> m_Results;
	bool m_bVisible = false;
};
