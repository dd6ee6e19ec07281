// mxCD3D.cpp -- device creation from the display settings, the fixed render states and the lost/reset protocol.
#include "engine/mxCD3D.h"
#include "engine/mxCModelManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"
#include "engine/mxLog.h"

#include <cmath>
#include <cstring>
#include <string>

// Owns the rendering device from creation to release and remembers the clip planes set on it. Init
// opens the graphics system, which CreateDevice needs along with a live core; creation ends in
// OnResetDevice, so a new device and a reset one get their states and surfaces by the same path.
// ReleaseDevice runs the matching OnLostDevice first. SetClipPlane records world-space planes,
// which IsClippedAway later tests spheres against. Zero restores the defaults, with an anisotropy
// of 1 because that is the lowest usable value.
void mxCD3D::Zero()
{
	*this = mxCD3D();
	m_uMaxAnisotropy = 1;
}

bool mxCD3D::Init()
{
	mxLogContext(".\\mxCD3D.cpp", "mxCD3D::Init", __LINE__);
	mxLog("Initializing mxCD3D\n");
	Zero();
	if (!gfx::System::Open())
	{
		mxLogContext(".\\mxCD3D.cpp", "mxCD3D::Init", __LINE__);
		mxLogError("Failed to create Direct3D9\n");
		return false;
	}
	m_bSystemOpen = true;
	return true;
}

void mxCD3D::Shutdown()
{
	mxLogContext(".\\mxCD3D.cpp", "mxCD3D::Shutdown", __LINE__);
	mxLog("Shutting down mxCD3D\n");
	// A device still alive here would outlive its context's window and system.
	ReleaseDevice();
	// Closes the system only if Init opened it, so Shutdown after a failed Init, or a second
	// Shutdown, does not close it again.
	if (m_bSystemOpen)
		gfx::System::Close();
	Zero();
}

bool mxCD3D::CreateDevice(uint32_t multisampleQuality, uint32_t adapterMode)
{
	mxCCore* core = mxCCore::GetInstance();
	// An existing device is refused, not replaced: ReleaseDevice has to come first.
	if (!m_bSystemOpen || !core || m_pDevice)
		return false;
	m_uAdapter = 0;
	if (adapterMode != 0)
	{
		// Only mode 1 can match a name; other non-zero values run through the list and stay on
		// adapter 0, as does mode 1 when no name fits.
		for (uint32_t a = 0; a < gfx::System::GetAdapterCount(); ++a)
			if (adapterMode == 1 && gfx::System::GetAdapterName(a).find("PerfHUD") != std::string::npos)
			{
				m_uAdapter = a;
				break;
			}
	}

	bool modeFound = false;
	// A mode qualifies when it is at least as large in both directions, not only when equal:
	// 800x600 at 60 Hz admits a request for 640x480. The check applies to windowed mode too.
	for (const gfx::DisplayMode& m : gfx::System::GetDisplayModes(m_uAdapter))
		if (m.format == gfx::EFormat::X8R8G8B8 && m.refreshRate >= 55 && m.width >= core->GetWidth() &&
		    m.height >= core->GetHeight())
			modeFound = true;
	if (!modeFound)
	{
		mxLogContext(".\\mxCD3D.cpp", "mxCD3D::CreateDevice", __LINE__);
		mxLogError("Invalid resolution: %dx%d\n", core->GetWidth(), core->GetHeight());
		return false;
	}

	m_PresentParams = gfx::PresentParams();
	m_PresentParams.width = core->GetWidth();
	m_PresentParams.height = core->GetHeight();
	m_PresentParams.multisample = multisampleQuality > 0;
	m_PresentParams.multisampleQuality = multisampleQuality;
	m_PresentParams.fullscreen = core->GetFullscreen();
	// Only full-screen mode asks for a refresh rate; a window passes 0.
	m_PresentParams.refreshRate = core->GetFullscreen() ? core->GetRefreshRate() : 0;
	m_PresentParams.vsync = core->GetVSync();
	m_PresentParams.window = core->GetWindowHandle();

	m_pDevice = gfx::System::CreateDevice(m_uAdapter, m_PresentParams);
	if (!m_pDevice)
	{
		mxLogContext(".\\mxCD3D.cpp", "mxCD3D::CreateDevice", __LINE__);
		mxLogError("Failed to create the device: %s\n", gfx::LastError().c_str());
		return false;
	}
	m_Caps = m_pDevice->GetCaps();
	m_uMaxMultisampleQuality = m_Caps.maxMultisampleQuality;
	// The device clamps the quality to what it has; keep the parameters it really uses.
	m_PresentParams = m_pDevice->GetPresentParams();
	m_fVertexShaderVersion = m_Caps.vertexShaderVersion;
	m_fPixelShaderVersion = m_Caps.pixelShaderVersion;
	m_uMaxAnisotropy = m_Caps.maxAnisotropy;
	m_uSimultaneousRenderTargets = m_Caps.simultaneousRenderTargets;
	OnResetDevice();
	return true;
}

