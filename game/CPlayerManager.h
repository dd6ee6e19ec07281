// CPlayerManager.h -- the players of the round and everything between them: kicks, pushing, nests, eggs and the fish.
#pragma once

#include <cstdint>
#include <vector>

class CComputerPlayer;
class CPlayer;
class CPlayerDefinition;

class CPlayerManager
{
public:
	bool Init() { return true; }
	// Player number = players already there + 1.
	CPlayer* AddPlayer(CPlayerDefinition* definition);
	void Update(float dt);
	void Render();
	void SetActive(bool active) { m_bActive = active; }
	bool IsActive() const { return m_bActive; }
	uint32_t GetPlayerCount() const { return static_cast<uint32_t>(m_Players.size()); }
	CPlayer* GetPlayer(uint32_t index) const { return index < m_Players.size() ? m_Players[index] : nullptr; }
	// By player number 1–4; null for another.
	CPlayer* GetPlayerByNumber(int32_t number) const
	{
		return number >= 1 ? GetPlayer(static_cast<uint32_t>(number - 1)) : nullptr;
	}
	void DestroyAllPlayers();
	bool DestroyManager();
	// The computer steering player number 1–4 (control method 6); null for a person.
	CComputerPlayer* GetComputer(int32_t number) const
	{
		return number >= 1 && number <= 4 ? m_apComputers[number - 1] : nullptr;
	}

private:
	void CollidePlayers(CPlayer& a, CPlayer& b);
	uint32_t ComputerSeed(int32_t number) const;

	std::vector<CPlayer*> m_Players;
	bool                  m_bActive = false;
	CComputerPlayer*      m_apComputers[4] = {};
};
