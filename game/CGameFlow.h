// CGameFlow.h -- the round state machine: match set-up, round start and placement, countdown, clocks, pause, round end,
// rematch and return.
//
// The state itself is the application's EGameState; the flow changes it and Update
// branches on it. Menu actions call the set-up and transition operations, gameplay calls
// EndRound when a score of 10 ends a round early.
#pragma once

#include "engine/mxCVector3.h"
#include "game/CRoundResults.h"
#include "game/CSoundManager.h"

#include <cstdint>

class CPlayerDefinition;

class CGameFlow
{
public:
	static constexpr float kRoundLength = 120.0f;
	static constexpr float kCountdown = 4.5f;
	static constexpr float kVictoryTime = 6.0f;

	// Reads the automation's results file name; always true.
	bool Init();
	// Stops the music it holds (only forgets it once the sound manager is gone).
	void Shutdown();

	// Set-up, from the menus. A new player count starts the tally of wins again.
	void SetPlayerCount(uint32_t count);
	void SetMode(int32_t mode) { m_iMode = mode; }
	void SetCharacter(uint32_t slot, CPlayerDefinition* definition);

	int32_t GetMode() const { return m_iMode; }
	uint32_t GetPlayerCount() const { return m_uPlayerCount; }
	CPlayerDefinition* GetCharacter(uint32_t slot) const { return slot < 4 ? m_apCharacters[slot] : nullptr; }
	float GetCountdown() const { return m_fCountdown; }
	float GetTimeLeft() const { return m_fTimeLeft; }
	float GetRoundLength() const { return m_fRoundLength; }
	float GetVictoryTime() const { return m_fVictoryTime; }
	// Player number 1–4; 0 for another.
	uint32_t GetWins(int32_t playerNumber) const;
	void AddWin(int32_t playerNumber);

	// Places players and nests, starts the countdown. A rematch keeps the camera close, the
	// ambiance playing and the picture without a fade.
	void StartRound(bool rematch);
	// Ranks the players, credits wins, starts the victory pose. Only a running round ends:
	// a second call in the same round (two ten-point scores in one frame) changes nothing.
	void EndRound();
	void ReturnToMenu(bool rematch);
	// Shows the pause screen over the running round (Escape here, gamepad button 7 in the
	// player's own update).
	void Pause();
	void Update(float dt);

	// Spawns the menu background effect above the screen's top edge and runs it 600 steps
	// of 1/60 s, so that it is already in its steady state (start-up and return to the menu).
	static void StartMenuAmbience();

	// An automated round (--round): player count, mode and characters from the command line.
	// False, after an error message, when there are no characters to choose from.
	bool ApplyAutomation();

	void PlayMenuMusic();
	void StopMenuMusic();
	void SetMenuMusicVolume(float volume);
	void PlayScoreboardMusic();
	void StopScoreboardMusic();
	void SetScoreboardMusicVolume(float volume);

	const CRoundResults& GetResultsWriter() const { return m_Results; }
	// The nests' places of this round; the follow camera keeps pointers to them.
	const mxCVector3& GetNestPosition(uint32_t slot) const { return m_aNestPositions[slot < 4 ? slot : 0]; }

private:
	using SoundHandle = CSoundManager::SoundHandle;
	static void Stop(SoundHandle& sound);
	static void ResetPowerupAndParticles();
	void WriteResults();
	// The pad of each player who plays with one, connected or not; false when one was
	// pulled out since the last look (and the round is paused for it).
	bool WatchPads();

	int32_t m_iMode = 0;
	uint32_t m_uPlayerCount = 0;
	CPlayerDefinition* m_apCharacters[4] = {};
	uint32_t m_auWins[4] = {};
	float m_fCountdown = 0.0f;
	float m_fTimeLeft = 0.0f;
	float m_fRoundLength = kRoundLength;
	int32_t m_iBeeps = 0;
	float m_fVictoryTime = 0.0f;
	bool m_bCountdownMusicStarted = false;
	SoundHandle m_pMenuMusic = nullptr;
	SoundHandle m_pGameMusic = nullptr;
	SoundHandle m_pAmbiance = nullptr;
	SoundHandle m_pScoreboardMusic = nullptr;
	mxCVector3 m_aNestPositions[4] = {};
	CRoundResults m_Results;
	// A player's pad pulled out during play pauses the round; its return resumes it.
	bool m_abPadConnected[4] = {};
	int32_t m_iLostPadPlayer = -1;
};
