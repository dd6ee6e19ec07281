// bench_gameplay.cpp -- CPU time of one gameplay frame (players, nests, eggs, the fish) with four players and twelve eggs, headless.
#include "engine/mxCAnimationManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxSplash.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "engine/plugins/mxCPluginSpriteManager.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CAnimationManager.h"
#include "game/CApplication.h"
#include "game/CEgg.h"
#include "game/CEggManager.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CModelManager.h"
#include "game/CNestManager.h"
#include "game/CPlayer.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerManager.h"
#include "game/CPowerup.h"
#include "game/CWorldManager.h"
#include "game/Variables.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "tests/GameplayContent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

// The benchmark builds its application the way the tests do: only the gameplay systems.
struct CApplicationTestAccess
{
	// Only stores pointers, so it can run before the managers' own Init calls. The application
	// borrows the objects; SRound owns them and must outlive their use.
	static void Wire(CApplication& a, mxCCore* core, mxCPluginConsole* console, mxCPluginTimer* timer,
	                 mxCPluginSpriteManager* sprites, CWorldManager* worlds, CModelManager* models,
	                 CAnimationManager* animations, CLightManager* lights, CModelFactory* eggs,
	                 CPlayerDefManager* definitions, CPlayerManager* players, CNestManager* nests,
	                 CEggManager* looseEggs, CPowerup* powerup, CHeadsUpDisplay* hud)
	{
		a.m_pCore = core;
		a.m_pConsole = console;
		a.m_pTimer = timer;
		a.m_pSprites = sprites;
		a.m_pWorldManager = worlds;
		a.m_pModelManager = models;
		a.m_pAnimationManager = animations;
		a.m_pLightManager = lights;
		a.m_pEggFactory = eggs;
		a.m_pPlayerDefinitions = definitions;
		a.m_pPlayerManager = players;
		a.m_pNestManager = nests;
		a.m_pEggManager = looseEggs;
		a.m_pPowerup = powerup;
		a.m_pHUD = hud;
		a.m_fWaterLevel = -2.25f;
		// Player slot i gets control method i, so no two slots share one.
		for (int i = 0; i < 4; ++i)
			a.m_iControlMethod[i] = i;
	}
};

namespace
{
	// One step for the timer, the managers' updates and the scripted steering; they must agree for
	// the round to advance evenly.
	constexpr float kStep = 1.0f / 60.0f;

	// Owns all the systems of one round. Members are destroyed in reverse order, so app, declared
	// last, goes before the managers it points to. The ordered shutdown is done by hand at the end
	// of the benchmark, before this object is freed.
	struct SRound
	{
		mxCCore                        core;
		mxCModelManager                engineModels;
		mxCWorldManager                engineWorlds;
		mxCAnimationManager            engineAnimations;
		mxCPluginConsole               console;
		mxCPluginTimer                 timer;
		mxCPluginSpriteManager         sprites;
		CWorldManager                  worlds;
		std::unique_ptr<CModelManager> models = std::make_unique<CModelManager>();
		CAnimationManager              animations;
		CLightManager                  lights;
		CModelFactory                  eggFactory;
		CPlayerDefManager              definitions;
		CPlayerManager                 players;
		CNestManager                   nests;
		CEggManager                    eggs;
		CPowerup                       powerup;
		CHeadsUpDisplay                hud;
		CApplication                   app;
	};
}

