// CLoadingScreen.cpp -- drawing and presenting the start-up steps.
#include "game/CLoadingScreen.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/plugins/mxCFont.h"
#include "engine/plugins/mxCPluginFontManager.h"
#include "game/CApplication.h"
#include "game/CCamera.h"
#include "platform/GraphicsDevice.h"

namespace
{
	// Shows the start-up steps as a growing list, newest at the bottom. The constructor creates
	// two fonts, each Step draws and presents a complete picture before it returns, and the
	// destructor gives the fonts back and clears the 2D camera. Whatever is missing, be it a font,
	// the application or a camera, is checked for and its part skipped.
	mxCCamera* EngineCamera(CCamera* camera)
	{
		return camera ? camera->GetCamera() : nullptr;
	}
} // namespace

CLoadingScreen::CLoadingScreen()
{
	if (mxCPluginFontManager* fonts = mxCPluginFontManager::GetInstance())
	{
		m_pSmallFont = fonts->Create("loading", "Verdana", 14, 700);
		m_pLargeFont = fonts->Create("loading2", "Verdana", 48, 700);
	}
}

CLoadingScreen::~CLoadingScreen()
{
	if (mxCPluginFontManager* fonts = mxCPluginFontManager::GetInstance())
	{
		if (m_pSmallFont)
			fonts->Destroy(m_pSmallFont);
		if (m_pLargeFont)
			fonts->Destroy(m_pLargeFont);
	}
	if (mxCCamera* camera = EngineCamera(g_pApplication ? g_pApplication->Get2DCamera() : nullptr))
		camera->Clear(7);
}

uint32_t CLoadingScreen::LineColor(uint32_t k)
{
	// The newest line, k = 0, is white at 17 * 15 = 255; the next has 238, and from k = 15 on
	// lines are black.
	const uint32_t g = k <= 15 ? 17 * (15 - k) : 0;
	return 0xFF000000u + g * 0x10000u + g * 0x100u + g;
}

void CLoadingScreen::Step(const char* name)
{
	// Stored before the checks, so a step that cannot be drawn yet still appears in the next
	// picture.
	m_Steps.push_front(name ? name : "");
	if (!g_pApplication)
		return;
	mxCCore* core = mxCCore::GetInstance();
	mxCCameraManager* cameras = core ? core->GetCameraManager() : nullptr;
	mxCCamera* camera = EngineCamera(g_pApplication->Get2DCamera());
	if (!cameras || !camera)
		return;
	cameras->SetCurrentCamera(camera);
	if (camera->BeginRender(3))
	{
		const float width = float(g_pApplication->GetWidth()), height = float(g_pApplication->GetHeight());
		if (m_pLargeFont)
			m_pLargeFont->Draw("Loading...", width - 480.0f, height - 96.0f, 0, 0, false, 0xFFFFFFFFu);
		// Lines climb from the bottom: at height 600 the newest is at 568, the one before at 536.
		float y = height - 32.0f;
		uint32_t k = 0;
		for (const std::string& step : m_Steps)
		{
			if (m_pSmallFont)
				m_pSmallFont->Draw(step.c_str(), 8.0f, y, 0, 0, false, LineColor(k));
			y -= 32.0f;
			++k;
		}
		camera->EndRender();
		gfx::Device* device = core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
		if (device)
			device->Present();
	}
	// Runs even when BeginRender failed, so the 2D camera does not stay current.
	if (mxCCamera* scene = EngineCamera(g_pApplication->Get3DCamera()))
		cameras->SetCurrentCamera(scene);
}
