// CMenuScreenPause.cpp -- resuming the round from the pause screen.
#include "game/menu/CMenuScreenPause.h"

#include "game/CApplication.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/MenuLinks.h"

void CMenuScreenPause::Update(float dt)
{
	CMenuScreen::Update(dt);
	// An entry activated this frame may already have left the round ("quit" returns to the
	// main menu); a resume command of the same frame must not bring back a round that is gone.
	if (!g_pApplication || g_pApplication->GetState() != GS_PAUSED || (m_pOwner && m_pOwner->GetCurrent() != this))
		return;
	bool resume = false;
	for (uint32_t i = 0; i < menu::MenuPadCount() && !resume; ++i)
		resume = menu::PadButtonPressed(i, 7);
	if (resume || menu::KeyPressed(menu::kKeyEscape))
		g_pApplication->SetState(GS_PLAYING);
}
