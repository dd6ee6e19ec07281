// CApplication.cpp -- start-up in its fixed order, the frame loop, device-loss recovery and
// shutdown in its fixed order.
//
//   Init       settings, engine core, window, device, plugins (A)
//   InitGame   the game's systems behind the loading screen (B)
//   Update     input, messages, timer, game flow, systems by state (C)
//   Render     present, device loss, 3D pass, 2D pass (D, E)
//   Shutdown   everything in the reverse order, settings written last (F)
#include "game/CApplication.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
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
#include "engine/plugins/mxCPluginUVAnimation.h"
#include "engine/plugins/mxCPluginWater.h"
#include "engine/plugins/mxCPluginWindow.h"
#include "game/CAnimationManager.h"
#include "game/CBrightness.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "game/CEggManager.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CInputScript.h"
#include "game/CLoadingScreen.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CModelManager.h"
#include "game/CNestManager.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/CGameFolders.h"
#include "game/CRenderCallbacks.h"
#include "game/CSettings.h"
#include "game/CSkydome.h"
#include "game/CSkylight.h"
#include "game/CSoundManager.h"
#include "game/CWater.h"
#include "game/CWorldManager.h"
#include "game/CXml.h"
#include "game/Variables.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "game/menu/CMenuManager.h"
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

	// The game systems' teardowns go by several names; each is called, then the object goes.
	template <class T, class FTeardown>
	void TearDown(T*& p, FTeardown&& teardown)
	{
		if (!p)
			return;
		teardown(*p);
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

void CApplication::SetControlMethod(int index, int32_t method)
{
	if (index < 0 || index >= 4)
		return;
	m_iControlMethod[index] = method;
	if (m_pSettings)
		m_pSettings->SetValue("controlmethod", CSettings::ControlMethodKey(index), method);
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

	// Settings; engine core.
	m_pSettings = new CXml(CGameFolders::SettingsPath(), CXml::kLoad | CXml::kSave);
	m_pCore = new mxCCore();
	m_pCore->Init(4, 8, 16, 4, 4, 16, 4);

	// The sound manager object; it is created with the game content.
	m_pSoundManager = new CSoundManager();

	// Window from the graphics settings.
	m_pWindow = new mxCPluginWindow();
	m_pWindow->Init();
	CSettings settings;
	settings.ReadGraphics(*m_pSettings);
	// A size the display cannot give runs in the nearest one it can; the stored values are
	// written back as they were (they are the launcher's to change).
	std::vector<CSettings::SMode> modes;
	for (const gfx::DisplayMode& m : gfx::System::GetDisplayModes(0))
		if (m.refreshRate >= 55 && m.width <= 0xFFFF && m.height <= 0xFFFF)
			modes.push_back({int32_t(m.width), int32_t(m.height)});
	const gfx::DisplayMode desktopMode = gfx::System::GetDesktopMode(0);
	const CSettings::SMode desktop = {int32_t(std::min<uint32_t>(desktopMode.width, 0xFFFF)),
	                                  int32_t(std::min<uint32_t>(desktopMode.height, 0xFFFF))};
	CSettings::SWindow window =
	    CSettings::FitWindow(settings.m_iWidth, settings.m_iHeight, settings.GetCoreFullscreen(), modes, desktop);
	if (window.bChanged)
		SayWindowFallback(settings.m_iWidth, settings.m_iHeight, window, "the display offers no such mode");
	m_pCore->SetName("Floebrawl");
	m_pCore->SetVSync(settings.GetCoreVSync());
	m_pCore->SetRefreshRate(settings.GetCoreRefreshRate());
	auto open = [&](const CSettings::SWindow& w) {
		m_iWidth = w.iWidth;
		m_iHeight = w.iHeight;
		m_pCore->SetWidth(uint16_t(w.iWidth));
		m_pCore->SetHeight(uint16_t(w.iHeight));
		m_pCore->SetFullscreen(w.bFullscreen);
		return m_pWindow->GetHandle();
	};
	plat::WindowHandle handle = open(window);
	if (!handle && (window.bFullscreen || window.iWidth != desktop.iWidth || window.iHeight != desktop.iHeight))
	{
		const CSettings::SWindow asked = window;
		window = {desktop.iWidth, desktop.iHeight, false, true};
		SayWindowFallback(asked.iWidth, asked.iHeight, window, "no window of that size can be made");
		handle = open(window);
	}
	if (!handle)
	{
		std::fprintf(stderr, "floebrawl: no window can be made, not even %d x %d windowed: %s\n", window.iWidth,
		             window.iHeight, plat::LastError());
		mxLOGCONTEXT;
		mxLogError("No window can be made, not even %d x %d windowed: %s\n", window.iWidth, window.iHeight,
		           plat::LastError());
		return false;
	}
	m_pCore->SetWindowHandle(handle);

	// Control methods.
	settings.ReadControlMethods(*m_pSettings);
	for (int i = 0; i < 4; ++i)
		m_iControlMethod[i] = settings.m_aiControlMethod[i];

	// Device, anisotropy, texture paths. Without a device nothing can be shown:
	// the run stops here, saying why.
	if (!m_pCore->GetD3D()->CreateDevice(uint32_t(settings.m_iMultisampleQuality), 0))
	{
		std::fprintf(stderr, "floebrawl: no graphics device can be made on the %d x %d window: %s\n", m_iWidth,
		             m_iHeight, gfx::LastError().c_str());
		mxLOGCONTEXT;
		mxLogError("No graphics device can be made on the %d x %d window: %s\n", m_iWidth, m_iHeight,
		           gfx::LastError().c_str());
		return false;
	}
	m_pCore->SetMaxAnisotropy(m_pCore->GetD3D()->GetMaxAnisotropy());
	m_pCore->GetTextureManager()->SetPath("textures/;models/textures/;worlds/textures/");

	// Plugins, each initialised right after it is made.
	m_pConsole = new mxCPluginConsole();
	m_pConsole->Init(16, false);
	if (!m_Automation.bConsole)
		m_pConsole->SetToggleKey(0);
	CreateConsoleCommands(*m_pConsole);
	m_pFonts = new mxCPluginFontManager();
	m_pFonts->Init(4, 4);
	if (m_Automation.uVirtualPads)
		plat::AttachVirtualPads(m_Automation.uVirtualPads);
	// Whoever runs a script that drives pads which are not there learns it at once.
	if (m_pScript)
		for (const std::string& message : m_pScript->MissingPads(plat::GetVirtualPadCount()))
		{
			std::fprintf(stderr, "floebrawl: %s\n", message.c_str());
			mxLOGCONTEXT;
			mxLogWarning("Input script %s\n", message.c_str());
		}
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
	m_pUVAnimation = new mxCPluginUVAnimation();
	m_pUVAnimation->Init();

	// Keyboard and mouse messages reach the input plugin, through the console
	// (which takes the keys while its view is open); start with nothing pressed.
	m_pConsole->SetNextWindowProc(m_pInput->GetMessageHook());
	m_pWindow->SetMessageHandler(mxCPluginConsole::WindowProc);
	m_pInput->Update();
	m_pInput->Update();

	// Every model and world mesh draws with the game's cel-shading effect through
	// its callback; both are in place before the first game resource loads.
	CRenderCallbacks::Install();
	return InitGame();
}

void CApplication::SayWindowFallback(int32_t width, int32_t height, const CSettings::SWindow& used, const char* why)
{
	std::fprintf(stderr, "floebrawl: the window size %d x %d cannot be used (%s); running at %d x %d, windowed\n",
	             width, height, why, used.iWidth, used.iHeight);
	mxLOGCONTEXT;
	mxLogWarning("The window size %d x %d cannot be used (%s); running at %d x %d, windowed\n", width, height, why,
	             used.iWidth, used.iHeight);
}

bool CApplication::InitGame()
{
	mxCCameraManager* cameras = m_pCore->GetCameraManager();

	// The screen-space camera: pixels, (0, 0) top left.
	m_p2DCamera = new CCamera();
	m_p2DCamera->Create("2D Camera", uint32_t(m_iWidth), uint32_t(m_iHeight), 0.0f, 0.0f, -1.0f, 1.0f,
	                    mxCCamera::PROJECTION_PIXEL);
	m_p2DCamera->Update();
	if (mxCCamera* camera = m_p2DCamera->GetCamera())
		camera->Clear(7);

	// The scene camera, high above the floe looking down at it.
	m_p3DCamera = new CCamera();
	m_p3DCamera->Create("3D Camera", uint32_t(m_iWidth), uint32_t(m_iHeight), 73.74f,
	                    float(m_iWidth) / float(m_iHeight), 0.1f, 512.0f, mxCCamera::PROJECTION_PERSPECTIVE);
	m_p3DCamera->SetPosition(mxCVector3(0.0f, 100.0f, -75.0f));
	m_p3DCamera->SetRotation(mxCVector3(62.5f, 0.0f, 0.0f));
	m_p3DCamera->Update();
	if (mxCCamera* camera = m_p3DCamera->GetCamera())
		camera->Clear(7);

	// The follow camera moves the scene camera.
	m_pDynamicCamera = new CDynamicCamera();
	m_pDynamicCamera->Create(m_p3DCamera);

	// From here on every step shows its name on a presented frame before it runs.
	CLoadingScreen* loading = new CLoadingScreen();
	loading->Step("Initializing");

	// The round state machine.
	m_pGameFlow = new CGameFlow();
	m_pGameFlow->Init();

	// Sound; the menu music starts at once.
	loading->Step("Sound");
	m_pSoundManager->Create(m_pCore->GetFileSystem());
	{
		CSettings audio;
		audio.ReadAudio(*m_pSettings);
		if (audio.GetMusicVolume() != audio.m_iMusicVolume || audio.GetEffectsVolume() != audio.m_iEffectsVolume)
		{
			mxLOGCONTEXT;
			mxLogWarning("Volumes run from 0 to 100: music %d and effects %d are played as %d and %d\n",
			             audio.m_iMusicVolume, audio.m_iEffectsVolume, audio.GetMusicVolume(), audio.GetEffectsVolume());
		}
		m_pSoundManager->SetVolumes(audio.GetMusicVolume(), audio.GetEffectsVolume());
	}
	loading->Step("Sounds");
	m_pSoundManager->Load("data/sounds.xml", true);
	m_pGameFlow->PlayMenuMusic();

	// The brightness overlay with the level of the settings, and the fader.
	loading->Step("Camera Effects");
	m_pBrightness = new CBrightness();
	m_pBrightness->Init();
	CSettings brightness;
	brightness.ReadBrightness(*m_pSettings);
	m_pBrightness->SetLevel(brightness.m_iBrightness);
	m_pFader = new CFader();
	m_pFader->Init();

	// The game's registries; the light manager makes "Ambient".
	loading->Step("World Manager");
	m_pWorldManager = new CWorldManager();
	m_pWorldManager->Init();
	loading->Step("Model Manager");
	m_pModelManager = new CModelManager();
	m_pModelManager->Init();
	loading->Step("Animation Manager");
	m_pAnimationManager = new CAnimationManager();
	m_pAnimationManager->Init();
	loading->Step("Light Manager");
	m_pLightManager = new CLightManager();
	m_pLightManager->Init();

	// Characters, heads-up display, menus; then the water line.
	loading->Step("Player Definitions");
	m_pPlayerDefinitions = new CPlayerDefManager();
	m_pPlayerDefinitions->Create("data/players.xml");
	loading->Step("Heads-Up Display");
	m_pHUD = new CHeadsUpDisplay();
	m_pHUD->Create();
	loading->Step("Menu Manager");
	m_pMenuManager = new CMenuManager();
	m_pMenuManager->Create();
	m_fWaterLevel = -2.25f;

	// Particle effects.
	loading->Step("Particle Definitions");
	m_pParticleDefinitions = new CParticleDefinitions();
	m_pParticleDefinitions->Init();
	m_pParticleDefinitions->Load("data/emitters.xml");

	// The egg pool: every egg that can be in play at once.
	loading->Step("Model Factories");
	m_pEggFactory = new CModelFactory();
	m_pEggFactory->Create("models/egg.mfm", "egg", 37);

	// The gameplay managers and the fish.
	loading->Step("Player Manager");
	m_pPlayerManager = new CPlayerManager();
	m_pPlayerManager->Init();
	loading->Step("Nest Manager");
	m_pNestManager = new CNestManager();
	m_pNestManager->Init();
	loading->Step("Egg Manager");
	m_pEggManager = new CEggManager();
	m_pEggManager->Init();
	loading->Step("Particle Manager");
	m_pParticleManager = new CParticleManager();
	m_pParticleManager->Init();
	loading->Step("Powerup");
	m_pPowerup = new CPowerup();
	m_pPowerup->Create();

	// The sun, the sky and the sea. The water's own camera takes the lens of the current
	// camera, which is the scene camera.
	loading->Step("Lights");
	m_pSkylight = new CSkylight();
	m_pSkylight->Create();
	loading->Step("Skydome");
	m_pSkydome = new CSkydome();
	m_pSkydome->Create();
	loading->Step("Water");
	if (cameras)
		cameras->SetCurrentCamera(m_p3DCamera->GetCamera());
	m_pWater = new CWater();
	m_pWater->Create();

	// The drawn floe is current; the collision floe is kept by name for the queries.
	loading->Step("World");
	m_pWorldManager->SetCurrentWorld(m_pWorldManager->LoadWorld("worlds/world.mfw", "world"));
	m_pWorldManager->LoadWorld("worlds/world_collision.mfw", "world_collision");

	// Overlay effects were made for a 1280 pixel wide screen.
	m_pParticleDefinitions->ScaleScreenEffects(float(m_iWidth) / 1280.0f);

	// The menu background, already in its steady state on the first frame.
	CGameFlow::StartMenuAmbience();

	// The menu state and the joysticks' dead zone.
	loading->Step("Starting...");
	m_eState = GS_MENU;
	for (uint32_t i = 0; i < 8; ++i)
		m_pInput->GetJoystick(i).SetDeadZone(0.3f);

	// The loading screen goes and leaves a cleared picture. The follow camera's own
	// camera was made current last: the scene camera is the current one between frames.
	delete loading;
	if (cameras)
		cameras->SetCurrentCamera(m_p3DCamera->GetCamera());
	if (gfx::Device* device = m_pCore->GetD3D() ? m_pCore->GetD3D()->GetDevice() : nullptr)
		device->StartFrameFigures();

	// An automated round starts without the menus (the flow takes the set-up from the
	// command line).
	if (m_Automation.bRound)
		m_pGameFlow->StartRound(false);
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
	// An inactive window gives the rest of the desktop its time.
	if (m_pCore->GetActive() == 0)
		plat::SleepMilliseconds(50);

	// Input, messages, timer, console. Scripted events of this frame go in
	// first: key events then travel the message pump like typed ones, and pad states are
	// there when the input plugin polls the pads.
	if (m_pScript)
		m_pScript->InjectFrame(m_uFrame + 1);
	m_pInput->Update();
	m_pCore->PumpMessages();
	m_pTimer->Update();
	m_pConsole->Update();
	const float dt = float(m_pTimer->GetDelta());

	// The flow may change the state; everything below sees the new one.
	m_pGameFlow->Update(dt);

	// The round, or the menus. The sky light, the sky dome and the game model
	// manager have no per-frame work; the sky's clouds drift only while a round is on.
	if (m_eState == GS_PLAYING || m_eState == GS_ROUNDOVER)
	{
		m_pPlayerManager->Update(dt);
		m_pNestManager->Update(dt);
		m_pEggManager->Update(dt);
		if (m_eState == GS_PLAYING)
			m_pPowerup->Update(dt);
		m_pParticleManager->Update(dt);
		m_pHUD->Update(dt);
		m_pUVAnimation->Update(dt);
		m_pWorldManager->Update(true);
		m_pLightManager->Update();
		m_pDynamicCamera->Update(dt);
		if (m_eState == GS_ROUNDOVER)
			m_pMenuManager->Update(dt);
	}
	else
	{
		// Paused: players, eggs, nests and the camera stand still; particles keep moving.
		m_pParticleManager->Update(dt);
		m_pMenuManager->Update(dt);
	}

	// Sound hears from where the scene camera is and looks.
	if (mxCCamera* camera = m_p3DCamera->GetCamera())
		m_pSoundManager->SetListener(camera->GetPosition(), camera->m_Transform.m_World.GetRow(2));
	m_pSoundManager->Update(dt);

	// Cameras, the water's images of the scene from where the camera now is,
	// and the fader.
	m_p2DCamera->Update();
	if (m_eState == GS_PLAYING || m_eState == GS_ROUNDOVER)
	{
		m_p3DCamera->Update();
		m_pWater->Update(dt);
	}
	m_pFader->Update(dt);

	// Shift+Escape ends the run once this frame is drawn.
	if (m_pInput->IsKeyPressed(kKeyEscape) && m_pInput->IsKeyDown(kKeyShift))
		m_pCore->SetQuit(true);
}

void CApplication::Render()
{
	++m_uFrame;
	mxCD3D* d3d = m_pCore->GetD3D();
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	mxCCameraManager* cameras = m_pCore->GetCameraManager();
	mxCCamera* camera3D = m_p3DCamera->GetCamera();
	mxCCamera* camera2D = m_p2DCamera->GetCamera();

	// The previous frame goes to the screen; recover a lost device.
	if (device && !device->Present())
		m_bDeviceLost = true;
	HandleLostDevice();

	// The scene: the sky behind everything, the floe, the sea; everything else is
	// drawn under a brighter ambient light.
	if (m_eState != GS_MENU && cameras && camera3D)
	{
		cameras->SetCurrentCamera(camera3D);
		if (camera3D->BeginRender(3))
		{
			m_pSkydome->Render();
			m_pWorldManager->Render();
			m_pWater->Render();
			mxCLight* ambient = m_pLightManager->GetLight("Ambient");
			const uint32_t ambientColor = ambient ? ambient->m_uColor : 0;
			if (ambient)
				ambient->m_uColor = 0x80FFFFFFu;
			m_pModelManager->Render();
			m_pPlayerManager->Render();
			m_pNestManager->Render();
			m_pEggManager->Render();
			m_pParticleManager->Render3D();
			m_pPowerup->Render();
			if (ambient)
				ambient->m_uColor = ambientColor;
			camera3D->EndRender();
		}
	}

	// The overlay by state; the brightness overlay goes over everything.
	if (cameras && camera2D)
	{
		cameras->SetCurrentCamera(camera2D);
		if (camera2D->BeginRender(m_eState == GS_MENU ? 3 : 2))
		{
			if (m_eState == GS_PLAYING)
				m_pHUD->Render();
			else
				m_pMenuManager->Render();
			m_pParticleManager->Render2D();
			m_pConsole->Render();
			if (m_eState == GS_PLAYING || m_eState == GS_MENU)
				m_pFader->Render();
			m_pBrightness->Render();
			camera2D->EndRender();
		}
	}

	// The scene camera is current between frames (the world's visibility uses it).
	if (cameras && camera3D)
		cameras->SetCurrentCamera(camera3D);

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
	// Still lost: wait a little and draw into the void.
	if (device->TestCooperativeLevel() == gfx::ECooperativeLevel::Lost)
	{
		m_bDeviceLost = true;
		plat::SleepMilliseconds(100);
		return;
	}
	if (!m_bDeviceLost || device->TestCooperativeLevel() != gfx::ECooperativeLevel::NotReset)
		return;

	// Release what lives on the device, reset, rebuild in the reverse order.
	m_pParticleManager->OnLostDevice();
	m_pConsole->OnLostDevice();
	m_pFonts->OnLostDevice();
	m_pQuads->OnLostDevice();
	m_pSprites->OnLostDevice();
	if (mxCPluginWater* water = m_pWater ? m_pWater->GetPlugin() : nullptr)
		water->OnLostDevice();
	d3d->OnLostDevice();
	device->Reset(d3d->GetPresentParameters());
	d3d->OnResetDevice();
	if (mxCPluginWater* water = m_pWater ? m_pWater->GetPlugin() : nullptr)
		water->OnResetDevice();
	m_pSprites->OnResetDevice();
	m_pQuads->OnResetDevice();
	m_pFonts->OnResetDevice();
	m_pConsole->OnResetDevice();
	m_pParticleManager->OnResetDevice();
	// The cameras' old surfaces went with the reset.
	for (CCamera* camera : {m_p3DCamera, m_p2DCamera})
		if (camera && camera->GetCamera())
			camera->GetCamera()->AttachToBackBuffer();
	m_bDeviceLost = false;
}

bool CApplication::Shutdown()
{
	// The game systems, each torn down and deleted if it exists.
	TearDown(m_pMenuManager, [](CMenuManager& p) { p.Destroy(); });
	TearDown(m_pPlayerManager, [](CPlayerManager& p) { p.DestroyManager(); });
	TearDown(m_pPlayerDefinitions, [](CPlayerDefManager& p) { p.Destroy(); });
	TearDown(m_pNestManager, [](CNestManager& p) { p.DestroyManager(); });
	TearDown(m_pEggManager, [](CEggManager& p) { p.DestroyManager(); });
	TearDown(m_pPowerup, [](CPowerup& p) { p.Destroy(); });
	TearDown(m_pParticleManager, [](CParticleManager& p) { p.Destroy(); });
	TearDown(m_pParticleDefinitions, [](CParticleDefinitions& p) { p.Destroy(); });
	TearDown(m_pSkylight, [](CSkylight& p) { p.Destroy(); });
	TearDown(m_pSkydome, [](CSkydome& p) { p.Destroy(); });
	TearDown(m_pEggFactory, [](CModelFactory& p) { p.Destroy(); });
	TearDown(m_pHUD, [](CHeadsUpDisplay& p) { p.Destroy(); });
	TearDown(m_pSoundManager, [](CSoundManager& p) { p.DestroyManager(); });
	TearDown(m_pDynamicCamera, [](CDynamicCamera& p) { p.Destroy(); });
	TearDown(m_pWater, [](CWater& p) { p.Destroy(); });
	TearDown(m_pGameFlow, [](CGameFlow& p) { p.Shutdown(); });
	TearDown(m_pBrightness, [](CBrightness& p) { p.Shutdown(); });
	TearDown(m_pFader, [](CFader& p) { p.Shutdown(); });
	TearDown(m_p3DCamera, [](CCamera& p) { p.Destroy(); });
	TearDown(m_p2DCamera, [](CCamera& p) { p.Destroy(); });
	ShutdownAndDelete(m_pLightManager);
	ShutdownAndDelete(m_pAnimationManager);
	ShutdownAndDelete(m_pModelManager);
	ShutdownAndDelete(m_pWorldManager);

	// The message handlers go back to the system's.
	if (m_pConsole)
		m_pConsole->SetNextWindowProc(nullptr);
	if (m_pWindow)
		m_pWindow->SetMessageHandler(nullptr);

	// Plugins, the UV animation first.
	ShutdownAndDelete(m_pUVAnimation);
	ShutdownAndDelete(m_pTimer);
	ShutdownAndDelete(m_pSprites);
	ShutdownAndDelete(m_pQuads);
	ShutdownAndDelete(m_pProfiler);
	ShutdownAndDelete(m_pInput);
	ShutdownAndDelete(m_pFonts);
	ShutdownAndDelete(m_pConsole);
	plat::DetachVirtualPads();

	// Alt+Enter's choice is kept for the next start; a file whose flag already says so is
	// left as it was written.
	if (m_pCore && m_pSettings)
	{
		CSettings stored;
		m_pSettings->GetValue("graphics", "fullscreen", stored.m_iFullscreen);
		if (stored.GetCoreFullscreen() != m_pCore->GetFullscreen())
			m_pSettings->SetValue("graphics", "fullscreen", int32_t(m_pCore->GetFullscreen() ? 1 : 0));
	}

	// Device, window, engine core.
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

	// The settings document writes "Settings.xml" as it goes.
	delete m_pSettings;
	m_pSettings = nullptr;

	delete m_pScript;
	m_pScript = nullptr;
	ResetMembers();
	return true;
}
