// CCamera.h -- the game's camera: an engine camera with a position and Euler angles that build its placement.
#pragma once

#include "engine/mxCVector3.h"

#include <cstdint>

class mxCCamera;

class CCamera
{
public:
	// Creates the engine camera (at the origin of the viewport, width × height pixels) and
	// makes it current. False, with a message, when the camera manager refuses.
	bool Create(const char* name, uint32_t width, uint32_t height, float fov, float aspect, float zNear, float zFar,
	            uint32_t projectionType);
	void Destroy();

	// Moves the camera at once (its transform is updated); the view follows at Update.
	void SetPosition(const mxCVector3& position);
	// Degrees about X (pitch), Y (yaw) and Z (roll), applied in that order.
	void SetRotation(const mxCVector3& rotation);
	// Placement from rotation and position, then view, projection and frustum planes.
	void Update();

	const mxCVector3& GetPosition() const { return m_Position; }
	const mxCVector3& GetRotation() const { return m_Rotation; }
	mxCCamera* GetCamera() const { return m_pCamera; }

private:
	void BuildLocal();

	mxCCamera* m_pCamera = nullptr;
	mxCVector3 m_Position = {0, 0, 0};
	mxCVector3 m_Rotation = {0, 0, 0};
};
