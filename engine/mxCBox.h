// mxCBox.h -- axis-aligned bounding box (minimum and maximum corner).
#pragma once

#include "engine/mxCVector3.h"

class mxCBox
{
public:
	mxCVector3 m_vMin;
	mxCVector3 m_vMax;

	mxCBox() = default;
	constexpr mxCBox(const mxCVector3& minimum, const mxCVector3& maximum) : m_vMin(minimum), m_vMax(maximum) {}

	void Set(const mxCVector3& minimum, const mxCVector3& maximum)
	{
		m_vMin = minimum;
		m_vMax = maximum;
	}
	void Set(const mxCBox& b) { *this = b; }
	// An empty box that the first Include makes a point.
	void SetEmpty()
	{
		m_vMin.Set(3.402823466e+38f);
		m_vMax.Set(-3.402823466e+38f);
	}
	bool IsEmpty() const { return m_vMin.x > m_vMax.x || m_vMin.y > m_vMax.y || m_vMin.z > m_vMax.z; }
	// Grows the box to take in p.
	void Include(const mxCVector3& p)
	{
		for (unsigned i = 0; i < 3; ++i)
		{
			if (p[i] < m_vMin[i])
				m_vMin[i] = p[i];
			if (p[i] > m_vMax[i])
				m_vMax[i] = p[i];
		}
	}

	mxCVector3 GetCenter() const { return (m_vMin + m_vMax) * 0.5f; }
	mxCVector3 GetSize() const { return m_vMax - m_vMin; }

	// Faces included.
	bool Contains(const mxCVector3& p) const { return p.IsInRange(m_vMin, m_vMax); }
	// Boxes that share only a face count as touching.
	bool Intersects(const mxCBox& b) const
	{
		return m_vMin.x <= b.m_vMax.x && b.m_vMin.x <= m_vMax.x && m_vMin.y <= b.m_vMax.y && b.m_vMin.y <= m_vMax.y &&
		       m_vMin.z <= b.m_vMax.z && b.m_vMin.z <= m_vMax.z;
	}
};
