// CMenuScreenTopScores.h -- the "topscores" screen: rounds won by each player since the player count was chosen, highest
// first, with "continue" (a rematch) and "quit".
#pragma once

#include "game/menu/CMenuScreenScoreboard.h"

#include <vector>

class CMenuScreenTopScores : public CMenuScreen
{
public:
	static constexpr uint32_t kDigitCells = 16;

	CMenuScreenTopScores() : CMenuScreen("topscores") {}

	bool Create() override;
	void Destroy() override;
	// The base screen's, then a row per player: the name cell and the rounds won in digits.
	void Render() override;

	// Rebuilds the tally from the game flow's wins for the players of this round, highest first.
	void AddRound();
	const std::vector<CMenuScreenScoreboard::SResult>& GetTally() const { return m_Tally; }
	mxCQuad* GetNameQuad() const { return m_pName; }
	mxCQuad* GetDigitQuad() const { return m_pDigit; }

	// Where Render puts the digits of a row: the layout x of each digit's centre, left to right.
	static std::vector<float> DigitPositions(uint32_t value);

private:
	std::vector<CMenuScreenScoreboard::SResult> m_Tally;
	mxCTexture* m_pDigitTexture = nullptr;
	mxCQuad*    m_pName = nullptr;
	mxCQuad*    m_pDigit = nullptr;
};
