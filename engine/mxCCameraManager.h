// mxCCameraManager.h -- the named registry of cameras and the current camera.
#pragma once

#include "engine/mxCCamera.h"
#include "engine/mxCRegistry.h"

#include <cstdint>

class mxCCameraManager
{
public:
	bool Init(uint32_t slotsPerBlock);
	// Reports and frees every camera still created; the current camera becomes null.
	void Shutdown();

	// A name already created returns that camera unchanged, with a warning. The new camera
	// draws into the device's back buffer and depth surface (none without a device). The
	// current camera is not changed.
	mxCCamera* Create(const char* name, uint32_t x, uint32_t y, uint32_t width, uint32_t height, float fov,
	                  float aspect, float zNear, float zFar, uint32_t projectionType);
	// Frees the camera at once (cameras are not shared) and leaves camera null. A camera
	// that was current stops being current.
	void Destroy(mxCCamera*& camera);

	void       SetCurrentCamera(mxCCamera* camera) { m_pCurrentCamera = camera; }
	mxCCamera* GetCurrentCamera() const { return m_pCurrentCamera; }

	mxCCamera* Find(const char* name) const { return m_Registry.Find(name); }
	uint32_t   GetCount() const { return m_Registry.GetCount(); }

private:
	mxCRegistry<mxCCamera> m_Registry;
	mxCCamera*             m_pCurrentCamera = nullptr;
};
