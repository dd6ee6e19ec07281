// mxCSphere.h -- bounding sphere (centre, radius) of models, meshes, zones and lights.
#pragma once

#include "engine/mxCMatrix.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"

#include <cstdint>

class mxCSphere
{
public:
	mxCVector3 m_vCenter;
	float m_fRadius;

	mxCSphere() = default;
	constexpr mxCSphere(const mxCVector3& center, float radius) : m_vCenter(center), m_fRadius(radius) {}

	void Set(const mxCVector3& center, float radius)
	{
		m_vCenter = center;
		m_fRadius = radius;
	}
	void Set(const mxCSphere& s) { *this = s; }

	// Centre as a point, radius × the matrix's largest axis scale (so a non-uniform scale
	// gives a sphere that still encloses the transformed one).
	void Transform(const mxCSphere& s, const mxCMatrix& m)
	{
		m_vCenter.TransformPoint(s.m_vCenter, m);
		m_fRadius = s.m_fRadius * m.GetLargestAxisScale();
	}
	void Transform(const mxCMatrix& m) { Transform(*this, m); }

	// True when the squared distance of the centres is less than the square of the summed
	// radii: spheres that only touch do not overlap.
	bool Intersects(const mxCSphere& other) const
	{
		const float r = m_fRadius + other.m_fRadius;
		return (m_vCenter - other.m_vCenter).LengthSquared() < r * r;
	}

	// Against planes held as (unit normal, distance) with normal · p = distance and the
	// inside where normal · p − distance ≥ 0 (the camera's frustum planes, portal planes):
	// true unless the sphere lies wholly outside one of them (normal · c − d ≤ −r).
	bool IsInsidePlanes(const mxCVector4* planes, uint32_t count) const
	{
		for (uint32_t i = 0; i < count; ++i)
			if (!(planes[i].DotNormal(m_vCenter) - planes[i].w > -m_fRadius))
				return false;
		return true;
	}
};
