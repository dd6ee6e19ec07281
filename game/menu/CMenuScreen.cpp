// CMenuScreen.cpp -- a menu screen's pictures, selection, back and activate commands, and its navigation.
#include "game/menu/CMenuScreen.h"

#include "engine/plugins/mxCQuad.h"
#include "game/menu/CMenuItem.h"
#include "game/menu/CMenuManager.h"
#include "game/menu/MenuLinks.h"

// Runs a menu page: a background with its items drawn over it, one selected index, and commands
// read from pads and keyboard. Update lets the items animate and then reads the input, so a
// changed selection shows in their highlights from the next update. Commands end in the selected
// item's action or in a switch to the back screen through the owner. The background must exist
// before items are added, because their quads attach to it.
bool CMenuScreen::Create()
{
	const std::string texture = "menu/" + m_Name + ".tga";
	m_pBackgroundTexture = menu::LoadTexture(texture.c_str());
	m_pBackground = menu::CreateQuad(("menu_" + m_Name).c_str(), 0.0f, 0.0f, menu::kLayoutWidth, menu::kLayoutHeight,
	                                 0xFFFFFFFFu, m_pBackgroundTexture);
	// With no direction remembered, one already held at the first update counts as a new push.
	for (uint32_t i = 0; i < kPadSlots; ++i)
		m_auPreviousHat[i] = m_auPreviousStick[i] = menu::kDirectionNone;
	return true;
}

void CMenuScreen::Destroy()
{
	menu::DestroyTexture(m_pBackgroundTexture);
	for (CMenuItem* item : m_Items)
	{
		// The item takes its quad off the background here, which is why the background quad is
		// destroyed after this loop.
		item->Destroy();
		delete item;
	}
	m_Items.clear();
	menu::DestroyQuad(m_pBackground);
	m_uSelected = 0;
}

CMenuItem* CMenuScreen::AddItem(CMenuItem* item)
{
	if (!item)
		return nullptr;
	m_Items.push_back(item);
	item->m_pScreen = this;
	item->Create();
	return item;
}

void CMenuScreen::AttachQuad(mxCQuad* quad, float layoutX, float layoutY)
{
	if (!quad)
		return;
	if (m_pBackground)
		m_pBackground->m_Transform.AddChild(&quad->m_Transform);
	quad->SetPosition(layoutX - 640.0f, layoutY - 512.0f);
}

void CMenuScreen::DetachQuad(mxCQuad*& quad)
{
	if (quad)
		quad->m_Transform.Detach();
	menu::DestroyQuad(quad);
}

void CMenuScreen::SelectPrevious()
{
	if (m_Items.empty())
		return;
	// With four items, 0 goes to 3. An index past the end, which SetSelected does not reject, also
	// lands on the last item.
	m_uSelected = m_uSelected == 0 || m_uSelected >= m_Items.size() ? uint32_t(m_Items.size() - 1) : m_uSelected - 1;
}

void CMenuScreen::SelectNext()
{
	if (m_Items.empty())
		return;
	m_uSelected = m_uSelected + 1 >= m_Items.size() ? 0 : m_uSelected + 1;
}

bool CMenuScreen::Back()
{
	if (m_Back.empty())
		return false;
	if (m_pOwner)
		m_pOwner->GoTo(m_Back.c_str());
	menu::PlaySound("menu_back", 1.0f);
	return true;
}

bool CMenuScreen::Activate()
{
	if (m_Items.empty())
		return false;
	menu::PlaySound("menu_forward", 1.0f);
	if (CMenuItem* item = GetSelectedItem())
		item->Activate();
	return true;
}

void CMenuScreen::UpdateItems(float dt)
{
	for (CMenuItem* item : m_Items)
		item->Update(dt);
}

void CMenuScreen::Update(float dt)
{
	UpdateItems(dt);
	Navigate();
}

void CMenuScreen::Navigate()
{
	const uint32_t pads = menu::MenuPadCount();
	for (uint32_t i = 0; i < pads; ++i)
	{
		const uint32_t hat = menu::PadHat(i);
		const uint32_t stick = menu::PadStick(i);
		// Hat and stick share one condition, so pushing both up in the same frame moves the
		// selection by one step only.
		if ((m_auPreviousHat[i] != 0 && hat == 0) || (m_auPreviousStick[i] != 0 && stick == 0))
			SelectPrevious();
		if ((m_auPreviousHat[i] != 180 && hat == 180) || (m_auPreviousStick[i] != 180 && stick == 180))
			SelectNext();
		m_auPreviousHat[i] = hat;
		m_auPreviousStick[i] = stick;
		// After a back or an activation the rest of the frame's input is skipped, so one frame
		// cannot also run a command from a later pad or the keyboard. Back returns false on a
		// screen without a back name, and button 0 is then still tried.
		if (menu::PadButtonPressed(i, 1) && Back())
			return;
		if (menu::PadButtonPressed(i, 0) && Activate())
			return;
	}

	if (menu::KeyPressed(menu::kKeyUp))
		SelectPrevious();
	if (menu::KeyPressed(menu::kKeyDown))
		SelectNext();
	// Escape wins over Enter when both are pressed, unless there is no screen to go back to.
	const bool backed = menu::KeyPressed(menu::kKeyEscape) && Back();
	if (!backed && menu::KeyPressed(menu::kKeyEnter))
		Activate();
}

void CMenuScreen::Render()
{
	if (m_pBackground)
		m_pBackground->Draw();
	for (CMenuItem* item : m_Items)
		item->Render();
}
