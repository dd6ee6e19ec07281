// CMenuItemCharacter.h -- a character portrait of the character select: a menu item whose picture the set-up hands it.
#pragma once

#include "game/menu/CMenuItem.h"

class CMenuItemCharacter : public CMenuItem
{
public:
	explicit CMenuItemCharacter(const char* name) : CMenuItem(name) {}

	// The quad only, without a texture of its own.
	bool Create() override;
	// Once, with the quad's current texture and colour.
	void Render() override;
	// The portrait; not owned (it belongs to the character's definition).
	void SetPortrait(mxCTexture* portrait);
};
