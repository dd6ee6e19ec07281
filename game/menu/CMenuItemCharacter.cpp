// CMenuItemCharacter.cpp -- a portrait item: its quad and its single draw.
#include "game/menu/CMenuItemCharacter.h"

#include "engine/mxLog.h"
#include "engine/plugins/mxCQuad.h"
#include "game/menu/MenuLinks.h"

// Makes a portrait entry that loads no picture: Create leaves the quad untextured, SetPortrait
// puts in a texture made elsewhere, and Render draws it without a highlight pass.
bool CMenuItemCharacter::Create()
{
	m_pQuad = menu::CreateQuad(QuadName().c_str(), 0.0f, 0.0f, 320.0f, 80.0f, 0xFFFFFFFFu, nullptr);
	mxLOGCONTEXT;
	mxLog("Adding parent for CMenuItem %s\n", m_Name.c_str());
	Attach();
	// Stays null, so the inherited Destroy finds no portrait here to release.
	m_pTexture = nullptr;
	m_fHighlight = 0.0f;
	return true;
}

void CMenuItemCharacter::Render()
{
	if (m_pQuad)
		m_pQuad->Draw();
}

void CMenuItemCharacter::SetPortrait(mxCTexture* portrait)
{
	if (m_pQuad)
		m_pQuad->m_pTexture = portrait;
}
