// CApplication.cpp -- start-up in its fixed order, the frame loop, device-loss recovery and
// shutdown in its fixed order.
//
//   Init       settings, engine core, window, device, plugins (A)
//   InitGame   the game's systems behind the loading screen (B)
//   Update     input, messages, timer, game flow, systems by state (C)
//   Render     present, device loss, 3D pass, 2D pass (D, E)
//   Shutdown   everything in the reverse order, settings written last (F)
#include "game/CApplication.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "engine/plugins/mxCPluginFontManager.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginProfiler.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "engine/plugins/mxCPluginSpriteManager.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "engine/plugins/mxCPluginWindow.h"
#include "game/CInputScript.h"
#include "game/CSettings.h"
#include "game/CSoundManager.h"
#include "game/CXml.h"
#include "game/Variables.h"
#include "platform/Clock.h"
#include "platform/GraphicsDevice.h"
#include "platform/Joystick.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstring>

CApplication* g_pApplication = nullptr;

namespace
{
	constexpr uint32_t kKeyEscape = 0x1B;
	constexpr uint32_t kKeyShift = 0x10;

	template <class T>
	void ShutdownAndDelete(T*& p)
	{
		if (!p)
			return;
		p->Shutdown();
		delete p;
		p = nullptr;
	}
}

CApplication::CApplication()
{
	ResetMembers();
}

void CApplication::ResetMembers()
{
	// The game's own state is zeroed field by field; the automation options belong to the
	// run, not to the game, and outlive a Shutdown.
	m_eState = GS_MENU;
	m_pCore = nullptr;
	m_pConsole = nullptr;
	m_pFonts = nullptr;
	m_pInput = nullptr;
	m_pProfiler = nullptr;
	m_pQuads = nullptr;
	m_pSprites = nullptr;
	m_pTimer = nullptr;
	m_pUVAnimation = nullptr;
	m_pWindow = nullptr;
	m_pWorldManager = nullptr;
	m_pModelManager = nullptr;
	m_pAnimationManager = nullptr;
	m_pLightManager = nullptr;
	m_pPlayerManager = nullptr;
	m_pNestManager = nullptr;
	m_pEggManager = nullptr;
	m_pPowerup = nullptr;
	m_pSkylight = nullptr;
	m_pParticleManager = nullptr;
	m_pParticleDefinitions = nullptr;
	m_pHUD = nullptr;
	m_pSoundManager = nullptr;
	m_pSkydome = nullptr;
	m_pDynamicCamera = nullptr;
	m_pWater = nullptr;
	m_pPlayerDefinitions = nullptr;
	m_pMenuManager = nullptr;
	m_pBrightness = nullptr;
	m_pGameFlow = nullptr;
	m_pFader = nullptr;
	m_pSettings = nullptr;
	m_pEggFactory = nullptr;
	m_fWaterLevel = 0;
	std::memset(m_iControlMethod, 0, sizeof(m_iControlMethod));
	m_p2DCamera = nullptr;
	m_p3DCamera = nullptr;
	m_iWidth = 800;
	m_iHeight = 600;
	m_bDeviceLost = false;
	m_uFrame = 0;
}

