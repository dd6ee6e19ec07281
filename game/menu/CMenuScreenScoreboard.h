// CMenuScreenScoreboard.h -- the "scoreboard" screen: the round's result as a winner banner and a row per player with place,
// name and score, all picture cells. Hidden during the victory pose.
#pragma once

#include "game/menu/CMenuScreen.h"

#include <cstdint>
#include <vector>

class CPlayer;

class CMenuScreenScoreboard : public CMenuScreen
{
public:
	static constexpr uint32_t kRows = 4;
	static constexpr uint32_t kWinnerCells = 5;  // players 1-4, then a tie
	static constexpr uint32_t kCountCells = 13;  // 0-12
	static constexpr float    kMusicVolume = 0.35f;

	// One row: the player and its count (the round score here, rounds won on the top scores).
	struct SResult
	{
		CPlayer* pPlayer;
		uint32_t uCount;
	};

	CMenuScreenScoreboard() : CMenuScreen("scoreboard") {}

	bool Create() override;
	void Destroy() override;
	// Only while visible: the music rises, Enter or a pad's button 0 moves on.
	void Update(float dt) override;
	void Render() override;

	// The screen reacts and draws only while visible.
	void SetVisible(bool visible) { m_bVisible = visible; }
	bool IsVisible() const { return m_bVisible; }
	// Sorted highest first, once per round. Sets the banner and the rows' cells.
	void SetResults(const std::vector<SResult>& results);
	const std::vector<SResult>& GetResults() const { return m_Results; }
	// What Enter does: "menu_forward", then the top scores with their first entry.
	void Advance();

	float GetMusicVolume() const { return m_fMusicVolume; }
	// The banner's cell: the winner's row 0 when one player leads, 4 for a tie.
	uint32_t GetWinnerCell() const { return m_uWinnerCell; }
	uint32_t GetPlace(uint32_t row) const { return row < kRows ? m_auPlace[row] : 0; }
	mxCQuad* GetWinnerQuad() const { return m_pWinner; }
	mxCQuad* GetPositionQuad(uint32_t row) const { return row < kRows ? m_apPosition[row] : nullptr; }
	mxCQuad* GetNameQuad(uint32_t row) const { return row < kRows ? m_apName[row] : nullptr; }
	mxCQuad* GetCountQuad(uint32_t row) const { return row < kRows ? m_apCount[row] : nullptr; }
	// Borrowed by the top scores.
	mxCTexture* GetPlayerNameTexture() const { return m_pNameTexture; }

private:
	std::vector<SResult> m_Results;
	float       m_fMusicVolume = 0.0f;
	bool        m_bVisible = false;
	uint32_t    m_uWinnerCell = 0;
	uint32_t    m_auPlace[kRows] = {};
	mxCTexture* m_pWinnerTexture = nullptr;
	mxCTexture* m_pPositionTexture = nullptr;
	mxCTexture* m_pNameTexture = nullptr;
	mxCQuad*    m_pWinner = nullptr;
	mxCQuad*    m_apPosition[kRows] = {};
	mxCQuad*    m_apName[kRows] = {};
	mxCQuad*    m_apCount[kRows] = {};
};
