// CGameFlow.cpp -- round set-up and placement, the countdown and round clocks, the round's end and the way back.
#include "game/CGameFlow.h"

#include "engine/mxCMatrix.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CApplication.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "game/CEgg.h"
#include "game/CEggManager.h"
#include "game/CFader.h"
#include "game/CNestManager.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/CPlayer.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerDefinition.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/RandomFloat.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/CMenuScreen.h"
#include "game/menu/CMenuScreenScoreboard.h"
#include "game/menu/CMenuScreenTopScores.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Takes a round from set-up to the way back to the menu, with the application's state deciding
	// what Update does. StartRound places the players and enters GS_PLAYING, where Update runs the
	// countdown and then the round clock. EndRound ranks the players and enters GS_ROUNDOVER,
	// where a delay leads to the scoreboard, and ReturnToMenu clears the round away. Looping
	// sounds are held as handles that go back to null when stopped, and the follow camera is given
	// pointers to positions, so its list must be emptied when the players go.
	constexpr uint32_t kKeyEscape = 0x1B;

	CSoundManager* Sound()
	{
		return g_pApplication ? g_pApplication->GetSoundManager() : nullptr;
	}

	CSoundManager::SoundHandle Play2D(const char* alias, float volume, bool loop)
	{
		CSoundManager* sound = Sound();
		return sound ? sound->PlaySound2D(alias, volume, loop) : nullptr;
	}

	// Null covers a missing menu manager, an unknown name and a screen of another type alike, so
	// callers test the result.
	template <class T> T* Find(const char* name)
	{
		CMenuManager* menus = g_pApplication ? g_pApplication->GetMenuManager() : nullptr;
		return menus ? dynamic_cast<T*>(menus->Find(name)) : nullptr;
	}

	void GoTo(const char* name)
	{
		if (CMenuManager* menus = g_pApplication ? g_pApplication->GetMenuManager() : nullptr)
			menus->GoTo(name);
	}
} // namespace

bool CGameFlow::Init()
{
	if (g_pApplication)
		m_Results.SetFile(g_pApplication->GetAutomation().ResultsFile);
	return true;
}

void CGameFlow::Shutdown()
{
	// The application shuts the sound manager down first, and it releases every sound it
	// still tracks: the handles are gone then and are only forgotten.
	if (!Sound())
	{
		m_pMenuMusic = m_pGameMusic = m_pAmbiance = m_pScoreboardMusic = nullptr;
		return;
	}
	Stop(m_pMenuMusic);
	Stop(m_pGameMusic);
	Stop(m_pAmbiance);
	Stop(m_pScoreboardMusic);
}

// Setting the count starts a new tally of wins, even when the number is the same. A rematch does
// not come through here and so keeps the wins.
void CGameFlow::SetPlayerCount(uint32_t count)
{
	m_uPlayerCount = count;
	std::fill(std::begin(m_auWins), std::end(m_auWins), 0u);
}

void CGameFlow::SetCharacter(uint32_t slot, CPlayerDefinition* definition)
{
	if (slot < 4)
		m_apCharacters[slot] = definition;
}

uint32_t CGameFlow::GetWins(int32_t playerNumber) const
{
	// Player numbers count from 1 and the array from 0; any number outside 1 to 4 has no wins.
	return playerNumber >= 1 && playerNumber <= 4 ? m_auWins[playerNumber - 1] : 0u;
}

void CGameFlow::AddWin(int32_t playerNumber)
{
	if (playerNumber >= 1 && playerNumber <= 4)
		++m_auWins[playerNumber - 1];
}

// The handle is taken by reference so that the member itself becomes null: a second Stop does
// nothing, and the music can be started again.
void CGameFlow::Stop(SoundHandle& sound)
{
	if (sound)
		sound->Stop();
	sound = nullptr;
}

void CGameFlow::PlayMenuMusic()
{
	// Started once: a second handle would leave the first one playing for ever.
	if (!m_pMenuMusic)
		m_pMenuMusic = Play2D("music_menu", 0.6f, true);
}

void CGameFlow::StopMenuMusic()
{
	Stop(m_pMenuMusic);
}

void CGameFlow::SetMenuMusicVolume(float volume)
{
	if (m_pMenuMusic)
		m_pMenuMusic->SetVolume(volume);
}

