// CMenuItem.cpp -- a menu entry's picture, highlight and action.
#include "game/menu/CMenuItem.h"

#include "engine/mxLog.h"
#include "engine/plugins/mxCQuad.h"
#include "game/menu/CMenuScreen.h"
#include "game/menu/MenuLinks.h"

#include <algorithm>

// Draws a menu entry from one texture that holds both of its looks, and runs a plain function when
// the entry is chosen. Create needs the screen pointer first, because the texture name, the quad
// name and the parent transform all come from it. Update moves the highlight by the screen's
// selection, and Render turns that value into the opacity of a second draw.
std::string CMenuItem::QuadName() const
{
	return "menu_" + (m_pScreen ? m_pScreen->GetName() : std::string()) + "_" + m_Name;
}

void CMenuItem::Attach()
{
	mxCQuad* background = m_pScreen ? m_pScreen->GetBackgroundQuad() : nullptr;
	if (m_pQuad && background)
		background->m_Transform.AddChild(&m_pQuad->m_Transform);
}

bool CMenuItem::Create()
{
	const std::string texture = "menu/" + (m_pScreen ? m_pScreen->GetName() : std::string()) + "_" + m_Name + ".tga";
	m_pTexture = menu::LoadTexture(texture.c_str());
	if (!m_pTexture)
	{
		mxLOGCONTEXT;
		mxLogWarning("Texture for menu item %s (%s) did not load!\n", m_Name.c_str(), texture.c_str());
	}
	m_pQuad = menu::CreateQuad(QuadName().c_str(), 0.0f, 0.0f, 320.0f, 80.0f, 0xFFFFFFFFu, m_pTexture);
	Attach();
	m_fHighlight = 0.0f;
	return true;
}

bool CMenuItem::Destroy()
{
	// The quad leaves its parent first, so the background's transform keeps no child that is about
	// to go.
	if (m_pQuad)
		m_pQuad->m_Transform.Detach();
	menu::DestroyTexture(m_pTexture);
	menu::DestroyQuad(m_pQuad);
	return true;
}

void CMenuItem::Update(float dt)
{
	const bool selected = m_pScreen && m_pScreen->GetSelectedItem() == this;
	m_fHighlight += selected ? 10.0f * dt : -3.0f * dt;
	m_fHighlight = std::clamp(m_fHighlight, 0.0f, 1.0f);
}

void CMenuItem::Render()
{
	if (!m_pQuad)
		return;
	m_pQuad->SetColor(0xFFFFFFFFu);
	m_pQuad->SetUV(0.0f, 1.0f, 0.0f, 0.5f);
	m_pQuad->Draw();
	// A highlight of 0.5 gives 127, so the colour becomes 0x7FFFFFFF: half-opaque white.
	const uint32_t alpha = uint32_t(m_fHighlight * 255.0f);
	m_pQuad->SetColor((alpha << 24) | 0x00FFFFFFu);
	m_pQuad->SetUV(0.0f, 1.0f, 0.5f, 1.0f);
	m_pQuad->Draw();
}

void CMenuItem::Activate()
{
	if (m_pAction)
		m_pAction();
}

void CMenuItem::SetPosition(float x, float y)
{
	// The quad's parent is centred on the layout, so the layout point 640, 512 becomes the local
	// 0, 0.
	if (m_pQuad)
		m_pQuad->SetPosition(x - 640.0f, y - 512.0f);
}

void CMenuItem::SetSize(float width, float height)
{
	if (m_pQuad)
		m_pQuad->SetSize(width, height);
}
