// mxSQuadVertex.h -- the 24-byte vertex of quads and sprites, and the corner arithmetic both share.
#pragma once

#include <cstdint>

// Position (z always 0), A8R8G8B8 colour, one texture coordinate; the layout of the
// device's screen vertex.
struct mxSQuadVertex
{
	float x, y, z;
	uint32_t uColor;
	float u, v;
};
static_assert(sizeof(mxSQuadVertex) == 24, "quad vertices are 24 bytes");

// Corners in strip order: top left, top right, bottom left, bottom right.
namespace mxQuadCorners
{
	// Centred on the origin: the record's transform places it.
	inline void SetSize(mxSQuadVertex (&v)[4], float width, float height)
	{
		const float hw = width * 0.5f, hh = height * 0.5f;
		v[0].x = -hw, v[0].y = -hh;
		v[1].x = hw, v[1].y = -hh;
		v[2].x = -hw, v[2].y = hh;
		v[3].x = hw, v[3].y = hh;
		for (mxSQuadVertex& c : v)
			c.z = 0.0f;
	}

	inline void SetColor(mxSQuadVertex (&v)[4], uint32_t color)
	{
		for (mxSQuadVertex& c : v)
			c.uColor = color;
	}

	inline void SetUV(mxSQuadVertex (&v)[4], float leftU, float rightU, float topV, float bottomV)
	{
		v[0].u = leftU, v[0].v = topV;
		v[1].u = rightU, v[1].v = topV;
		v[2].u = leftU, v[2].v = bottomV;
		v[3].u = rightU, v[3].v = bottomV;
	}

	inline void Shift(mxSQuadVertex (&v)[4], float d)
	{
		for (mxSQuadVertex& c : v)
		{
			c.x += d;
			c.y += d;
		}
	}
} // namespace mxQuadCorners
