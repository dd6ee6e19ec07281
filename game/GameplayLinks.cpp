// GameplayLinks.cpp -- the gameplay's calls into the systems around it: tuning variables, the round, effects, camera, HUD, collision.
#include "game/GameplayLinks.h"

#include "engine/mxCCollisionQuery.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCTransform.h"
#include "engine/mxCWorld.h"
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CApplication.h"
#include "game/CDynamicCamera.h"
#include "game/CGameFlow.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleEmitter.h"
#include "game/CParticleManager.h"
#include "game/CWorldManager.h"
#include "game/Variables.h"
#include "game/menu/CHeadsUpDisplay.h"

#include <set>
#include <string>

namespace gameplay
{
	// Without a game flow (tools, tests of the gameplay alone) a round is taken as running.
	constexpr float kNoFlowTimeLeft = 120.0f;

	// The application's console comes first, and the plugin's own instance stands in when there is
	// no application or it has no console. A null name gives 0 without a warning, as there is
	// nothing to report.
	float Variable(const char* name)
	{
		mxCPluginConsole* console = g_pApplication ? g_pApplication->GetConsole() : nullptr;
		if (!console)
			console = mxCPluginConsole::GetInstance();
		const mxCPluginConsole::CCommand* command = console && name ? console->FindCommand(name) : nullptr;
		if (!command && name)
		{
			// Asked every frame: each missing variable is told once.
			static std::set<std::string> s_Reported;
			// insert gives true in second only for a name not yet in the set, so a variable asked
			// for in 600 frames is logged once. The set is never emptied, so the name stays quiet
			// for the rest of the run.
			if (s_Reported.insert(name).second)
			{
				mxLOGCONTEXT;
				mxLogWarning("Tuning variable %s is not defined in %s, using 0\n", name, kVariablesFile);
			}
		}
		return command ? command->m_fValue : 0.0f;
	}

	// Player numbers start at 1 while the table starts at 0: player 2 gets kColors[1], 0xFF0000FF.
	// Numbers outside 1 to 4, such as 0 or 5, give 0 instead of reading past the table.
	uint32_t PlayerColor(int32_t playerNumber)
	{
		static constexpr uint32_t kColors[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FF00u};
		return playerNumber >= 1 && playerNumber <= 4 ? kColors[playerNumber - 1] : 0u;
	}

	static CGameFlow* Flow()
	{
		return g_pApplication ? g_pApplication->GetGameFlow() : nullptr;
	}
	int32_t GameMode()
	{
		CGameFlow* flow = Flow();
		return flow ? flow->GetMode() : 0;
	}
	float Countdown()
	{
		CGameFlow* flow = Flow();
		return flow ? flow->GetCountdown() : 0.0f;
	}
	float TimeLeft()
	{
		CGameFlow* flow = Flow();
		return flow ? flow->GetTimeLeft() : kNoFlowTimeLeft;
	}
	void EndRound()
	{
		if (CGameFlow* flow = Flow())
			flow->EndRound();
	}

	// Without a timer the frame lasts 0 seconds, so a movement multiplied by it stands still.
	float FrameTime()
	{
		mxCPluginTimer* timer = g_pApplication ? g_pApplication->GetTimer() : nullptr;
		return timer ? static_cast<float>(timer->GetDelta()) : 0.0f;
	}

	using Emitter = CParticleEmitter*;

	// Gives null when the particle manager, the definitions or the named definition is missing, so
	// callers must expect no emitter. A null position is passed on as it is, for effects that get
	// their place from a node.
	static Emitter Spawn(const char* name, const mxCVector3* position)
	{
		CParticleManager* particles = g_pApplication ? g_pApplication->GetParticleManager() : nullptr;
		CParticleDefinitions* definitions = g_pApplication ? g_pApplication->GetParticleDefinitions() : nullptr;
		if (!particles || !definitions)
			return nullptr;
		auto* definition = definitions->Get(name);
		return definition ? particles->Spawn(definition, position) : nullptr;
	}
	void SpawnEffect(const char* name, const mxCVector3& position)
	{
		Spawn(name, &position);
	}
	// The emitter is handed out as a void pointer, which SetEffectEnabled and ResetEffect cast
	// back without a check. They must therefore be given only a pointer from here or null. With a
	// null node the emitter is still spawned and returned, but attached to nothing.
	void* SpawnAttachedEffect(const char* name, mxCTransform* node)
	{
		Emitter emitter = Spawn(name, nullptr);
		if (emitter && node)
			emitter->AttachTo(node);
		return emitter;
	}
	void SetEffectEnabled(void* emitter, bool enabled)
	{
		if (emitter)
			static_cast<Emitter>(emitter)->SetEnabled(enabled);
	}
	void ResetEffect(void* emitter)
	{
		if (emitter)
			static_cast<Emitter>(emitter)->Reset(true);
	}
	void RemoveEffectsAttachedTo(mxCTransform* node)
	{
		if (CParticleManager* particles = g_pApplication ? g_pApplication->GetParticleManager() : nullptr)
			particles->RemoveEmittersAttachedTo(node);
	}

