// mxCCamera.cpp -- camera projections, frustum planes, projection to pixels and binding on the device.
#include "engine/mxCCamera.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxLog.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace
{
	// The engine's cameras see the world mirrored in x; every consumer (effects, frustum
	// planes, Project) works with the mirrored matrix, so it is part of the projection.
	const mxCMatrix kMirrorX = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

	bool Finite(float v)
	{
		return std::isfinite(v);
	}

	// Left-handed perspective, vertical field of view in radians, depth 0 at near, 1 at far.
	bool PerspectiveFovLH(mxCMatrix& out, double fovY, float aspect, float zNear, float zFar)
	{
		const double tanHalf = std::tan(fovY * 0.5);
		if (!(tanHalf > 0.0) || !std::isfinite(tanHalf) || aspect == 0.0f || !Finite(aspect) || zNear == zFar ||
		    !Finite(zNear) || !Finite(zFar))
			return false;
		const float yScale = static_cast<float>(1.0 / tanHalf);
		const float xScale = yScale / aspect;
		const float q = zFar / (zFar - zNear);
		out = {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zNear * q, 0};
		return true;
	}

	// Left-handed orthographic volume of width × height centred on the axis.
	bool OrthoLH(mxCMatrix& out, float width, float height, float zNear, float zFar)
	{
		if (width == 0.0f || height == 0.0f || zNear == zFar || !Finite(width) || !Finite(height) || !Finite(zNear) ||
		    !Finite(zFar))
			return false;
		const float q = 1.0f / (zFar - zNear);
		out = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, q, 0, 0, 0, -zNear * q, 1};
		return true;
	}

	int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
	{
		return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
	}
}

void mxCCamera::SetDefaults()
{
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
	m_Transform = mxCTransform();
	m_Perspective.SetIdentity();
	m_Orthographic.SetIdentity();
	m_Pixel.SetIdentity();
	m_View.SetIdentity();
	m_ViewProjection.SetIdentity();
	m_fNear = 1.0f;
	m_fFar = 256.0f;
	m_fFov = 90.0f;
	m_uClearColor = 0xFF000000u;
}

bool mxCCamera::BuildPerspective()
{
	// Outside 0…180 degrees there is no view cone; tan alone would still give a number near 180.
	mxCMatrix built;
	if (!(m_fFov > 0.0f && m_fFov < 180.0f) ||
	    !PerspectiveFovLH(built, m_fFov * mxCMatrix::kDegToRad, m_fAspect, m_fNear, m_fFar))
		return false;
	m_Perspective.Multiply(built, kMirrorX);
	return true;
}

bool mxCCamera::BuildOrthographic()
{
	mxCMatrix built;
	if (!OrthoLH(built, m_OrthoSize.x, m_OrthoSize.y, m_fNear, m_fFar))
		return false;
	m_Orthographic.Multiply(built, kMirrorX);
	return true;
}

bool mxCCamera::BuildPixel()
{
	// z from −1…1 into 0…1, y flipped so rows grow downwards, and the origin moved to the
	// top-left corner.
	mxCMatrix built;
	if (!OrthoLH(built, m_ScreenSize.x, m_ScreenSize.y, -1.0f, 1.0f))
		return false;
	built.Scaling(1.0f, -1.0f, 1.0f, mxECombine::PostMultiply);
	built.Translation(-1.0f, 1.0f, 0.0f, mxECombine::PostMultiply);
	m_Pixel = built;
	return true;
}

void mxCCamera::WarnIfRefused(bool built, const char* what) const
{
	if (built)
		return;
	mxLOGCONTEXT;
	mxLogWarning("Camera: %s cannot build its %s projection (fov %g, aspect %g, near %g, far %g, size %gx%g, "
	             "screen %gx%g), keeping the previous one\n",
	             m_szName, what, m_fFov, m_fAspect, m_fNear, m_fFar, m_OrthoSize.x, m_OrthoSize.y, m_ScreenSize.x,
	             m_ScreenSize.y);
}

bool mxCCamera::RebuildProjections()
{
	const bool perspective = BuildPerspective();
	const bool orthographic = BuildOrthographic();
	const bool pixel = BuildPixel();
	// A camera is made for one kind of projection: a screen-space camera has no field of
	// view, and that is no fault. Only the kind it draws with is worth a warning.
	switch (m_uProjectionType)
	{
	case PROJECTION_PERSPECTIVE:
		WarnIfRefused(perspective, "perspective");
		return perspective;
	case PROJECTION_ORTHOGRAPHIC:
		WarnIfRefused(orthographic, "orthographic");
		return orthographic;
	default:
		WarnIfRefused(pixel, "pixel");
		return pixel;
	}
}

void mxCCamera::SetFov(float degrees)
{
	m_fFov = degrees;
	WarnIfRefused(BuildPerspective(), "perspective");
}

void mxCCamera::SetAspect(float aspect)
{
	m_fAspect = aspect;
	SetFov(m_fFov);
}

void mxCCamera::SetZNear(float zNear)
{
	m_fNear = zNear;
	SetFov(m_fFov);
	SetOrthoSize(m_OrthoSize);
}

void mxCCamera::SetZFar(float zFar)
{
	m_fFar = zFar;
	SetFov(m_fFov);
	SetOrthoSize(m_OrthoSize);
}

void mxCCamera::SetOrthoSize(const mxCVector2& size)
{
	m_OrthoSize = size;
	WarnIfRefused(BuildOrthographic(), "orthographic");
}

void mxCCamera::SetScreenSize(const mxCVector2& size)
{
	m_ScreenSize = size;
	WarnIfRefused(BuildPixel(), "pixel");
}

