// GameTestSupport.h -- an application object with only the members a game test hands it.
#pragma once

#include "game/CApplication.h"
#include "tests/TestSupport.h"

// Sets the application's members from tests; the game sets them only in its start-up.
struct CApplicationTestAccess
{
	// Like the other setters here, this is a plain assignment: nothing is created, initialised or
	// deleted. The caller keeps ownership, a former pointer is simply overwritten, and a member
	// that is not set stays null.
	static void SetCore(CApplication& a, mxCCore* p) { a.m_pCore = p; }
	static void SetInput(CApplication& a, mxCPluginInput* p) { a.m_pInput = p; }
	static void SetTimer(CApplication& a, mxCPluginTimer* p) { a.m_pTimer = p; }
	static void SetSoundManager(CApplication& a, CSoundManager* p) { a.m_pSoundManager = p; }
	static void SetParticleManager(CApplication& a, CParticleManager* p) { a.m_pParticleManager = p; }
	static void SetParticleDefinitions(CApplication& a, CParticleDefinitions* p) { a.m_pParticleDefinitions = p; }
	static void SetDynamicCamera(CApplication& a, CDynamicCamera* p) { a.m_pDynamicCamera = p; }
	static void SetGameFlow(CApplication& a, CGameFlow* p) { a.m_pGameFlow = p; }
	static void SetFader(CApplication& a, CFader* p) { a.m_pFader = p; }
	static void SetMenuManager(CApplication& a, CMenuManager* p) { a.m_pMenuManager = p; }
	static void SetHUD(CApplication& a, CHeadsUpDisplay* p) { a.m_pHUD = p; }
	static void SetPlayerManager(CApplication& a, CPlayerManager* p) { a.m_pPlayerManager = p; }
	static void SetNestManager(CApplication& a, CNestManager* p) { a.m_pNestManager = p; }
	static void SetEggManager(CApplication& a, CEggManager* p) { a.m_pEggManager = p; }
	static void SetPowerup(CApplication& a, CPowerup* p) { a.m_pPowerup = p; }
	static void SetPlayerDefinitions(CApplication& a, CPlayerDefManager* p) { a.m_pPlayerDefinitions = p; }
	static void Set2DCamera(CApplication& a, CCamera* p) { a.m_p2DCamera = p; }
	static void Set3DCamera(CApplication& a, CCamera* p) { a.m_p3DCamera = p; }
	static void SetConsole(CApplication& a, mxCPluginConsole* p) { a.m_pConsole = p; }
	static void SetSprites(CApplication& a, mxCPluginSpriteManager* p) { a.m_pSprites = p; }
	static void SetWorldManager(CApplication& a, CWorldManager* p) { a.m_pWorldManager = p; }
	static void SetModelManager(CApplication& a, CModelManager* p) { a.m_pModelManager = p; }
	static void SetAnimationManager(CApplication& a, CAnimationManager* p) { a.m_pAnimationManager = p; }
	static void SetLightManager(CApplication& a, CLightManager* p) { a.m_pLightManager = p; }
	static void SetEggFactory(CApplication& a, CModelFactory* p) { a.m_pEggFactory = p; }
	static void SetUVAnimation(CApplication& a, mxCPluginUVAnimation* p) { a.m_pUVAnimation = p; }
	static void SetSkydome(CApplication& a, CSkydome* p) { a.m_pSkydome = p; }
	static void SetSettings(CApplication& a, CXml* p) { a.m_pSettings = p; }
	// A height in world units. The gameplay fixture passes -2.25, which is below the floe's
	// surface at y = 0.
	static void SetWaterLevel(CApplication& a, float level) { a.m_fWaterLevel = level; }
	// The index counts from 0, so index 1 belongs to player number 2. It is not range-checked; the
	// gameplay fixture fills 0 to 3.
	static void SetControlMethod(CApplication& a, int index, int32_t method) { a.m_iControlMethod[index] = method; }
	// Changes the two stored numbers only; no window or device is resized.
	static void SetSize(CApplication& a, int32_t width, int32_t height)
	{
		a.m_iWidth = width;
		a.m_iHeight = height;
	}
};

namespace test
{
	// g_pApplication points at a fresh application (every member null, 800 × 600) for the
	// fixture's lifetime; the test creates and hands it what it needs, and deletes that.
	class GameTest : public EngineTest
	{
	protected:
		// Runs before the members of a derived fixture are constructed, so their constructors
		// already find g_pApplication set. It also turns the splash off.
		GameTest();
		// Runs after the derived fixture's members are destroyed, so their destructors can still
		// use the global. m_App itself goes after this body, when g_pApplication is already null.
		~GameTest() override;

		// Held by value and never initialised by this class. Googletest makes a new fixture for
		// each test, so pointers handed over in one test do not reach the next.
		CApplication m_App;
	};
}
