// bench_menus.cpp -- the menus: frame time of the main menu and of the character select at 1280 × 720, and the time from
// program start (no splash) to the first presented main-menu frame, loading screen included.
//
// The frame benchmarks build the real menu tree in this process over the installed game's
// content (FLOEBRAWL_GAME_DIR when set, otherwise the Floebrawl folder beside this program's
// folder). The offscreen display has no 1280 × 720 mode, so when the window cannot be that
// large the frame is drawn into a render target of that size (counter "own_target").
// The start-up benchmark runs the game program in a fresh directory and waits for the
// picture of its second frame: frame 1 is the first menu frame drawn, and frame 2's
// present shows it.
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxLog.h"
#include "engine/mxSplash.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "game/CApplication.h"
#include "game/CGameFlow.h"
#include "game/CPlayerDefManager.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "game/menu/CMenuManager.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The application's members the menus read; the game sets them only in its own start-up.
struct CApplicationTestAccess
{
	static void SetCore(CApplication& a, mxCCore* p) { a.m_pCore = p; }
	static void SetGameFlow(CApplication& a, CGameFlow* p) { a.m_pGameFlow = p; }
	static void SetHUD(CApplication& a, CHeadsUpDisplay* p) { a.m_pHUD = p; }
	static void SetMenuManager(CApplication& a, CMenuManager* p) { a.m_pMenuManager = p; }
	static void SetPlayerDefinitions(CApplication& a, CPlayerDefManager* p) { a.m_pPlayerDefinitions = p; }
	static void SetSize(CApplication& a, int32_t width, int32_t height)
	{
		a.m_iWidth = width;
		a.m_iHeight = height;
	}
};

namespace
{
	namespace fs = std::filesystem;

	fs::path GameFolder()
	{
		if (const char* env = std::getenv("FLOEBRAWL_GAME_DIR"))
			return env;
		std::error_code ec;
		return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "Floebrawl";
	}

	// The engine with a hidden window and a device, the game's texture paths, and the menus
	// of a width × height screen.
	class CMenus
	{
	public:
		bool Open(uint32_t width, uint32_t height, std::string& why)
		{
			std::error_code ec;
			fs::current_path(GameFolder(), ec);
			if (ec || !fs::exists("data/players.xml"))
			{
				why = "no installed game with its content at " + GameFolder().string();
				return false;
			}
			setenv("SDL_VIDEODRIVER", "offscreen", 0);
			mxSetSplashEnabled(false);
			m_pNull = std::fopen("/dev/null", "w");
			mxLogSetConsole(m_pNull);
			if (!m_Core.Init(4, 8, 64, 4, 4, 16, 4))
			{
				why = "the engine did not start";
				return false;
			}
			m_bCore = true;
			const uint32_t asked[2] = {width, height};
			for (const uint32_t* size : {&asked[0], &kFallback[0]})
			{
				if (m_pWindow)
					plat::DestroyWindow(m_pWindow);
				plat::SWindowDesc desc;
				desc.m_szTitle = "bench";
				desc.m_iWidth = int(size[0]);
				desc.m_iHeight = int(size[1]);
				desc.m_bHidden = true;
				gfx::SetWindowHints();
				m_pWindow = plat::CreateWindow(desc, plat::DefaultWindowProcedure);
				m_Core.SetWidth(uint16_t(size[0]));
				m_Core.SetHeight(uint16_t(size[1]));
				m_Core.SetVSync(false);
				m_Core.SetWindowHandle(m_pWindow);
				if (m_pWindow && m_Core.GetD3D()->CreateDevice(0, 0))
				{
					m_bOwnTarget = size[0] != width || size[1] != height;
					break;
				}
				if (size == &kFallback[0])
				{
					why = "no window or device: " + gfx::LastError();
					return false;
				}
			}
			m_Core.GetTextureManager()->SetPath("textures/;models/textures/;worlds/textures/");
			m_Quads.Init(16);
			CApplicationTestAccess::SetCore(m_App, &m_Core);
			CApplicationTestAccess::SetSize(m_App, int32_t(width), int32_t(height));
			CApplicationTestAccess::SetGameFlow(m_App, &m_Flow);
			CApplicationTestAccess::SetHUD(m_App, &m_HUD);
			CApplicationTestAccess::SetMenuManager(m_App, &m_Menus);
			CApplicationTestAccess::SetPlayerDefinitions(m_App, &m_Definitions);
			g_pApplication = &m_App;
			m_Definitions.Create("data/players.xml");
			m_HUD.Create();
			m_Menus.Create();
			m_pCamera = m_Core.GetCameraManager()->Create("2D Camera", 0, 0, width, height, 0, 0, -1, 1,
			                                             mxCCamera::PROJECTION_PIXEL);
			if (!m_pCamera)
			{
				why = "no camera";
				return false;
			}
			if (m_bOwnTarget)
			{
				gfx::Device* device = m_Core.GetD3D()->GetDevice();
				m_pTarget = device->CreateRenderTarget(width, height, gfx::EFormat::X8R8G8B8);
				m_pDepth = device->CreateDepthSurface(width, height, gfx::EFormat::D24S8, false);
				if (!m_pTarget || !m_pDepth)
				{
					why = "no render target of that size";
					return false;
				}
				m_pCamera->m_apRenderTargets[0] = device->GetTextureSurface(m_pTarget, 0);
				m_pCamera->m_pDepthSurface = m_pDepth;
			}
			m_Core.GetCameraManager()->SetCurrentCamera(m_pCamera);
			return true;
		}

