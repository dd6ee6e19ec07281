// mxCQuad.cpp -- placing, sizing, colouring and drawing one screen-space quad.
#include "engine/plugins/mxCQuad.h"

#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxQuadDraw.h"

// Keeps the rectangle as four corners centred on the origin and places it through the transform,
// so resizing leaves the centre where it is. Draw passes both to mxDrawQuad in screen-space mode,
// and draws nothing until the quad manager exists and has a vertex declaration.
void mxCQuad::SetPosition(float x, float y)
{
	m_Transform.m_Local.SetTranslation(mxCVector3(x, y, 0.0f));
	m_Transform.UpdateWorld(true);
}

void mxCQuad::SetSize(float width, float height)
{
	mxQuadCorners::SetSize(m_aVertices, width, height);
}

void mxCQuad::SetColor(uint32_t color)
{
	mxQuadCorners::SetColor(m_aVertices, color);
}

void mxCQuad::SetUV(float leftU, float rightU, float topV, float bottomV)
{
	mxQuadCorners::SetUV(m_aVertices, leftU, rightU, topV, bottomV);
}

void mxCQuad::Draw()
{
	mxCPluginQuadManager* manager = mxCPluginQuadManager::GetInstance();
	if (!manager || !manager->GetVertexDecl())
		return;
	mxDrawQuad(m_aVertices, m_Transform.m_World, m_pTexture, manager->GetVertexDecl(), true);
}
