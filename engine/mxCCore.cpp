// mxCCore.cpp -- engine start-up and shutdown in their fixed order, and the core's settings.
#include "engine/mxCCore.h"

#include "engine/mxCCPUInfo.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxLog.h"
#include "engine/mxSplash.h"
#include "engine/mxStrCopy.h"

#include <cstring>
#include <new>

namespace
{
	mxCCore* g_pCore = nullptr;

	template <class T>
	void ShutdownAndDelete(T*& subsystem)
	{
		if (!subsystem)
			return;
		subsystem->Shutdown();
		delete subsystem;
		subsystem = nullptr;
	}
}

mxCCore* mxCCore::GetInstance()
{
	return g_pCore;
}

bool mxCCore::Init(uint32_t cameraSlots, uint32_t shaderSlots, uint32_t textureSlots, uint32_t lightSlots,
                   uint32_t worldSlots, uint32_t modelSlots, uint32_t animationSlots)
{
	*this = mxCCore();
	g_pCore = this;

	ShowSplash(nullptr, 1.5f);

	// Construct first, initialise after: a failure part-way leaves every subsystem
	// constructed, so Shutdown can take them all down the same way.
	m_pCPUInfo = new mxCCPUInfo();
	m_pD3D = new mxCD3D();
	m_pFileSystem = new mxCFileSystem();
	m_pCameraManager = new mxCCameraManager();
	m_pShaderManager = new mxCShaderManager();
	m_pTextureManager = new mxCTextureManager();
	m_pLightManager = new mxCLightManager();

	(void)worldSlots;
	(void)modelSlots;
	(void)animationSlots;

	if (!m_pCPUInfo->Init())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCCPUInfo\n");
		return false;
	}
	if (!m_pD3D->Init())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCD3D\n");
		return false;
	}
	if (!m_pFileSystem->Init())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCFileSystem");
		return false;
	}
	if (!m_pCameraManager->Init(cameraSlots))
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCCameraManager\n");
		return false;
	}
	if (!m_pShaderManager->Init(shaderSlots))
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCShaderManager\n");
		return false;
	}
	if (!m_pTextureManager->Init(textureSlots))
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCTextureManager\n");
		return false;
	}
	if (!m_pLightManager->Init(lightSlots))
	{
		mxLOGCONTEXT;
		mxLogError("Failed to init mxCLightManager\n");
		return false;
	}

	SetMaxAnisotropy(1);
	m_uWidth = 640;
	m_uHeight = 480;
	m_uRefreshRate = 60;
	m_bFullscreen = false;
	m_bVSync = true;
	m_uActive = 1;
	m_bQuit = false;
	SetName("Moxel");
	return true;
}

void mxCCore::Shutdown()
{
	ShutdownAndDelete(m_pLightManager);
	ShutdownAndDelete(m_pTextureManager);
	ShutdownAndDelete(m_pShaderManager);
	ShutdownAndDelete(m_pCameraManager);
	ShutdownAndDelete(m_pFileSystem);
	ShutdownAndDelete(m_pD3D);
	ShutdownAndDelete(m_pCPUInfo);
	*this = mxCCore();
}

void mxCCore::SetName(const char* name)
{
	mxStrCopy(m_szName, name);
}

void mxCCore::SetMaxAnisotropy(uint32_t n)
{
	m_uMaxAnisotropy = n == 0 ? 1 : n;
}
