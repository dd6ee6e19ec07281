// mxCPluginWater.cpp -- the water plugin: the two scene passes into render targets, and the water surface.
#include "engine/plugins/mxCPluginWater.h"

#include "engine/effects/mx_embedded_plugin_water.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCShader.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTexture.h"
#include "engine/mxLog.h"
#include "platform/Clock.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
	// Renders the scene into two square textures, one mirrored about the water plane and one from
	// the viewer's own position, then draws a model's first mesh with an effect that receives
	// both. Init loads effect and model, picks three vertices to define the plane and creates a
	// camera for the passes. Update moves the plane into world space, skips the passes when the
	// water cannot be seen, and otherwise has the callback draw the scene for each texture. Render
	// uses the images and the time Update left behind, so Update comes first in a frame.
	mxCCore* Core()
	{
		return mxCCore::GetInstance();
	}

	gfx::Device* Device()
	{
		mxCCore* core = Core();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	mxCCamera* CurrentCamera()
	{
		mxCCore* core = Core();
		return core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	}

	// Smaller images than this show nothing a player could make out.
	constexpr uint32_t kMinSize = 16;
}

mxCPluginWater::mxCPluginWater()
{
	SetDefaults();
}

// Overwrites the pointers without releasing what they refer to, so Shutdown calls it last, once
// everything has been handed back.
void mxCPluginWater::SetDefaults()
{
	m_pfnRenderCallback = nullptr;
	m_pCamera = nullptr;
	m_pReflectionTexture = m_pRefractionTexture = nullptr;
	m_pReflectionSurface = m_pRefractionSurface = m_pDepthSurface = nullptr;
	m_pEffect = nullptr;
	m_pModel = nullptr;
	m_pWorldPositions = nullptr;
	m_uVertexCount = 0;
	m_auPlaneVertices[0] = m_auPlaneVertices[1] = m_auPlaneVertices[2] = 0;
	m_bPlaneVertices = false;
	m_TexCoordScroll = mxCVector4(128.0f, 192.0f, -96.0f, -64.0f);
	m_TexCoordScale = mxCVector2(0.25f, 0.5f);
	m_dSecondsPerTick = 0.0;
	m_dTime = 0.0;
	m_uClockStart = 0;
	m_fNormalScale = 0.1f;
	m_fReflectionPower = 2.0f;
	m_fReflectionFactor = 0.5f;
	m_uColor = 0xFFFFFFFFu;
	m_uSize = 0;
	m_bUsesPerformanceCounter = false;
	m_Plane = mxCVector4(0.0f, 1.0f, 0.0f, 0.0f);
}

double mxCPluginWater::ReadClock() const
{
	return m_bUsesPerformanceCounter ? double(plat::ReadPerformanceCounter()) : double(plat::ReadMilliseconds());
}

// Moves the start of the clock back so that the next Update sees more time gone by. On the
// millisecond clock 5 seconds are 5000 ticks, and a start of 20000 becomes 15000. A start smaller
// than the rewind stops at 0, because the unsigned subtraction would wrap to a huge value.
void mxCPluginWater::RewindClock(double seconds)
{
	const double ticks = m_dSecondsPerTick > 0.0 ? seconds / m_dSecondsPerTick : 0.0;
	m_uClockStart = ticks >= double(m_uClockStart) ? 0 : m_uClockStart - uint64_t(ticks);
}

// m_dTime counts thousands of seconds, so the scroll rates are per 1000 seconds: after 10 seconds
// it is 0.01, and a rate of 128 gives an offset of 1.28.
mxCVector4 mxCPluginWater::GetScroll() const
{
	const float t = float(m_dTime);
	return mxCVector4(m_TexCoordScroll.x * t, m_TexCoordScroll.y * t, m_TexCoordScroll.z * t, m_TexCoordScroll.w * t);
}

