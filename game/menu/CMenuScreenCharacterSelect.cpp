// CMenuScreenCharacterSelect.cpp -- the players' selectors, their controllers, locking in and the hand-over to the round.
#include "game/menu/CMenuScreenCharacterSelect.h"

#include "engine/plugins/mxCQuad.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginInput.h"
#include "game/CApplication.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerDefinition.h"
#include "game/CSettings.h"
#include "game/RandomFloat.h"
#include "game/GameplayLinks.h"
#include "game/menu/CMenuItem.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/MenuLinks.h"

#include <algorithm>
#include <string>

namespace
{
	// Lets up to four players pick different characters on a grid of four by two, then hands the
	// choice to the game flow. Each update first checks for a running fade, then for a player
	// joining, then handles the players in slot order, so the lower slot gets a contested
	// portrait. A cursor is an index into both the screen's items and the player definitions. Lock
	// starts the fade once everyone is locked; later updates only follow that fade and start the
	// round when it is complete.
	constexpr int32_t kStartCursor[CMenuScreenCharacterSelect::kPlayers] = {0, 3, 4, 7};

	// Keyboard layouts: up, down, left, right, lock, back.
	constexpr uint32_t kLayoutKeys[2][6] = {
	    {0x57, 0x53, 0x41, 0x44, 0x42, 0x4E},                        // W S A D, B N
	    {menu::kKeyUp, menu::kKeyDown, menu::kKeyLeft, menu::kKeyRight, 0x61, 0x62}, // arrows, keypad 1 2
	};

	CPlayerDefManager* Definitions()
	{
		return g_pApplication ? g_pApplication->GetPlayerDefinitions() : nullptr;
	}
} // namespace

bool CMenuScreenCharacterSelect::Create()
{
	// The base makes the background first; the selectors below need it as their parent.
	CMenuScreen::Create();
	for (uint32_t i = 0; i < kPlayers; ++i)
	{
		const std::string n = std::to_string(i + 1);
		m_apSelectorTextures[i] = menu::LoadTexture(("menu/characterselect_selector_" + n).c_str());
		m_apLockedTextures[i] = menu::LoadTexture(("menu/characterselect_selector_active_" + n).c_str());
		m_apSelectors[i] = menu::CreateQuad(("selector_" + n).c_str(), 0.0f, 0.0f, 166.0f, 166.0f, 0xFFFFFFFFu, nullptr);
		// A provisional place in the middle; PlaceSelector moves the quad once the portraits
		// exist.
		AttachQuad(m_apSelectors[i], 640.0f, 512.0f);
	}
	return true;
}

void CMenuScreenCharacterSelect::Destroy()
{
	for (uint32_t i = 0; i < kPlayers; ++i)
	{
		// Selectors come off the background before the base class destroys it.
		DetachQuad(m_apSelectors[i]);
		menu::DestroyTexture(m_apSelectorTextures[i]);
		menu::DestroyTexture(m_apLockedTextures[i]);
	}
	CMenuScreen::Destroy();
}

void CMenuScreenCharacterSelect::Reset()
{
	for (uint32_t i = 0; i < kPlayers; ++i)
	{
		m_abLocked[i] = false;
		m_aiCursor[i] = kStartCursor[i];
	}
	// Finds no items when called from the constructor, so it is harmless before Create.
	for (CMenuItem* item : m_Items)
		if (mxCQuad* quad = item->GetQuad())
			quad->SetColor(0xFFFFFFFFu);
}

void CMenuScreenCharacterSelect::PlaceSelectors()
{
	for (uint32_t i = 0; i < kPlayers; ++i)
		PlaceSelector(i);
}

void CMenuScreenCharacterSelect::PlaceSelector(uint32_t slot)
{
	if (slot >= kPlayers || !m_apSelectors[slot])
		return;
	// A negative cursor would turn into a huge index here, for which GetItem returns null, and the
	// selector would stay put.
	CMenuItem* item = GetItem(uint32_t(m_aiCursor[slot]));
	mxCQuad* portrait = item ? item->GetQuad() : nullptr;
	if (!portrait)
		return;
	// Both hang under the background, so the same local place is the same place on screen.
	const mxCVector3 at = portrait->m_Transform.m_Local.GetTranslation();
	m_apSelectors[slot]->SetPosition(at.x, at.y);
}

