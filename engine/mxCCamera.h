// mxCCamera.h -- a camera record: render targets, viewport, scissor, placement, projections and frustum.
//
// Cameras live in the slots of mxCCameraManager and never move; callers keep the pointer
// from Create until Destroy. The fields are read and written directly by their users (the
// game's follow camera, the water reflection, the renderers); the setters exist for the
// values a projection depends on, so the matrices are rebuilt whenever one changes.
#pragma once

#include "engine/mxCMatrix.h"
#include "engine/mxCTransform.h"
#include "engine/mxCVector2.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"

#include <cstdint>

namespace gfx
{
	struct Surface;
}

// The area of the render target a camera draws into, in pixels, with its depth range.
struct mxSViewport
{
	uint32_t x, y, width, height;
	float    minZ, maxZ;
};

// A pixel rectangle: left and top inclusive, right and bottom exclusive.
struct mxSRect
{
	int32_t left, top, right, bottom;
};

class mxCCamera
{
public:
	enum EProjection : uint32_t
	{
		PROJECTION_PERSPECTIVE = 0,
		PROJECTION_ORTHOGRAPHIC = 1,
		PROJECTION_PIXEL = 2,  // pixel (0, 0) top-left of the viewport, (width, height) bottom-right
	};
	static constexpr uint32_t kRenderTargets = 16;
	static constexpr uint32_t kFrustumPlanes = 6;
	// Culling uses the planes below this index; the last one lies behind the near plane.
	static constexpr uint32_t kCullPlanes = 5;

	// Picks the projection by type (anything unknown is perspective), updates the transform
	// and its children, then the view and view-projection matrices.
	void Update();
	// The six planes from the view-projection matrix, as of the last Update (or BeginRender).
	void UpdateFrustum();

	// Binds the targets, depth surface, scissor and viewport, clears with the flags (1 colour,
	// 2 depth, 4 stencil; 0 clears nothing), sets the fixed-function transforms and begins
	// the scene. False (draw nothing, no EndRender) when there is no device or it refuses.
	bool BeginRender(uint32_t clearFlags);
	void EndRender();
	// Clears whatever the device has bound now with the clear colour, depth 1 and stencil 0.
	void Clear(uint32_t clearFlags);

	// p × view-projection, divided by w, into viewport pixels (y down); z is (z / w + 1) / 2.
	// The viewport origin is not added. False for a point on the camera plane (w = 0).
	bool Project(const mxCVector3& point, mxCVector3& screen) const;
	// Planes 0-4: inside or on every culling plane.
	bool IsInFrustum(const mxCVector3& point) const;

	void SetViewport(const mxSViewport& viewport) { m_Viewport = viewport; }
	// Each edge is clamped into the viewport: a rectangle outside it collapses onto its edge.
	void SetScissor(const mxSRect& rect);

	void SetFov(float degrees);
	void SetAspect(float aspect);
	void SetZNear(float zNear);
	void SetZFar(float zFar);
	void SetOrthoSize(const mxCVector2& size);
	void SetScreenSize(const mxCVector2& size);

	// The projection Update and BeginRender use for the current type.
	const mxCMatrix& GetProjection() const;
	mxCVector3 GetPosition() const { return m_Transform.m_World.GetTranslation(); }

	// Render target 0 := the device wrapper's back buffer, depth surface := its depth-stencil
	// surface (both null without a device). Create does this; after a device reset the
	// owner of a back-buffer camera does it again, as the old surfaces are gone.
	void AttachToBackBuffer();

	// Fills a fresh slot with the values of a new camera (identity matrices, near 1, far 256,
	// 90 degrees, opaque black); the manager calls it before the name is set.
	void SetDefaults();
	// Rebuilds the three projections from the stored values. A projection whose values make
	// no matrix (zero aspect or size, near equal to far, a field of view of 0 or 180) keeps
	// its previous matrix; the result says whether all three were built.
	bool RebuildProjections();

	gfx::Surface* m_apRenderTargets[kRenderTargets];  // not reference counted; slot 0 the back buffer
	gfx::Surface* m_pDepthSurface;                    // not reference counted
	mxCVector4    m_aFrustum[kFrustumPlanes];        // unit normal, distance: inside when n · p − d ≥ 0
	char          m_szName[256];
	mxSViewport   m_Viewport;
	mxSRect       m_Scissor;
	uint32_t      m_uProjectionType;
	mxCTransform  m_Transform;  // world maps camera space to world space
	mxCMatrix     m_Perspective;
	mxCMatrix     m_Orthographic;
	mxCMatrix     m_Pixel;
	mxCMatrix     m_View;
	mxCMatrix     m_ViewProjection;
	mxCVector2    m_OrthoSize;
	mxCVector2    m_ScreenSize;
	float         m_fAspect;
	float         m_fNear;
	float         m_fFar;
	float         m_fFov;  // vertical, degrees
	uint32_t      m_uClearColor;  // A8R8G8B8

private:
	bool BuildPerspective();
	bool BuildOrthographic();
	bool BuildPixel();
	void WarnIfRefused(bool built, const char* what) const;
};