void mxCD3D::ReleaseDevice()
{
	if (!m_pDevice)
		return;
	// Has to precede Release, while the managers can still let go of a living device.
	OnLostDevice();
	m_pDevice->Release();
	m_pDevice = nullptr;
}

void mxCD3D::OnLostDevice()
{
	mxCCore* core = mxCCore::GetInstance();
	// Either manager may be missing, as during the core's Shutdown, where both are deleted before
	// the device.
	if (core && core->GetShaderManager())
		core->GetShaderManager()->OnLostDevice();
	if (core && core->GetModelManager())
		core->GetModelManager()->OnLostDevice();
	m_pBackBuffer = nullptr;
	m_pDepthBuffer = nullptr;
}

void mxCD3D::OnResetDevice()
{
	if (!m_pDevice)
		return;
	using gfx::ERenderState;
	// Together with the greater-than test, a reference of 0 discards exactly the pixels whose
	// alpha is 0.
	m_pDevice->SetRenderState(ERenderState::AlphaRef, 0);
	m_pDevice->SetRenderState(ERenderState::AlphaFunc, gfx::CmpGreater);
	m_pDevice->SetRenderState(ERenderState::AlphaTestEnable, 1);
	m_pDevice->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	m_pDevice->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
	m_pDevice->SetRenderState(ERenderState::ScissorTestEnable, 1);
	m_pDevice->SetRenderState(ERenderState::Lighting, 0);
	m_pDevice->SetRenderState(ERenderState::ZEnable, 1);
	// OnLostDevice cleared both surface pointers, so they are fetched afresh here.
	m_pBackBuffer = m_pDevice->GetBackBuffer();
	m_pDepthBuffer = m_pDevice->GetDepthStencilSurface();
	mxCCore* core = mxCCore::GetInstance();
	if (core && core->GetModelManager())
		core->GetModelManager()->OnResetDevice();
	if (core && core->GetShaderManager())
		core->GetShaderManager()->OnResetDevice();
}

void mxCD3D::SetClipPlane(const mxCVector4& plane, uint32_t index, const mxCMatrix* viewProjection)
{
	if (!m_pDevice)
		return;
	float p[4] = {plane.x, plane.y, plane.z, plane.w};
	if (index < kClipPlanes)
	{
		// Without a matrix the plane's space is unknown, so IsClippedAway must skip it. An index
		// of 6 or more is not remembered but still goes on to the device.
		m_abWorldClipKnown[index] = viewProjection != nullptr;
		for (int c = 0; c < 4; ++c)
			m_aWorldClipPlanes[index][c] = p[c];
	}
	if (viewProjection)
	{
		// Planes are covariant: with row vectors, plane' = plane x transpose(inverse(M)).
		mxCMatrix inverse;
		if (!inverse.Invert(*viewProjection))
			return;
		mxCMatrix it;
		it.Transpose(inverse);
		const float in[4] = {plane.x, plane.y, plane.z, plane.w};
		// For a matrix that only moves x by 5, the plane (1, 0, 0, -2), which is x = 2, becomes
		// (1, 0, 0, -7), which is x = 7.
		for (int c = 0; c < 4; ++c)
			p[c] = in[0] * it.m[0][c] + in[1] * it.m[1][c] + in[2] * it.m[2][c] + in[3] * it.m[3][c];
	}
	m_pDevice->SetClipPlane(index, p);
}

bool mxCD3D::IsClippedAway(const mxCVector3& center, float radius) const
{
	// False means "may be visible", so doubtful input leads to drawing and not to a lost object.
	if (!m_pDevice || !std::isfinite(radius))
		return false;
	// One bit for each plane: bit i enables plane i.
	const uint32_t enabled = m_pDevice->GetRenderState(gfx::ERenderState::ClipPlaneEnable);
	for (uint32_t i = 0; i < kClipPlanes; ++i)
	{
		if (!((enabled >> i) & 1u) || !m_abWorldClipKnown[i])
			continue;
		const float* q = m_aWorldClipPlanes[i];
		// The device keeps the side where n . p + d >= 0; the plane's normal need not be unit.
		const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
		const float distance = q[0] * center.x + q[1] * center.y + q[2] * center.z + q[3];
		// Scaling the radius by the length avoids normalising the plane. For (0, 2, 0, -4) and
		// radius 1 the limit is -2: a centre at y = 0 gives -4 and is cut away, while y = 1 gives
		// -2, just touches and is kept. One such plane is enough.
		if (length > 0.0f && std::isfinite(distance) && distance < -radius * length)
			return true;
	}
	return false;
}