int32_t CMenuScreenCharacterSelect::MoveCursor(int32_t cursor, EMove move)
{
	// Taken before the move, so the sideways cases can tell when the cursor has left its row.
	// Right from 3 gives 4, which is past row 0, and wraps to 0; left from 4 gives 3 and wraps to
	// 7. Up from 2 gives -2 and wraps to 6.
	const int32_t row = cursor / 4;
	switch (move)
	{
	case MOVE_UP:
		cursor -= 4;
		if (cursor < 0)
			cursor += 8;
		break;
	case MOVE_DOWN:
		cursor += 4;
		if (cursor > 7)
			cursor -= 8;
		break;
	case MOVE_LEFT:
		cursor -= 1;
		if (cursor < 4 * row)
			cursor += 4;
		break;
	case MOVE_RIGHT:
		cursor += 1;
		if (cursor >= 4 * (row + 1))
			cursor -= 4;
		break;
	case MOVE_NONE:
		break;
	}
	return cursor;
}

bool CMenuScreenCharacterSelect::HasCharacter(int32_t index) const
{
	CPlayerDefManager* definitions = Definitions();
	// The sign is tested before the conversion to unsigned, which would turn -1 into a very large
	// index.
	return index >= 0 && definitions && definitions->GetDefinition(uint32_t(index)) != nullptr;
}

bool CMenuScreenCharacterSelect::ReadController(uint32_t slot, EMove& move, ECommand& command)
{
	move = MOVE_NONE;
	command = COMMAND_NONE;
	// Without an application the method is -1, which matches no device, so the player is reported
	// as present but idle.
	const int32_t method = g_pApplication ? g_pApplication->GetControlMethod(int(slot)) : -1;
	if (method >= 0 && method <= 3)
	{
		const uint32_t pad = uint32_t(method);
		// Leaves before the stored directions are touched, so they keep their last values while
		// the pad is away.
		if (pad + 1 > menu::JoystickCount())
			return false;
		const uint32_t hat = menu::PadHat(pad);
		const uint32_t stick = menu::PadStick(pad);
		// The hat takes precedence, and the stick counts only while the hat is centred. Each is
		// compared with its own last value, so letting go of the hat while the stick is held does
		// not cause a second move.
		const bool byHat = hat != menu::kDirectionNone;
		const uint32_t value = byHat ? hat : stick;
		const uint32_t previous = byHat ? m_auPreviousHat[slot] : m_auPreviousStick[slot];
		if (previous != 0 && value == 0)
			move = MOVE_UP;
		else if (previous != 180 && value == 180)
			move = MOVE_DOWN;
		else if (previous != 90 && value == 90)
			move = MOVE_RIGHT;
		else if (previous != 270 && value == 270)
			move = MOVE_LEFT;
		if (menu::PadButtonPressed(pad, 0))
			command = COMMAND_LOCK;
		else if (menu::PadButtonPressed(pad, 1))
			command = COMMAND_BACK;
		// Both values are stored, whichever was used, and by player slot rather than by pad
		// number.
		m_auPreviousHat[slot] = hat;
		m_auPreviousStick[slot] = stick;
		return true;
	}
	if (method == 4 || method == 5)
	{
		const uint32_t* keys = kLayoutKeys[method - 4];
		static constexpr EMove kMoves[4] = {MOVE_UP, MOVE_DOWN, MOVE_LEFT, MOVE_RIGHT};
		// One step per frame at most: the first pressed key in the order up, down, left, right
		// wins.
		for (int k = 0; k < 4 && move == MOVE_NONE; ++k)
			if (menu::KeyPressed(keys[k]))
				move = kMoves[k];
		// Back wins if both keys are pressed in one frame; on a pad, button 0 is tested first and
		// locking wins.
		if (menu::KeyPressed(keys[5]))
			command = COMMAND_BACK;
		else if (menu::KeyPressed(keys[4]))
			command = COMMAND_LOCK;
	}
	return true;
}

