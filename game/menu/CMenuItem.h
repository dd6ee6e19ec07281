// CMenuItem.h -- one entry of a menu screen: a picture with its normal upper half and its highlighted lower half, and an action.
#pragma once

#include <cstdint>
#include <string>

class mxCQuad;
class mxCTexture;
class CMenuScreen;

class CMenuItem
{
public:
	using Action = void (*)();

	explicit CMenuItem(const char* name) : m_Name(name ? name : "") {}
	virtual ~CMenuItem() = default;

	// Loads "menu/<screen>_<item>.tga" and makes the quad "menu_<screen>_<item>", 320 × 80,
	// hung under the screen's background. Needs the screen set (CMenuScreen::AddItem does it).
	virtual bool Create();
	virtual bool Destroy();
	// The selected item lights up at 10 per second, the others fade at 3 per second.
	virtual void Update(float dt);
	// The normal half, then the highlighted half over it at the highlight's opacity.
	virtual void Render();
	virtual void Activate();

	// Layout units: the centre in the 1280 × 1024 layout space, the size.
	void SetPosition(float x, float y);
	void SetSize(float width, float height);
	void SetAction(Action action) { m_pAction = action; }

	const std::string& GetName() const { return m_Name; }
	mxCQuad*     GetQuad() const { return m_pQuad; }
	mxCTexture*  GetTexture() const { return m_pTexture; }
	CMenuScreen* GetScreen() const { return m_pScreen; }
	float        GetHighlight() const { return m_fHighlight; }
	Action       GetAction() const { return m_pAction; }

protected:
	friend class CMenuScreen;

	// "menu_<screen>_<item>"
	std::string QuadName() const;
	// Hangs the quad under the screen's background transform.
	void Attach();

	std::string  m_Name;
	mxCQuad*     m_pQuad = nullptr;
	mxCTexture*  m_pTexture = nullptr;
	CMenuScreen* m_pScreen = nullptr;
	float        m_fHighlight = 0.0f;
	Action       m_pAction = nullptr;
};
