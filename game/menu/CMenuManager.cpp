// CMenuManager.cpp -- the tree of menu screens, their actions, and adding, finding and switching screens.
#include "game/menu/CMenuManager.h"

#include "engine/mxCCore.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerDefinition.h"
#include "game/menu/CMenuItem.h"
#include "game/menu/CMenuItemCharacter.h"
#include "game/menu/CMenuScreen.h"
#include "game/menu/CMenuScreenCharacterSelect.h"
#include "game/menu/CMenuScreenGameMode.h"
#include "game/menu/CMenuScreenPause.h"
#include "game/menu/CMenuScreenScoreboard.h"
#include "game/menu/CMenuScreenTopScores.h"
#include "game/menu/MenuLinks.h"
#include "platform/Clock.h"

#include <cstdio>

namespace
{
	// Builds the menu screens in one list, runs the one at the current index and supplies the
	// functions behind the entries. An entry's function takes no arguments, so it reaches the
	// manager, the game flow or the application through global access and switches screens by
	// name. A new game passes from the player count to the mode and then to the character select,
	// each step storing its choice in the flow before showing the next screen. Create builds the
	// tree before it scales it, and Destroy frees the screens, which free their items.
	void Show(const char* name)
	{
		if (CMenuManager* menus = menu::Menus())
			menus->GoTo(name);
	}

	void ShowPlay() { Show("play"); }
	void ShowHelp() { Show("help"); }
	void ShowHelp2() { Show("help2"); }
	void ShowCredits() { Show("credits"); }

	void Exit()
	{
		if (mxCCore* core = mxCCore::GetInstance())
			core->SetQuit(true);
		plat::SleepMilliseconds(100);
	}

	// A new set-up: the tally starts again and every player chooses afresh.
	void SetUpPlayers(uint32_t count)
	{
		if (CGameFlow* flow = menu::Flow())
			flow->SetPlayerCount(count);
		CMenuManager* menus = menu::Menus();
		// The cast yields null when there is no manager or no such screen, and the reset is then
		// skipped.
		if (auto* select = menus ? dynamic_cast<CMenuScreenCharacterSelect*>(menus->Find("characterselect")) : nullptr)
		{
			select->Reset();
			// Reset changes only the cursor numbers; this moves the selector quads to match them.
			select->PlaceSelectors();
		}
		Show("gamemode");
	}
	void Players2() { SetUpPlayers(2); }
	void Players3() { SetUpPlayers(3); }
	void Players4() { SetUpPlayers(4); }

	void ChooseMode(int32_t mode)
	{
		if (CGameFlow* flow = menu::Flow())
			flow->SetMode(mode);
		Show("characterselect");
	}
	void ModeFloebrawl() { ChooseMode(0); }
	void ModeDeathmatch() { ChooseMode(1); }
	void ModeElimination() { ChooseMode(2); }

	void Rematch()
	{
		if (CGameFlow* flow = menu::Flow())
		{
			// The old round is left before the new one starts; both calls go to the same flow
			// object.
			flow->ReturnToMenu(true);
			flow->StartRound(true);
		}
	}

	void Quit()
	{
		if (CGameFlow* flow = menu::Flow())
			flow->ReturnToMenu(false);
	}

	void Resume()
	{
		if (g_pApplication)
			g_pApplication->SetState(GS_PLAYING);
	}

	// One row of a screen's table: the centre and size in layout units, and the function to run.
	struct SItem
	{
		const char* pszName;
		float fX, fY, fWidth, fHeight;
		CMenuItem::Action pAction;
	};

	void AddItems(CMenuScreen* screen, std::initializer_list<SItem> items)
	{
		for (const SItem& i : items)
		{
			// Adding comes first because it creates the quad; position and size are silently
			// dropped while an item has no quad.
			CMenuItem* item = screen->AddItem(new CMenuItem(i.pszName));
			item->SetPosition(i.fX, i.fY);
			item->SetSize(i.fWidth, i.fHeight);
			item->SetAction(i.pAction);
		}
	}
} // namespace

bool CMenuManager::Create()
{
	// The layout step works on the backgrounds that the tree step creates, so the order matters.
	// Index 0 is the first screen added there.
	BuildTree();
	Layout();
	m_uCurrent = 0;
	return true;
}

