// CBrightness.cpp -- the additive grey quad over the finished picture.
#include "game/CBrightness.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxCQuad.h"
#include "game/CApplication.h"
#include "platform/GraphicsDevice.h"

namespace
{
	gfx::Device* Device()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}
} // namespace

bool CBrightness::Init()
{
	// With no application the quad falls back to 800 x 600 and is placed at half that, 400, 300.
	const float width = g_pApplication ? float(g_pApplication->GetWidth()) : 800.0f;
	const float height = g_pApplication ? float(g_pApplication->GetHeight()) : 600.0f;
	if (mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance())
		m_pQuad = quads->Create("gamma", width * 0.5f, height * 0.5f, width, height, 0, nullptr);
	SetLevel(0);
	return true;
}

void CBrightness::SetLevel(int32_t level)
{
	// The full value is kept, so GetLevel still returns 300 when the quad shows 44.
	m_iLevel = level;
	// The mask wraps rather than clamps: 300 is 0x12C, leaving 0x2C in all four bytes, and -1
	// gives 255, full white.
	const uint32_t b = uint32_t(level) & 0xFFu;
	if (m_pQuad)
		m_pQuad->SetColor(b << 24 | b << 16 | b << 8 | b);
}

void CBrightness::Render()
{
	gfx::Device* device = Device();
	if (!m_pQuad || !device)
		return;
	// One/One adds the quad's colour to the picture unscaled by alpha.
	device->SetRenderState(gfx::ERenderState::SrcBlend, gfx::BlendOne);
	device->SetRenderState(gfx::ERenderState::DestBlend, gfx::BlendOne);
	m_pQuad->Draw();
	// Render states persist on the device, so without this later draws would also add.
	device->SetRenderState(gfx::ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	device->SetRenderState(gfx::ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
}

bool CBrightness::Shutdown()
{
	// The quad goes back to its manager before the reset below clears the pointer.
	if (m_pQuad)
		if (mxCPluginQuadManager* quads = mxCPluginQuadManager::GetInstance())
			quads->Destroy(m_pQuad);
	*this = CBrightness();
	return true;
}
