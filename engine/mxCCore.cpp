// mxCCore.cpp -- engine start-up and shutdown in their fixed order, and the core's settings.
#include "engine/mxCCore.h"

#include "engine/mxCCPUInfo.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxLog.h"
#include "engine/mxSplash.h"
#include "engine/mxStrCopy.h"

#include <cstring>
#include <new>

namespace
{
	// Brings the engine's subsystems up and down around one globally reachable core object. Init
	// clears the core, publishes it through this pointer, constructs the subsystems and then runs
	// their Init calls from a table, filling in the display defaults once all of them have
	// succeeded. Shutdown takes the subsystems down backwards and resets the object. Code such as
	// mxCD3D finds its neighbours through GetInstance, so the pointer is set before any subsystem
	// runs.
	mxCCore* g_pCore = nullptr;

	// The pointer comes by reference so that the core's own member becomes null; a repeated call,
	// or one for a subsystem never constructed, then does nothing.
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

// The reset drops old subsystem pointers without deleting them, so a running core needs Shutdown
// before another Init. It also wipes earlier settings: the window handle has to be set after this
// call.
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
	m_pWorldManager = new mxCWorldManager();
	m_pModelManager = new mxCModelManager();
	m_pAnimationManager = new mxCAnimationManager();

	// The first failure is reported and ends start-up; the table's order is the order
	// every later subsystem relies on.
	const struct
	{
		// Lambdas without captures convert to this plain function pointer; steps without a slot
		// count ignore the second argument.
		bool (*init)(mxCCore&, uint32_t);
		uint32_t    slots;
		const char* failure;
	} steps[] = {
		{[](mxCCore& c, uint32_t) { return c.m_pCPUInfo->Init(); }, 0, "Failed to init mxCCPUInfo\n"},
		{[](mxCCore& c, uint32_t) { return c.m_pD3D->Init(); }, 0, "Failed to init mxCD3D\n"},
		{[](mxCCore& c, uint32_t) { return c.m_pFileSystem->Init(); }, 0, "Failed to init mxCFileSystem"},
		{[](mxCCore& c, uint32_t n) { return c.m_pCameraManager->Init(n); }, cameraSlots, "Failed to init mxCCameraManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pShaderManager->Init(n); }, shaderSlots, "Failed to init mxCShaderManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pTextureManager->Init(n); }, textureSlots, "Failed to init mxCTextureManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pLightManager->Init(n); }, lightSlots, "Failed to init mxCLightManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pWorldManager->Init(n); }, worldSlots, "Failed to init mxCWorldManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pModelManager->Init(n); }, modelSlots, "Failed to init mxCModelManager\n"},
		{[](mxCCore& c, uint32_t n) { return c.m_pAnimationManager->Init(n); }, animationSlots,
		 "Failed to init mxCAnimationManager\n"},
	};
	for (const auto& step : steps)
	{
		if (!step.init(*this, step.slots))
		{
			mxLOGCONTEXT;
			mxLogError("%s", step.failure);
			return false;
		}
	}

	// mxCD3D reports a maximum of 1 until CreateDevice reads the real one, so a higher value
	// sticks only when set after that.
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
	// The shader and model managers are already gone, their pointers null, when mxCD3D releases
	// its device; its OnLostDevice checks for that.
	ShutdownAndDelete(m_pAnimationManager);
	ShutdownAndDelete(m_pModelManager);
	ShutdownAndDelete(m_pWorldManager);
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
	// 0 stands for no known limit, and n is then stored unchecked. With a device maximum of 8, 16
	// becomes 8 and 4 stays 4.
	const uint32_t deviceMax = m_pD3D ? m_pD3D->GetMaxAnisotropy() : 0;
	if (n == 0)
		m_uMaxAnisotropy = 1;
	else if (deviceMax && n > deviceMax)
		m_uMaxAnisotropy = deviceMax;
	else
		m_uMaxAnisotropy = n;
}
