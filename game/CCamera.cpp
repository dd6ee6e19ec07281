// CCamera.cpp -- the game's camera over the engine camera registry.
#include "game/CCamera.h"

#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxLog.h"

// Drives one engine camera from a position and rotation kept here. The setters store their values
// even with no camera, and Update writes both into the local transform before the engine camera
// refreshes itself and its frustum.
bool CCamera::Create(const char* name, uint32_t width, uint32_t height, float fov, float aspect, float zNear,
                     float zFar, uint32_t projectionType)
{
	mxCCore* core = mxCCore::GetInstance();
	mxCCameraManager* cameras = core ? core->GetCameraManager() : nullptr;
	m_pCamera =
	    cameras ? cameras->Create(name, 0, 0, width, height, fov, aspect, zNear, zFar, projectionType) : nullptr;
	if (!m_pCamera)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to Create camera: %s!\n", name ? name : "");
		return false;
	}
	// A non-null camera proves that core and cameras are non-null too, so neither is checked
	// again.
	cameras->SetCurrentCamera(m_pCamera);
	m_pCamera->m_uClearColor = 0xFF000000u;
	core->ShowCursor(false);
	return true;
}

void CCamera::Destroy()
{
	if (m_pCamera)
	{
		mxCCore* core = mxCCore::GetInstance();
		// Needs the pointer that the reset below clears, along with position and rotation.
		if (core && core->GetCameraManager())
			core->GetCameraManager()->Destroy(m_pCamera);
	}
	*this = CCamera();
}

void CCamera::SetPosition(const mxCVector3& position)
{
	m_Position = position;
	if (!m_pCamera)
		return;
	m_pCamera->m_Transform.m_Local.SetTranslation(position);
	m_pCamera->m_Transform.UpdateWorld(true);
}

void CCamera::SetRotation(const mxCVector3& rotation)
{
	m_Rotation = rotation;
	// Unlike SetPosition, this leaves the world transform alone.
	BuildLocal();
}

void CCamera::Update()
{
	BuildLocal();
	if (!m_pCamera)
		return;
	m_pCamera->Update();
	m_pCamera->UpdateFrustum();
}

void CCamera::BuildLocal()
{
	// Writes rotation and position together, so changing one keeps the other.
	if (m_pCamera)
		m_pCamera->m_Transform.m_Local.RotationXYZTranslation(m_Rotation.x, m_Rotation.y, m_Rotation.z, m_Position);
}
