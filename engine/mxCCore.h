// mxCCore.h -- the root of the Moxel engine: owns the processor probe, the device wrapper,
// the file system and the seven named-resource registries, and holds the display settings.
#pragma once

#include <cstdint>

class mxCCPUInfo;
class mxCD3D;
class mxCFileSystem;
class mxCCameraManager;
class mxCLightManager;
class mxCModelManager;
class mxCShaderManager;
class mxCAnimationManager;
class mxCTextureManager;
class mxCWorldManager;

class mxCCore
{
public:
	// Every engine class and plugin reaches the core through this; set at the start of Init.
	static mxCCore* GetInstance();

	// Each number is the slots-per-block capacity of that registry.
	bool Init(uint32_t cameraSlots, uint32_t shaderSlots, uint32_t textureSlots, uint32_t lightSlots,
	          uint32_t worldSlots, uint32_t modelSlots, uint32_t animationSlots);
	// Shuts down and deletes every subsystem in the reverse of the order Init made them.
	void Shutdown();

	mxCCPUInfo*          GetCPUInfo() const { return m_pCPUInfo; }
	mxCD3D*              GetD3D() const { return m_pD3D; }
	mxCFileSystem*       GetFileSystem() const { return m_pFileSystem; }
	mxCCameraManager*    GetCameraManager() const { return m_pCameraManager; }
	mxCLightManager*     GetLightManager() const { return m_pLightManager; }
	mxCModelManager*     GetModelManager() const { return m_pModelManager; }
	mxCShaderManager*    GetShaderManager() const { return m_pShaderManager; }
	mxCAnimationManager* GetAnimationManager() const { return m_pAnimationManager; }
	mxCTextureManager*   GetTextureManager() const { return m_pTextureManager; }
	mxCWorldManager*     GetWorldManager() const { return m_pWorldManager; }

	void SetName(const char* name);
	void SetWidth(uint16_t width) { m_uWidth = width; }
	void SetHeight(uint16_t height) { m_uHeight = height; }
	void SetRefreshRate(uint16_t rate) { m_uRefreshRate = rate; }
	void SetFullscreen(bool fullscreen) { m_bFullscreen = fullscreen; }
	void SetVSync(bool vsync) { m_bVSync = vsync; }
	void SetWindowHandle(void* window) { m_pWindow = window; }
	// 1 for 0; the device's maximum when n exceeds it; n otherwise.
	void SetMaxAnisotropy(uint32_t n);
	// Drives the system cursor's display counter to exactly 0 (visible) or -1 (hidden).
	void ShowCursor(bool visible);
	void GetWindowPosition(int16_t& x, int16_t& y) const { x = m_iWindowX; y = m_iWindowY; }
	void SetWindowPosition(int16_t x, int16_t y) { m_iWindowX = x; m_iWindowY = y; }
	void SetActive(uint8_t active) { m_uActive = active; }
	void SetQuit(bool quit) { m_bQuit = quit; }
	// Removes and dispatches every pending message; the quit message sets the quit flag.
	void PumpMessages();

	const char* GetName() const { return m_szName; }
	uint16_t    GetWidth() const { return m_uWidth; }
	uint16_t    GetHeight() const { return m_uHeight; }
	uint16_t    GetRefreshRate() const { return m_uRefreshRate; }
	bool        GetFullscreen() const { return m_bFullscreen; }
	bool        GetVSync() const { return m_bVSync; }
	bool        GetCursorVisible() const { return m_bCursorVisible; }
	void*       GetWindowHandle() const { return m_pWindow; }
	uint32_t    GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
	uint8_t     GetActive() const { return m_uActive; }
	bool        GetQuit() const { return m_bQuit; }

private:
	mxCCPUInfo*          m_pCPUInfo = nullptr;
	mxCD3D*              m_pD3D = nullptr;
	mxCFileSystem*       m_pFileSystem = nullptr;
	mxCCameraManager*    m_pCameraManager = nullptr;
	mxCLightManager*     m_pLightManager = nullptr;
	mxCModelManager*     m_pModelManager = nullptr;
	mxCShaderManager*    m_pShaderManager = nullptr;
	mxCAnimationManager* m_pAnimationManager = nullptr;
	mxCTextureManager*   m_pTextureManager = nullptr;
	mxCWorldManager*     m_pWorldManager = nullptr;

	void*    m_pWindow = nullptr;
	char     m_szName[64] = {};
	uint32_t m_uMaxAnisotropy = 0;
	int16_t  m_iWindowX = 0;
	int16_t  m_iWindowY = 0;
	uint16_t m_uWidth = 0;
	uint16_t m_uHeight = 0;
	uint16_t m_uRefreshRate = 0;
	bool     m_bFullscreen = false;
	bool     m_bVSync = false;
	bool     m_bCursorVisible = false;
	uint8_t  m_uActive = 0;
	bool     m_bQuit = false;
};