void CGameFlow::PlayScoreboardMusic()
{
	// It starts silent and is heard only once SetScoreboardMusicVolume raises it.
	if (!m_pScoreboardMusic)
		m_pScoreboardMusic = Play2D("music_scoreboard", 0.0f, true);
}

void CGameFlow::StopScoreboardMusic()
{
	Stop(m_pScoreboardMusic);
}

void CGameFlow::SetScoreboardMusicVolume(float volume)
{
	if (m_pScoreboardMusic)
		m_pScoreboardMusic->SetVolume(volume);
}

void CGameFlow::ResetPowerupAndParticles()
{
	CPowerup* powerup = g_pApplication ? g_pApplication->GetPowerup() : nullptr;
	if (powerup)
		powerup->Destroy();
	if (CParticleManager* particles = g_pApplication ? g_pApplication->GetParticleManager() : nullptr)
		particles->DestroyAllEmitters();
	// Created again only after the emitters are gone, so the clearing cannot reach anything the
	// new powerup spawns.
	if (powerup)
		powerup->Create();
}

void CGameFlow::StartMenuAmbience()
{
	CParticleDefinitions* definitions = g_pApplication ? g_pApplication->GetParticleDefinitions() : nullptr;
	CParticleManager* particles = g_pApplication ? g_pApplication->GetParticleManager() : nullptr;
	SParticleDefinition* ambience = definitions ? definitions->Get("menu_ambience") : nullptr;
	if (!ambience || !particles)
		return;
	// One particle size above the top edge, so that particles come in from off the screen.
	ambience->Position.Set(float(g_pApplication->GetWidth()) * 0.5f, -ambience->fSize, 0.0f);
	// Runs 600 steps of 1/60 second, ten seconds in advance, so the menu opens with particles
	// already spread out.
	if (CParticleEmitter* emitter = particles->Spawn(ambience, nullptr))
		for (int i = 0; i < 600; ++i)
			emitter->Update(1.0f / 60.0f, true);
}

bool CGameFlow::ApplyAutomation()
{
	if (!g_pApplication)
		return false;
	const SAutomation& automation = g_pApplication->GetAutomation();
	CPlayerDefManager* definitions = g_pApplication->GetPlayerDefinitions();
	const uint32_t available = definitions ? definitions->GetDefinitionCount() : 0;
	if (available == 0)
	{
		mxLOGCONTEXT;
		mxLogError("No characters to start the round with (data/players.xml)\n");
		return false;
	}
	// Requested values outside the range are pulled in: one player becomes two, and mode 5 becomes
	// mode 2.
	SetPlayerCount(uint32_t(std::clamp(automation.iRoundPlayers, 2, 4)));
	SetMode(std::clamp(automation.iRoundMode, 0, 2));
	for (uint32_t slot = 0; slot < m_uPlayerCount; ++slot)
	{
		// A slot with no requested character takes the one with its own index. With three
		// characters, slot 3 asks for index 3, which is too high, and falls back to 3 % 3 = 0.
		int32_t index = slot < automation.RoundCharacters.size() ? automation.RoundCharacters[slot] : int32_t(slot);
		if (index < 0 || uint32_t(index) >= available)
		{
			mxLOGCONTEXT;
			mxLogWarning("Character %d does not exist (there are %u); player %u plays character %u\n", index, available,
			             slot + 1, slot % available);
			index = int32_t(slot % available);
		}
		SetCharacter(slot, definitions->GetDefinition(uint32_t(index)));
	}
	return true;
}

