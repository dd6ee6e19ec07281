// CRenderCallbacks.cpp -- the cel-shading render callback: outline and lit surface per material, in the ambient pass only.
#include "game/CRenderCallbacks.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCShader.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTexture.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CLightManager.h"
#include "game/effects/floebrawl_celshade.h"
#include "platform/GraphicsDevice.h"

#include <cstdio>

namespace
{
	// (r, g, b, a) of an A8R8G8B8 colour, each byte / 255.
	mxCVector4 Color(uint32_t argb)
	{
		// The factor is 1 / 255. For example, 0x80FF0000 gives (1, 0, 0, 0.502).
		return mxCVector4(float((argb >> 16) & 0xFF) * 0.003921569f, float((argb >> 8) & 0xFF) * 0.003921569f,
		                  float(argb & 0xFF) * 0.003921569f, float(argb >> 24) * 0.003921569f);
	}

	// A light's colour scaled by its intensity (the alpha byte).
	mxCVector4 Combined(uint32_t argb)
	{
		// For example, 0x80FF8000 has an intensity of 0.502 and gives about (0.502, 0.252, 0,
		// 0.502); the alpha itself stays unscaled.
		const mxCVector4 c = Color(argb);
		return mxCVector4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
	}

	// The material's colour, normal and specular textures, on sampler stages 0, 1 and 2.
	constexpr uint32_t kStageTextures[3] = {0, 4, 6};
	// Parallel to kStageTextures: entry s of both tables belongs to sampler stage s, so the two
	// change together.
	constexpr const char* kTextureParameters[3] = {"g_Colormap", "g_Normalmap", "g_Specularmap"};
}

const void* CRenderCallbacks::GetCelshadeEffect()
{
	return kEmbedded_floebrawl_celshade;
}

uint32_t CRenderCallbacks::GetCelshadeEffectSize()
{
	return uint32_t(kEmbedded_floebrawl_celshadeSize);
}

bool CRenderCallbacks::Install()
{
	mxCCore* core = mxCCore::GetInstance();
	if (!core)
		return false;
	// Reports the effect only. Without a shader manager it stays false, while the callbacks below
	// are still installed.
	bool ok = false;
	if (mxCShaderManager* shaders = core->GetShaderManager())
		ok = shaders->Reload(nullptr, GetCelshadeEffect(), GetCelshadeEffectSize());
	if (mxCModelManager* models = core->GetModelManager())
		models->SetDefaultRenderCallback(&CRenderCallbacks::CelshadeCB);
	if (mxCWorldManager* worlds = core->GetWorldManager())
		worlds->SetDefaultRenderCallback(&CRenderCallbacks::CelshadeCB);
	return ok;
}

