// CMenuScreenTopScores.cpp -- the tally of rounds won and its picture rows.
#include "game/menu/CMenuScreenTopScores.h"

#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/MenuLinks.h"

#include <algorithm>
#include <cstdio>

// Keeps a tally of rounds won and draws it as rows of picture cells. AddRound rebuilds and sorts
// the tally from the game flow; Render then walks it, moving one name quad and one digit quad from
// place to place and drawing them again for each cell. The scoreboard screen must be created
// before this one, because its name picture is fetched once, here, and would otherwise be null.
bool CMenuScreenTopScores::Create()
{
	CMenuScreen::Create();
	m_pDigitTexture = menu::LoadTexture("menu/topscores_count.tga");
	auto* scoreboard = m_pOwner ? dynamic_cast<CMenuScreenScoreboard*>(m_pOwner->Find("scoreboard")) : nullptr;
	m_pName = menu::CreateQuad("topscores_playername", 0, 0, 128, 64, 0xFFFFFFFFu,
	                           scoreboard ? scoreboard->GetPlayerNameTexture() : nullptr);
	AttachQuad(m_pName, 756.0f, 438.0f);
	m_pDigit = menu::CreateQuad("topscores_count", 0, 0, 64, 64, 0xFFFFFFFFu, m_pDigitTexture);
	AttachQuad(m_pDigit, 538.0f, 438.0f);
	return true;
}

void CMenuScreenTopScores::Destroy()
{
	// The name picture is the scoreboard's: only the quad goes here.
	DetachQuad(m_pName);
	DetachQuad(m_pDigit);
	menu::DestroyTexture(m_pDigitTexture);
	m_Tally.clear();
	CMenuScreen::Destroy();
}

void CMenuScreenTopScores::AddRound()
{
	m_Tally.clear();
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	CGameFlow* flow = menu::Flow();
	if (!players || !flow)
		return;
	// Player numbers start at 1 for the flow's wins, but GetPlayer takes an index from 0. The
	// tally was emptied above, so calling this twice does not count a round twice.
	for (uint32_t n = 1; n <= flow->GetPlayerCount() && n <= players->GetPlayerCount(); ++n)
		if (CPlayer* player = players->GetPlayer(n - 1))
			m_Tally.push_back({player, flow->GetWins(int32_t(n))});
	// The stable sort leaves tied players in number order: wins of 1, 3, 3 list players 2, 3, 1.
	std::stable_sort(m_Tally.begin(), m_Tally.end(), [](const auto& a, const auto& b) { return a.uCount > b.uCount; });
}

std::vector<float> CMenuScreenTopScores::DigitPositions(uint32_t value)
{
	char digits[16];
	const int count = std::snprintf(digits, sizeof(digits), "%u", value);
	std::vector<float> out;
	// Digits are 48 apart and centred on 514 whatever their number: 7 sits at 514, 12 at 490 and
	// 538.
	float x = 538.0f - 24.0f * float(count);
	for (int i = 0; i < count; ++i, x += 48.0f)
		out.push_back(x);
	return out;
}

void CMenuScreenTopScores::Render()
{
	CMenuScreen::Render();
	const uint32_t players = menu::Flow() ? menu::Flow()->GetPlayerCount() : 0;
	for (uint32_t i = 0; i < m_Tally.size() && i < players; ++i)
	{
		// Taking off 512 here and 640 from x, half the layout size, measures positions from the
		// layout's centre. The first row is at -74, the second at 8.
		const float y = 438.0f + 82.0f * float(i) - 512.0f;
		const CMenuScreenScoreboard::SResult& entry = m_Tally[i];
		const int32_t number = entry.pPlayer ? entry.pPlayer->GetPlayerNumber() : 1;
		if (m_pName)
		{
			const uint32_t cell = uint32_t(number >= 1 && number <= 4 ? number - 1 : 0);
			m_pName->SetPosition(756.0f - 640.0f, y);
			m_pName->SetUV(0.0f, 1.0f, float(cell) / 4.0f, float(cell + 1) / 4.0f);
			m_pName->Draw();
		}
		if (!m_pDigit)
			continue;
		char digits[16];
		std::snprintf(digits, sizeof(digits), "%u", entry.uCount);
		// DigitPositions prints the value with the same format, so there is exactly one position
		// for each character in digits.
		const std::vector<float> xs = DigitPositions(entry.uCount);
		for (size_t d = 0; d < xs.size(); ++d)
		{
			const uint32_t cell = uint32_t(digits[d] - '0');
			m_pDigit->SetPosition(xs[d] - 640.0f, y);
			m_pDigit->SetUV(0.0f, 1.0f, float(cell) / float(kDigitCells), float(cell + 1) / float(kDigitCells));
			m_pDigit->Draw();
		}
	}
}
