// CMenuManager.h -- the flat set of named menu screens, one of them current.
#pragma once

#include <cstdint>
#include <vector>

class CMenuScreen;

class CMenuManager
{
public:
	// Builds the screens and makes the first one current.
	bool Create();
	// Takes ownership; sets the owner and creates the screen.
	CMenuScreen* AddScreen(CMenuScreen* screen);
	// The first screen of exactly this name, or null.
	CMenuScreen* Find(const char* name) const;
	// An unknown name leaves the current screen as it is.
	void GoTo(const char* name);
	void Update(float dt);
	void Render();
	void Destroy();

	CMenuScreen* GetCurrent() const { return m_uCurrent < m_Screens.size() ? m_Screens[m_uCurrent] : nullptr; }

private:
	std::vector<CMenuScreen*> m_Screens;
	uint32_t m_uCurrent = 0;
};
