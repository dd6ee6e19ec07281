// mxCSprite.h -- one sprite of the sprite manager: the quad's rectangle placed by a 3-D transform and drawn with the
// scene's depth.
#pragma once

#include "engine/mxCTransform.h"
#include "engine/plugins/mxSQuadVertex.h"

#include <cstdint>

class mxCTexture;

class mxCSprite
{
public:
	// The centre in world space; rotation and scale are the caller's, in m_Transform.m_Local
	// (followed by m_Transform.UpdateWorld).
	void SetPosition(float x, float y, float z);
	void SetSize(float width, float height);
	void SetColor(uint32_t color);
	void SetUV(float leftU, float rightU, float topV, float bottomV);
	// Draws now with alpha blending; depth writes stay as the pass set them.
	void Draw();

	const char* GetName() const { return m_szName; }

	mxCTexture* m_pTexture;
	mxSQuadVertex m_aVertices[4];
	char m_szName[256];
	mxCTransform m_Transform;
};