	void AddFocusPoint(const mxCVector3* point, float weight)
	{
		if (CDynamicCamera* camera = g_pApplication ? g_pApplication->GetDynamicCamera() : nullptr)
			camera->AddFocusPoint(point, weight);
	}
	void RemoveFocusPoint(const mxCVector3* point)
	{
		if (CDynamicCamera* camera = g_pApplication ? g_pApplication->GetDynamicCamera() : nullptr)
			camera->RemoveFocusPoint(point);
	}

	void PulseScore(int32_t playerNumber)
	{
		CHeadsUpDisplay* hud = g_pApplication ? g_pApplication->GetHUD() : nullptr;
		// Numbers below 1 are turned away before the cast, since 0 - 1 as uint32_t would ask for
		// frame 4294967295.
		if (!hud || playerNumber < 1)
			return;
		if (CHeadsUpDisplay::CFrame* frame = hud->GetFrame(static_cast<uint32_t>(playerNumber - 1)))
			frame->Pulse();
	}

	static mxCWorld* CollisionWorld()
	{
		CWorldManager* worlds = g_pApplication ? g_pApplication->GetWorldManager() : nullptr;
		// FindWorld is used rather than GetWorld because it stays silent on a miss, which leaves
		// the message to the once-only check below.
		mxCWorld* world = worlds ? worlds->FindWorld("world_collision") : nullptr;
		// Asked several times a frame: a missing world is told once (its loading failure has
		// named the file), and again only after it was there in between.
		static bool s_bReported = false;
		if (!world && worlds && !s_bReported)
		{
			mxLOGCONTEXT;
			mxLogError("No collision world \"world_collision\" (worlds/world_collision.mfw): nothing stands on the "
			           "floe\n");
		}
		s_bReported = !world;
		return world;
	}
	static bool StopAtFirst(mxCCollisionQuery*, uint32_t)
	{
		return false;
	}
	bool GroundHit(const mxCVector3& position, mxCVector3& hit)
	{
		mxCWorld* world = CollisionWorld();
		if (!world)
			return false;
		mxCCollisionQuery query;
		query.m_uFlags = mxCCollisionQuery::kTestWorld;
		query.m_pfnCallback = &StopAtFirst;
		// Only x and z of the position count. The segment runs straight down from y = 1 to y =
		// -100, so a position at y = 40 is tested from 1 as well, and ground higher than 1 is not
		// found.
		const mxSSegment segment = {mxCVector3(position.x, 1.0f, position.z), mxCVector3(position.x, -100.0f, position.z)};
		if (!SegmentQuery(query, segment, world, true))
			return false;
		hit = query.m_vHitPoint;
		return true;
	}
	// hit is written only when the query succeeds, so after false it still holds what the caller
	// had in it. firstHit decides whether StopAtFirst is installed; otherwise the query keeps its
	// own default callback setting.
	bool SphereHit(const mxCSphere& sphere, bool firstHit, mxCVector3& hit)
	{
		mxCWorld* world = CollisionWorld();
		if (!world)
			return false;
		mxCCollisionQuery query;
		query.m_uFlags = mxCCollisionQuery::kTestWorld;
		if (firstHit)
			query.m_pfnCallback = &StopAtFirst;
		if (!SphereQuery(query, sphere, world, true))
			return false;
		hit = query.m_vHitPoint;
		return true;
	}

	void DrawModel(mxCModel* model)
	{
		if (model)
			model->Render(true);
	}

	// CWorldManager::Render calls this for each shown mesh inside its loop over the lights, so
	// three lights mean three draws of the same mesh.
	void DrawMesh(mxCMesh* mesh)
	{
		if (mesh)
			mesh->Render();
	}
}
