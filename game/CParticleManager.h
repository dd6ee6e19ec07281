// CParticleManager.h -- every running particle effect: spawning, simulation, drawing in the scene and overlay passes.
#pragma once

#include "game/CParticleEmitter.h"

#include <list>

namespace gfx
{
	class Device;
	struct VertexDecl;
} // namespace gfx

class CParticleManager
{
public:
	bool Init() { return true; }
	bool Destroy();

	// A new emitter of the definition, at position (plus the definition's offset) or, with
	// null, at the definition's own position. Null definition: nothing is made.
	CParticleEmitter* Spawn(const SParticleDefinition* definition, const mxCVector3* position);
	// Simulates every emitter and deletes those whose particles have all died.
	void Update(float dt);
	// Scene pass: every emitter that is not two-dimensional. Overlay pass: the others.
	void Render3D();
	void Render2D();

	// Deletes every emitter hanging directly under node (its owner is going away).
	void RemoveEmittersAttachedTo(const mxCTransform* node);
	void DestroyAllEmitters();

	void OnLostDevice();
	void OnResetDevice();

	const std::list<CParticleEmitter*>& GetEmitters() const { return m_Emitters; }

private:
	void Render(bool twoDimensional);

	std::list<CParticleEmitter*> m_Emitters;
	gfx::VertexDecl* m_pDecl = nullptr;
	gfx::Device* m_pDeclDevice = nullptr;
};
