// CMenuManager.cpp -- adding, finding and switching menu screens.
#include "game/menu/CMenuManager.h"

#include "game/menu/CMenuScreen.h"
#include "game/menu/CMenuScreenScoreboard.h"
#include "game/menu/CMenuScreenTopScores.h"

#include <cstring>

bool CMenuManager::Create()
{
	AddScreen(new CMenuScreen("mainmenu"));
	AddScreen(new CMenuScreen("pause"));
	AddScreen(new CMenuScreenScoreboard());
	AddScreen(new CMenuScreenTopScores());
	m_uCurrent = 0;
	return true;
}

CMenuScreen* CMenuManager::AddScreen(CMenuScreen* screen)
{
	if (!screen)
		return nullptr;
	m_Screens.push_back(screen);
	screen->m_pOwner = this;
	screen->Create();
	return screen;
}

CMenuScreen* CMenuManager::Find(const char* name) const
{
	for (CMenuScreen* screen : m_Screens)
		if (name && screen->GetName() == name)
			return screen;
	return nullptr;
}

void CMenuManager::GoTo(const char* name)
{
	for (uint32_t i = 0; i < m_Screens.size(); ++i)
		if (name && m_Screens[i]->GetName() == name)
		{
			m_uCurrent = i;
			return;
		}
}

void CMenuManager::Update(float dt)
{
	if (CMenuScreen* screen = GetCurrent())
		screen->Update(dt);
}

void CMenuManager::Render()
{
	if (CMenuScreen* screen = GetCurrent())
		screen->Render();
}

void CMenuManager::Destroy()
{
	for (CMenuScreen* screen : m_Screens)
	{
		screen->Destroy();
		delete screen;
	}
	m_Screens.clear();
	m_uCurrent = 0;
}
