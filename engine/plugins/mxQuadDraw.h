// mxQuadDraw.h -- the one draw of a quad or sprite rectangle, with the states it sets and restores.
#pragma once

#include "engine/plugins/mxSQuadVertex.h"

class mxCMatrix;
class mxCTexture;

namespace gfx
{
	struct VertexDecl;
}

// Screen space: shifted by half a pixel so texel centres meet pixel centres, depth writes off
// while drawing, maximum anisotropy 1. World space (sprites): no shift, depth writes as they
// are, the core's anisotropy. Without a device nothing happens.
void mxDrawQuad(mxSQuadVertex (&vertices)[4], const mxCMatrix& world, const mxCTexture* texture, gfx::VertexDecl* decl,
                bool screenSpace);

// Sets the position, size, colour, uv and texture of a fresh record.
template <class TRecord>
void mxInitQuadRecord(TRecord& r, float width, float height, uint32_t color, mxCTexture* texture)
{
	mxQuadCorners::SetSize(r.m_aVertices, width, height);
	mxQuadCorners::SetColor(r.m_aVertices, color);
	mxQuadCorners::SetUV(r.m_aVertices, 0.0f, 1.0f, 0.0f, 1.0f);
	r.m_pTexture = texture;
}
