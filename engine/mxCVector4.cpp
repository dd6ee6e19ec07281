// mxCVector4.cpp -- plane intersection and colour conversion of the four-float vector.
#include "engine/mxCVector4.h"

#include <type_traits>

static_assert(sizeof(mxCVector4) == 16 && std::is_trivially_copyable_v<mxCVector4> &&
                  std::is_standard_layout_v<mxCVector4>,
              "mxCVector4 is handed to effects as a float4 and embedded in zero-filled records");

bool mxCVector4::IntersectPlane(const mxCVector4& other, mxCVector3& direction, mxCVector3& point) const
{
	const mxCVector3 m(x, y, z);
	const mxCVector3 k(other.x, other.y, other.z);
	// Written so that a NaN normal also counts as "no line".
	if (!(1.0f - std::fabs(m.Dot(k)) > 1e-6f))
		return false;

	mxCVector3 lineDirection;
	lineDirection.Cross(m, k);
	const mxCVector3 q = m * w; // foot of this plane's normal: a point on this plane
	mxCVector3 inPlane;
	inPlane.Cross(lineDirection, m); // runs within this plane, across the line
	const float kw = k.Dot(inPlane);
	// Only reachable with normals that are not unit length: the cosine test above assumes
	// unit normals, and a zero kw would put the point at infinity.
	if (kw == 0.0f)
		return false;
	const float s = -(k.Dot(q) - other.w) / kw;
	direction = lineDirection;
	point.MultiplyAdd(q, inPlane, s);
	return true;
}

void mxCVector4::SetColor(uint32_t argb)
{
	const float inv = 1.0f / 255.0f;
	Set(static_cast<float>((argb >> 16) & 0xFF) * inv, static_cast<float>((argb >> 8) & 0xFF) * inv,
	    static_cast<float>(argb & 0xFF) * inv, static_cast<float>(argb >> 24) * inv);
}

uint32_t mxCVector4::GetColor() const
{
	auto toByte = [](float c) -> uint32_t
	{
		// The negated test also sends NaN to 0.
		if (!(c > 0.0f))
			return 0;
		if (c >= 1.0f)
			return 255;
		return static_cast<uint32_t>(c * 255.0f + 0.5f);
	};
	return (toByte(w) << 24) | (toByte(x) << 16) | (toByte(y) << 8) | toByte(z);
}