void CGameFlow::StartRound(bool rematch)
{
	if (!g_pApplication)
		return;
	// Automation fills in the set-up only if no player count has been chosen yet. When it fails,
	// the start is given up before anything has been changed.
	if (!rematch && g_pApplication->GetAutomation().bRound && m_uPlayerCount == 0 && !ApplyAutomation())
		return;

	StopMenuMusic();
	ResetPowerupAndParticles();
	m_iBeeps = 0;
	// A pad missing before the round is no reason to stop it.
	std::fill(std::begin(m_abPadConnected), std::end(m_abPadConnected), false);
	m_iLostPadPlayer = -1;

	mxCMatrix frame;
	// The frame sits 7.5 units from the centre and is turned about the centre below, which swings
	// its position round a circle while row 0 keeps pointing outward.
	frame.Translation(7.5f, 0.0f, 0.0f);

	CCamera* camera = g_pApplication->Get3DCamera();
	// Both starts lie on the same line from the centre, since 20 to 15 equals 100 to 75; the first
	// round just begins five times farther out.
	if (camera)
		camera->SetPosition(rematch ? mxCVector3(0, 20, -15) : mxCVector3(0, 100, -75));
	CDynamicCamera* follow = g_pApplication->GetDynamicCamera();
	if (follow)
	{
		// Slow on purpose during the countdown: 270 steps of 0.0025 cover about half the way to a
		// fixed target. Play raises the rate.
		follow->SetSmoothing(0.0025f);
		follow->SyncFrustumCamera();
	}

	if (m_uPlayerCount == 3)
		frame.RotationY(270.0f, mxECombine::PostMultiply);
	else if (m_uPlayerCount == 4)
		frame.RotationY(-45.0f, mxECombine::PostMultiply);
	// Two players stand 180 degrees apart and three 120; the test avoids a division by zero when
	// no count was set.
	const float step = m_uPlayerCount ? 360.0f / float(m_uPlayerCount) : 0.0f;

	CPlayerManager* players = g_pApplication->GetPlayerManager();
	CNestManager* nests = g_pApplication->GetNestManager();
	const uint32_t count = std::min(m_uPlayerCount, 4u);
	for (uint32_t i = 0; i < count; ++i)
	{
		const mxCVector3 outward = frame.GetRow(0);
		mxCVector3 position = frame.GetTranslation();
		// Mode 1 has no nests, so players start farther out, at 10.5 units. In the other modes the
		// player stands at 7.5 and the nest behind at 9.5.
		if (m_iMode == 1)
			position += outward * 3.0f;

		CPlayer* player = players ? players->AddPlayer(m_apCharacters[i]) : nullptr;
		if (player)
		{
			player->SetPosition(position);
			// The camera keeps this address and reads it in later steps, so it follows the player
			// as it moves.
			if (follow)
				follow->AddFocusPoint(&player->GetPosition(), m_iMode == 1 ? 8.0f : 4.0f);
			const mxCVector3 facing = -outward;
			// The heading is measured from the z axis towards x: a player at (7.5, 0, 0) faces
			// (-1, 0, 0), which gives -90 degrees, towards the centre.
			player->SetHeading(float(std::atan2(facing.x, facing.z) / mxCMatrix::kDegToRad));
		}

		if (m_iMode != 1)
		{
			position += outward * 2.0f;
			// Kept in a member because the camera stores a pointer to it, which a local would not
			// outlive.
			m_aNestPositions[i] = position;
			if (nests)
				nests->AddNest(position, m_iMode == 0 ? 3 : 0);
			if (follow)
				follow->AddFocusPoint(&m_aNestPositions[i], 6.0f);
		}

		// Four players stand on the diagonals, in the order of the four corners.
		float turn = step;
		// From the first place at -45 degrees, turns of -90, -180 and 90 lead to -135, 45 and 135.
		// The turn after the last player places nobody.
		if (m_uPlayerCount == 4)
			turn = i == 0 ? -step : (i == 1 ? -2.0f * step : (i == 2 ? step : -step));
		frame.RotationY(turn, mxECombine::PostMultiply);
	}

	if (camera)
		camera->SetRotation({62.5f, 0.0f, 0.0f});
	m_fTimeLeft = m_fRoundLength;
	m_fCountdown = kCountdown;
	m_bCountdownMusicStarted = false;
	// Players stay inactive until the countdown in Update reaches its end.
	if (players)
		players->SetActive(false);
	if (CHeadsUpDisplay* hud = g_pApplication->GetHUD())
		hud->UpdateLayout();
	g_pApplication->SetState(GS_PLAYING);
	if (mxCPluginTimer* timer = g_pApplication->GetTimer())
		timer->Update();

	if (!rematch)
	{
		// The ambiance plays on through rematches, so it may already be running here.
		if (!m_pAmbiance)
			m_pAmbiance = Play2D("ambiance", 0.15f, true);
		if (CFader* fader = g_pApplication->GetScreenFader())
		{
			fader->SetCurrent(1.0f);
			fader->SetTarget(0.0f);
			fader->SetColor(0xFF000000u);
		}
	}
}

