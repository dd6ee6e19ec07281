// CMenuManager.h -- the flat set of named menu screens, one of them current, and the tree of screens the game shows.
#pragma once

#include <cstdint>
#include <vector>

class CMenuScreen;

class CMenuManager
{
public:
	// Builds every screen and item of the game's menus, scales them to the back buffer and
	// makes the first one ("mainmenu") current. Always true.
	bool Create();
	// Takes ownership; sets the owner and creates the screen.
	CMenuScreen* AddScreen(CMenuScreen* screen);
	// The first screen of exactly this name, or null.
	CMenuScreen* Find(const char* name) const;
	// An unknown name leaves the current screen as it is. The new screen keeps its
	// selection and highlights.
	void GoTo(const char* name);
	void Update(float dt);
	void Render();
	void Destroy();

	CMenuScreen* GetCurrent() const { return m_uCurrent < m_Screens.size() ? m_Screens[m_uCurrent] : nullptr; }
	uint32_t GetScreenCount() const { return uint32_t(m_Screens.size()); }
	CMenuScreen* GetScreen(uint32_t index) const { return index < m_Screens.size() ? m_Screens[index] : nullptr; }

private:
	void BuildTree();
	// Every background is centred on the back buffer and scaled from the layout space to it.
	void Layout();

	std::vector<CMenuScreen*> m_Screens;
	uint32_t m_uCurrent = 0;
};