bool mxCPluginWater::Init(const char* modelName, uint32_t size, FRenderCallback callback, bool usePerformanceCounter)
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginWater\n");
	SetDefaults();

	uint64_t frequency = 0;
	if (usePerformanceCounter && plat::GetPerformanceFrequency(frequency) && frequency)
	{
		m_uClockStart = plat::ReadPerformanceCounter();
		m_dSecondsPerTick = 1.0 / double(frequency);
		m_bUsesPerformanceCounter = true;
	}
	else
	{
		m_uClockStart = plat::ReadMilliseconds();
		m_dSecondsPerTick = 0.001;
		m_bUsesPerformanceCounter = false;
	}

	mxCCore* core = Core();
	mxCShaderManager* shaders = core ? core->GetShaderManager() : nullptr;
	m_pEffect = shaders ? shaders->Create(kEffectName, kEmbedded_mx_embedded_plugin_water,
	                                      uint32_t(kEmbedded_mx_embedded_plugin_waterSize))
	                    : nullptr;
	// A failed effect comes back as the default one: that is no water effect.
	if (!m_pEffect || std::strcmp(m_pEffect->GetName(), kEffectName) != 0)
	{
		if (m_pEffect)
			shaders->Destroy(m_pEffect);
		m_pEffect = nullptr;
		mxLOGCONTEXT;
		mxLogError("Failed to create shader: mx_embedded_plugin_water\n");
		return false;
	}

	mxCModelManager* models = core->GetModelManager();
	m_pModel = models ? models->Create(modelName ? modelName : "", false, nullptr, 0) : nullptr;
	mxCMesh* mesh = m_pModel ? m_pModel->GetMesh(0) : nullptr;
	// Render reads material 0 without a check and the plane needs vertices, so a model lacking
	// either is given back and treated as not loaded.
	if (m_pModel && (!mesh || !mesh->m_uMaterialCount || !mesh->m_uVertexCount))
	{
		models->Destroy(m_pModel);
		m_pModel = nullptr;
	}
	if (!m_pModel)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create model: %s\n", modelName ? modelName : "(null)");
		return false;
	}

	gfx::Device* device = Device();
	// The inner maximum keeps the upper bound from falling below kMinSize, which std::clamp does
	// not allow. Without a device 4096 is the limit. A request for 8 becomes 16 and is reported
	// below.
	const uint32_t largest = device ? std::max<uint32_t>(device->GetCaps().maxTextureWidth, kMinSize) : 4096;
	m_uSize = std::clamp<uint32_t>(size, kMinSize, largest);
	if (m_uSize != size)
	{
		mxLOGCONTEXT;
		mxLogWarning("Water resolution %u is out of range, using %u\n", size, m_uSize);
	}
	m_pfnRenderCallback = callback;

	m_uVertexCount = mesh->m_uVertexCount;
	m_pWorldPositions = new mxCVector3[m_uVertexCount];
	// Not fatal: Init carries on and still returns true, but m_bPlaneVertices stays false and
	// Update then stops before the two passes.
	if (!PickPlaneVertices())
	{
		mxLOGCONTEXT;
		mxLogError("Water model %s has no triangle to take its plane from\n", modelName);
	}

	const mxCCamera* current = CurrentCamera();
	char name[256];
	// The prefix has 16 characters, so at most 239 of the model name fit beside it and the
	// terminator: 16 + 239 + 1 = 256.
	std::snprintf(name, sizeof(name), "mx_plugin_water_%.239s", m_pModel->GetName());
	// The viewer's aspect ratio is kept although the images are square. A point then sits at the
	// same fraction of the image as of the screen, which the scissor computation in Update relies
	// on.
	if (mxCCameraManager* cameras = core->GetCameraManager())
		m_pCamera = current ? cameras->Create(name, 0, 0, m_uSize, m_uSize, current->m_fFov, current->m_fAspect,
		                                      current->m_fNear, current->m_fFar, current->m_uProjectionType)
		                    : cameras->Create(name, 0, 0, m_uSize, m_uSize, 90.0f, 1.0f, 1.0f, 256.0f,
		                                      mxCCamera::PROJECTION_PERSPECTIVE);
	if (m_pCamera)
		m_pCamera->m_uClearColor = 0xFFFFFFFFu;

	// Needs m_uSize and m_pCamera in place: it does nothing for a size of 0, and it hands the new
	// depth surface to the camera.
	OnResetDevice();
	return true;
}