void CGameFlow::Pause()
{
	if (!g_pApplication)
		return;
	// The key that paused must not act on the pause screen as well.
	if (mxCPluginInput* input = g_pApplication->GetInput())
		input->Update();
	g_pApplication->SetState(GS_PAUSED);
	GoTo("pause");
	if (CMenuScreen* pause = Find<CMenuScreen>("pause"))
		pause->SetSelected(0);
}

void CGameFlow::Update(float dt)
{
	if (!g_pApplication)
		return;
	CPlayerManager* players = g_pApplication->GetPlayerManager();
	CEggManager* eggs = g_pApplication->GetEggManager();

	switch (g_pApplication->GetState())
	{
	case GS_PLAYING:
		// Exactly 0 stands for play in progress; anything else is still counting down.
		if (m_fCountdown != 0.0f)
		{
			m_fCountdown -= dt;
			// The beep count lets each sound play once. From 4.5 seconds they fall at 3, 1.5 and 0
			// remaining.
			if (m_fCountdown <= 3.0f && m_iBeeps == 0)
			{
				Play2D("countdownbeep_1", 1.0f, false);
				m_iBeeps = 1;
			}
			else if (m_fCountdown <= 1.5f && m_iBeeps == 1)
			{
				Play2D("countdownbeep_2", 1.0f, false);
				m_iBeeps = 2;
			}
			// Reaching exactly 0 (a fixed frame step that divides 4.5) starts play too;
			// otherwise the next frame would find the countdown over and nobody active.
			if (m_fCountdown <= 0.0f)
			{
				Play2D("countdownbeep_3", 1.0f, false);
				if (players)
					players->SetActive(true);
				if (CDynamicCamera* follow = g_pApplication->GetDynamicCamera())
					follow->SetSmoothing(0.035f);
				m_fCountdown = 0.0f;
				if (m_iMode == 2 && eggs)
					if (CEgg* egg = eggs->SpawnEgg())
						egg->SetPosition({0.0f, 40.0f, 0.0f});
				// The old handle is stopped before it is overwritten, as a loop without a handle
				// could no longer be stopped.
				Stop(m_pGameMusic);
				m_pGameMusic = Play2D("music_game", 0.55f, true);
			}
		}
		else
		{
			mxCPluginInput* input = g_pApplication->GetInput();
			// Leaving at once keeps this frame's time off the round clock; a lost pad below does
			// the same.
			if (input && input->IsKeyPressed(kKeyEscape))
			{
				Pause();
				return;
			}
			if (!WatchPads())
				return;
			// Mode 2 brings in a new egg only when none lies loose and no player carries one, so a
			// carried egg does not cause a second.
			if (m_iMode == 2 && eggs && eggs->GetEggCount() == 0)
			{
				bool carried = false;
				for (uint32_t i = 0; players && i < players->GetPlayerCount(); ++i)
					carried = carried || players->GetPlayer(i)->IsCarryingEgg();
				if (!carried)
					if (CEgg* egg = eggs->SpawnEgg())
					{
						const float x = RandomFloat(-6.0f, 6.0f);
						const float y = RandomFloat(40.0f, 80.0f);
						const float z = RandomFloat(-6.0f, 6.0f);
						egg->SetPosition({x, y, z});
					}
			}
			m_fTimeLeft -= dt;
			// The flag keeps the music from starting again in each of the last ten seconds'
			// frames.
			if (!m_bCountdownMusicStarted && m_fTimeLeft <= 10.0f)
			{
				Play2D("music_countdown", 0.7f, false);
				m_bCountdownMusicStarted = true;
			}
			if (m_fTimeLeft <= 0.0f)
				EndRound();
		}
		break;

	case GS_ROUNDOVER:
	{
		if (m_fVictoryTime != 0.0f)
		{
			m_fVictoryTime -= dt;
			// As with the countdown: exactly 0 is over, or the scoreboard would never show.
			if (m_fVictoryTime <= 0.0f)
			{
				m_fVictoryTime = 0.0f;
				auto* scoreboard = Find<CMenuScreenScoreboard>("scoreboard");
				if (scoreboard)
				{
					scoreboard->SetSelected(0);
					scoreboard->SetVisible(true);
				}
				PlayScoreboardMusic();
				// An automated run goes on through the screens a player would: on from the
				// scoreboard to the top scores, and "continue" there, all in this frame.
				if (g_pApplication->GetAutomation().bRound)
				{
					CMenuScreen* topScores = Find<CMenuScreen>("topscores");
					if (scoreboard && topScores)
					{
						scoreboard->Advance();
						topScores->SetSelected(0);
						topScores->Activate();
					}
					else
					{
						// Without both screens the round is cleared and restarted directly. The
						// order matters, because ReturnToMenu ends in GS_MENU and StartRound then
						// sets GS_PLAYING.
						ReturnToMenu(true);
						StartRound(true);
					}
					// The next round may already have set its own camera angle, which the victory
					// turn below must not disturb.
					return;
				}
			}
		}
		if (CCamera* camera = g_pApplication->Get3DCamera())
		{
			mxCVector3 rotation = camera->GetRotation();
			// The tilt sinks from 62.5 degrees at 25 per second and stops at about 30, after some
			// 1.3 seconds. The floor of 10 matters only on a very long frame: from 31 with dt of 1
			// it gives 10, not 6. The sideways turn goes on at 5 degrees per second.
			if (rotation.x > 30.0f)
				rotation.x = std::max(rotation.x - 25.0f * dt, 10.0f);
			rotation.y += 5.0f * dt;
			camera->SetRotation(rotation);
			camera->Update();
		}
		break;
	}

	case GS_PAUSED:
		// Paused for a pad that was pulled out: it is back, play goes on with it.
		if (m_iLostPadPlayer >= 0)
		{
			mxCPluginInput* input = g_pApplication->GetInput();
			const int32_t method = g_pApplication->GetControlMethod(m_iLostPadPlayer);
			if (input && method >= 0 && method <= 3 && input->GetJoystick(uint32_t(method)).IsConnected())
			{
				// Marked as connected again, so that the next WatchPads has a known state to
				// compare with.
				m_abPadConnected[m_iLostPadPlayer] = true;
				m_iLostPadPlayer = -1;
				input->Update();
				g_pApplication->SetState(GS_PLAYING);
			}
		}
		break;
	case GS_MENU:
		break;
	}
}