bool CMenuScreenCharacterSelect::Lock(uint32_t slot, uint32_t players)
{
	// Portraits without a character (fewer than eight in data/players.xml) cannot be chosen.
	if (!HasCharacter(m_aiCursor[slot]))
		return true;
	// A character can be locked by one player only. A refusal returns true, since it changes
	// nothing and the other players can still be handled.
	for (uint32_t j = 0; j < players; ++j)
		if (j != slot && m_abLocked[j] && m_aiCursor[j] == m_aiCursor[slot])
			return true;
	m_abLocked[slot] = true;
	menu::PlaySound("menu_selectpenguin", 0.25f);
	CParticleDefinitions* definitions = g_pApplication ? g_pApplication->GetParticleDefinitions() : nullptr;
	CParticleManager* particles = g_pApplication ? g_pApplication->GetParticleManager() : nullptr;
	if (SParticleDefinition* effect = definitions ? definitions->Get("menu_selectplayer") : nullptr)
	{
		// The colour is written into the looked-up definition just before the spawn, so each lock
		// tints it afresh. Slot 0 asks for player colour 1.
		effect->uStartColor = gameplay::PlayerColor(int32_t(slot + 1));
		if (particles && m_apSelectors[slot])
		{
			// The world position is used because the local one is relative to the scaled
			// background.
			const mxCVector3 at = m_apSelectors[slot]->m_Transform.m_World.GetTranslation();
			particles->Spawn(effect, &at);
		}
	}
	// Anyone still choosing ends the call here, so the fade below starts only with the last lock.
	for (uint32_t j = 0; j < players; ++j)
		if (!m_abLocked[j])
			return true;
	if (CFader* fader = menu::Fader())
	{
		fader->SetCurrent(0.0f);
		fader->SetTarget(1.0f);
	}
	// False makes Update return at once, and from its next call on the fade branch takes over.
	return false;
}

bool CMenuScreenCharacterSelect::LockForComputer(uint32_t slot, uint32_t players)
{
	int32_t free[kCharacters];
	uint32_t count = 0;
	for (int32_t c = 0; c < int32_t(kCharacters); ++c)
	{
		// Seeded with the missing definitions, so a portrait without a character is never offered.
		// Cursors of players who have not locked do not block a character.
		bool taken = !HasCharacter(c);
		for (uint32_t j = 0; j < players && !taken; ++j)
			taken = j != slot && m_abLocked[j] && m_aiCursor[j] == c;
		if (!taken)
			free[count++] = c;
	}
	if (count == 0)
		return true;  // nothing left: it waits, as a person would
	// Keeps the index in range even if the random number equals its upper bound: with five free,
	// 4.7 gives 4 and 5.0 is brought down to 4.
	const uint32_t pick = std::min(uint32_t(RandomFloat(0.0f, float(count))), count - 1);
	m_aiCursor[slot] = free[pick];
	// Placed before locking, because Lock spawns its effect at the selector's position.
	PlaceSelector(slot);
	return Lock(slot, players);
}

int32_t CMenuScreenCharacterSelect::JoinFromFreeDevice(uint32_t players)
{
	if (!g_pApplication)
		return -1;
	mxCPluginInput* input = g_pApplication->GetInput();
	// The pad number must be within the joystick count before its state is asked for. Without an
	// input plugin the count alone decides.
	auto plugged = [&](uint32_t pad) {
		return pad + 1 <= menu::JoystickCount() && (!input || input->GetJoystick(pad).IsConnected());
	};
	int32_t missing = -1;
	// Takes the lowest slot whose pad is gone; at most one player is replaced per call. Keyboard
	// and computer players never count as missing.
	for (uint32_t i = 0; i < players && missing < 0; ++i)
	{
		const int32_t method = g_pApplication->GetControlMethod(int(i));
		if (method >= 0 && method <= 3 && !plugged(uint32_t(method)))
			missing = int32_t(i);
	}
	if (missing < 0)
		return -1;
	auto used = [&](int32_t method) {
		for (uint32_t i = 0; i < players; ++i)
			if (g_pApplication->GetControlMethod(int(i)) == method)
				return true;
		return false;
	};
	int32_t device = -1;
	// Keyboard layouts are tried before pads, and the first free device with a lock press ends the
	// search.
	for (int32_t layout = 0; layout < 2 && device < 0; ++layout)
		if (!used(CSettings::kControlKeyboard1 + layout) && menu::KeyPressed(kLayoutKeys[layout][4]))
			device = CSettings::kControlKeyboard1 + layout;
	for (uint32_t pad = 0; pad < menu::JoystickCount() && pad < 4 && device < 0; ++pad)
		if (!used(int32_t(pad)) && plugged(pad) && menu::PadButtonPressed(pad, 0))
			device = int32_t(pad);
	if (device < 0)
		return -1;
	// The slot keeps its cursor and lock state; only its control method changes.
	g_pApplication->SetControlMethod(missing, device);
	menu::PlaySound("menu_forward", 1.0f);
	mxLOGCONTEXT;
	mxLog("Player %d joins with %s\n", missing + 1, CSettings::ControlMethodText(device));
	return missing;
}