bool mxCPluginWater::PickPlaneVertices()
{
	// The plane comes from the first three vertices; a mesh laid out as a grid has those in
	// one row, so then the first triangle that is not degenerate gives it instead.
	const mxCMesh* mesh = m_pModel->GetMesh(0);
	// Rejects indices outside the mesh and triangles with next to no area. The cross product's
	// length is twice the area, so the limit of 1e-12 on its square means an area of about 5e-7.
	auto spans = [&](uint32_t a, uint32_t b, uint32_t c) {
		if (a >= mesh->m_uVertexCount || b >= mesh->m_uVertexCount || c >= mesh->m_uVertexCount)
			return false;
		const mxCVector3& p0 = mesh->m_pVertices[a].vPosition;
		mxCVector3 n;
		n.Cross(mesh->m_pVertices[c].vPosition - p0, mesh->m_pVertices[b].vPosition - p0);
		return n.LengthSquared() > 1e-12f;
	};
	auto pick = [&](uint32_t a, uint32_t b, uint32_t c) {
		m_auPlaneVertices[0] = a;
		m_auPlaneVertices[1] = b;
		m_auPlaneVertices[2] = c;
		m_bPlaneVertices = true;
		return true;
	};
	if (spans(0, 1, 2))
		return pick(0, 1, 2);
	const mxSMaterial& material = mesh->m_pMaterials[0];
	// Turns an index offset into a face number: first index 36 is face 12. The search stays within
	// material 0, the one Render draws, and the 64-bit sum cannot overflow.
	const uint64_t firstFace = material.uFirstIndex / 3;
	for (uint64_t f = firstFace; f < firstFace + material.uTriangleCount && f < mesh->m_uFaceCount; ++f)
	{
		const mxSFace& face = mesh->m_pFaces[f];
		if (spans(face.auIndex[0], face.auIndex[1], face.auIndex[2]))
			return pick(face.auIndex[0], face.auIndex[1], face.auIndex[2]);
	}
	return false;
}

void mxCPluginWater::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginWater\n");
	// Must precede the camera's destruction, because it also clears the surface pointers stored in
	// the camera.
	OnLostDevice();
	mxCCore* core = Core();
	if (m_pCamera && core && core->GetCameraManager())
		core->GetCameraManager()->Destroy(m_pCamera);
	delete[] m_pWorldPositions;
	if (m_pModel && core && core->GetModelManager())
		core->GetModelManager()->Destroy(m_pModel);
	if (m_pEffect && core && core->GetShaderManager())
		core->GetShaderManager()->Destroy(m_pEffect);
	SetDefaults();
}

// Fills the array that Update uses twice, for the plane and for the screen rectangle. It is
// repeated on every Update that gets this far, so a model that moves takes its water plane along.
void mxCPluginWater::ComputeWorldPositions()
{
	const mxCMesh* mesh = m_pModel->GetMesh(0);
	const mxCMatrix& M = mesh->GetWorldMatrix();
	for (uint32_t i = 0; i < m_uVertexCount; ++i)
		m_pWorldPositions[i].TransformPoint(mesh->m_pVertices[i].vPosition, M);
}

