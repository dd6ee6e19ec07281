// CMenuScreen.h -- base of the menu screens: a full-screen background picture, an ordered list of items, one selected, and the
// navigation by the first four pads and the keyboard.
//
// Screens do not stack: each names the screen its back command shows, and actions switch
// screens by name through the manager. Everything is laid out in a 1280 × 1024 space; the
// background quad carries the scale to the real screen and every other quad of the screen
// hangs under it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class mxCQuad;
class mxCTexture;
class CMenuItem;
class CMenuManager;

class CMenuScreen
{
public:
	static constexpr uint32_t kPadSlots = 4;

	explicit CMenuScreen(const char* name) : m_Name(name ? name : "") {}
	virtual ~CMenuScreen() = default;

	// Background texture "menu/<name>.tga" and quad "menu_<name>"; the manager's layout
	// step places and scales it.
	virtual bool Create();
	// Items first go with the background they hang under.
	virtual void Destroy();
	// Items, then the navigation.
	virtual void Update(float dt);
	// Background, then the items in order.
	virtual void Render();

	// Takes ownership; sets the item's screen and creates it.
	CMenuItem* AddItem(CMenuItem* item);
	void SetBack(const char* name) { m_Back = name ? name : ""; }
	void SetSelected(uint32_t index) { m_uSelected = index; }
	// Wrap around; nothing on a screen without items. Silent.
	void SelectPrevious();
	void SelectNext();
	// Shows the back screen with "menu_back"; false without one.
	bool Back();
	// Runs the selected item with "menu_forward"; false without items.
	bool Activate();

	uint32_t GetSelected() const { return m_uSelected; }
	CMenuItem* GetSelectedItem() const { return m_uSelected < m_Items.size() ? m_Items[m_uSelected] : nullptr; }
	CMenuItem* GetItem(uint32_t index) const { return index < m_Items.size() ? m_Items[index] : nullptr; }
	uint32_t GetItemCount() const { return uint32_t(m_Items.size()); }
	const std::string& GetName() const { return m_Name; }
	const std::string& GetBack() const { return m_Back; }
	CMenuManager* GetOwner() const { return m_pOwner; }
	mxCQuad* GetBackgroundQuad() const { return m_pBackground; }
	mxCTexture* GetBackgroundTexture() const { return m_pBackgroundTexture; }

protected:
	friend class CMenuManager;

	void UpdateItems(float dt);
	// The pads' and the keyboard's commands of this frame.
	void Navigate();
	// Hangs a quad of the screen under the background, at a layout position.
	void AttachQuad(mxCQuad* quad, float layoutX, float layoutY);
	void DetachQuad(mxCQuad*& quad);

	std::string m_Name;
	std::string m_Back;
	CMenuManager* m_pOwner = nullptr;
	mxCQuad* m_pBackground = nullptr;
	mxCTexture* m_pBackgroundTexture = nullptr;
	std::vector<CMenuItem*> m_Items;
	uint32_t m_uSelected = 0;
	// Per pad slot: what the hat and the stick said last frame, so that only a change into
	// a direction moves the selection.
	uint32_t m_auPreviousHat[kPadSlots] = {};
	uint32_t m_auPreviousStick[kPadSlots] = {};
};
