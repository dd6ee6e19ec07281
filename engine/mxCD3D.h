// mxCD3D.h -- the engine's one rendering device: creation from the core's display settings, capabilities, fixed states and the lost/reset protocol.
#pragma once

#include "platform/GraphicsDevice.h"

#include <cstdint>

class mxCMatrix;
class mxCVector3;
class mxCVector4;

class mxCD3D
{
public:
	// Opens the graphics system (the adapters); "Failed to create Direct3D9\n" when there is none.
	bool Init();
	// Releases a device that is still there, closes the system and leaves the object zero.
	void Shutdown();

	// From the core's width, height, refresh rate, full-screen and vsync flags and window.
	// multisampleQuality 0 is no multisampling; larger values are clamped to the device's
	// maximum. adapterMode 1 picks an adapter whose name contains "PerfHUD".
	bool CreateDevice(uint32_t multisampleQuality, uint32_t adapterMode);
	void ReleaseDevice();
	// Before a reset: effects and the stored surfaces let go of the device.
	void OnLostDevice();
	// After a (re)set: the fixed render states, the new surfaces, the effects again.
	void OnResetDevice();

	// viewProjection null: the plane goes to the device as it is; otherwise it is moved into
	// clip space by the transpose of the inverse of viewProjection (the current camera's).
	void SetClipPlane(const mxCVector4& plane, uint32_t index, const mxCMatrix* viewProjection);
	// True when a world-space sphere lies wholly on the cut-away side of an enabled clip
	// plane that was given in world space (with a view-projection): nothing of it can be
	// drawn, so its vertices need not be sent at all.
	bool IsClippedAway(const mxCVector3& center, float radius) const;

	gfx::Device*        GetDevice() const { return m_pDevice; }
	gfx::PresentParams& GetPresentParameters() { return m_PresentParams; }
	const gfx::Caps&    GetCaps() const { return m_Caps; }
	gfx::Surface*       GetBackBuffer() const { return m_pBackBuffer; }
	gfx::Surface*       GetDepthBuffer() const { return m_pDepthBuffer; }
	float               GetVertexShaderVersion() const { return m_fVertexShaderVersion; }
	float               GetPixelShaderVersion() const { return m_fPixelShaderVersion; }
	uint32_t            GetVertexShaderConstants() const { return m_Caps.vertexShaderConstants; }
	uint32_t            GetAdapter() const { return m_uAdapter; }
	uint32_t            GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
	uint32_t            GetMaxMultisampleQuality() const { return m_uMaxMultisampleQuality; }
	uint32_t            GetSimultaneousRenderTargets() const { return m_uSimultaneousRenderTargets; }

private:
	void Zero();

	bool               m_bSystemOpen = false;
	gfx::Device*       m_pDevice = nullptr;
	gfx::Surface*      m_pBackBuffer = nullptr;
	gfx::Surface*      m_pDepthBuffer = nullptr;
	gfx::PresentParams m_PresentParams;
	gfx::Caps          m_Caps{};
	float              m_fVertexShaderVersion = 0.0f;
	float              m_fPixelShaderVersion = 0.0f;
	uint32_t           m_uAdapter = 0;
	uint32_t           m_uMaxAnisotropy = 1;
	uint32_t           m_uMaxMultisampleQuality = 0;
	uint32_t           m_uSimultaneousRenderTargets = 0;
	// The world-space planes behind the device's clip planes, where they are known.
	static constexpr uint32_t kClipPlanes = 6;
	float              m_aWorldClipPlanes[kClipPlanes][4] = {};
	bool               m_abWorldClipKnown[kClipPlanes] = {};
};
