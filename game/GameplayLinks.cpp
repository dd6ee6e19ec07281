// GameplayLinks.cpp -- the gameplay's calls into the systems around it: tuning variables, the round, effects, camera, HUD, collision.
#include "game/GameplayLinks.h"

#include "engine/mxCTransform.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CApplication.h"
#include "game/CWorldManager.h"
#include "game/menu/CHeadsUpDisplay.h"

#if __has_include("game/CGameFlow.h")
#include "game/CGameFlow.h"
#define FB_HAVE_GAMEFLOW 1
#endif
#if __has_include("game/CParticleManager.h") && __has_include("game/CParticleDefinitions.h")
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#define FB_HAVE_PARTICLES 1
#endif
#if __has_include("game/CDynamicCamera.h")
#include "game/CDynamicCamera.h"
#define FB_HAVE_DYNAMICCAMERA 1
#endif
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCWorld.h"

#include <utility>

// The engine's mesh renderer is linked in only once it exists: until then the draws are
// skipped (the simulation does not depend on them). Weak references to its two entries
// keep the gameplay linkable either way.
extern "C" void _ZN8mxCModel6RenderEb(mxCModel*, bool) __attribute__((weak));
extern "C" void _ZN7mxCMesh6RenderEv(mxCMesh*) __attribute__((weak));

namespace gameplay
{
	// Without a game flow (tools, tests of the gameplay alone) a round is taken as running.
	constexpr float kNoFlowTimeLeft = 120.0f;

	float Variable(const char* name)
	{
		mxCPluginConsole* console = g_pApplication ? g_pApplication->GetConsole() : nullptr;
		if (!console)
			console = mxCPluginConsole::GetInstance();
		mxCPluginConsole::CCommand* command = console ? console->GetCommand(name) : nullptr;
		return command ? command->m_fValue : 0.0f;
	}

	uint32_t PlayerColor(int32_t playerNumber)
	{
		static constexpr uint32_t kColors[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FF00u};
		return playerNumber >= 1 && playerNumber <= 4 ? kColors[playerNumber - 1] : 0u;
	}

#if FB_HAVE_GAMEFLOW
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
#else
	int32_t GameMode()
	{
		return 0;
	}
	float Countdown()
	{
		return 0.0f;
	}
	float TimeLeft()
	{
		return kNoFlowTimeLeft;
	}
	void EndRound()
	{
	}
#endif

	float FrameTime()
	{
		mxCPluginTimer* timer = g_pApplication ? g_pApplication->GetTimer() : nullptr;
		return timer ? static_cast<float>(timer->GetDelta()) : 0.0f;
	}

#if FB_HAVE_PARTICLES
	using Emitter = decltype(std::declval<CParticleManager&>().Spawn(nullptr, nullptr));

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
#else
	void SpawnEffect(const char*, const mxCVector3&)
	{
	}
	void* SpawnAttachedEffect(const char*, mxCTransform*)
	{
		return nullptr;
	}
	void SetEffectEnabled(void*, bool)
	{
	}
	void ResetEffect(void*)
	{
	}
	void RemoveEffectsAttachedTo(mxCTransform*)
	{
	}
#endif

#if FB_HAVE_DYNAMICCAMERA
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
#else
	void AddFocusPoint(const mxCVector3*, float)
	{
	}
	void RemoveFocusPoint(const mxCVector3*)
	{
	}
#endif

	void PulseScore(int32_t playerNumber)
	{
		CHeadsUpDisplay* hud = g_pApplication ? g_pApplication->GetHUD() : nullptr;
		if (!hud || playerNumber < 1)
			return;
		if (CHeadsUpDisplay::CFrame* frame = hud->GetFrame(static_cast<uint32_t>(playerNumber - 1)))
			frame->Pulse();
	}

	static mxCWorld* CollisionWorld()
	{
		CWorldManager* worlds = g_pApplication ? g_pApplication->GetWorldManager() : nullptr;
		return worlds ? worlds->GetWorld("world_collision") : nullptr;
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
		const mxSSegment segment = {mxCVector3(position.x, 1.0f, position.z), mxCVector3(position.x, -100.0f, position.z)};
		if (!SegmentQuery(query, segment, world, true))
			return false;
		hit = query.m_vHitPoint;
		return true;
	}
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
		if (model && _ZN8mxCModel6RenderEb)
			_ZN8mxCModel6RenderEb(model, true);
	}

	void DrawMesh(mxCMesh* mesh)
	{
		if (mesh && _ZN7mxCMesh6RenderEv)
			_ZN7mxCMesh6RenderEv(mesh);
	}
}
