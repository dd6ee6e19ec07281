// GameplayTestSupport.cpp -- a small playable round for gameplay tests: a disc-shaped floe, penguins, eggs, nests, the real tuning.
#include "tests/GameplayTestSupport.h"

#include "game/Variables.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace test
{
	void GameplayTest::SetUp()
	{
		// A fixed seed, so code that draws from std::rand gets the same sequence in each test.
		std::srand(1234);
		// Comes first because the loads below need these files, and because it creates the "data"
		// folder that copy_file does not make itself.
		WriteGameplayContent();
		std::filesystem::copy_file(std::filesystem::path(FLOEBRAWL_SOURCE_DIR) / "content/data/variables.xml",
		                           "data/variables.xml");

		// The core brings the engine's model, world and animation registries.
		m_Core.Init(4, 8, 16, 4, 4, 16, 4);

		m_Console.Init(16, false);
		// The variable list is global and outlives a fixture, so entries from an earlier test are
		// dropped before the commands are created again.
		g_Variables.clear();
		CreateConsoleCommands(m_Console);
		m_Timer.Init(false);
		m_Timer.SetFixedStep(kStep);
		m_Sprites.Init(16);

		// Made after the core's Init and deleted before its Shutdown, so it lives only while the
		// core is up.
		m_pModels = new CModelManager;
		// The pointers are handed over before the managers' Init and Create calls below, so code
		// in those that goes through g_pApplication finds them.
		CApplicationTestAccess::SetCore(m_App, &m_Core);
		CApplicationTestAccess::SetConsole(m_App, &m_Console);
		CApplicationTestAccess::SetTimer(m_App, &m_Timer);
		CApplicationTestAccess::SetSprites(m_App, &m_Sprites);
		CApplicationTestAccess::SetWorldManager(m_App, &m_Worlds);
		CApplicationTestAccess::SetModelManager(m_App, m_pModels);
		CApplicationTestAccess::SetAnimationManager(m_App, &m_Animations);
		CApplicationTestAccess::SetLightManager(m_App, &m_Lights);
		CApplicationTestAccess::SetEggFactory(m_App, &m_EggFactory);
		CApplicationTestAccess::SetPlayerDefinitions(m_App, &m_Definitions);
		CApplicationTestAccess::SetPlayerManager(m_App, &m_Players);
		CApplicationTestAccess::SetNestManager(m_App, &m_Nests);
		CApplicationTestAccess::SetEggManager(m_App, &m_Eggs);
		CApplicationTestAccess::SetHUD(m_App, &m_HUD);
		CApplicationTestAccess::SetWaterLevel(m_App, -2.25f);
		for (int i = 0; i < 4; ++i)
			CApplicationTestAccess::SetControlMethod(m_App, i, i);

		m_Worlds.Init();
		m_pModels->Init();
		m_Animations.Init();
		m_Lights.Init();
		// A fatal failure here makes googletest skip the test body, but TearDown still runs.
		ASSERT_TRUE(m_Definitions.Create("data/players.xml"));
		m_HUD.Create();
		m_EggFactory.Create("models/egg.mfm", "egg", 37);
		// Only this world becomes the current one. The collision world is just loaded under its
		// own name; both are the same disc of radius 15.
		m_Worlds.SetCurrentWorld(m_Worlds.LoadWorld("worlds/world.mfw", "world"));
		ASSERT_NE(m_Worlds.LoadWorld("worlds/world_collision.mfw", "world_collision"), nullptr);
		// No countdown runs in this fixture, so the players are made active by hand.
		m_Players.SetActive(true);
	}

	// The objects of the round go first, while the definitions and the egg factory still exist;
	// the core goes last.
	void GameplayTest::TearDown()
	{
		m_Players.DestroyManager();
		m_Nests.DestroyManager();
		m_Eggs.DestroyManager();
		m_Definitions.Destroy();
		m_EggFactory.Destroy();
		m_HUD.Destroy();
		m_Lights.Shutdown();
		m_Animations.Shutdown();
		m_pModels->Shutdown();
		m_Worlds.Shutdown();
		delete m_pModels;
		m_Sprites.Shutdown();
		m_Timer.Shutdown();
		m_Console.Shutdown();
		m_Core.Shutdown();
	}

	void GameplayTest::SetVariable(const char* name, float value)
	{
		mxCPluginConsole::CCommand* command = m_Console.GetCommand(name);
		ASSERT_NE(command, nullptr) << name;
		// The value travels as text with six decimals: 0.035 becomes "0.035000", and anything
		// below half a millionth becomes zero.
		mxCPluginConsole::SetCommandValue(*command, std::to_string(value).c_str());
	}

	CPlayer* GameplayTest::AddPlayer(const mxCVector3& position, float heading)
	{
		// Read before adding, so the first player gets definition 0 ("alpha") and the second
		// definition 1 ("bravo"). The test content defines four characters, indices 0 to 3.
		const uint32_t index = m_Players.GetPlayerCount();
		CPlayer* player = m_Players.AddPlayer(m_Definitions.GetDefinition(index));
		player->SetPosition(position);
		player->SetHeading(heading);
		player->SetScriptedInput(true);
		return player;
	}

	// Players move before nests, eggs and display, so those see this frame's positions. The timer
	// keeps the step set in SetUp, whatever dt is passed.
	void GameplayTest::Frame(float dt)
	{
		m_Timer.Update();
		m_Players.Update(dt);
		m_Nests.Update(dt);
		m_Eggs.Update(dt);
		m_HUD.Update(dt);
	}

	void GameplayTest::Frames(int count, float dt)
	{
		for (int i = 0; i < count; ++i)
			Frame(dt);
	}
}
