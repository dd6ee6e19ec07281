// CMenuScreenScoreboard.cpp -- the round's result: banner, places, names and scores from picture cells.
#include "game/menu/CMenuScreenScoreboard.h"

#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayer.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/MenuLinks.h"

#include <string>

namespace
{
	// Cell c of n stacked vertically.
	void ShowCell(mxCQuad* quad, uint32_t cell, uint32_t cells)
	{
		// V runs from 0 at the first cell to 1 after the last, so cell 1 of 4 takes 0.25 to 0.5.
		// The casts matter: an integer division would give 0.
		if (quad)
			quad->SetUV(0.0f, 1.0f, float(cell) / float(cells), float(cell + 1) / float(cells));
	}
} // namespace

bool CMenuScreenScoreboard::Create()
{
	CMenuScreen::Create();
	m_pWinnerTexture = menu::LoadTexture("menu/scoreboard_winner.tga");
	m_pPositionTexture = menu::LoadTexture("menu/scoreboard_position.tga");
	m_pNameTexture = menu::LoadTexture("menu/scoreboard_playername.tga");
	// The count cells come from the heads-up display's score picture. It is borrowed, so Destroy
	// leaves it alone; without a display the count quads are made with no texture.
	CHeadsUpDisplay* hud = g_pApplication ? g_pApplication->GetHUD() : nullptr;
	mxCTexture* counts = hud ? hud->GetScoreTexture() : nullptr;

	m_pWinner = menu::CreateQuad("scoreboard_winner", 0, 0, 512.0f, 102.4f, 0xFFFFFFFFu, m_pWinnerTexture);
	AttachQuad(m_pWinner, 640.0f, 372.0f);
	for (uint32_t r = 0; r < kRows; ++r)
	{
		const std::string n = std::to_string(r);
		const float y = 526.0f + 84.0f * float(r);
		m_apPosition[r] = menu::CreateQuad(("scoreboard_position_" + n).c_str(), 0, 0, 128, 64, 0xFFFFFFFFu, m_pPositionTexture);
		AttachQuad(m_apPosition[r], 476.0f, y);
		m_apName[r] = menu::CreateQuad(("scoreboard_playername_" + n).c_str(), 0, 0, 128, 64, 0xFFFFFFFFu, m_pNameTexture);
		AttachQuad(m_apName[r], 636.0f, y);
		m_apCount[r] = menu::CreateQuad(("scoreboard_count_" + n).c_str(), 0, 0, 64, 64, 0xFFFFFFFFu, counts);
		AttachQuad(m_apCount[r], 796.0f, y);
	}
	return true;
}

void CMenuScreenScoreboard::Destroy()
{
	// Quads are detached before the textures they show are destroyed.
	DetachQuad(m_pWinner);
	for (uint32_t r = 0; r < kRows; ++r)
	{
		DetachQuad(m_apPosition[r]);
		DetachQuad(m_apName[r]);
		DetachQuad(m_apCount[r]);
	}
	menu::DestroyTexture(m_pWinnerTexture);
	menu::DestroyTexture(m_pPositionTexture);
	menu::DestroyTexture(m_pNameTexture);
	m_Results.clear();
	CMenuScreen::Destroy();
}

// Has to follow Create: ShowCell skips null quads, and Render only draws the cells chosen here.
void CMenuScreenScoreboard::SetResults(const std::vector<SResult>& results)
{
	m_Results = results;
	m_fMusicVolume = 0.0f;

	// The input is sorted highest first, so this loop stops at the second row at the latest. If
	// the first count is 0, best stays 0 and the rows with 0 still match it below.
	uint32_t best = 0;
	for (const SResult& r : m_Results)
	{
		if (r.uCount <= best)
			break;
		best = r.uCount;
	}
	m_uWinnerCell = 0;
	bool found = false;
	for (uint32_t i = 0; i < m_Results.size(); ++i)
		if (m_Results[i].uCount == best)
		{
			m_uWinnerCell = found ? 4 : i;
			found = true;
		}
	ShowCell(m_pWinner, m_uWinnerCell, kWinnerCells);

	// Equal counts share a place and the next lower count takes the following one: 9, 9, 5 gives
	// 1, 1, 2. With at most four rows, rank - 1 stays inside the four position cells.
	uint32_t rank = 0;
	bool first = true;
	uint32_t previous = 0;
	for (uint32_t i = 0; i < m_Results.size() && i < kRows; ++i)
	{
		const SResult& r = m_Results[i];
		if (first || r.uCount != previous)
		{
			++rank;
			previous = r.uCount;
			first = false;
		}
		m_auPlace[i] = rank;
		// A null player or a number outside 1 to 4 ends up on the first name cell, which keeps the
		// cell index inside the picture.
		const int32_t number = r.pPlayer ? r.pPlayer->GetPlayerNumber() : 1;
		ShowCell(m_apPosition[i], rank - 1, 4);
		ShowCell(m_apName[i], uint32_t(number >= 1 && number <= 4 ? number - 1 : 0), 4);
		// Counts above 12 show the last cell: the picture has thirteen.
		ShowCell(m_apCount[i], r.uCount < kCountCells ? r.uCount : kCountCells - 1, kCountCells);
	}
}

void CMenuScreenScoreboard::Advance()
{
	menu::PlaySound("menu_forward", 1.0f);
	if (m_pOwner)
	{
		m_pOwner->GoTo("topscores");
		if (CMenuScreen* top = m_pOwner->Find("topscores"))
			top->SetSelected(0);
	}
}

void CMenuScreenScoreboard::Update(float dt)
{
	if (!m_bVisible)
		return;
	// The music comes up over the first second the screen is seen.
	if (m_fMusicVolume < kMusicVolume)
	{
		// A frame of 0.016 s adds 0.0056. The clamp lands exactly on kMusicVolume, after which the
		// outer test fails and the flow is left alone until SetResults starts again from 0.
		m_fMusicVolume += kMusicVolume * dt;
		if (m_fMusicVolume > kMusicVolume)
			m_fMusicVolume = kMusicVolume;
		if (CGameFlow* flow = menu::Flow())
			flow->SetScoreboardMusicVolume(m_fMusicVolume);
	}
	if (menu::KeyPressed(menu::kKeyEnter))
	{
		// Returning here keeps Enter and a pad button pressed in the same frame from advancing
		// twice.
		Advance();
		return;
	}
	for (uint32_t i = 0; i < menu::MenuPadCount(); ++i)
		if (menu::PadButtonPressed(i, 0))
		{
			Advance();
			return;
		}
}

void CMenuScreenScoreboard::Render()
{
	if (!m_bVisible)
		return;
	CMenuScreen::Render();
	if (m_pWinner)
		m_pWinner->Draw();
	// Without a game flow the banner is still drawn, but no rows. The result count is a limit too,
	// since rows beyond it got no cells this round.
	const uint32_t players = menu::Flow() ? menu::Flow()->GetPlayerCount() : 0;
	for (uint32_t r = 0; r < players && r < kRows && r < m_Results.size(); ++r)
	{
		if (m_apPosition[r])
			m_apPosition[r]->Draw();
		if (m_apName[r])
			m_apName[r]->Draw();
		if (m_apCount[r])
			m_apCount[r]->Draw();
	}
}
