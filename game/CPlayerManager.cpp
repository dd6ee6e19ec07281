// CPlayerManager.cpp -- the players of the round and everything between them: kicks, pushing, nests, eggs and the fish.
#include "game/CPlayerManager.h"

#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CComputerPlayer.h"
#include "game/CEgg.h"
#include "game/CEggManager.h"
#include "game/CNest.h"
#include "game/CNestManager.h"
#include "game/CPlayer.h"
#include "game/CPowerup.h"
#include "game/CSettings.h"
#include "game/GameplayLinks.h"

#include <cstdlib>

using gameplay::Variable;

// Owns the round's players and their computer controllers, and settles what happens between
// players once all have moved. Each Update runs in a fixed order: computers, players, kicks and
// pushes by pair, nests and eggs, and last the fish. Later stages test the players' state again,
// because an earlier one can change it. Numbers are given out from 1 in order of adding, and only
// the first four can be played by the computer.
CPlayer* CPlayerManager::AddPlayer(CPlayerDefinition* definition)
{
	CPlayer* player = new CPlayer;
	const int32_t number = static_cast<int32_t>(m_Players.size() + 1);
	player->Create(number, definition);
	m_Players.push_back(player);
	if (number <= 4 && g_pApplication && g_pApplication->GetControlMethod(number - 1) == CSettings::kControlComputer)
	{
		m_apComputers[number - 1] = new CComputerPlayer;
		m_apComputers[number - 1]->Create(player, ComputerSeed(number));
	}
	return player;
}

// The multiplier is odd, so different player numbers give different products, and equal random
// draws would still lead to different seeds.
uint32_t CPlayerManager::ComputerSeed(int32_t number) const
{
	// From the game's random numbers, which a seeded run (--seed) fixes: the same run plays
	// the same way, and every round of it differently.
	return static_cast<uint32_t>(std::rand()) ^ (static_cast<uint32_t>(number) * 0x9E3779B9u);
}

void CPlayerManager::Update(float dt)
{
	// The computers look and press before the players read their controllers.
	for (CComputerPlayer* computer : m_apComputers)
		if (computer)
			computer->Update(dt);
	for (CPlayer* player : m_Players)
		player->Update(dt);

	// Earlier players resolve first: a kick that lifts the other one cancels its own kick.
	const size_t count = m_Players.size();
	// Visits each pair once: three players give 0-1, 0-2 and 1-2. The bound is written as i + 1 <
	// count because count - 1 would wrap around with no players.
	for (size_t i = 0; i + 1 < count; ++i)
		for (size_t j = i + 1; j < count; ++j)
		{
			CPlayer& a = *m_Players[i];
			CPlayer& b = *m_Players[j];
			if (!a.IsInPlay() || !b.IsInPlay())
				continue;
			if (!a.IsAirborne() && a.HasKickStarted())
				a.ResolveKick(&b);
			// b is tested again here because a's kick, just resolved, may have lifted it.
			if (!b.IsAirborne() && b.HasKickStarted())
				b.ResolveKick(&a);
			CollidePlayers(a, b);
		}

	CNestManager* nests = g_pApplication ? g_pApplication->GetNestManager() : nullptr;
	CEggManager* eggs = g_pApplication ? g_pApplication->GetEggManager() : nullptr;
	const float nestNudge = Variable("NestCollisionNudgeFactor");
	const float nestVelocity = Variable("NestCollisionVelocityFactor");
	for (CPlayer* player : m_Players)
	{
		// Tested again after the pairs, since a kick may have put this player in the air.
		if (!player->IsInPlay())
			continue;
		for (uint32_t n = 0; nests && n < nests->GetNestCount(); ++n)
		{
			CNest* nest = nests->GetNest(n);
			// Success ends the nest search for this frame; the egg search below still runs.
			if (player->TryNest(nest))
				break;
			if (gameplay::Intersects(player->GetBoundingSphere(), nest->GetBoundingSphere()))
			{
				// Steered away from the nest, keeping its speed (times the factor).
				mxCVector3 n = (player->GetPosition() - nest->GetPosition()).Normalized();
				const mxCVector3& v = player->GetVelocity();
				const float speed = v.Length();
				// The nudge only turns the direction, and n has length 1, so its effect depends on
				// the speed. Moving at 3 straight at the nest, a nudge of 1 leaves the direction
				// as it was, while a nudge of 4 reverses it.
				player->SetVelocity((v + n * nestNudge).Normalized() * (speed * nestVelocity));
			}
		}
		for (uint32_t e = 0; eggs && e < eggs->GetEggCount(); ++e)
			if (player->TryPickupEgg(eggs->GetEgg(e)))
				break;
	}

	CPowerup* fish = g_pApplication ? g_pApplication->GetPowerup() : nullptr;
	// The players are asked in order and the first success ends the loop, so one fish goes to one
	// player and the lower number wins a tie.
	if (fish && fish->IsActive())
		for (CPlayer* player : m_Players)
			if (player->TryPickupPowerup())
				break;
}

// Turns both players apart without moving their positions. The push is scaled by their mean speed,
// and each keeps its own speed times the factor. With speeds 2 and 0 the push has length 1 before
// the nudge, and the standing player stays at 0. Speeds and push are taken before either velocity
// is set, so both sides use the same values.
void CPlayerManager::CollidePlayers(CPlayer& a, CPlayer& b)
{
	if (!gameplay::Intersects(a.GetBoundingSphere(), b.GetBoundingSphere()))
		return;
	const float nudge = Variable("PlayerCollisionNudgeFactor");
	const float factor = Variable("PlayerCollisionVelocityFactor");
	const float speedA = a.GetVelocity().Length();
	const float speedB = b.GetVelocity().Length();
	const mxCVector3 n = (a.GetPosition() - b.GetPosition()).Normalized() * ((speedA + speedB) * 0.5f);
	a.SetVelocity((a.GetVelocity() + n * nudge).Normalized() * (speedA * factor));
	b.SetVelocity((b.GetVelocity() - n * nudge).Normalized() * (speedB * factor));
}

void CPlayerManager::Render()
{
	for (CPlayer* player : m_Players)
		player->Render();
}

void CPlayerManager::DestroyAllPlayers()
{
	// The computers go first because each was created with a pointer to its player.
	for (CComputerPlayer*& computer : m_apComputers)
		if (computer)
		{
			computer->Destroy();
			delete computer;
			computer = nullptr;
		}
	for (CPlayer* player : m_Players)
	{
		player->Destroy();
		delete player;
	}
	// Emptying the list also restarts the numbering, so the next player added is number 1.
	m_Players.clear();
}

bool CPlayerManager::DestroyManager()
{
	mxLOGCONTEXT;
	mxLog("Destroying CPlayerManager\n");
	DestroyAllPlayers();
	return true;
}
