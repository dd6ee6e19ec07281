// CApplication.h -- the game program: owns the engine, the plugins, the settings and every
// game system, starts them in a fixed order, runs the frame loop and tears them down.
//
// Game code reaches everything through g_pApplication and one accessor per member. A
// member that is null has not been created (yet): callers that can run before start-up
// has finished, or in tools and tests that build only part of the game, check for it.
#pragma once

#include "game/CSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class mxCCore;
class mxCPluginConsole;
class mxCPluginFontManager;
class mxCPluginInput;
class mxCPluginProfiler;
class mxCPluginQuadManager;
class mxCPluginSpriteManager;
class mxCPluginTimer;
class mxCPluginUVAnimation;
class mxCPluginWindow;
class CWorldManager;
class CModelManager;
class CAnimationManager;
class CLightManager;
class CPlayerManager;
class CNestManager;
class CEggManager;
class CPowerup;
class CSkylight;
class CParticleManager;
class CParticleDefinitions;
class CHeadsUpDisplay;
class CSoundManager;
class CSkydome;
class CDynamicCamera;
class CWater;
class CPlayerDefManager;
class CMenuManager;
class CBrightness;
class CGameFlow;
class CFader;
class CXml;
class CModelFactory;
class CCamera;
class CInputScript;

enum EGameState : int32_t
{
	GS_MENU = 0,
	GS_PLAYING = 1,
	GS_PAUSED = 2,
	GS_ROUNDOVER = 3,
};

// What the command line asks of a run. Players never need these; tests, benchmarks and
// recordings do. Without them the game behaves as it always does.
struct SAutomation
{
	bool        bNoSplash = false;
	bool        bSeed = false;
	uint32_t    uSeed = 0;
	float       fFixedStep = 0;          // seconds every frame reports; 0 = the real clock
	uint32_t    uFrames = 0;             // quit after this frame has been drawn; 0 = never
	uint32_t    uVirtualPads = 0;
	std::string ScriptFile;
	struct SShot
	{
		uint32_t    uFrame;  // 1-based count of Render calls
		std::string File;
	};
	std::vector<SShot> Screenshots;
	// --round P:MODE[:C1,C2,...] starts a round without the menus.
	bool        bRound = false;
	int32_t     iRoundPlayers = 0;
	int32_t     iRoundMode = 0;
	std::vector<int32_t> RoundCharacters;
	std::string ResultsFile;            // --results: one JSON line per ended round
	// --console: the drop-down console opens with its key. Off, the key is an ordinary key:
	// a player who brushes it keeps control, and the tuning cannot change mid-round.
	bool        bConsole = false;
};

class CApplication
{
public:
	CApplication();

	bool Init();
	bool InitGame();
	// Tells standard error and the log that the stored window size gave way to another.
	static void SayWindowFallback(int32_t width, int32_t height, const CSettings::SWindow& used, const char* why);
	void Run();
	void Update();
	void Render();
	void HandleLostDevice();
	bool Shutdown();

	void SetAutomation(const SAutomation& automation) { m_Automation = automation; }
	const SAutomation& GetAutomation() const { return m_Automation; }
	// Frames drawn so far (Render calls).
	uint32_t GetFrameCount() const { return m_uFrame; }

	EGameState GetState() const { return m_eState; }
	void       SetState(EGameState state) { m_eState = state; }