void mxCPluginWater::Update()
{
	// Ticks become seconds and then thousands of seconds. This comes before the early returns, so
	// the ripples keep moving while no pass is drawn.
	m_dTime = (ReadClock() - double(m_uClockStart)) * m_dSecondsPerTick * 0.001;
	mxCMesh* mesh = m_pModel ? m_pModel->GetMesh(0) : nullptr;
	mxCCamera* viewer = CurrentCamera();
	mxCCore* core = Core();
	if (!mesh || !m_pCamera || !viewer || !m_bPlaneVertices || !core || !core->GetD3D())
		return;
	ComputeWorldPositions();

	// The plane sits 0.01 above the surface, so the surface itself is never clipped away.
	const mxCVector3& p0 = m_pWorldPositions[m_auPlaneVertices[0]];
	const mxCVector3& p1 = m_pWorldPositions[m_auPlaneVertices[1]];
	const mxCVector3& p2 = m_pWorldPositions[m_auPlaneVertices[2]];
	mxCVector3 n;
	n.Cross(p2 - p0, p1 - p0);
	n.Normalize();
	// The surface faces where its vertex normals point, whichever way round the three
	// vertices happen to run; a plane facing down would hide the water from every viewer.
	mxCVector3 up;
	up.TransformDirection(mesh->m_pVertices[m_auPlaneVertices[0]].vNormal, mesh->GetWorldMatrix());
	if (up.Dot(n) < 0.0f)
		n = n * -1.0f;
	// For flat water at height 5 with its normal up, d is -5.01, and a point is above the plane
	// when n.Dot(point) + d is positive.
	const float d = -n.Dot(p0) - 0.01f;
	m_Plane = mxCVector4(n.x, n.y, n.z, d);

	const mxCVector3 eye = viewer->GetPosition();
	// A viewer below the plane gets no passes, and the two textures are not redrawn.
	if (n.Dot(eye) + d < 0.0f)
		return;
	mxCSphere sphere;
	mesh->GetWorldSphere(sphere);
	for (uint32_t i = 0; i < mxCCamera::kCullPlanes; ++i)
	{
		const mxCVector4& plane = viewer->m_aFrustum[i];
		// The frustum planes store their distance with the opposite sign to m_Plane, hence the
		// subtraction. With radius 2, a centre 3 units outside gives -3 <= -2 and the water is
		// skipped.
		if (sphere.m_vCenter.Dot(mxCVector3(plane.x, plane.y, plane.z)) - plane.w <= -sphere.m_fRadius)
			return;
	}

	// Only the part of the images the water covers on screen is drawn, with a margin for
	// the ripples' shift. A vertex behind the viewer makes that the whole image.
	int32_t left = 999999999, top = 999999999, right = -999999999, bottom = -999999999;
	// Scales viewport pixels to image pixels: with a viewport 1280 wide and images of 512, sx is
	// 0.4 and screen x 640 becomes 256. The minimum of 1 avoids a division by zero.
	const double sx = double(m_uSize) / double(std::max<uint32_t>(viewer->m_Viewport.width, 1));
	const double sy = double(m_uSize) / double(std::max<uint32_t>(viewer->m_Viewport.height, 1));
	for (uint32_t i = 0; i < m_uVertexCount; ++i)
	{
		mxCVector3 s;
		if (!viewer->Project(m_pWorldPositions[i], s) || s.z < 0.0f || s.z > 1.0f || !std::isfinite(s.x) ||
		    !std::isfinite(s.y))
		{
			left = top = -999999999;
			right = bottom = 999999999;
			break;
		}
		// Clamped while still a double, because converting an out-of-range value to int32_t is
		// undefined. The limit also leaves room for the 20 pixel margin without overflow.
		const double x = std::clamp(double(s.x) * sx, -999999999.0, 999999999.0);
		const double y = std::clamp(double(s.y) * sy, -999999999.0, 999999999.0);
		left = std::min(left, int32_t(x));
		right = std::max(right, int32_t(x));
		top = std::min(top, int32_t(y));
		bottom = std::max(bottom, int32_t(y));
	}
	const mxSRect scissor = {left - 20, top - 20, right + 20, bottom + 20};

	mxCCameraManager* cameras = core->GetCameraManager();
	gfx::Device* device = Device();
	// Copied each time so that the images follow a viewer whose field of view changes.
	m_pCamera->SetFov(viewer->m_fFov);
	// From here to the matching call at the end there must be no return, or the water's camera
	// would stay current for the rest of the frame.
	cameras->SetCurrentCamera(m_pCamera);
	m_pCamera->SetScissor(scissor);

	if (m_pReflectionSurface && m_pRefractionSurface && m_pDepthSurface && device)
	{
		// Reflection: the viewer mirrored about the plane, which turns every triangle round.
		const mxCMatrix& view = viewer->m_Transform.m_World;
		mxCMatrix mirrored;
		for (uint32_t r = 0; r < 4; ++r)
		{
			const mxCVector4 row = view.GetRow4(r);
			// Twice the row's distance to the plane, subtracted along the normal. With n = (0, 1,
			// 0) and d = -5.01, a viewer at height 8 gives k = 5.98 and lands at 2.02, as far
			// below the plane as it was above. The axis rows have w = 0, so d drops out and only
			// their direction is mirrored.
			const float k = 2.0f * (n.x * row.x + n.y * row.y + n.z * row.z + d * row.w);
			mirrored.SetRow4(r, mxCVector4(row.x - k * n.x, row.y - k * n.y, row.z - k * n.z, row.w));
		}
		m_pCamera->m_apRenderTargets[0] = m_pReflectionSurface;
		m_pCamera->m_Transform.m_Local = mirrored;
		m_pCamera->Update();
		m_pCamera->UpdateFrustum();
		device->SetRenderState(gfx::ERenderState::CullMode, gfx::CullCW);
		if (m_pCamera->BeginRender(3))
		{
			if (m_pfnRenderCallback)
				m_pfnRenderCallback(&m_Plane);
			m_pCamera->EndRender();
		}
		// Set back even when BeginRender failed, since the refraction pass uses an unmirrored view
		// and needs the normal winding again.
		device->SetRenderState(gfx::ERenderState::CullMode, gfx::CullCCW);

		// Refraction: the viewer's own view, keeping what lies below the plane.
		m_pCamera->m_apRenderTargets[0] = m_pRefractionSurface;
		m_pCamera->m_Transform.m_Local = view;
		m_pCamera->Update();
		m_pCamera->UpdateFrustum();
		if (m_pCamera->BeginRender(3))
		{
			// Negating all four components swaps the sides: (0, 1, 0, -5.01) becomes (0, -1, 0,
			// 5.01), and a point at height 2 now scores 3.01 instead of -3.01. The callback gets a
			// pointer to a local, valid only during the call.
			const mxCVector4 below(-m_Plane.x, -m_Plane.y, -m_Plane.z, -m_Plane.w);
			if (m_pfnRenderCallback)
				m_pfnRenderCallback(&below);
			m_pCamera->EndRender();
		}
	}
	cameras->SetCurrentCamera(viewer);
}