		// One menu frame as the game runs it in the menu state, presented.
		void Frame(float dt)
		{
			m_Menus.Update(dt);
			if (m_pCamera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer))
			{
				m_Menus.Render();
				m_pCamera->EndRender();
			}
			m_Core.GetD3D()->GetDevice()->Present();
		}

		~CMenus()
		{
			if (!m_bCore)
				return;
			m_Menus.Destroy();
			m_HUD.Destroy();
			m_Definitions.Destroy();
			m_Quads.Shutdown();
			g_pApplication = nullptr;
			m_Core.GetCameraManager()->SetCurrentCamera(nullptr);
			if (gfx::Device* device = m_Core.GetD3D()->GetDevice())
			{
				if (m_pTarget)
					device->ReleaseTexture(m_pTarget);
				if (m_pDepth)
					device->ReleaseSurface(m_pDepth);
			}
			if (m_pCamera)
				m_Core.GetCameraManager()->Destroy(m_pCamera);
			m_Core.GetD3D()->ReleaseDevice();
			if (m_pWindow)
				plat::DestroyWindow(m_pWindow);
			m_Core.Shutdown();
			mxLogSetConsole(nullptr);
			if (m_pNull)
				std::fclose(m_pNull);
		}

		CMenuManager& Menus() { return m_Menus; }
		CGameFlow& Flow() { return m_Flow; }
		bool OwnTarget() const { return m_bOwnTarget; }

	private:
		static constexpr uint32_t kFallback[2] = {800, 600};
		mxCCore              m_Core;
		CApplication         m_App;
		mxCPluginQuadManager m_Quads;
		CGameFlow            m_Flow;
		CHeadsUpDisplay      m_HUD;
		CMenuManager         m_Menus;
		CPlayerDefManager    m_Definitions;
		mxCCamera*           m_pCamera = nullptr;
		plat::WindowHandle   m_pWindow = nullptr;
		gfx::Texture*        m_pTarget = nullptr;
		gfx::Surface*        m_pDepth = nullptr;
		FILE*                m_pNull = nullptr;
		bool                 m_bCore = false;
		bool                 m_bOwnTarget = false;
	};

	void MenuFrame(benchmark::State& state, const char* screen)
	{
		const fs::path previous = fs::current_path();
		{
			CMenus menus;
			std::string why;
			if (!menus.Open(1280, 720, why))
			{
				state.SkipWithError(why.c_str());
				fs::current_path(previous);
				return;
			}
			// Four players choosing: every selector is drawn.
			menus.Flow().SetPlayerCount(4);
			menus.Menus().GoTo(screen);
			state.counters["own_target"] = menus.OwnTarget() ? 1.0 : 0.0;
			for (auto _ : state)
				menus.Frame(1.0f / 60.0f);
			state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		}
		fs::current_path(previous);
	}

	void MainMenuFrame(benchmark::State& state) { MenuFrame(state, "mainmenu"); }
	void CharacterSelectFrame(benchmark::State& state) { MenuFrame(state, "characterselect"); }
	BENCHMARK(MainMenuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK(CharacterSelectFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Seconds from starting the program to the moment the picture of frame 2 exists.
	void StartToFirstMenuFrame(benchmark::State& state)
	{
		const fs::path game = GameFolder();
		if (!fs::exists(game / "floebrawl") || !fs::exists(game / "data"))
		{
			state.SkipWithError("no installed game: build it or set FLOEBRAWL_GAME_DIR");
			return;
		}
		char pattern[] = "/tmp/bench_menus_XXXXXX";
		if (!mkdtemp(pattern))
		{
			state.SkipWithError("no temporary directory");
			return;
		}
		const fs::path dir = pattern;
		const fs::path previous = fs::current_path();
		fs::current_path(dir);
		for (const char* folder : {"data", "textures"})
			fs::create_directory_symlink(game / folder, folder);
		const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + (game / "floebrawl").string() +
		                            "' --no-splash --frames 2 --screenshot 2:first.png > out.txt 2>&1";
		bool failed = false;
		for (auto _ : state)
		{
			fs::remove("first.png");
			fs::remove("Settings.xml");
			const auto start = std::chrono::system_clock::now();
			const int status = std::system(command.c_str());
			struct stat info = {};
			if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stat("first.png", &info) != 0)
			{
				failed = true;
				break;
			}
			const auto written = std::chrono::system_clock::time_point(
			    std::chrono::duration_cast<std::chrono::system_clock::duration>(
			        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
			state.SetIterationTime(std::chrono::duration<double>(written - start).count());
		}
		if (failed)
			state.SkipWithError("the game did not run: see out.txt of a manual run");
		fs::current_path(previous);
		fs::remove_all(dir);
	}
	BENCHMARK(StartToFirstMenuFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
