// GameTestSupport.cpp -- the application object for game tests.
//
// The application's own source defines g_pApplication and the constructor; until a test
// binary links it, these weak stand-ins let game tests run against the real header. When
// it is linked, its definitions take precedence.
#include "tests/GameTestSupport.h"

#include "engine/mxSplash.h"

__attribute__((weak)) CApplication* g_pApplication = nullptr;

__attribute__((weak)) CApplication::CApplication()
{
	CApplicationTestAccess::Clear(*this);
}

void CApplicationTestAccess::Clear(CApplication& a)
{
	a.m_eState = GS_MENU;
	a.m_pCore = nullptr;
	a.m_pConsole = nullptr;
	a.m_pFonts = nullptr;
	a.m_pInput = nullptr;
	a.m_pProfiler = nullptr;
	a.m_pQuads = nullptr;
	a.m_pSprites = nullptr;
	a.m_pTimer = nullptr;
	a.m_pUVAnimation = nullptr;
	a.m_pWindow = nullptr;
	a.m_pWorldManager = nullptr;
	a.m_pModelManager = nullptr;
	a.m_pAnimationManager = nullptr;
	a.m_pLightManager = nullptr;
	a.m_pPlayerManager = nullptr;
	a.m_pNestManager = nullptr;
	a.m_pEggManager = nullptr;
	a.m_pPowerup = nullptr;
	a.m_pSkylight = nullptr;
	a.m_pParticleManager = nullptr;
	a.m_pParticleDefinitions = nullptr;
	a.m_pHUD = nullptr;
	a.m_pSoundManager = nullptr;
	a.m_pSkydome = nullptr;
	a.m_pDynamicCamera = nullptr;
	a.m_pWater = nullptr;
	a.m_pPlayerDefinitions = nullptr;
	a.m_pMenuManager = nullptr;
	a.m_pBrightness = nullptr;
	a.m_pGameFlow = nullptr;
	a.m_pFader = nullptr;
	a.m_pSettings = nullptr;
	a.m_pEggFactory = nullptr;
	a.m_fWaterLevel = 0;
	for (int32_t& method : a.m_iControlMethod)
		method = 0;
	a.m_p2DCamera = nullptr;
	a.m_p3DCamera = nullptr;
	a.m_iWidth = 800;
	a.m_iHeight = 600;
	a.m_bDeviceLost = false;
	a.m_uFrame = 0;
}

namespace test
{
	GameTest::GameTest()
	{
		mxSetSplashEnabled(false);
		g_pApplication = &m_App;
	}

	GameTest::~GameTest()
	{
		g_pApplication = nullptr;
	}
}
