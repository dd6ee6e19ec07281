// bench_content.cpp -- load time of all the game's 3-D content (every model, animation and world it names) through the
// engine's managers from the installed game folder, and the frame rate of four walking penguins on the floe.
//
// Runs in the installed game folder: FLOEBRAWL_GAME_DIR when set, otherwise the Floebrawl
// folder beside this program's folder (build/bench -> build/Floebrawl). With
// FLOEBRAWL_BENCH_PICTURE=PREFIX the first frame of each size goes to PREFIX_WxH.png.
#include "engine/mxCAnimation.h"
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCInterpolator.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxLog.h"
#include "engine/mxSplash.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	const char* const kGlobalAnimations[] = {"idle", "walk", "kick", "idle_egg", "walk_egg", "air", "loss"};
	const char* const kProps[] = {"models/egg.mfm", "models/nest.mfm", "models/fish.mfm", "models/skydome.mfm",
	                              "models/water.mfm"};
	const char* const kPropAnimations[] = {"animations/fish_swim.mfa", "animations/fish_sprattel_negativ.mfa",
	                                       "animations/fish_sprattel_positiv.mfa"};
	const char* const kWorlds[] = {"worlds/world.mfw", "worlds/world_collision.mfw"};
	const char* const kGamePaths = "textures/;models/textures/;worlds/textures/";
	const uint32_t kFallbackSize[2] = {800, 600};

	bool EnterGameFolder(std::string& why)
	{
		fs::path dir;
		if (const char* env = std::getenv("FLOEBRAWL_GAME_DIR"))
			dir = env;
		else
		{
			std::error_code ec;
			dir = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "Floebrawl";
		}
		std::error_code ec;
		fs::current_path(dir, ec);
		if (ec || !fs::exists("data/players.xml"))
		{
			why = "no installed game with its content at " + dir.string();
			return false;
		}
		return true;
	}

	// The character folders in the order of data/players.xml, each ending in "/".
	std::vector<std::string> CharacterFolders()
	{
		std::vector<std::string> out;
		TiXmlDocument doc("data/players.xml");
		if (!doc.LoadFile())
			return out;
		const TiXmlElement* players = doc.FirstChildElement("players");
		const char* base = players ? players->Attribute("basedirectory") : nullptr;
		for (const TiXmlElement* p = players ? players->FirstChildElement("player") : nullptr; p;
		     p = p->NextSiblingElement("player"))
			if (const char* source = p->Attribute("source"))
				out.push_back(std::string(base ? base : "") + source + "/");
		return out;
	}

	// The engine core with a hidden window and a device of the given size, as the game makes it.
	class CEngine
	{
	public:
		bool Open(uint32_t width, uint32_t height, std::string& why)
		{
			if (!EnterGameFolder(why))
				return false;
			setenv("SDL_VIDEODRIVER", "offscreen", 0);
			mxSetSplashEnabled(false);
			// The engine's log lines go nowhere near the timings.
			m_pNull = std::fopen("/dev/null", "w");
			mxLogSetConsole(m_pNull);
			if (!m_Core.Init(4, 8, 64, 4, 4, 16, 4))
			{
				why = "the engine did not start";
				return false;
			}
			m_bCore = true;
			// A display without a mode that large (the offscreen driver's is small) gets a
			// smaller back buffer, and the frame is drawn into a target of the asked size.
			const uint32_t asked[2] = {width, height};
			for (const uint32_t* size : {&asked[0], &kFallbackSize[0]})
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
					m_Core.SetMaxAnisotropy(m_Core.GetD3D()->GetMaxAnisotropy());
					return true;
				}
			}
			why = "no window or device: " + gfx::LastError();
			return false;
		}

		// Points the camera at a width x height target and depth surface of its own when the
		// back buffer is not that size.
		bool Target(mxCCamera& camera, uint32_t width, uint32_t height)
		{
			if (!m_bOwnTarget)
				return true;
			gfx::Device* device = m_Core.GetD3D()->GetDevice();
			m_pTarget = device->CreateRenderTarget(width, height, gfx::EFormat::X8R8G8B8);
			m_pDepth = device->CreateDepthSurface(width, height, gfx::EFormat::D24S8, false);
			if (!m_pTarget || !m_pDepth)
				return false;
			camera.m_apRenderTargets[0] = device->GetTextureSurface(m_pTarget, 0);
			camera.m_pDepthSurface = m_pDepth;
			return camera.m_apRenderTargets[0] != nullptr;
		}
		bool OwnTarget() const { return m_bOwnTarget; }

		~CEngine()
		{
			if (m_bCore)
			{
				if (gfx::Device* device = m_Core.GetD3D()->GetDevice())
				{
					if (m_pTarget)
						device->ReleaseTexture(m_pTarget);
					if (m_pDepth)
						device->ReleaseSurface(m_pDepth);
				}
				m_Core.GetD3D()->ReleaseDevice();
				if (m_pWindow)
					plat::DestroyWindow(m_pWindow);
				m_Core.Shutdown();
			}
			mxLogSetConsole(nullptr);
			if (m_pNull)
				std::fclose(m_pNull);
		}

		mxCCore& Core() { return m_Core; }

	private:
		mxCCore            m_Core;
		plat::WindowHandle m_pWindow = nullptr;
		FILE*              m_pNull = nullptr;
		gfx::Texture*      m_pTarget = nullptr;
		gfx::Surface*      m_pDepth = nullptr;
		bool               m_bCore = false;
		bool               m_bOwnTarget = false;
	};

	// Everything the game names, loaded as the game loads it; counts what failed.
	struct SContent
	{
		std::vector<mxCModel*>     Models;
		std::vector<mxCAnimation*> Animations;
		std::vector<mxCWorld*>     Worlds;
		uint32_t                   uFailed = 0;

		void Load(mxCCore& core, const std::vector<std::string>& characters)
		{
			mxCModelManager* models = core.GetModelManager();
			mxCAnimationManager* animations = core.GetAnimationManager();
			auto model = [&](const std::string& name) {
				mxCModel* m = models->Create(name.c_str(), false);
				uFailed += m ? 0 : 1;
				if (m)
					Models.push_back(m);
			};
			auto animation = [&](const std::string& name) {
				mxCAnimation* a = animations->Create(name.c_str());
				uFailed += a ? 0 : 1;
				if (a)
					Animations.push_back(a);
			};
			core.GetTextureManager()->SetPath("%s", kGamePaths);
			for (const char* name : kGlobalAnimations)
				animation(std::string("players/global/") + name + ".mfa");
			for (const std::string& dir : characters)
			{
				// A character's textures live in its own folder.
				core.GetTextureManager()->SetPath("%stextures/", dir.c_str());
				model(dir + "model.mfm");
				animation(dir + "victory.mfa");
			}
			core.GetTextureManager()->SetPath("%s", kGamePaths);
			for (const char* name : kProps)
				model(name);
			for (const char* name : kPropAnimations)
				animation(name);
			for (const char* name : kWorlds)
			{
				mxCWorld* w = core.GetWorldManager()->Create(name);
				uFailed += w ? 0 : 1;
				if (w)
					Worlds.push_back(w);
			}
		}

		void Release(mxCCore& core)
		{
			for (mxCModel*& m : Models)
				core.GetModelManager()->Destroy(m);
			for (mxCAnimation*& a : Animations)
				core.GetAnimationManager()->Destroy(a);
			for (mxCWorld*& w : Worlds)
				core.GetWorldManager()->Destroy(w);
			Models.clear();
			Animations.clear();
			Worlds.clear();
		}
	};

	void LoadAllContent(benchmark::State& state)
	{
		CEngine engine;
		std::string why;
		if (!engine.Open(800, 600, why))
		{
			state.SkipWithError(why.c_str());
			return;
		}
		const std::vector<std::string> characters = CharacterFolders();
		if (characters.empty())
		{
			state.SkipWithError("data/players.xml names no characters");
			return;
		}
		size_t items = 0;
		for (auto _ : state)
		{
			SContent content;
			content.Load(engine.Core(), characters);
			items = content.Models.size() + content.Animations.size() + content.Worlds.size();
			if (content.uFailed)
			{
				state.SkipWithError("some content did not load");
				content.Release(engine.Core());
				return;
			}
			content.Release(engine.Core());
		}
		state.counters["files"] = double(items);
	}
	BENCHMARK(LoadAllContent)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Four penguins walking on the floe, seen through the game's camera, drawn for an ambient
	// and a directional light with the default effect, and presented.
	void FourPenguinFrame(benchmark::State& state)
	{
		const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
		CEngine engine;
		std::string why;
		if (!engine.Open(width, height, why))
		{
			state.SkipWithError(why.c_str());
			return;
		}
		mxCCore& core = engine.Core();
		const std::vector<std::string> characters = CharacterFolders();
		if (characters.size() < 4)
		{
			state.SkipWithError("data/players.xml names fewer than four characters");
			return;
		}
		mxCAnimation* walk = core.GetAnimationManager()->Create("players/global/walk.mfa");
		core.GetTextureManager()->SetPath("%s", kGamePaths);
		mxCWorld* world = core.GetWorldManager()->Create("worlds/world.mfw");
		mxCModel* penguins[4] = {};
		mxCInterpolator walking[4];
		bool ok = walk && world;
		for (int i = 0; i < 4 && ok; ++i)
		{
			core.GetTextureManager()->SetPath("%stextures/", characters[size_t(i)].c_str());
			penguins[i] = core.GetModelManager()->Create((characters[size_t(i)] + "model.mfm").c_str(), false);
			ok = penguins[i] && walking[i].Init(walk, 0, walk->GetObjectCount() - 1);
			if (!ok)
				break;
			// Round the middle of the floe, each facing the way it walks, each at its own step.
			penguins[i]->GetRoot().m_Local.RotationXYZTranslation(0.0f, 90.0f * float(i) + 45.0f, 0.0f,
			                                                    mxCVector3(i % 2 ? 3.0f : -3.0f, 0.0f, i < 2 ? 3.0f : -3.0f));
			walking[i].SetTime(0.1f * float(i), true, true);
			world->AddModel(penguins[i]);
		}
		mxCLight* ambient = core.GetLightManager()->Create("ambient", mxCLight::TYPE_AMBIENT, 0x73FFFFFF, 0, 0);
		mxCLight* sun = core.GetLightManager()->Create("sun", mxCLight::TYPE_DIRECTIONAL, 0xB3FFF6E8, 0, 0);
		mxCCamera* camera = core.GetCameraManager()->Create("3D Camera", 0, 0, width, height, 73.74f,
		                                                    float(width) / float(height), 0.1f, 512.0f,
		                                                    mxCCamera::PROJECTION_PERSPECTIVE);
		if (ok && ambient && sun && camera && engine.Target(*camera, width, height))
		{
			// 1 when the frame went to a target of its own (the display had no mode that large).
			state.counters["own_target"] = engine.OwnTarget() ? 1.0 : 0.0;
			sun->m_Transform.m_Local.RotationXYZ(50.0f, 30.0f, 0.0f);
			sun->UpdateTransform();
			ambient->UpdateTransform();
			// The game's camera: pitched 62.5 degrees, ten units from the middle, as the follow camera holds four.
			camera->m_Transform.m_Local.RotationXYZTranslation(62.5f, 0.0f, 0.0f, mxCVector3(0.0f, 9.4f, -4.6f));
			camera->Update();
			camera->UpdateFrustum();
			core.GetCameraManager()->SetCurrentCamera(camera);
			gfx::Device* device = core.GetD3D()->GetDevice();
			const float dt = 1.0f / 60.0f;
			const char* picture = std::getenv("FLOEBRAWL_BENCH_PICTURE");
			for (auto _ : state)
			{
				for (int i = 0; i < 4; ++i)
				{
					walking[i].Update(dt, true, true);
					penguins[i]->SetAnimationMatrices(walking[i]);
					penguins[i]->Update(true, true);
				}
				camera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer);
				world->PrepareRender(false);
				for (mxCLight* light : {ambient, sun})
				{
					core.GetLightManager()->SetCurrentLight(light);
					for (const mxCRenderList* list : {&world->GetOpaqueList(), &world->GetTransparentList()})
						for (uint32_t m = 0; m < list->GetCount(); ++m)
							list->GetMesh(m)->Render();
					for (mxCModel* p : penguins)
						p->Render(true);
				}
				if (picture)
				{
					// FLOEBRAWL_BENCH_PICTURE names a picture of the first frame, to look at what is timed.
					std::vector<uint8_t> rgba;
					uint32_t w = 0, h = 0;
					if (device->ReadPixels(camera->m_apRenderTargets[0], rgba, w, h))
						stbi_write_png((std::string(picture) + "_" + std::to_string(width) + "x" + std::to_string(height) +
						                ".png").c_str(), int(w), int(h), 4, rgba.data(), int(w) * 4);
					picture = nullptr;
				}
				camera->EndRender();
				device->Present();
			}
			state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		}
		else
			state.SkipWithError("the scene's content did not load");
		core.GetLightManager()->SetCurrentLight(nullptr);
		core.GetCameraManager()->SetCurrentCamera(nullptr);
		for (int i = 0; i < 4; ++i)
		{
			walking[i].Shutdown();
			if (penguins[i])
				core.GetModelManager()->Destroy(penguins[i]);
		}
		if (world)
			core.GetWorldManager()->Destroy(world);
		if (walk)
			core.GetAnimationManager()->Destroy(walk);
		if (camera)
			core.GetCameraManager()->Destroy(camera);
		if (ambient)
			core.GetLightManager()->Destroy(ambient);
		if (sun)
			core.GetLightManager()->Destroy(sun);
	}
	BENCHMARK(FourPenguinFrame)->Args({800, 600})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
