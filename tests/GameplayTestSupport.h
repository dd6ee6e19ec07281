// GameplayTestSupport.h -- a small playable round for gameplay tests: a disc-shaped floe, penguins, eggs, nests, the real tuning.
//
// Everything is made with the engine's own format writers into the test's directory and
// loaded through the real registries, so the gameplay runs exactly as in the game: same
// collision queries, models, animations and tuning variables ("data/variables.xml" from
// the game's content). Frames are fixed steps; rand is seeded per test.
#pragma once

#include "engine/mxCAnimationManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "engine/plugins/mxCPluginSpriteManager.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CAnimationManager.h"
#include "game/CEggManager.h"
#include "game/CLightManager.h"
#include "game/CModelFactory.h"
#include "game/CModelManager.h"
#include "game/CNestManager.h"
#include "game/CPlayer.h"
#include "game/CPlayerDefManager.h"
#include "game/CPlayerManager.h"
#include "game/CWorldManager.h"
#include "game/menu/CHeadsUpDisplay.h"
#include "tests/GameTestSupport.h"
#include "tests/GameplayContent.h"

#include <string>

namespace test
{
	inline constexpr float kStep = 1.0f / 60.0f;

	class GameplayTest : public GameTest
	{
	protected:
		void SetUp() override;
		void TearDown() override;

		// Sets a tuning variable as the console holds it.
		void SetVariable(const char* name, float value);
		// Adds a player (its definition by index) at the position, facing +z, scripted input.
		CPlayer* AddPlayer(const mxCVector3& position, float heading = 0.0f);
		// One frame of the gameplay managers in the application's order.
		void Frame(float dt = kStep);
		void Frames(int count, float dt = kStep);

		mxCCore                m_Core;
		mxCPluginConsole       m_Console;
		mxCPluginTimer         m_Timer;
		mxCPluginSpriteManager m_Sprites;
		CWorldManager          m_Worlds;
		CModelManager*         m_pModels = nullptr;  // large: on the heap
		CAnimationManager      m_Animations;
		CLightManager          m_Lights;
		CModelFactory          m_EggFactory;
		CPlayerDefManager      m_Definitions;
		CPlayerManager         m_Players;
		CNestManager           m_Nests;
		CEggManager            m_Eggs;
		CHeadsUpDisplay        m_HUD;
	};
}
