// GameplayLinks.h -- the gameplay's calls into the systems around it: tuning variables, the round, effects, camera, HUD, collision.
//
// Players, eggs, nests and the fish reach the game flow, the particle manager, the follow
// camera, the heads-up display and the collision world only through these, so each rule
// reads as the rule and every system is looked up (and may be absent) in one place.
#pragma once

#include "engine/mxCSphere.h"
#include "engine/mxCVector3.h"

#include <cstdint>

class mxCMesh;
class mxCModel;
class mxCTransform;

namespace gameplay
{
	// The tuning variable's value from the console, read at every use; 0 when it is not
	// defined (the console warns), so a missing variable never stops the game.
	float Variable(const char* name);

	// Player colours by player number 1–4 (A8R8G8B8); 0 for other numbers.
	uint32_t PlayerColor(int32_t playerNumber);

	// The round, from the game flow: mode 0 floebrawl, 1 deathmatch, 2 elimination.
	int32_t GameMode();
	float   Countdown();
	float   TimeLeft();
	void    EndRound();
	// The frame time of this frame (the timer's delta).
	float FrameTime();

	// Particle effects by definition name. An unknown name is reported by the definitions.
	void  SpawnEffect(const char* name, const mxCVector3& position);
	// Hangs a new emitter under node (it follows it); returns the emitter or null.
	void* SpawnAttachedEffect(const char* name, mxCTransform* node);
	void  SetEffectEnabled(void* emitter, bool enabled);
	void  ResetEffect(void* emitter);
	void  RemoveEffectsAttachedTo(mxCTransform* node);

	// The follow camera's focus points.
	void AddFocusPoint(const mxCVector3* point, float weight);
	void RemoveFocusPoint(const mxCVector3* point);

	// The score picture of this player's HUD frame swells.
	void PulseScore(int32_t playerNumber);

	// Against the world "world_collision", world meshes only, through the split tree.
	// Ground: the segment from (x, 1, z) down to (x, −100, z); the first hit ends it.
	bool GroundHit(const mxCVector3& position, mxCVector3& hit);
	// firstHit: the first recorded hit ends the query; otherwise the nearest one wins.
	bool SphereHit(const mxCSphere& sphere, bool firstHit, mxCVector3& hit);

	// Draws a model (culled) or one mesh for the current light through the engine's mesh
	// renderer.
	void DrawModel(mxCModel* model);
	void DrawMesh(mxCMesh* mesh);

	// Two spheres overlap when (r1 + r2)² > |c1 − c2|².
	inline bool Intersects(const mxCSphere& a, const mxCSphere& b)
	{
		return a.Intersects(b);
	}
}
