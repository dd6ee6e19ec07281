// mxQuadDraw.cpp -- drawing a quad or sprite rectangle through the device.
#include "engine/plugins/mxQuadDraw.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCTexture.h"
#include "platform/GraphicsDevice.h"

// Draws four corners as a two-triangle strip straight from the caller's array. Blending, sampler
// and stage states are set before the draw and put to fixed values after it, not to whatever was
// set before, so a caller that needs others must set them again.
void mxDrawQuad(mxSQuadVertex (&v)[4], const mxCMatrix& world, const mxCTexture* texture, gfx::VertexDecl* decl,
                bool screenSpace)
{
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* d = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	if (!d)
		return;
	using gfx::ERenderState;
	using gfx::ESamplerState;
	// The core is non-null here, since a device was reached through it.
	const uint32_t anisotropy = screenSpace ? 1u : core->GetMaxAnisotropy();

	// Applied before the world transform: a 64-pixel-wide quad spans -32.5 to 31.5 instead of -32
	// to 32.
	if (screenSpace)
		mxQuadCorners::Shift(v, -0.5f);
	d->SetRenderState(ERenderState::AlphaBlendEnable, 1);
	if (screenSpace)
		d->SetRenderState(ERenderState::ZWriteEnable, 0);
	gfx::Texture* t = texture ? texture->GetTexture() : nullptr;
	if (t)
	{
		const uint32_t f = texture->GetFilter();
		// Only minification gets the anisotropic filter; magnification and mip selection fall back
		// to linear. Other filter values go to all three.
		const uint32_t magMip = f == gfx::FilterAnisotropic ? uint32_t(gfx::FilterLinear) : f;
		d->SetSamplerState(0, ESamplerState::MinFilter, f);
		d->SetSamplerState(0, ESamplerState::MagFilter, magMip);
		d->SetSamplerState(0, ESamplerState::MipFilter, magMip);
		d->SetSamplerState(0, ESamplerState::MaxAnisotropy, anisotropy);
		d->SetTexture(0, t);
		d->SetTextureStageState(0, gfx::ETextureStageState::AlphaOp, gfx::OpModulate);
	}

	d->SetVertexDecl(decl);
	d->SetTransform(gfx::ETransform::World, world.Data());
	d->DrawPrimitiveUP(gfx::EPrimitive::TriangleStrip, 2, v, sizeof(mxSQuadVertex));
	const mxCMatrix identity = mxCMatrix::Identity();
	d->SetTransform(gfx::ETransform::World, identity.Data());

	if (t)
	{
		d->SetSamplerState(0, ESamplerState::MinFilter, gfx::FilterLinear);
		d->SetSamplerState(0, ESamplerState::MagFilter, gfx::FilterLinear);
		d->SetSamplerState(0, ESamplerState::MipFilter, gfx::FilterLinear);
		d->SetSamplerState(0, ESamplerState::MaxAnisotropy, 1);
		d->SetTexture(0, nullptr);
		d->SetTextureStageState(0, gfx::ETextureStageState::AlphaOp, gfx::OpSelectArg1);
	}
	if (screenSpace)
		d->SetRenderState(ERenderState::ZWriteEnable, 1);
	d->SetRenderState(ERenderState::AlphaBlendEnable, 0);
	// The corners are the caller's own, so without this the quad would creep half a pixel up and
	// left on each draw.
	if (screenSpace)
		mxQuadCorners::Shift(v, 0.5f);
}