void CMenuManager::BuildTree()
{
	CMenuScreen* main = AddScreen(new CMenuScreen("mainmenu"));
	AddItems(main, {{"play", 640, 454, 256, 128, ShowPlay},
	                {"help", 640, 558, 256, 128, ShowHelp},
	                {"credits", 640, 651, 512, 128, ShowCredits},
	                {"exit", 640, 752, 256, 128, Exit}});

	CMenuScreen* play = AddScreen(new CMenuScreen("play"));
	play->SetBack("mainmenu");
	AddItems(play, {{"players2", 640, 454, 512, 128, Players2},
	                {"players3", 640, 558, 512, 128, Players3},
	                {"players4", 640, 651, 512, 128, Players4}});

	CMenuScreen* mode = AddScreen(new CMenuScreenGameMode());
	mode->SetBack("play");
	AddItems(mode, {{"floebrawl", 640, 454, 512, 128, ModeFloebrawl},
	                {"deathmatch", 640, 558, 512, 128, ModeDeathmatch},
	                {"elimination", 640, 651, 512, 128, ModeElimination}});

	auto* select = static_cast<CMenuScreenCharacterSelect*>(AddScreen(new CMenuScreenCharacterSelect()));
	select->SetBack("gamemode");
	// Read while the tree is built, so the definitions must be loaded by then; without them the
	// portraits stay empty.
	CPlayerDefManager* definitions = g_pApplication ? g_pApplication->GetPlayerDefinitions() : nullptr;
	for (uint32_t k = 0; k < CMenuScreenCharacterSelect::kCharacters; ++k)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "character%u", k);
		auto* item = static_cast<CMenuItemCharacter*>(select->AddItem(new CMenuItemCharacter(name)));
		// Four columns, 174 apart, and two rows, 177 apart. Entry 5 is column 1, row 1, so its
		// centre is 552, 695. The character select relies on this order, as it uses a cursor value
		// directly as the item index.
		item->SetPosition(378.0f + 174.0f * float(k % 4), 518.0f + 177.0f * float(k / 4));
		item->SetSize(166.0f, 166.0f);
		CPlayerDefinition* definition = definitions ? definitions->GetDefinition(k) : nullptr;
		item->SetPortrait(definition ? definition->GetPortrait() : nullptr);
	}

	CMenuScreen* help = AddScreen(new CMenuScreen("help"));
	help->SetBack("mainmenu");
	// Has no size and shows nothing, but a screen without items ignores the activate command, so
	// this entry is what lets it lead on to the next help page.
	AddItems(help, {{"advance", 0, 0, 0, 0, ShowHelp2}});
	AddScreen(new CMenuScreen("help2"))->SetBack("help");
	AddScreen(new CMenuScreen("credits"))->SetBack("mainmenu");
	AddScreen(new CMenuScreenScoreboard());

	CMenuScreen* top = AddScreen(new CMenuScreenTopScores());
	AddItems(top, {{"continue", 640, 834, 512, 128, Rematch}, {"quit", 640, 938, 256.8f, 128, Quit}});

	CMenuScreen* pause = AddScreen(new CMenuScreenPause());
	AddItems(pause, {{"resume", 640, 654, 512, 128, Resume}, {"quit", 640, 758, 256.8f, 128, Quit}});

	// The constructor's own reset ran before there were portraits to colour, and the selectors can
	// be placed only once the portraits have quads and positions.
	select->Reset();
	select->PlaceSelectors();
}

void CMenuManager::Layout()
{
	const float width = menu::ScreenWidth(), height = menu::ScreenHeight();
	for (CMenuScreen* screen : m_Screens)
	{
		mxCQuad* background = screen->GetBackgroundQuad();
		if (!background)
			continue;
		// A back buffer 1920 wide gives a horizontal scale of 1.5 over the 1280 layout. The two
		// axes scale separately, so the picture fills the screen and is stretched if the
		// proportions differ. Items and selectors inherit this through their parent transform.
		background->m_Transform.m_Local.Scaling(width / menu::kLayoutWidth, height / menu::kLayoutHeight, 1.0f,
		                                        mxECombine::PostMultiply);
		background->SetPosition(width * 0.5f, height * 0.5f);
	}
	// The selectors sit on the portraits' final places.
	if (auto* select = dynamic_cast<CMenuScreenCharacterSelect*>(Find("characterselect")))
		select->PlaceSelectors();
}

CMenuScreen* CMenuManager::AddScreen(CMenuScreen* screen)
{
	if (!screen)
		return nullptr;
	m_Screens.push_back(screen);
	// The owner is set before Create runs, so a screen can already reach the manager there.
	screen->m_pOwner = this;
	screen->Create();
	return screen;
}

CMenuScreen* CMenuManager::Find(const char* name) const
{
	// Names are not checked for duplicates when added; the earliest screen wins, and a null name
	// matches nothing.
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
			// Only the index changes and no screen is freed, so an action may call this while the
			// old screen's Update is still running. The next Render call draws the new screen.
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
		// Destroy releases the pictures and items; the default destructor would free none of them.
		screen->Destroy();
		delete screen;
	}
	m_Screens.clear();
	m_uCurrent = 0;
}
