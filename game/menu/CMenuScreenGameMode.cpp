// CMenuScreenGameMode.cpp -- the mode screen's explaining pictures.
#include "game/menu/CMenuScreenGameMode.h"

#include "engine/plugins/mxCQuad.h"
#include "game/menu/CMenuItem.h"
#include "game/menu/MenuLinks.h"

#include <string>

// Draws a single quad once for each mode over the base screen, each time with that mode's picture
// and an alpha from the highlight of the menu item at the same index, so items and pictures must
// keep the same order.
bool CMenuScreenGameMode::Create()
{
	CMenuScreen::Create();
	m_pModeQuad = menu::CreateQuad("modequad", 0.0f, 0.0f, 1280.0f, 512.0f, 0xFFFFFFFFu, nullptr);
	AttachQuad(m_pModeQuad, 640.0f, 564.0f);
	for (uint32_t i = 0; i < kModes; ++i)
		m_apModePictures[i] = menu::LoadTexture(("menu/mode" + std::to_string(i + 1) + ".tga").c_str());
	return true;
}

void CMenuScreenGameMode::Destroy()
{
	DetachQuad(m_pModeQuad);
	for (mxCTexture*& picture : m_apModePictures)
		menu::DestroyTexture(picture);
	CMenuScreen::Destroy();
}

void CMenuScreenGameMode::Render()
{
	CMenuScreen::Render();
	if (!m_pModeQuad)
		return;
	for (uint32_t i = 0; i < kModes && i < m_Items.size(); ++i)
	{
		m_pModeQuad->m_pTexture = m_apModePictures[i];
		// The highlight, 0 to 1, becomes the top byte of the colour: 0.5 gives 127, hence
		// 0x7FFFFFFF, white at about half opacity.
		const uint32_t alpha = uint32_t(m_Items[i]->GetHighlight() * 255.0f);
		m_pModeQuad->SetColor((alpha << 24) | 0x00FFFFFFu);
		m_pModeQuad->Draw();
	}
}
