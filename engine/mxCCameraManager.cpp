// mxCCameraManager.cpp -- creating and destroying cameras by name.
#include "engine/mxCCameraManager.h"

#include <cstdint>

namespace
{
	const mxSRegistryTexts kTexts = {
		"mxCCameraManager",
		".\\mxCCameraManager.cpp",
		" Creating camera: %s\n",
		" Destroying camera: %s\n",
		"Failed to destroy camera: %s\n",
		"Found not destroyed camera: %s\n",
		"Failed to create camera, no name specified\n",
		"Camera: %s has already been created, returning the already created camera\n",
	};

	// A camera hung under another transform (or carrying children) must leave the
	// hierarchy before its slot is reused.
	void Release(mxCCamera& camera)
	{
		camera.m_Transform.Reset();
	}
}

bool mxCCameraManager::Init(uint32_t slotsPerBlock)
{
	m_pCurrentCamera = nullptr;
	return m_Registry.Init(kTexts, slotsPerBlock);
}

void mxCCameraManager::Shutdown()
{
	m_Registry.Shutdown(Release);
	m_pCurrentCamera = nullptr;
}

mxCCamera* mxCCameraManager::Create(const char* name, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                    float fov, float aspect, float zNear, float zFar, uint32_t projectionType)
{
	auto build = [&](mxCCamera& camera) {
		camera.SetDefaults();
		// The name goes in before the matrices so any warning about them can name the camera.
		mxStrCopy(camera.m_szName, name);
		camera.AttachToBackBuffer();
		camera.SetViewport({x, y, width, height, 0.0f, 1.0f});
		const int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
		camera.SetScissor({static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x),
		                   static_cast<int32_t>(y > INT32_MAX ? INT32_MAX : y),
		                   static_cast<int32_t>(right > INT32_MAX ? INT32_MAX : right),
		                   static_cast<int32_t>(bottom > INT32_MAX ? INT32_MAX : bottom)});
		camera.m_OrthoSize = mxCVector2(static_cast<float>(width), static_cast<float>(height));
		camera.m_ScreenSize = camera.m_OrthoSize;
		camera.m_fAspect = aspect;
		camera.m_fNear = zNear;
		camera.m_fFar = zFar;
		camera.m_fFov = fov;
		// Setting size, aspect, near, far and field of view one by one ends in exactly these
		// three matrices; building them once warns only about the final values.
		camera.m_uProjectionType = projectionType;
		camera.RebuildProjections();
		return true;
	};
	return m_Registry.Create(name, ERegistryRepeat::ReturnLoaded, build);
}

void mxCCameraManager::Destroy(mxCCamera*& camera)
{
	mxCCamera* record = camera;
	const bool named = record && record->m_szName[0] != '\0';
	m_Registry.Destroy(camera, Release);
	// A destroyed record is no camera; rendering must not keep drawing through it.
	if (named && record == m_pCurrentCamera && record->m_szName[0] == '\0')
		m_pCurrentCamera = nullptr;
}