const mxCMatrix& mxCCamera::GetProjection() const
{
	switch (m_uProjectionType)
	{
	case PROJECTION_ORTHOGRAPHIC: return m_Orthographic;
	case PROJECTION_PIXEL: return m_Pixel;
	default: return m_Perspective;
	}
}

void mxCCamera::Update()
{
	m_Transform.UpdateWorld(true);
	// A world matrix without an inverse (zero scale) keeps the last good view.
	m_View.Invert(m_Transform.m_World);
	m_ViewProjection.Multiply(m_View, GetProjection());
}

void mxCCamera::UpdateFrustum()
{
	const mxCMatrix& m = m_ViewProjection;
	const mxCVector4 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2), c3 = m.GetColumn(3);
	// left, right, top, bottom, far, and the one behind the near plane.
	const mxCVector4 planes[kFrustumPlanes] = {c3 + c0, c3 - c0, c3 - c1, c3 + c1, c3 - c2, c3 + c2};
	for (uint32_t k = 0; k < kFrustumPlanes; ++k)
	{
		const mxCVector4& e = planes[k];
		mxCVector4 plane(e.x, e.y, e.z, -e.w);
		const float length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
		if (length > 0.0f)  // a degenerate matrix leaves an unscaled plane rather than NaNs
			plane.Scale(1.0f / length);
		m_aFrustum[k] = plane;
	}
}

bool mxCCamera::IsInFrustum(const mxCVector3& point) const
{
	for (uint32_t k = 0; k < kCullPlanes; ++k)
	{
		const mxCVector4& p = m_aFrustum[k];
		if (p.x * point.x + p.y * point.y + p.z * point.z - p.w < 0.0f)
			return false;
	}
	return true;
}

bool mxCCamera::Project(const mxCVector3& point, mxCVector3& screen) const
{
	mxCVector4 clip(point, 1.0f);
	clip.Transform(m_ViewProjection);
	if (clip.w == 0.0f)
		return false;
	const float w = static_cast<float>(m_Viewport.width);
	const float h = static_cast<float>(m_Viewport.height);
	screen.x = (clip.x / clip.w + 1.0f) * 0.5f * w;
	screen.y = h - (clip.y / clip.w + 1.0f) * 0.5f * h;
	screen.z = (clip.z / clip.w + 1.0f) * 0.5f;
	return true;
}

void mxCCamera::SetScissor(const mxSRect& rect)
{
	const int64_t x0 = m_Viewport.x, y0 = m_Viewport.y;
	const int64_t x1 = x0 + m_Viewport.width, y1 = y0 + m_Viewport.height;
	// The stored rectangle is signed 32-bit: a viewport reaching past that range is cut there.
	const int64_t kMax = INT32_MAX;
	m_Scissor.left = Clamp(rect.left, x0 > kMax ? kMax : x0, x1 > kMax ? kMax : x1);
	m_Scissor.right = Clamp(rect.right, x0 > kMax ? kMax : x0, x1 > kMax ? kMax : x1);
	m_Scissor.top = Clamp(rect.top, y0 > kMax ? kMax : y0, y1 > kMax ? kMax : y1);
	m_Scissor.bottom = Clamp(rect.bottom, y0 > kMax ? kMax : y0, y1 > kMax ? kMax : y1);
}

// ---- on the device -----------------------------------------------------------------------
namespace
{
	// The device of the engine, or null while none exists (tools and tests without one).
	gfx::Device* Device()
	{
		mxCCore* core = mxCCore::GetInstance();
		mxCD3D* d3d = core ? core->GetD3D() : nullptr;
		return d3d ? d3d->GetDevice() : nullptr;
	}
}

void mxCCamera::AttachToBackBuffer()
{
	mxCCore* core = mxCCore::GetInstance();
	mxCD3D* d3d = core ? core->GetD3D() : nullptr;
	m_apRenderTargets[0] = d3d ? d3d->GetBackBuffer() : nullptr;
	m_pDepthSurface = d3d ? d3d->GetDepthBuffer() : nullptr;
}

bool mxCCamera::BeginRender(uint32_t clearFlags)
{
	gfx::Device* device = Device();
	if (device)
	{
		const uint32_t targets = std::min<uint32_t>(device->GetCaps().simultaneousRenderTargets, kRenderTargets);
		for (uint32_t i = 0; i < targets; ++i)
			device->SetRenderTarget(i, m_apRenderTargets[i]);
		device->SetDepthStencil(m_pDepthSurface);
		device->SetScissorRect({m_Scissor.left, m_Scissor.top, m_Scissor.right, m_Scissor.bottom});
		device->SetViewport({m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height, m_Viewport.minZ, m_Viewport.maxZ});
		if (clearFlags)
			device->Clear(clearFlags, m_uClearColor, 1.0f, 0);
	}
	// The matrices are refreshed with or without a device, so a caller that draws nothing
	// still sees the view of this frame.
	m_View.Invert(m_Transform.m_World);
	m_ViewProjection.Multiply(m_View, GetProjection());
	if (!device)
		return false;
	device->SetTransform(gfx::ETransform::Projection, GetProjection().Data());
	device->SetTransform(gfx::ETransform::View, m_View.Data());
	device->SetTransform(gfx::ETransform::World, mxCMatrix::Identity().Data());
	return device->BeginScene();
}

void mxCCamera::EndRender()
{
	if (gfx::Device* device = Device())
		device->EndScene();
}

void mxCCamera::Clear(uint32_t clearFlags)
{
	if (gfx::Device* device = Device(); device && clearFlags)
		device->Clear(clearFlags, m_uClearColor, 1.0f, 0);
}