bool CApplication::Init()
{
	ResetMembers();

	// The input script is read before anything starts: a broken script is the caller's
	// mistake and must stop the run before it opens a window.
	if (!m_Automation.ScriptFile.empty())
	{
		m_pScript = new CInputScript();
		if (!m_pScript->Load(m_Automation.ScriptFile.c_str()))
		{
			// The script has logged what is wrong; the person who ran it needs it too.
			std::fprintf(stderr, "floebrawl: %s\n", m_pScript->GetError().c_str());
			return false;
		}
	}

	// A.2 settings; A.3 engine core.
	m_pSettings = new CXml(CSettings::kFileName, CXml::kLoad | CXml::kSave);
	m_pCore = new mxCCore();
	m_pCore->Init(4, 8, 16, 4, 4, 16, 4);

	// A.4 the sound manager object; it is created with the game content.
	m_pSoundManager = new CSoundManager();

	// A.5 - A.8 window from the graphics settings.
	m_pWindow = new mxCPluginWindow();
	m_pWindow->Init();
	CSettings settings;
	settings.ReadGraphics(*m_pSettings);
	m_iWidth = settings.m_iWidth;
	m_iHeight = settings.m_iHeight;
	m_pCore->SetName("Floebrawl");
	m_pCore->SetWidth(settings.GetCoreWidth());
	m_pCore->SetHeight(settings.GetCoreHeight());
	m_pCore->SetFullscreen(settings.GetCoreFullscreen());
	m_pCore->SetVSync(settings.GetCoreVSync());
	m_pCore->SetRefreshRate(settings.GetCoreRefreshRate());
	m_pCore->SetWindowHandle(m_pWindow->GetHandle());

	// A.9 control methods.
	settings.ReadControlMethods(*m_pSettings);
	for (int i = 0; i < 4; ++i)
		m_iControlMethod[i] = settings.m_aiControlMethod[i];

	// A.10 - A.12 device, anisotropy, texture paths.
	m_pCore->GetD3D()->CreateDevice(uint32_t(settings.m_iMultisampleQuality), 0);
	m_pCore->SetMaxAnisotropy(m_pCore->GetD3D()->GetMaxAnisotropy());
	m_pCore->GetTextureManager()->SetPath("textures/;models/textures/;worlds/textures/");

	// A.13 plugins, each initialised right after it is made.
	m_pConsole = new mxCPluginConsole();
	m_pConsole->Init(16, false);
	CreateConsoleCommands(*m_pConsole);
	m_pFonts = new mxCPluginFontManager();
	m_pFonts->Init(4, 4);
	if (m_Automation.uVirtualPads)
		plat::AttachVirtualPads(m_Automation.uVirtualPads);
	m_pInput = new mxCPluginInput();
	m_pInput->Init();
	m_pProfiler = new mxCPluginProfiler();
	m_pProfiler->Init(true);
	m_pQuads = new mxCPluginQuadManager();
	m_pQuads->Init(16);
	m_pSprites = new mxCPluginSpriteManager();
	m_pSprites->Init(16);
	m_pTimer = new mxCPluginTimer();
	m_pTimer->SetFixedStep(m_Automation.fFixedStep);
	m_pTimer->Init(true);

	// A.14 - A.15 keyboard and mouse messages reach the input plugin, through the console
	// (which takes the keys while its view is open); start with nothing pressed.
	m_pConsole->SetNextWindowProc(m_pInput->GetMessageHook());
	m_pWindow->SetMessageHandler(mxCPluginConsole::WindowProc);
	m_pInput->Update();
	m_pInput->Update();

	return InitGame();
}

bool CApplication::InitGame()
{
	// B.29 - B.30: the menu state and the joysticks' dead zone.
	m_eState = GS_MENU;
	for (uint32_t i = 0; i < 8; ++i)
		m_pInput->GetJoystick(i).SetDeadZone(0.3f);
	return true;
}

void CApplication::Run()
{
	while (!m_pCore->GetQuit())
	{
		Update();
		Render();
	}
}

void CApplication::Update()
{
	// C.1 an inactive window gives the rest of the desktop its time.
	if (m_pCore->GetActive() == 0)
		plat::SleepMilliseconds(50);

	// C.2 - C.6 input, messages, timer, console. Scripted events of this frame go in
	// first: key events then travel the message pump like typed ones, and pad states are
	// there when the input plugin polls the pads.
	if (m_pScript)
		m_pScript->InjectFrame(m_uFrame + 1);
	m_pInput->Update();
	m_pCore->PumpMessages();
	m_pTimer->Update();
	m_pConsole->Update();

	// C.14 Shift+Escape ends the run once this frame is drawn.
	if (m_pInput->IsKeyPressed(kKeyEscape) && m_pInput->IsKeyDown(kKeyShift))
		m_pCore->SetQuit(true);
}