void mxCPluginWater::Render()
{
	gfx::Effect* effect = m_pEffect ? m_pEffect->GetEffect() : nullptr;
	mxCMesh* mesh = m_pModel ? m_pModel->GetMesh(0) : nullptr;
	const mxCCamera* camera = CurrentCamera();
	gfx::Device* device = Device();
	mxCCore* core = Core();
	if (!effect || !mesh || !camera || !device || !mesh->m_pVertexBuffer || !mesh->m_pIndexBuffer ||
	    !effect->SetTechnique("Ambient"))
		return;
	using gfx::ERenderState;
	using gfx::ESamplerState;

	const mxCMatrix& M = mesh->GetWorldMatrix();
	const mxCMatrix worldViewProjection = M * camera->m_ViewProjection;
	mxCMatrix inverse;
	// The effect gets the viewer's position in the mesh's own space, so the world matrix has to be
	// undone. If it cannot be inverted, the world position is used as it is.
	if (!inverse.Invert(M))
		inverse.SetIdentity();
	mxCVector3 eye;
	eye.TransformPoint(camera->GetPosition(), inverse);
	const mxCVector4 cameraPosition(eye, 1.0f);
	const mxCVector4 scroll = GetScroll();
	// Unpacks alpha, red, green and blue from the top byte down, scaled by 1/255: 0x80FF0000 gives
	// red 1 and alpha about 0.502, with alpha in the last component.
	const mxCVector4 color(float((m_uColor >> 16) & 0xFF) * 0.003921568859368563f,
	                       float((m_uColor >> 8) & 0xFF) * 0.003921568859368563f,
	                       float(m_uColor & 0xFF) * 0.003921568859368563f, float(m_uColor >> 24) * 0.003921568859368563f);
	const mxCVector4 scale(m_TexCoordScale.x, m_TexCoordScale.y, 0.0f, 0.0f);
	const mxSMaterial& material = mesh->m_pMaterials[0];

	const mxCModelManager* models = core->GetModelManager();
	device->SetVertexDecl(models ? models->GetVertexDecl() : nullptr);
	device->SetStreamSource(mesh->m_pVertexBuffer, 0, mxCMesh::kVertexSize);
	device->SetIndices(mesh->m_pIndexBuffer);

	effect->SetMatrixTranspose("g_MatrixWorldViewProj", worldViewProjection.Data());
	effect->SetTexture("g_Reflectionmap", m_pReflectionTexture);
	effect->SetTexture("g_Refractionmap", m_pRefractionTexture);
	effect->SetTexture("g_Normalmap", material.apTextures[4] ? material.apTextures[4]->GetTexture() : nullptr);
	effect->SetVector("g_TexCoordScroll", &scroll.x);
	effect->SetVector("g_CamPos", &cameraPosition.x);
	effect->SetVector("g_Color", &color.x);
	effect->SetVector("g_TexCoordScale", &scale.x);
	effect->SetFloat("g_NormalScale", m_fNormalScale);
	effect->SetFloat("g_ReflectionPower", m_fReflectionPower);
	effect->SetFloat("g_ReflectionFactor", GetEffectReflectionFactor());

	for (uint32_t s = 0; s < 2; ++s)
	{
		device->SetSamplerState(s, ESamplerState::AddressU, gfx::AddressClamp);
		device->SetSamplerState(s, ESamplerState::AddressV, gfx::AddressClamp);
	}
	for (uint32_t s = 0; s < 3; ++s)
	{
		device->SetSamplerState(s, ESamplerState::MinFilter, gfx::FilterAnisotropic);
		device->SetSamplerState(s, ESamplerState::MagFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MipFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MaxAnisotropy, core->GetMaxAnisotropy());
	}
	device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	device->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
	device->SetRenderState(ERenderState::AlphaBlendEnable, 0);
	device->SetRenderState(ERenderState::ZWriteEnable, 1);

	uint32_t passes = 0;
	if (effect->Begin(passes, true))
	{
		// Only the first pass is drawn. EndPass is tied to a successful BeginPass, while End
		// follows every successful Begin.
		if (passes > 0 && effect->BeginPass(0))
		{
			if (material.uTriangleCount)
				device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, mesh->m_uVertexCount,
				                             material.uFirstIndex, material.uTriangleCount);
			effect->EndPass();
		}
		effect->End();
	}

	// Blending is off only for the water's own draw; it is left on for whatever is drawn next.
	device->SetRenderState(ERenderState::AlphaBlendEnable, 1);
	device->SetRenderState(ERenderState::ZWriteEnable, 1);
	for (uint32_t s = 0; s < 3; ++s)
	{
		device->SetSamplerState(s, ESamplerState::MinFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MaxAnisotropy, 1);
		// Unbinds the two images as well, because Update renders into them again and a texture
		// should not be a source and a target at once.
		device->SetTexture(s, nullptr);
	}
	// Only stages 0 and 1 were switched to clamping above, so stage 2 is left out here.
	for (uint32_t s = 2; s > 0; --s)
	{
		device->SetSamplerState(s - 1, ESamplerState::AddressU, gfx::AddressWrap);
		device->SetSamplerState(s - 1, ESamplerState::AddressV, gfx::AddressWrap);
	}
}