bool CGameFlow::WatchPads()
{
	mxCPluginInput* input = g_pApplication ? g_pApplication->GetInput() : nullptr;
	if (!input)
		return true;
	// Left by the pause screen instead: the wait for that pad is over.
	m_iLostPadPlayer = -1;
	for (uint32_t i = 0; i < m_uPlayerCount && i < 4; ++i)
	{
		const int32_t method = g_pApplication->GetControlMethod(int(i));
		const bool connected = method >= 0 && method <= 3 && input->GetJoystick(uint32_t(method)).IsConnected();
		// Only a change from connected to missing counts. StartRound clears the flags, so the
		// first check just records what is there, and a player whose control method is outside 0
		// to 3 never loses a pad.
		const bool lost = m_abPadConnected[i] && !connected;
		m_abPadConnected[i] = connected;
		if (lost)
		{
			mxLOGCONTEXT;
			mxLog("Player %u's gamepad was pulled out: the round waits\n", i + 1);
			Pause();
			m_iLostPadPlayer = int32_t(i);
			// Later players are not looked at in this pass. If a second pad is gone too, its flag
			// is still set, and the first check after play resumes pauses again.
			return false;
		}
	}
	return true;
}

void CGameFlow::EndRound()
{
	// The state test makes a second call harmless; otherwise the winners would be credited twice.
	if (!g_pApplication || g_pApplication->GetState() != GS_PLAYING)
		return;
	Stop(m_pGameMusic);
	m_fTimeLeft = 0.0f;
	g_pApplication->SetState(GS_ROUNDOVER);
	GoTo("scoreboard");
	auto* scoreboard = Find<CMenuScreenScoreboard>("scoreboard");
	// The scoreboard is already the current screen but stays hidden until the victory delay in
	// Update has run out.
	if (scoreboard)
		scoreboard->SetVisible(false);

	CPlayerManager* players = g_pApplication->GetPlayerManager();
	if (players)
		players->SetActive(false);
	if (CPowerup* powerup = g_pApplication->GetPowerup())
		powerup->Collect();
	m_fVictoryTime = kVictoryTime;

	struct SRanked
	{
		CPlayer* pPlayer;
		int32_t iScore;
	};
	std::vector<SRanked> ranked;
	for (uint32_t i = 0; players && i < players->GetPlayerCount(); ++i)
	{
		CPlayer* player = players->GetPlayer(i);
		player->ReleaseEgg();
		// The score is read after the egg is let go, so the ranking uses it as it stands then.
		ranked.push_back({player, player->GetScore()});
	}
	// Equal scores keep the players' list order: scores 3, 5, 5 rank the second player, then the
	// third, then the first.
	std::stable_sort(ranked.begin(), ranked.end(),
	                 [](const SRanked& a, const SRanked& b) { return a.iScore > b.iScore; });
	const int32_t best = ranked.empty() ? 0 : ranked.front().iScore;

	CDynamicCamera* follow = g_pApplication->GetDynamicCamera();
	if (follow)
	{
		// Players and nests leave the framing here; only winners are added again below.
		follow->ClearFocusPoints();
		follow->SetSmoothing(0.015f);
	}
	Play2D("music_victory", 0.6f, false);

	for (const SRanked& r : ranked)
	{
		// Everyone level with the best score wins, so 5, 5, 3 gives two wins, and a round where
		// all have 0 gives one to each player.
		if (r.iScore == best)
		{
			AddWin(r.pPlayer->GetPlayerNumber());
			r.pPlayer->SetAnimation(7);
			if (follow)
				follow->AddFocusPoint(&r.pPlayer->GetPosition(), 3.0f);
			if (CSoundManager* sound = Sound())
				sound->PlaySound3D("player_victory", &r.pPlayer->GetPosition(), false, &r.pPlayer->GetVelocity());
		}
		else
			r.pPlayer->SetAnimation(6);
	}

	if (scoreboard)
	{
		std::vector<CMenuScreenScoreboard::SResult> results;
		// A negative score is shown as 0, since the cast would turn -2 into a huge number. The
		// ranking above has already used the real value.
		for (const SRanked& r : ranked)
			results.push_back({r.pPlayer, uint32_t(std::max(r.iScore, 0))});
		scoreboard->SetResults(results);
	}
	if (auto* topScores = Find<CMenuScreenTopScores>("topscores"))
		topScores->AddRound();
	// Comes after AddWin, so the totals written include this round.
	WriteResults();
}

