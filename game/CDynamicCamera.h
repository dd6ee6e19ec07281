// CDynamicCamera.h -- the follow camera: eases the round's camera so that every focus point fits the view.
//
// The camera's orientation is left as the round start set it; only its position moves.
// Easing runs in fixed 1/60-second steps, whatever the frame rate, so the path the camera
// takes is the same at 30 and at 120 frames per second.
#pragma once

#include "engine/mxCVector3.h"
#include "game/CCamera.h"

#include <vector>

class CDynamicCamera
{
public:
	static constexpr float kStep = 1.0f / 60.0f;

	// mainCamera is the camera this object moves (the application's 3D camera); it must
	// outlive this object or be replaced before it goes.
	bool Create(CCamera* mainCamera);
	bool Destroy();

	// The caller owns the point and removes it before the point goes away. weight is the
	// margin in world units kept around the point along the camera's right and up axes.
	void AddFocusPoint(const mxCVector3* point, float weight);
	// Every entry with this pointer; a pointer that is not in the list changes nothing.
	void RemoveFocusPoint(const mxCVector3* point);
	void ClearFocusPoints();
	// The fraction of the remaining way covered per 1/60-second step.
	void SetSmoothing(float smoothing) { m_fSmoothing = smoothing; }
	float GetSmoothing() const { return m_fSmoothing; }
	void SyncFrustumCamera();

	void Update(float dt);

	size_t GetFocusPointCount() const { return m_FocusPoints.size(); }
	float GetStepTime() const { return m_fStepTime; }
	// The position one easing step heads for (all points framed), from the main camera's
	// current rotation; false without focus points or when the framing planes do not meet.
	bool ComputeTarget(mxCVector3& target);

private:
	struct SFocusPoint
	{
		const mxCVector3* pPoint;
		float fWeight;
	};

	std::vector<SFocusPoint> m_FocusPoints;
	CCamera m_FrustumCamera;
	CCamera* m_pMainCamera = nullptr;
	float m_fStepTime = 0.0f;
	float m_fSmoothing = 0.0f;
	// Four margin points per focus point, rebuilt every step.
	std::vector<mxCVector3> m_Points;
};