// Can be called repeatedly, since every pointer is null afterwards. If there is no device, the
// pointers are cleared without a release call.
void mxCPluginWater::OnLostDevice()
{
	gfx::Device* device = Device();
	if (m_pDepthSurface && device)
		device->ReleaseSurface(m_pDepthSurface);
	m_pDepthSurface = nullptr;
	// The two colour surfaces belong to their textures and go with them.
	m_pRefractionSurface = nullptr;
	m_pReflectionSurface = nullptr;
	if (m_pRefractionTexture && device)
		device->ReleaseTexture(m_pRefractionTexture);
	m_pRefractionTexture = nullptr;
	if (m_pReflectionTexture && device)
		device->ReleaseTexture(m_pReflectionTexture);
	m_pReflectionTexture = nullptr;
	if (m_pCamera)
	{
		// The camera holds plain copies of these pointers and would otherwise keep referring to
		// released surfaces.
		m_pCamera->m_apRenderTargets[0] = nullptr;
		m_pCamera->m_pDepthSurface = nullptr;
	}
}

// Overwrites the texture and surface pointers, so earlier targets must have gone through
// OnLostDevice first. Before Init the size is 0 and nothing is created.
void mxCPluginWater::OnResetDevice()
{
	gfx::Device* device = Device();
	if (!device || !m_uSize)
		return;
	m_pReflectionTexture = device->CreateRenderTarget(m_uSize, m_uSize, gfx::EFormat::X8R8G8B8);
	m_pRefractionTexture = device->CreateRenderTarget(m_uSize, m_uSize, gfx::EFormat::X8R8G8B8);
	m_pDepthSurface = device->CreateDepthSurface(m_uSize, m_uSize, gfx::EFormat::D24X8, false);
	m_pReflectionSurface = m_pReflectionTexture ? device->GetTextureSurface(m_pReflectionTexture, 0) : nullptr;
	m_pRefractionSurface = m_pRefractionTexture ? device->GetTextureSurface(m_pRefractionTexture, 0) : nullptr;
	// One missing surface is enough to make Update skip both passes; whatever was created stays
	// until OnLostDevice releases it.
	if (!m_pReflectionSurface || !m_pRefractionSurface || !m_pDepthSurface)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create the water's %u x %u render targets: %s\n", m_uSize, m_uSize,
		           gfx::LastError().c_str());
	}
	// Only the depth surface is set here, as both passes share it; Update assigns the colour
	// target before each pass.
	if (m_pCamera)
		m_pCamera->m_pDepthSurface = m_pDepthSurface;
}