void CGameFlow::WriteResults()
{
	// An empty file name means no results were asked for.
	if (m_Results.GetFile().empty())
		return;
	CPlayerManager* players = g_pApplication->GetPlayerManager();
	std::vector<CRoundResults::SPlayer> entries;
	for (uint32_t i = 0; players && i < players->GetPlayerCount(); ++i)
	{
		const CPlayer* player = players->GetPlayer(i);
		const CPlayerDefinition* definition = player->GetDefinition();
		// Entries follow the player list, not the ranking, and keep negative scores as they are.
		entries.push_back({player->GetPlayerNumber(), definition ? definition->GetName() : std::string(),
		                   player->GetScore(), GetWins(player->GetPlayerNumber())});
	}
	m_Results.Append(m_iMode, entries);
}

void CGameFlow::ReturnToMenu(bool rematch)
{
	if (!g_pApplication)
		return;
	StopScoreboardMusic();
	// A rematch skips this block: the ambiance, the fader and the particles stay as they are until
	// StartRound.
	if (!rematch)
	{
		Stop(m_pAmbiance);
		PlayMenuMusic();
		if (CFader* fader = g_pApplication->GetScreenFader())
		{
			// With current and target both 0, a fade still under way is dropped and the picture is
			// clear at the next fader Update.
			fader->SetCurrent(0.0f);
			fader->SetTarget(0.0f);
		}
		// Has to come before the ambience, because it destroys all emitters.
		ResetPowerupAndParticles();
		StartMenuAmbience();
	}
	if (CPlayerManager* players = g_pApplication->GetPlayerManager())
		players->DestroyAllPlayers();
	if (CNestManager* nests = g_pApplication->GetNestManager())
		nests->DestroyAllNests();
	if (CEggManager* eggs = g_pApplication->GetEggManager())
		eggs->DestroyAllEggs();
	if (CPowerup* powerup = g_pApplication->GetPowerup())
		powerup->Collect();
	// The list may still point at players destroyed above, so it is emptied before the camera's
	// next Update can read it.
	if (CDynamicCamera* follow = g_pApplication->GetDynamicCamera())
		follow->ClearFocusPoints();
	// Still playing if the round was left before its end, since EndRound stops it otherwise.
	Stop(m_pGameMusic);
	GoTo("mainmenu");
	g_pApplication->SetState(GS_MENU);
}