void CApplication::Render()
{
	++m_uFrame;
	mxCD3D* d3d = m_pCore->GetD3D();
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;

	// D.1 the previous frame goes to the screen; D.2 recover a lost device.
	if (device && !device->Present())
		m_bDeviceLost = true;
	HandleLostDevice();

	// D.4 the 2D pass: until the menus exist, a black frame.
	if (device && device->BeginScene())
	{
		device->Clear(3, 0xFF000000, 1.0f, 0);
		device->EndScene();
	}

	WriteScreenshots();
	if (m_Automation.uFrames && m_uFrame >= m_Automation.uFrames)
		m_pCore->SetQuit(true);
}

void CApplication::WriteScreenshots()
{
	mxCD3D* d3d = m_pCore->GetD3D();
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	for (const auto& shot : m_Automation.Screenshots)
	{
		if (shot.uFrame != m_uFrame)
			continue;
		std::vector<uint8_t> rgba;
		uint32_t width = 0, height = 0;
		if (!device || !device->ReadPixels(device->GetBackBuffer(), rgba, width, height) ||
		    !stbi_write_png(shot.File.c_str(), int(width), int(height), 4, rgba.data(), int(width) * 4))
		{
			mxLOGCONTEXT;
			mxLogError("Failed to write screenshot of frame %u: %s\n", m_uFrame, shot.File.c_str());
		}
	}
}

void CApplication::HandleLostDevice()
{
	mxCD3D* d3d = m_pCore->GetD3D();
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	if (!device)
		return;
	// E.1 still lost: wait a little and draw into the void.
	if (device->TestCooperativeLevel() == gfx::ECooperativeLevel::Lost)
	{
		m_bDeviceLost = true;
		plat::SleepMilliseconds(100);
		return;
	}
	if (!m_bDeviceLost || device->TestCooperativeLevel() != gfx::ECooperativeLevel::NotReset)
		return;

	// E.2 release what lives on the device, reset, rebuild in the reverse order.
	m_pConsole->OnLostDevice();
	m_pFonts->OnLostDevice();
	m_pQuads->OnLostDevice();
	m_pSprites->OnLostDevice();
	d3d->OnLostDevice();
	device->Reset(d3d->GetPresentParameters());
	d3d->OnResetDevice();
	m_pSprites->OnResetDevice();
	m_pQuads->OnResetDevice();
	m_pFonts->OnResetDevice();
	m_pConsole->OnResetDevice();
	m_bDeviceLost = false;
}

bool CApplication::Shutdown()
{
	// F.1 the game systems.
	if (m_pSoundManager)
	{
		m_pSoundManager->DestroyManager();
		delete m_pSoundManager;
		m_pSoundManager = nullptr;
	}

	// F.2 the message handlers go back to the system's.
	if (m_pConsole)
		m_pConsole->SetNextWindowProc(nullptr);
	if (m_pWindow)
		m_pWindow->SetMessageHandler(nullptr);

	// F.3 plugins.
	ShutdownAndDelete(m_pTimer);
	ShutdownAndDelete(m_pSprites);
	ShutdownAndDelete(m_pQuads);
	ShutdownAndDelete(m_pProfiler);
	ShutdownAndDelete(m_pInput);
	ShutdownAndDelete(m_pFonts);
	ShutdownAndDelete(m_pConsole);
	plat::DetachVirtualPads();

	// F.4 - F.6 device, window, engine core.
	if (m_pCore && m_pCore->GetD3D())
		m_pCore->GetD3D()->ReleaseDevice();
	if (m_pWindow)
	{
		m_pWindow->Destroy();
		m_pWindow->Shutdown();
		delete m_pWindow;
		m_pWindow = nullptr;
	}
	ShutdownAndDelete(m_pCore);

	// F.7 the settings document writes "Settings.xml" as it goes.
	delete m_pSettings;
	m_pSettings = nullptr;

	delete m_pScript;
	m_pScript = nullptr;
	ResetMembers();
	return true;
}
