// CMenuScreen.h -- base of the menu screens: a named screen with its back screen and its selected entry.
//
// The screens' pictures, items and navigation are built with the menus; the round's flow
// only names screens, shows them and selects their first entry.
#pragma once

#include <cstdint>
#include <string>

class CMenuManager;

class CMenuScreen
{
public:
	explicit CMenuScreen(const char* name) : m_Name(name ? name : "") {}
	virtual ~CMenuScreen() = default;

	virtual bool Create() { return true; }
	virtual void Destroy() {}
	virtual void Update(float) {}
	virtual void Render() {}

	void SetBack(const char* name) { m_Back = name ? name : ""; }
	void SetSelected(uint32_t index) { m_uSelected = index; }
	uint32_t GetSelected() const { return m_uSelected; }
	const std::string& GetName() const { return m_Name; }
	const std::string& GetBack() const { return m_Back; }
	CMenuManager* GetOwner() const { return m_pOwner; }

private:
	friend class CMenuManager;

	std::string m_Name;
	std::string m_Back;
	CMenuManager* m_pOwner = nullptr;
	uint32_t m_uSelected = 0;
};