// Time per iteration is the time of one frame, in µs.
static void BM_GameplayFrame(benchmark::State& state)
{
	namespace fs = std::filesystem;
	const fs::path previous = fs::current_path();
	// The process id keeps two runs at the same time out of each other's folder.
	const fs::path dir = fs::temp_directory_path() / ("floebrawl_bench_gameplay_" + std::to_string(getpid()));
	fs::create_directories(dir);
	fs::current_path(dir);
	test::WriteGameplayContent();
	// The game's own tuning, found beside this source.
	const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "content/data/variables.xml";
	// Must follow WriteGameplayContent: an ofstream creates no folders, so data/ has to exist by
	// now. Opening it truncates, so this copy replaces a file already there.
	std::ofstream("data/variables.xml") << std::ifstream(source).rdbuf();
	// A fixed seed makes draws from std::rand repeat from run to run.
	std::srand(7);
	mxSetSplashEnabled(false);

	auto round = std::make_unique<SRound>();
	SRound& r = *round;
	// Set before the game's managers start and cleared after they have shut down, so code that
	// goes through the global finds this application for the whole round.
	g_pApplication = &r.app;
	r.core.Init(4, 8, 16, 4, 4, 16, 4);
	r.engineModels.Init(16);
	r.engineWorlds.Init(4);
	r.engineAnimations.Init(4);
	// These are static pointers shared by the whole class, not part of the round, hence the reset
	// to null during teardown.
	CModelManager::SetEngine(&r.engineModels);
	CWorldManager::SetEngine(&r.engineWorlds);
	CAnimationManager::SetEngine(&r.engineAnimations);
	r.console.Init(16, false);
	CreateConsoleCommands(r.console);
	r.timer.Init(false);
	r.timer.SetFixedStep(kStep);
	r.sprites.Init(16);
	CApplicationTestAccess::Wire(r.app, &r.core, &r.console, &r.timer, &r.sprites, &r.worlds, r.models.get(),
	                             &r.animations, &r.lights, &r.eggFactory, &r.definitions, &r.players, &r.nests,
	                             &r.eggs, &r.powerup, &r.hud);
	r.worlds.Init();
	r.models->Init();
	r.animations.Init();
	r.lights.Init();
	r.definitions.Create("data/players.xml");
	r.hud.Create();
	r.eggFactory.Create("models/egg.mfm", "egg", 37);
	// The first world becomes the current one; the collision world is loaded under its own name
	// and not made current.
	r.worlds.SetCurrentWorld(r.worlds.LoadWorld("worlds/world.mfw", "world"));
	r.worlds.LoadWorld("worlds/world_collision.mfw", "world_collision");
	r.powerup.Create();

	// Four players circling round their nests (three eggs each), twelve loose eggs sliding.
	for (int i = 0; i < 4; ++i)
	{
		// A quarter turn per player plus an eighth: 45, 135, 225 and 315 degrees. Player 0 stands
		// at about (5.3, 0, 5.3) and its nest at (6.7, 0, 6.7), two units further out on the same
		// line.
		const float a = float(i) * 1.5707963f + 0.785398f;
		CPlayer* p = r.players.AddPlayer(r.definitions.GetDefinition(uint32_t(i)));
		p->SetPosition({7.5f * std::cos(a), 0.0f, 7.5f * std::sin(a)});
		r.nests.AddNest({9.5f * std::cos(a), 0.0f, 9.5f * std::sin(a)}, 3);
	}
	for (int i = 0; i < 12; ++i)
	{
		CEgg* egg = r.eggs.SpawnEgg();
		// One radian apart on a circle of radius 5, so no two eggs start at the same place. Each
		// begins 2 units up with a level speed of 3; egg 0 starts at (5, 2, 0) moving along +z.
		egg->SetPosition({std::cos(float(i)) * 5.0f, 2.0f, std::sin(float(i)) * 5.0f});
		egg->SetVelocity({std::sin(float(i)) * 3.0f, 0.0f, std::cos(float(i)) * 3.0f});
	}
	r.hud.UpdateLayout();
	r.players.SetActive(true);

	uint64_t frame = 0;
	for (auto _ : state)
	{
		for (uint32_t i = 0; i < r.players.GetPlayerCount(); ++i)
		{
			// The steering direction has length 1 and turns one radian per second, a full circle
			// in about 377 frames. The player index shifts the phase: at frame 60 player 1 has t =
			// 2 and steers towards (-0.42, 0, 0.91).
			const float t = float(frame) * kStep + float(i);
			// Each player kicks once in 60 frames, 15 frames apart from the others: player 0 at
			// frame 0, player 3 at 15, player 2 at 30 and player 1 at 45. No frame carries two
			// kicks, which spreads their cost.
			const uint32_t kick = (frame + i * 15) % 60 == 0 ? uint32_t(CPlayer::INPUT_KICK) : 0u;
			// Given anew each frame and before the players' update, so that the update works with
			// this frame's direction. Setting it is part of the measured time.
			r.players.GetPlayer(i)->SetScriptedInput(true, kick, {std::cos(t), 0.0f, std::sin(t)});
		}
		// State carries over from one iteration to the next, so the result averages over a round
		// that moves on, not over one repeated frame.
		r.timer.Update();
		r.players.Update(kStep);
		r.nests.Update(kStep);
		r.eggs.Update(kStep);
		r.powerup.Update(kStep);
		r.hud.Update(kStep);
		++frame;
	}

	// Gameplay objects go first, while the definitions, models and worlds they were made from
	// still exist. The game's managers follow, then the static engine pointers are cleared, and
	// only then do the engine's managers and core shut down.
	r.players.DestroyManager();
	r.nests.DestroyManager();
	r.eggs.DestroyManager();
	r.powerup.Destroy();
	r.definitions.Destroy();
	r.eggFactory.Destroy();
	r.hud.Destroy();
	r.lights.Shutdown();
	r.animations.Shutdown();
	r.models->Shutdown();
	r.worlds.Shutdown();
	r.sprites.Shutdown();
	r.timer.Shutdown();
	r.console.Shutdown();
	CModelManager::SetEngine(nullptr);
	CWorldManager::SetEngine(nullptr);
	CAnimationManager::SetEngine(nullptr);
	r.engineAnimations.Shutdown();
	r.engineWorlds.Shutdown();
	r.engineModels.Shutdown();
	r.core.Shutdown();
	g_pApplication = nullptr;
	round.reset();
	// Leaves the temporary folder before deleting it, so the process isn't left in a folder that
	// is gone.
	fs::current_path(previous);
	fs::remove_all(dir);
}
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