void CMenuScreenCharacterSelect::Update(float dt)
{
	CGameFlow* flow = menu::Flow();
	CFader* fader = menu::Fader();
	// Limited to the size of the per-player arrays. Without a flow it is 0 and no player is
	// processed.
	const uint32_t players = flow ? (flow->GetPlayerCount() < kPlayers ? flow->GetPlayerCount() : kPlayers) : 0;

	// The hand-over: the menu music fades with the picture, and the round starts once it is black.
	if (fader && (fader->GetTarget() == 1.0f || fader->GetCurrent() == 1.0f))
	{
		// The volume mirrors the fade: at 0.25 the music plays at 0.75, and at 1 it is silent.
		if (fader->GetTarget() == 1.0f && flow)
			flow->SetMenuMusicVolume(1.0f - fader->GetCurrent());
		if (fader->GetCurrent() == 1.0f && flow)
		{
			CPlayerDefManager* definitions = Definitions();
			// The locked cursors become characters before the round starts. This return path also
			// ignores further input during the fade, so nobody can unlock.
			for (uint32_t i = 0; i < players; ++i)
				flow->SetCharacter(i, definitions ? definitions->GetDefinition(uint32_t(m_aiCursor[i])) : nullptr);
			flow->StartRound(false);
		}
		return;
	}

	// The press that joins is the join only: the newcomer locks with its next one.
	const int32_t joined = JoinFromFreeDevice(players);
	for (uint32_t i = 0; i < players; ++i)
	{
		if (int32_t(i) == joined)
			continue;
		if (g_pApplication && g_pApplication->GetControlMethod(int(i)) == CSettings::kControlComputer)
		{
			// A computer player locks on the first frame it can, and leaves the loop early only if
			// its lock was the last one needed.
			if (!m_abLocked[i] && !LockForComputer(i, players))
				return;
			continue;
		}
		EMove move;
		ECommand command;
		if (!ReadController(i, move, command))
			continue;
		if (!m_abLocked[i])
		{
			if (move != MOVE_NONE)
			{
				// The move comes before the lock, so a direction and a lock in the same frame
				// choose the new portrait.
				m_aiCursor[i] = MoveCursor(m_aiCursor[i], move);
				PlaceSelector(i);
			}
			if (command == COMMAND_LOCK && !Lock(i, players))
				return;
			// Back from a player who has not locked leaves the screen for everyone; from a locked
			// player it only undoes that lock.
			if (command == COMMAND_BACK)
			{
				menu::PlaySound("menu_back", 1.0f);
				if (m_pOwner)
					m_pOwner->GoTo(m_Back.c_str());
				return;
			}
		}
		else if (command == COMMAND_BACK)
			m_abLocked[i] = false;
	}

	if (menu::KeyPressed(menu::kKeyEscape) && Back())
	{
		// Leaving by Escape frees all four locks but keeps the cursors where they were.
		for (bool& locked : m_abLocked)
			locked = false;
		return;
	}
	UpdateItems(dt);
}

void CMenuScreenCharacterSelect::Render()
{
	CMenuScreen::Render();
	const uint32_t players = menu::Flow() ? menu::Flow()->GetPlayerCount() : 0;
	for (uint32_t i = 0; i < players && i < kPlayers; ++i)
	{
		if (!m_apSelectors[i])
			continue;
		// The texture is chosen at each draw, so locking and unlocking only have to change the
		// flag. Selectors of slots beyond the player count exist but are not drawn.
		m_apSelectors[i]->m_pTexture = m_abLocked[i] ? m_apLockedTextures[i] : m_apSelectorTextures[i];
		m_apSelectors[i]->Draw();
	}
}
