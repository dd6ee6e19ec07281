// CMenuScreenTopScores.h -- the "topscores" screen: rounds won by each player since the player count was chosen.
#pragma once

#include "game/menu/CMenuScreenScoreboard.h"

#include <vector>

class CMenuScreenTopScores : public CMenuScreen
{
public:
	CMenuScreenTopScores() : CMenuScreen("topscores") {}

	// Rebuilds the tally from the game flow's wins for the players of this round, highest first.
	void AddRound();
	const std::vector<CMenuScreenScoreboard::SResult>& GetTally() const { return m_Tally; }

private:
	std::vector<CMenuScreenScoreboard::SResult> m_Tally;
};