// Checks everything it needs before touching the device, sets up the geometry once, then draws
// each material with its own effect passes. The early returns therefore leave the device state
// alone; once drawing has begun, control reaches the state reset at the end, even if a material is
// skipped.
void CRenderCallbacks::CelshadeCB(mxCMesh* mesh)
{
	using gfx::ERenderState;
	using gfx::ESamplerState;
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* device = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	// The current light identifies the pass. The engine calls this once per light, and drawing in
	// more than the ambient pass would repeat the whole lighting.
	const mxCLight* current = core && core->GetLightManager() ? core->GetLightManager()->GetCurrentLight() : nullptr;
	const mxCCamera* camera = core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	if (!mesh || !device || !camera || !(mesh->m_uFlags & mxCMesh::kFlagDrawn) || !current ||
	    current->m_uType != mxCLight::TYPE_AMBIENT || !mesh->m_pVertexBuffer || !mesh->m_pIndexBuffer)
		return;

	// All the lighting is done here, in the ambient pass: the ambient light and the sun together.
	CLightManager* lights = g_pApplication ? g_pApplication->GetLightManager() : nullptr;
	const mxCLight* ambient = lights ? lights->GetLight("Ambient") : nullptr;
	const mxCLight* directional = lights ? lights->GetLight("Directional") : nullptr;
	// Both lights feed every material, so with either one missing the mesh is not drawn at all.
	if (!ambient || !directional)
		return;

	const mxCModel* model = mesh->GetModel();
	const mxCMatrix& world = mesh->GetWorldMatrix();
	// Row-vector order: the world transform applies first, then view and projection.
	const mxCMatrix worldViewProjection = world * camera->m_ViewProjection;
	const mxCModelManager* models = model ? model->m_pManager : nullptr;
	const mxCWorld* owner = mesh->GetWorld();
	// The vertex declaration comes from the manager of whichever owns the mesh, the model or the
	// world.
	device->SetVertexDecl(models ? models->GetVertexDecl()
	                             : (owner && owner->m_pManager ? owner->m_pManager->GetVertexDecl() : nullptr));
	device->SetStreamSource(mesh->m_pVertexBuffer, 0, mxCMesh::kVertexSize);
	device->SetIndices(mesh->m_pIndexBuffer);

	const mxCVector4 ambientColor = Combined(ambient->m_uColor);
	const mxCVector4 sunColor = Combined(directional->m_uColor);
	// Row 3 of a world matrix is the position, hence w = 1. The sun below uses row 2, its z axis,
	// with w = 0 because a direction must not be translated.
	const mxCVector4 cameraPosition(camera->m_Transform.m_World.GetRow(3), 1.0f);
	const mxCVector4 sunDirection(directional->m_Transform.m_World.GetRow(2), 0.0f);
	// Skinning in the effect needs the palette in the vertex constants; smaller devices had
	// the vertices skinned on the CPU and draw them as they are.
	const bool skinned = model && models && models->UsesShaderSkinning() && model->m_bAnimated &&
	                     mesh->m_uVertexCount && mesh->m_pVertices[0].afWeights[0] > 0.0f;

	for (uint32_t k = 0; k < mesh->m_uMaterialCount; ++k)
	{
		const mxSMaterial& material = mesh->m_pMaterials[k];
		// Shared by all the passes of this material; a material without triangles issues no draw
		// call.
		auto draw = [&] {
			if (material.uTriangleCount)
				device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, mesh->m_uVertexCount,
				                             material.uFirstIndex, material.uTriangleCount);
		};
		gfx::Effect* effect = material.pEffect ? material.pEffect->GetEffect() : nullptr;
		if (!effect)
		{
			// Without an effect there are no techniques or parameters to set, so the mesh's own
			// fallback draws this material.
			mesh->DrawMaterialWithoutEffect(device, material);
			continue;
		}

		const mxCVector4 materialColor = Color(material.uColor);
		// Started afresh for each material, so the suffix added below cannot pile up.
		char technique[64] = "Light";
		effect->SetMatrixTranspose("g_MatrixWorldViewProj", worldViewProjection.Data());
		effect->SetMatrixTranspose("g_MatrixWorld", world.Data());
		effect->SetVector("g_MaterialColor", &materialColor.x);
		effect->SetVector("g_AmbientLightColorCombined", &ambientColor.x);
		effect->SetVector("g_DirectionalLightColorCombined", &sunColor.x);
		for (uint32_t s = 0; s < 3; ++s)
		{
			const mxCTexture* texture = material.apTextures[kStageTextures[s]];
			// A missing texture is set as null, so the one from the previous material does not
			// stay in the parameter.
			effect->SetTexture(kTextureParameters[s], texture ? texture->GetTexture() : nullptr);
			const uint32_t filter = texture ? texture->GetFilter() : gfx::FilterLinear;
			// Anisotropic filtering is kept for minification only; magnification and mip selection
			// get linear instead. Other filters go to all three unchanged.
			const uint32_t magnify = filter == gfx::FilterAnisotropic ? uint32_t(gfx::FilterLinear) : filter;
			device->SetSamplerState(s, ESamplerState::MinFilter, filter);
			device->SetSamplerState(s, ESamplerState::MagFilter, magnify);
			device->SetSamplerState(s, ESamplerState::MipFilter, magnify);
			device->SetSamplerState(s, ESamplerState::MaxAnisotropy, core->GetMaxAnisotropy());
		}
		if (skinned)
		{
			// The name is copied first because snprintf must not read from the buffer it writes.
			// At most 56 characters plus "Skinned" and the terminator fill the 64 bytes exactly;
			// "Light" becomes "LightSkinned".
			char base[64];
			std::snprintf(base, sizeof(base), "%s", technique);
			std::snprintf(technique, sizeof(technique), "%.56sSkinned", base);
			// Each bone takes three vectors of the palette, so 20 bones send 60.
			effect->SetVectorArray("g_MatrixBlend", &model->m_pPalette[0].x, model->m_uBoneCount * 3);
		}
		// A see-through material blends, and still writes depth so its outline stays behind it.
		device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
		device->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
		device->SetRenderState(ERenderState::AlphaBlendEnable, material.bTransparent ? 1 : 0);
		device->SetRenderState(ERenderState::ZWriteEnable, 1);
		effect->SetVector("g_CamPos", &cameraPosition.x);
		effect->SetVector("g_LightDir", &sunDirection.x);
		if (!effect->SetTechnique(technique))
		{
			mxLogContext(".\\CRenderCallbacks.cpp", "CRenderCallbacks::CelshadeCB", __LINE__);
			mxLogError("SetTechnique failed on: %s\n", technique);
			continue;
		}
		uint32_t passes = 0;
		if (!effect->Begin(passes, true))
			continue;
		// Read before pass 0 changes it. For the outline, counter-clockwise culling becomes
		// clockwise, and anything else, no culling included, becomes counter-clockwise.
		const uint32_t cull = device->GetRenderState(ERenderState::CullMode);
		for (uint32_t pass = 0; pass < passes; ++pass)
		{
			// The outline is the inflated mesh's far side: the culling is turned round for it.
			if (pass == 0)
				device->SetRenderState(ERenderState::CullMode, cull == gfx::CullCCW ? gfx::CullCW : gfx::CullCCW);
			effect->BeginPass(pass);
			// Pass 0 draws the outline with the turned culling; later passes draw with the
			// caller's culling.
			draw();
			effect->EndPass();
			// The cull mode the caller had, not a guess at it: a caller drawing without
			// culling keeps drawing without.
			if (pass == 0)
				device->SetRenderState(ERenderState::CullMode, cull);
		}
		effect->End();
	}

	// These are fixed values, not the ones found on entry, so a caller that needs other blend or
	// depth settings must set them again after the call.
	device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	device->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
	device->SetRenderState(ERenderState::AlphaBlendEnable, 0);
	device->SetRenderState(ERenderState::ZWriteEnable, 1);
	for (uint32_t s = 0; s < 3; ++s)
	{
		device->SetSamplerState(s, ESamplerState::MinFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MagFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MipFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MaxAnisotropy, 1);
		// Unbinds the material's texture so that later drawing does not sample it by accident.
		device->SetTexture(s, nullptr);
	}
}
