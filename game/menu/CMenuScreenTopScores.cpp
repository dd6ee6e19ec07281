// CMenuScreenTopScores.cpp -- the tally of rounds won.
#include "game/menu/CMenuScreenTopScores.h"

#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayer.h"
#include "game/CPlayerManager.h"

#include <algorithm>

void CMenuScreenTopScores::AddRound()
{
	m_Tally.clear();
	CPlayerManager* players = g_pApplication ? g_pApplication->GetPlayerManager() : nullptr;
	CGameFlow* flow = g_pApplication ? g_pApplication->GetGameFlow() : nullptr;
	if (!players || !flow)
		return;
	for (uint32_t i = 0; i < players->GetPlayerCount(); ++i)
		if (CPlayer* player = players->GetPlayer(i))
			m_Tally.push_back({player, flow->GetWins(player->GetPlayerNumber())});
	std::stable_sort(m_Tally.begin(), m_Tally.end(), [](const auto& a, const auto& b) { return a.uCount > b.uCount; });
}
