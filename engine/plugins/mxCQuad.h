// mxCQuad.h -- one screen-space quad of the quad manager: a textured, coloured rectangle placed in pixels.
#pragma once

#include "engine/mxCTransform.h"
#include "engine/plugins/mxSQuadVertex.h"

#include <cstdint>

class mxCTexture;

class mxCQuad
{
public:
	// The centre, in pixels of the screen-space pass ((0, 0) top left).
	void SetPosition(float x, float y);
	void SetSize(float width, float height);
	// All four corners.
	void SetColor(uint32_t color);
	void SetUV(float leftU, float rightU, float topV, float bottomV);
	// Draws now, alpha blended without depth writes, inside the caller's screen-space pass.
	void Draw();

	const char* GetName() const { return m_szName; }

	mxCTexture* m_pTexture; // not owned; null draws the vertex colour alone
	mxSQuadVertex m_aVertices[4];
	char m_szName[256];
	mxCTransform m_Transform; // its translation is the centre
};
