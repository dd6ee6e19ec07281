// CDynamicCamera.cpp -- framing the focus points by moving the side planes of the view onto them.
#include "game/CDynamicCamera.h"

#include "engine/mxCCamera.h"
#include "engine/mxCMatrix.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"

#include <algorithm>

// Eases the main camera towards the spot from which every focus point fits the view, changing its
// position and leaving its rotation alone. Update banks frame time and, for each whole step, asks
// ComputeTarget for that spot and covers a fraction of the way. ComputeTarget reads plane
// directions and axes from a separate helper camera, which is turned like the main one first.
// Focus points are kept as pointers and read anew each step, so moving points are followed without
// further calls.
bool CDynamicCamera::Create(CCamera* mainCamera)
{
	m_pMainCamera = mainCamera;
	m_fStepTime = 0.0f;
	const int32_t width = g_pApplication ? g_pApplication->GetWidth() : 800;
	const int32_t height = g_pApplication ? g_pApplication->GetHeight() : 600;
	if (!m_FrustumCamera.Create("Frustum Camera", uint32_t(width), uint32_t(height), 73.74f,
	                            float(width) / float(height), 0.1f, 1024.0f, 0))
		return false;
	if (mainCamera)
	{
		m_FrustumCamera.SetPosition(mainCamera->GetPosition());
		m_FrustumCamera.SetRotation(mainCamera->GetRotation());
	}
	return true;
}

bool CDynamicCamera::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CDynamicCamera\n");
	m_FrustumCamera.Destroy();
	m_FocusPoints.clear();
	m_Points.clear();
	m_pMainCamera = nullptr;
	m_fStepTime = 0.0f;
	m_fSmoothing = 0.0f;
	return true;
}

void CDynamicCamera::AddFocusPoint(const mxCVector3* point, float weight)
{
	// A null pointer is dropped here because ComputeTarget dereferences each entry without a
	// check.
	if (point)
		m_FocusPoints.push_back({point, weight});
}

void CDynamicCamera::RemoveFocusPoint(const mxCVector3* point)
{
	std::erase_if(m_FocusPoints, [point](const SFocusPoint& f) { return f.pPoint == point; });
}

void CDynamicCamera::ClearFocusPoints()
{
	m_FocusPoints.clear();
}

void CDynamicCamera::SyncFrustumCamera()
{
	// Only the position is copied; ComputeTarget brings the rotation over itself.
	if (m_pMainCamera)
		m_FrustumCamera.SetPosition(m_pMainCamera->GetPosition());
}

bool CDynamicCamera::ComputeTarget(mxCVector3& target)
{
	mxCCamera* frustum = m_FrustumCamera.GetCamera();
	if (m_FocusPoints.empty() || !m_pMainCamera || !frustum)
		return false;

	m_FrustumCamera.SetRotation(m_pMainCamera->GetRotation());
	m_FrustumCamera.Update();
	const mxCMatrix& world = frustum->m_Transform.m_World;
	const mxCVector3 right = world.GetRow(0);
	const mxCVector3 up = world.GetRow(1);

	m_Points.resize(m_FocusPoints.size() * 4);
	for (size_t i = 0; i < m_FocusPoints.size(); ++i)
	{
		const mxCVector3& p = *m_FocusPoints[i].pPoint;
		const float w = m_FocusPoints[i].fWeight;
		m_Points[4 * i + 0] = p + right * w;
		m_Points[4 * i + 1] = p - right * w;
		m_Points[4 * i + 2] = p + up * w;
		m_Points[4 * i + 3] = p - up * w;
	}

	// Each side plane (left, right, top, bottom) is pushed out to the point farthest outside it.
	mxCVector4 planes[4];
	for (unsigned k = 0; k < 4; ++k)
	{
		const mxCVector4& n = frustum->m_aFrustum[k];
		// The smallest dot product decides: with 5, 2 and 7 the plane gets d = 2, and the other
		// points lie on its inner side.
		float d = n.DotNormal(m_Points[0]);
		for (size_t j = 1; j < m_Points.size(); ++j)
			d = std::min(d, n.DotNormal(m_Points[j]));
		planes[k].Set(n.x, n.y, n.z, d);
	}

	mxCVector3 direction, onVertical, onHorizontal;
	if (!planes[0].IntersectPlane(planes[1], direction, onVertical) ||
	    !planes[2].IntersectPlane(planes[3], direction, onHorizontal))
		return false;
	mxCMatrix inverse;
	if (!inverse.Invert(world))
		return false;
	mxCVector3 a, b;
	// The left and right planes meet in a line along the camera's up axis, so that point settles
	// only x and z; the top and bottom pair settles only y and z. Going to camera space lets x and
	// y be picked separately.
	a.TransformPoint(onVertical, inverse);
	b.TransformPoint(onHorizontal, inverse);
	// The farther back of the two solutions fits both the width and the height.
	const mxCVector3 local(a.x, b.y, std::min(a.z, b.z));
	target.TransformPoint(local, world);
	return true;
}

void CDynamicCamera::Update(float dt)
{
	// No time is banked while there is nothing to frame, so the first focus point does not set off
	// a burst of overdue steps.
	if (m_FocusPoints.empty() || !m_pMainCamera)
		return;
	m_fStepTime += dt;
	// The remainder carries over: a frame of 0.04 seconds runs two steps and leaves about 0.0067
	// for the next.
	while (m_fStepTime >= kStep)
	{
		mxCVector3 target;
		if (ComputeTarget(target))
		{
			const mxCVector3& position = m_pMainCamera->GetPosition();
			m_pMainCamera->SetPosition(position + (target - position) * m_fSmoothing);
		}
		m_fStepTime -= kStep;
	}
}
