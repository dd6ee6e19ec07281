// CMenuScreenCharacterSelect.h -- the "characterselect" screen: every player of the coming game moves a selector in its
// colour over eight portraits with its own controller and locks in a character; the last lock fades to the round.
//
// Unlike the other screens it reads each player's own control method (a pad slot or one
// of the two keyboard layouts), not the first four pads.
#pragma once

#include "game/menu/CMenuScreen.h"

class CMenuScreenCharacterSelect : public CMenuScreen
{
public:
	static constexpr uint32_t kCharacters = 8;
	static constexpr uint32_t kPlayers = 4;

	enum EMove
	{
		MOVE_NONE,
		MOVE_UP,
		MOVE_DOWN,
		MOVE_LEFT,
		MOVE_RIGHT,
	};
	enum ECommand
	{
		COMMAND_NONE,
		COMMAND_LOCK,
		COMMAND_BACK,
	};

	CMenuScreenCharacterSelect() : CMenuScreen("characterselect") { Reset(); }

	bool Create() override;
	void Destroy() override;
	void Update(float dt) override;
	// The portraits, then each player's selector in player order.
	void Render() override;

	// Everyone unlocked, the cursors on the grid's corners, the portraits opaque white.
	void Reset();
	void PlaceSelectors();
	// The selector sits exactly on the portrait under the player's cursor.
	void PlaceSelector(uint32_t slot);

	// The grid move of one step: rows and columns wrap.
	static int32_t MoveCursor(int32_t cursor, EMove move);

	int32_t  GetCursor(uint32_t slot) const { return slot < kPlayers ? m_aiCursor[slot] : 0; }
	bool     IsLocked(uint32_t slot) const { return slot < kPlayers && m_abLocked[slot]; }
	mxCQuad* GetSelectorQuad(uint32_t slot) const { return slot < kPlayers ? m_apSelectors[slot] : nullptr; }

private:
	// The player's move and command of this frame from its control method; false when its
	// pad is not plugged in.
	bool ReadController(uint32_t slot, EMove& move, ECommand& command);
	// The character under the cursor exists (data/players.xml may hold fewer than eight).
	bool HasCharacter(int32_t index) const;
	// False when processing stops for this frame.
	bool Lock(uint32_t slot, uint32_t players);
	// A computer player takes one of the characters nobody has locked, at random (the
	// game's seeded random numbers), as soon as the screen runs. False as Lock.
	bool LockForComputer(uint32_t slot, uint32_t players);
	// A player whose pad is not plugged in is taken over by the first lock press on a device
	// none of this game's players uses (a keyboard layout's lock key, a pad's button 0).
	// The slot that joined, or -1.
	int32_t JoinFromFreeDevice(uint32_t players);

	mxCQuad*    m_apSelectors[kPlayers] = {};
	mxCTexture* m_apSelectorTextures[kPlayers] = {};
	mxCTexture* m_apLockedTextures[kPlayers] = {};
	int32_t     m_aiCursor[kPlayers] = {};
	bool        m_abLocked[kPlayers] = {};
};
