// CParticleEmitter.h -- one running particle effect: its particles, their quads and the device buffers they are drawn
// from.
#pragma once

#include "engine/mxCTransform.h"
#include "engine/mxCVector3.h"
#include "game/CParticleDefinitions.h"

#include <cstdint>
#include <vector>

class mxCTexture;
class mxCMatrix;

namespace gfx
{
	struct VertexBuffer;
	struct IndexBuffer;
} // namespace gfx

// The 24-byte vertex of the device's screen vertex layout.
struct SParticleVertex
{
	float x, y, z;
	uint32_t uColor; // A8R8G8B8
	float u, v;
};
static_assert(sizeof(SParticleVertex) == 24, "particle vertices are the device's 24-byte screen vertex");

struct SParticle
{
	SParticleVertex aVertices[4]; // 0 top right, 1 top left, 2 bottom right, 3 bottom left
	mxCVector3 Position;
	mxCVector3 Velocity;
	float fDistance; // squared, to the camera
	float fRotation; // degrees about the view axis
	float fAlpha;    // 0…1
	float fSize;
	float fAge; // seconds since it was (re)spawned
	bool bDead;
	int32_t iBurstsLeft;
};

class CParticleEmitter
{
public:
	CParticleEmitter() = default;
	// The node may be linked into the scene; an emitter is never copied.
	CParticleEmitter(const CParticleEmitter&) = delete;
	CParticleEmitter& operator=(const CParticleEmitter&) = delete;
	~CParticleEmitter() { Destroy(); }

	// Spawn's work for one emitter: the copy of the definition, its particles, texture, node
	// and buffers. position null: at the definition's position (under its parent, if any).
	void Create(const SParticleDefinition& definition, const mxCVector3* position);
	// Buffers and texture released, node detached; the object is empty afterwards.
	void Destroy();

	// Detaches from the current parent; with a node, hangs the emitter under it.
	void AttachTo(mxCTransform* node);
	void SetEnabled(bool enabled) { m_bActive = enabled; }
	bool IsEnabled() const { return m_bActive; }
	// Every particle back to its first state; with refillBuffers the device buffers too.
	void Reset(bool refillBuffers);
	// One simulation step. Without force only the first call of a timer frame simulates; a
	// later one only rebuilds the quads for the current cameras.
	void Update(float dt, bool force);
	// Draws with the device's current vertex declaration, which the manager sets to the
	// 24-byte screen vertex.
	void Render();

	void OnLostDevice();
	void OnResetDevice();

	bool IsFinished() const { return m_bFinished; }
	int32_t GetLiveCount() const { return m_iLiveParticles; }
	const std::vector<SParticle>& GetParticles() const { return m_Particles; }
	const SParticleDefinition& GetDefinition() const { return m_Definition; }
	mxCTransform& GetNode() { return m_Node; }
	const mxCTransform& GetNode() const { return m_Node; }
	const mxCTexture* GetTexture() const { return m_pTexture; }
	bool HasBuffers() const { return m_pVertexBuffer != nullptr; }

private:
	void Respawn(SParticle& p, float dt);
	void BuildQuad(SParticle& p, const mxCMatrix& cameraWorld) const;
	void BuildQuads();
	void CreateBuffers();
	void ReleaseBuffers();
	void FillIndices();
	void CopyVertices();

	SParticleDefinition m_Definition;
	std::vector<SParticle> m_Particles;
	mxCTransform m_Node;
	mxCTexture* m_pTexture = nullptr;
	gfx::VertexBuffer* m_pVertexBuffer = nullptr;
	gfx::IndexBuffer* m_pIndexBuffer = nullptr;
	int32_t m_iLiveParticles = 0;
	uint64_t m_uLastFrame = ~uint64_t(0);
	bool m_bActive = false;
	bool m_bFinished = false;
};
