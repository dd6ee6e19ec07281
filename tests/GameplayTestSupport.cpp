// GameplayTestSupport.cpp -- a small playable round for gameplay tests: a disc-shaped floe, penguins, eggs, nests, the real tuning.
#include "tests/GameplayTestSupport.h"

#include "engine/mxCAnimationWriter.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCWorldWriter.h"
#include "game/Variables.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace test
{
	namespace
	{
		const char* const kPenguinNodes[] = {"Root", "R_Hand", "R_LegNub", "L_LegNub"};
		const char* const kCharacters[] = {"alpha", "bravo", "charlie", "delta"};

		// A flat disc at y = 0, seen from above, plus nothing else.
		void WriteFloe(const char* path, float radius)
		{
			mxCWorldWriter world;
			const uint32_t zone = world.AddZone("floe");
			mxCMeshWriter& ice = world.AddMesh(zone, "ice");
			ice.AddMaterial("ice");
			const int segments = 48;
			const uint32_t centre = ice.AddVertex({0, 0, 0}, {0, 1, 0});
			uint32_t rim[segments];
			for (int i = 0; i < segments; ++i)
			{
				// Half a segment round, so that no radial edge lies on an axis the tests walk along.
				const float a = 6.2831853f * (float(i) + 0.5f) / float(segments);
				rim[i] = ice.AddVertex({radius * std::cos(a), 0, radius * std::sin(a)}, {0, 1, 0});
			}
			for (int i = 0; i < segments; ++i)
				ice.AddTriangle(centre, rim[i], rim[(i + 1) % segments]);
			world.SetZoneBounds(zone, mxCBox{{-radius - 1, -5, -radius - 1}, {radius + 1, 5, radius + 1}});
			world.WriteFile(path);
		}

		void AddBox(mxCMeshWriter& mesh, const mxCVector3& lo, const mxCVector3& hi)
		{
			mesh.AddMaterial("skin");
			const uint32_t a = mesh.AddVertex({lo.x, lo.y, lo.z}, {0, 1, 0});
			const uint32_t b = mesh.AddVertex({hi.x, lo.y, lo.z}, {0, 1, 0});
			const uint32_t c = mesh.AddVertex({hi.x, hi.y, hi.z}, {0, 1, 0});
			const uint32_t d = mesh.AddVertex({lo.x, hi.y, hi.z}, {0, 1, 0});
			mesh.AddTriangle(a, b, c);
			mesh.AddTriangle(a, c, d);
			mesh.SetFlags(mxCMesh::kFlagDrawn);
		}

		void WritePenguin(const std::string& path)
		{
			mxCModelWriter model;
			const uint32_t root = model.AddNode(kPenguinNodes[0]);
			mxCMatrix hand = mxCMatrix::Identity();
			hand.SetTranslation({0.4f, 0.6f, 0.2f});
			model.AddNode(kPenguinNodes[1], root, hand);
			model.AddNode(kPenguinNodes[2], root);
			model.AddNode(kPenguinNodes[3], root);
			AddBox(model.AddMesh("body", root), {-0.4f, 0.0f, -0.4f}, {0.4f, 1.0f, 0.4f});
			model.WriteFile(path.c_str());
		}

		void WriteAnimation(const std::string& path, uint32_t objects, const char* const* names)
		{
			mxCAnimationWriter animation(25);
			for (uint32_t i = 0; i < objects; ++i)
				animation.AddObject(names[i]);
			animation.WriteFile(path.c_str());
		}
	}

	void WriteGameplayContent()
	{
		namespace fs = std::filesystem;
		fs::create_directories("worlds");
		fs::create_directories("models");
		fs::create_directories("animations");
		fs::create_directories("players/global");
		WriteFloe("worlds/world.mfw", kFloeRadius);
		WriteFloe("worlds/world_collision.mfw", kFloeRadius);

		mxCModelWriter egg;
		AddBox(egg.AddMesh("egg", egg.AddNode("egg")), {-0.2f, -0.25f, -0.2f}, {0.2f, 0.25f, 0.2f});
		egg.WriteFile("models/egg.mfm");

		// The nest carries its twelve eggs on twelve bones.
		mxCModelWriter nest;
		const uint32_t base = nest.AddNode("nest");
		AddBox(nest.AddMesh("nest", base), {-1.0f, 0.0f, -1.0f}, {1.0f, 0.4f, 1.0f});
		for (int i = 0; i < 12; ++i)
		{
			mxCMatrix at = mxCMatrix::Identity();
			at.SetTranslation({0.5f * std::cos(float(i)), 0.3f + 0.1f * float(i / 4), 0.5f * std::sin(float(i))});
			nest.AddBone(nest.AddNode("egg" + std::to_string(i + 1), base, at));
		}
		nest.WriteFile("models/nest.mfm");

		for (uint32_t id = 0; id < CPlayerDefManager::kGlobalAnimationCount; ++id)
			WriteAnimation(std::string("players/global/") + CPlayerDefManager::GetGlobalAnimationFile(id), 4, kPenguinNodes);

		std::string xml = "<players basedirectory=\"players/\">\n";
		for (const char* name : kCharacters)
		{
			const std::string dir = std::string("players/") + name + "/";
			fs::create_directories(dir + "textures");
			WritePenguin(dir + "model.mfm");
			WriteAnimation(dir + "victory.mfa", 4, kPenguinNodes);
			xml += std::string("  <player source=\"") + name + "\" name=\"" + name + "\"/>\n";
		}
		xml += "</players>\n";
		fs::create_directories("data");
		WriteText("data/players.xml", xml);
	}

	void GameplayTest::SetUp()
	{
		std::srand(1234);
		WriteGameplayContent();
		std::filesystem::copy_file(std::filesystem::path(FLOEBRAWL_SOURCE_DIR) / "content/data/variables.xml",
		                           "data/variables.xml");

		m_Core.Init(4, 8, 16, 4, 4, 16, 4);
		m_EngineModels.Init(16);
		m_EngineWorlds.Init(4);
		m_EngineAnimations.Init(4);
		CModelManager::SetEngine(&m_EngineModels);
		CWorldManager::SetEngine(&m_EngineWorlds);
		CAnimationManager::SetEngine(&m_EngineAnimations);

		m_Console.Init(16, false);
		g_Variables.clear();
		CreateConsoleCommands(m_Console);
		m_Timer.Init(false);
		m_Timer.SetFixedStep(kStep);
		m_Sprites.Init(16);

		m_pModels = new CModelManager;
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
		ASSERT_TRUE(m_Definitions.Create("data/players.xml"));
		m_HUD.Create();
		m_EggFactory.Create("models/egg.mfm", "egg", 37);
		m_Worlds.SetCurrentWorld(m_Worlds.LoadWorld("worlds/world.mfw", "world"));
		ASSERT_NE(m_Worlds.LoadWorld("worlds/world_collision.mfw", "world_collision"), nullptr);
		m_Players.SetActive(true);
	}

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
		CModelManager::SetEngine(nullptr);
		CWorldManager::SetEngine(nullptr);
		CAnimationManager::SetEngine(nullptr);
		m_EngineAnimations.Shutdown();
		m_EngineWorlds.Shutdown();
		m_EngineModels.Shutdown();
		m_Core.Shutdown();
	}

	void GameplayTest::SetVariable(const char* name, float value)
	{
		mxCPluginConsole::CCommand* command = m_Console.GetCommand(name);
		ASSERT_NE(command, nullptr) << name;
		mxCPluginConsole::SetCommandValue(*command, std::to_string(value).c_str());
	}

	CPlayer* GameplayTest::AddPlayer(const mxCVector3& position, float heading)
	{
		const uint32_t index = m_Players.GetPlayerCount();
		CPlayer* player = m_Players.AddPlayer(m_Definitions.GetDefinition(index));
		player->SetPosition(position);
		player->SetHeading(heading);
		player->SetScriptedInput(true);
		return player;
	}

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
