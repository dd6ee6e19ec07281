// mxCSprite.cpp -- placing, sizing, colouring and drawing one sprite in the 3-D scene.
#include "engine/plugins/mxCSprite.h"

#include "engine/plugins/mxCPluginSpriteManager.h"
#include "engine/plugins/mxQuadDraw.h"

// Uses the same origin-centred corners as the screen quads, but places them in the scene through a
// 3-D transform. Draw asks mxDrawQuad for world-space mode, which leaves depth writes and corner
// positions alone, and does nothing while the sprite manager or its vertex declaration is absent.
void mxCSprite::SetPosition(float x, float y, float z)
{
	m_Transform.m_Local.SetTranslation(mxCVector3(x, y, z));
	m_Transform.UpdateWorld(true);
}

void mxCSprite::SetSize(float width, float height)
{
	mxQuadCorners::SetSize(m_aVertices, width, height);
}

void mxCSprite::SetColor(uint32_t color)
{
	mxQuadCorners::SetColor(m_aVertices, color);
}

void mxCSprite::SetUV(float leftU, float rightU, float topV, float bottomV)
{
	mxQuadCorners::SetUV(m_aVertices, leftU, rightU, topV, bottomV);
}

void mxCSprite::Draw()
{
	mxCPluginSpriteManager* manager = mxCPluginSpriteManager::GetInstance();
	if (!manager || !manager->GetVertexDecl())
		return;
	mxDrawQuad(m_aVertices, m_Transform.m_World, m_pTexture, manager->GetVertexDecl(), false);
}