	mxCCore*                GetCore() const { return m_pCore; }
	mxCPluginConsole*       GetConsole() const { return m_pConsole; }
	mxCPluginFontManager*   GetFonts() const { return m_pFonts; }
	mxCPluginInput*         GetInput() const { return m_pInput; }
	mxCPluginProfiler*      GetProfiler() const { return m_pProfiler; }
	mxCPluginQuadManager*   GetQuads() const { return m_pQuads; }
	mxCPluginSpriteManager* GetSprites() const { return m_pSprites; }
	mxCPluginTimer*         GetTimer() const { return m_pTimer; }
	mxCPluginUVAnimation*   GetUVAnimation() const { return m_pUVAnimation; }
	mxCPluginWindow*        GetWindow() const { return m_pWindow; }
	CWorldManager*          GetWorldManager() const { return m_pWorldManager; }
	CModelManager*          GetModelManager() const { return m_pModelManager; }
	CAnimationManager*      GetAnimationManager() const { return m_pAnimationManager; }
	CLightManager*          GetLightManager() const { return m_pLightManager; }
	CPlayerManager*         GetPlayerManager() const { return m_pPlayerManager; }
	CNestManager*           GetNestManager() const { return m_pNestManager; }
	CEggManager*            GetEggManager() const { return m_pEggManager; }
	CPowerup*               GetPowerup() const { return m_pPowerup; }
	CSkylight*              GetSkylight() const { return m_pSkylight; }
	CParticleManager*       GetParticleManager() const { return m_pParticleManager; }
	CParticleDefinitions*   GetParticleDefinitions() const { return m_pParticleDefinitions; }
	CHeadsUpDisplay*        GetHUD() const { return m_pHUD; }
	CSoundManager*          GetSoundManager() const { return m_pSoundManager; }
	CSkydome*               GetSkydome() const { return m_pSkydome; }
	CDynamicCamera*         GetDynamicCamera() const { return m_pDynamicCamera; }
	CWater*                 GetWater() const { return m_pWater; }
	CPlayerDefManager*      GetPlayerDefinitions() const { return m_pPlayerDefinitions; }
	CMenuManager*           GetMenuManager() const { return m_pMenuManager; }
	CBrightness*            GetBrightness() const { return m_pBrightness; }
	CGameFlow*              GetGameFlow() const { return m_pGameFlow; }
	CFader*                 GetScreenFader() const { return m_pFader; }
	CXml*                   GetSettings() const { return m_pSettings; }
	CModelFactory*          GetEggFactory() const { return m_pEggFactory; }
	float                   GetWaterLevel() const { return m_fWaterLevel; }
	int32_t                 GetControlMethod(int index) const { return index >= 0 && index < 4 ? m_iControlMethod[index] : 0; }
	// A player's device changed while the game runs (joining from another device); it is
	// also written to the settings document, so the next start keeps it.
	void                    SetControlMethod(int index, int32_t method);
	CCamera*                Get2DCamera() const { return m_p2DCamera; }
	CCamera*                Get3DCamera() const { return m_p3DCamera; }
	int32_t                 GetWidth() const { return m_iWidth; }
	int32_t                 GetHeight() const { return m_iHeight; }

private:
	// Tests set the members they need through this (tests/GameTestSupport.h); nothing else does.
	friend struct CApplicationTestAccess;

	void ResetMembers();
	void WriteScreenshots();

	EGameState              m_eState;
	mxCCore*                m_pCore;
	mxCPluginConsole*       m_pConsole;
	mxCPluginFontManager*   m_pFonts;
	mxCPluginInput*         m_pInput;
	mxCPluginProfiler*      m_pProfiler;
	mxCPluginQuadManager*   m_pQuads;
	mxCPluginSpriteManager* m_pSprites;
	mxCPluginTimer*         m_pTimer;
	mxCPluginUVAnimation*   m_pUVAnimation;
	mxCPluginWindow*        m_pWindow;
	CWorldManager*          m_pWorldManager;
	CModelManager*          m_pModelManager;
	CAnimationManager*      m_pAnimationManager;
	CLightManager*          m_pLightManager;
	CPlayerManager*         m_pPlayerManager;
	CNestManager*           m_pNestManager;
	CEggManager*            m_pEggManager;
	CPowerup*               m_pPowerup;
	CSkylight*              m_pSkylight;
	CParticleManager*       m_pParticleManager;
	CParticleDefinitions*   m_pParticleDefinitions;
	CHeadsUpDisplay*        m_pHUD;
	CSoundManager*          m_pSoundManager;
	CSkydome*               m_pSkydome;
	CDynamicCamera*         m_pDynamicCamera;
	CWater*                 m_pWater;
	CPlayerDefManager*      m_pPlayerDefinitions;
	CMenuManager*           m_pMenuManager;
	CBrightness*            m_pBrightness;
	CGameFlow*              m_pGameFlow;
	CFader*                 m_pFader;
	CXml*                   m_pSettings;
	CModelFactory*          m_pEggFactory;
	float                   m_fWaterLevel;
	int32_t                 m_iControlMethod[4];
	CCamera*                m_p2DCamera;
	CCamera*                m_p3DCamera;
	int32_t                 m_iWidth;
	int32_t                 m_iHeight;
	bool                    m_bDeviceLost;

	// Automation: not part of the game's own state.
	SAutomation   m_Automation;
	CInputScript* m_pScript = nullptr;
	uint32_t      m_uFrame = 0;
};

extern CApplication* g_pApplication;
