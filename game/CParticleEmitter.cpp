// CParticleEmitter.cpp -- particle simulation, camera-facing quads and drawing one emitter.
#include "game/CParticleEmitter.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCTexture.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginTimer.h"
#include "game/CApplication.h"
#include "game/CCamera.h"
#include "game/RandomFloat.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	// Simulates one effect's particles on the CPU and draws them as camera-facing quads in one
	// indexed call. Create copies the definition, sizes the particle array and makes the buffers
	// that Reset then fills. Update ages, moves and respawns the particles, rebuilds the quads for
	// the camera and copies them to the vertex buffer that Render draws from. m_Particles holds
	// the full state, so the device's buffers can be dropped and rebuilt when the device is lost.
	// Its length stays fixed from Create to Destroy; dead particles are flagged, not removed.
	gfx::Device* GetDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		mxCD3D* d3d = core ? core->GetD3D() : nullptr;
		return d3d ? d3d->GetDevice() : nullptr;
	}

	const mxCMatrix* CameraWorld(CCamera* camera)
	{
		return camera && camera->GetCamera() ? &camera->GetCamera()->m_Transform.m_World : nullptr;
	}

	// A random direction within the cone of half-angle spread (degrees) about axis.
	mxCVector3 DirectionInCone(const mxCVector3& axis, float spread)
	{
		// For an axis along y the cross product with up would be zero, so side keeps its x
		// default. With axis (0, 1, 0), side is x and up is turned to lie along z.
		mxCVector3 up(0, 1, 0);
		mxCVector3 side(1, 0, 0);
		if (axis.x != 0.0f || axis.z != 0.0f)
		{
			side.Cross(up, axis);
			side.Normalize();
		}
		up.Cross(axis, side);
		up.Normalize();

		mxCVector3 p;
		// Draws points in a square until one falls inside the unit circle, which spreads them
		// evenly over the disc.
		do
		{
			p.Set(0, RandomFloat(-1, 1), RandomFloat(-1, 1));
		} while (p.LengthSquared() > 1.0f);
		// Shrinks the disc to the cone's width and lifts the point onto the unit sphere. At 30
		// degrees the sine is 0.5, so a point on the rim gets x = sqrt(0.75) = 0.866, the cosine
		// of 30. p.x is still 0 when the length is taken, and max absorbs rounding below zero.
		const float s = std::sin(spread * float(mxCMatrix::kDegToRad));
		p.y *= s;
		p.z *= s;
		p.x = std::sqrt(std::max(0.0f, 1.0f - p.LengthSquared()));

		mxCVector3 result = side * p.z + up * p.y + axis * p.x;
		result.Normalize();
		return result;
	}

	uint32_t Channel(uint32_t color, unsigned shift)
	{
		return (color >> shift) & 0xFF;
	}
} // namespace

void CParticleEmitter::Create(const SParticleDefinition& definition, const mxCVector3* position)
{
	// Gives back what an earlier Create took. The definition passed in must not be this emitter's
	// own, which is reset here before the copy.
	Destroy();
	m_bActive = true;
	m_Definition = definition;
	// Checked again because a definition can be changed after loading; the count sizes the
	// particle array and both buffers.
	m_Definition.iParticleCount = std::clamp(m_Definition.iParticleCount, 0, CParticleDefinitions::kMaxParticles);
	m_Particles.assign(size_t(m_Definition.iParticleCount), SParticle{});
	m_iLiveParticles = m_Definition.iParticleCount;
	// Nothing to show and nothing that could ever die: such an emitter is done at once.
	m_bFinished = m_iLiveParticles == 0;

	if (!m_Definition.TextureName.empty())
	{
		mxCCore* core = mxCCore::GetInstance();
		if (mxCTextureManager* textures = core ? core->GetTextureManager() : nullptr)
		{
			m_pTexture = textures->Create(m_Definition.TextureName.c_str());
			// The manager answers a missing file with its black stand-in; a particle drawn
			// with it would be a black square, so the emitter goes untextured instead.
			if (m_pTexture && std::strcmp(m_pTexture->GetName(), "mx_embedded_black") == 0 &&
			    m_Definition.TextureName != "mx_embedded_black")
				textures->Destroy(m_pTexture);
		}
	}

	m_Node = mxCTransform();
	if (m_Definition.pParent)
		m_Definition.pParent->AddChild(&m_Node);
	if (position)
		m_Definition.Position = m_Definition.Position + *position;
	m_Node.m_Local.Translation(m_Definition.Position);
	m_Node.UpdateWorld(true);

	// After the particle array, which sets the buffer sizes, and before Reset, which writes into
	// the buffers.
	CreateBuffers();
	Reset(true);
}

void CParticleEmitter::Destroy()
{
	ReleaseBuffers();
	if (m_pTexture)
	{
		mxCCore* core = mxCCore::GetInstance();
		if (core && core->GetTextureManager())
			core->GetTextureManager()->Destroy(m_pTexture);
		m_pTexture = nullptr;
	}
	m_Node.Reset();
	m_Particles.clear();
	m_Definition = SParticleDefinition();
	m_iLiveParticles = 0;
	// A value no real frame count reaches, so the first Update of a new effect simulates.
	m_uLastFrame = ~uint64_t(0);
	m_bActive = false;
	m_bFinished = false;
}

void CParticleEmitter::AttachTo(mxCTransform* node)
{
	m_Node.Detach();
	if (node)
		node->AddChild(&m_Node);
	m_Definition.pParent = node;
}

void CParticleEmitter::Reset(bool refillBuffers)
{
	const int32_t count = int32_t(m_Particles.size());
	for (int32_t i = 0; i < count; ++i)
	{
		SParticle& p = m_Particles[size_t(i)];
		p.fAlpha = 0.0f;
		p.fSize = m_Definition.fSize;
		p.iBurstsLeft = m_Definition.iBurstCount;
		p.bDead = false;
		// A burst starts with every particle due, so the first step spawns them together.
		// Otherwise the ages are spread: 4 particles over 2 seconds start at 0, 0.5, 1 and 1.5 and
		// appear half a second apart, the last one first. Until its first spawn a particle has
		// alpha 0.
		p.fAge = m_Definition.bBurst ? m_Definition.fLifespan : float(i) * (m_Definition.fLifespan / float(count));
		static const float kUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
		for (int v = 0; v < 4; ++v)
		{
			p.aVertices[v].u = kUV[v][0];
			p.aVertices[v].v = kUV[v][1];
		}
	}
	m_iLiveParticles = count;
	m_bFinished = count == 0;
	BuildQuads();
	if (refillBuffers)
	{
		FillIndices();
		CopyVertices();
	}
}

void CParticleEmitter::Respawn(SParticle& p, float dt)
{
	const SParticleDefinition& d = m_Definition;
	const uint32_t s = d.uStartColor, e = d.uEndColor;
	// One factor for the four channels keeps the colour on the line between start and end;
	// separate factors let the channels mix freely.
	const float shared = RandomFloat(0, 1);
	uint32_t color = 0;
	for (unsigned shift : {24u, 16u, 8u, 0u})
	{
		const float t = d.bRandomColorChannels ? RandomFloat(0, 1) : shared;
		const float from = float(Channel(s, shift)), to = float(Channel(e, shift));
		const uint32_t c = uint32_t(std::clamp(from + (to - from) * t, 0.0f, 255.0f));
		color |= c << shift;
	}
	for (SParticleVertex& v : p.aVertices)
		v.uColor = color;

	p.Velocity =
	    DirectionInCone(d.Direction, d.fSpread) * RandomFloat(d.fSpeed - d.fSpeedVariance, d.fSpeed + d.fSpeedVariance);
	// In world space, so a particle already flying does not follow when the emitter moves.
	p.Position = m_Node.m_World.GetTranslation();
	p.fAlpha = float(color >> 24) / 255.0f;
	p.fSize = d.fSize;
	// Carries the overshoot over so that the spacing does not drift: with lifespan 1, age 1.01 and
	// dt 0.02 the new age is 0.03.
	p.fAge = p.fAge - (d.fLifespan - dt);
	p.fRotation = RandomFloat(0, 360);
}

void CParticleEmitter::Update(float dt, bool force)
{
	if (!m_bActive)
		return;

	bool simulate = true;
	if (!force && g_pApplication && g_pApplication->GetTimer())
	{
		const uint64_t frame = g_pApplication->GetTimer()->GetFrameCount();
		// A second call in the same frame does not advance time but still rebuilds the quads
		// below, so they fit the camera as it is then. A forced call skips this test and leaves
		// m_uLastFrame alone.
		simulate = frame != m_uLastFrame;
		m_uLastFrame = frame;
	}

	if (simulate)
	{
		// The parent may have moved since this node was last updated.
		m_Node.UpdateWorld(false);
		const SParticleDefinition& d = m_Definition;
		for (SParticle& p : m_Particles)
		{
			if (p.bDead)
				continue;
			if (p.fAge >= d.fLifespan)
			{
				// A count of 3 allows three spawns; when the third life runs out the particle
				// dies, and the last one to die finishes the emitter. Zero skips the counting.
				if (d.iBurstCount > 0)
				{
					if (p.iBurstsLeft <= 0)
					{
						p.bDead = true;
						p.fAlpha = 0.0f;
						if (--m_iLiveParticles <= 0)
							m_bFinished = true;
						continue;
					}
					--p.iBurstsLeft;
				}
				Respawn(p, dt);
			}
			else
			{
				const uint32_t alpha = uint32_t(std::clamp(p.fAlpha, 0.0f, 1.0f) * 255.0f);
				// The four vertices share one colour, so the first supplies red, green and blue.
				// The alpha is from before this step's fade, so the drawn value trails p.fAlpha by
				// one step.
				const uint32_t color = (p.aVertices[0].uColor & 0x00FFFFFFu) | (alpha << 24);
				for (SParticleVertex& v : p.aVertices)
					v.uColor = color;
				p.Position.MultiplyAdd(p.Velocity, dt);
				p.Velocity.MultiplyAdd(d.Gravity, dt);
				p.fAlpha = std::clamp(p.fAlpha - d.fFade * dt, 0.0f, 1.0f);
				p.fSize += d.fGrowth * dt;
				p.fAge += dt;
			}
		}
	}

	BuildQuads();
	// Farthest first, so that nearer quads blend over them. The sort relies on the fDistance that
	// BuildQuads just set and has to precede the copy. It needs no new indices, as their pattern
	// is the same for each quad.
	if (m_Definition.bAlphaSort)
		std::sort(m_Particles.begin(), m_Particles.end(),
		          [](const SParticle& a, const SParticle& b) { return a.fDistance > b.fDistance; });
	CopyVertices();
}

void CParticleEmitter::BuildQuads()
{
	// Two-dimensional effects measure distance from the origin. In 3D it is taken from the
	// engine's current camera, while the quads get their orientation from the game's 3D camera.
	mxCVector3 eye(0, 0, 0);
	const mxCMatrix* cameraWorld = nullptr;
	if (m_Definition.bTwoDimensional)
		cameraWorld = CameraWorld(g_pApplication ? g_pApplication->Get2DCamera() : nullptr);
	else
	{
		mxCCore* core = mxCCore::GetInstance();
		if (mxCCamera* current =
		        core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr)
			eye = current->m_Transform.m_World.GetTranslation();
		cameraWorld = CameraWorld(g_pApplication ? g_pApplication->Get3DCamera() : nullptr);
	}
	const mxCMatrix world = cameraWorld ? *cameraWorld : mxCMatrix::Identity();
	for (SParticle& p : m_Particles)
	{
		if (p.bDead)
			continue;
		p.fDistance = (eye - p.Position).LengthSquared();
		BuildQuad(p, world);
	}
}

void CParticleEmitter::BuildQuad(SParticle& p, const mxCMatrix& cameraWorld) const
{
	// Turned within the view plane, so the quad still faces the camera.
	mxCMatrix turned;
	turned.RotationZ(p.fRotation);
	turned.PostMultiply(cameraWorld);
	// Half the size each way: size 2 puts the corners 1 unit from the centre along both axes.
	const mxCVector3 r = turned.GetRow(0) * (p.fSize * 0.5f);
	const mxCVector3 u = turned.GetRow(1) * (p.fSize * 0.5f);
	const mxCVector3 corners[4] = {r + u, -r + u, r - u, -r - u};
	for (int v = 0; v < 4; ++v)
	{
		const mxCVector3 c = corners[v] + p.Position;
		p.aVertices[v].x = c.x;
		p.aVertices[v].y = c.y;
		p.aVertices[v].z = m_Definition.bTwoDimensional ? 0.0f : c.z;
	}
}

void CParticleEmitter::CreateBuffers()
{
	gfx::Device* device = GetDevice();
	if (!device || m_Particles.empty() || m_pVertexBuffer)
		return;
	const uint32_t count = uint32_t(m_Particles.size());
	m_pVertexBuffer = device->CreateVertexBuffer(count * 4 * sizeof(SParticleVertex), true);
	m_pIndexBuffer = device->CreateIndexBuffer(count * 6 * sizeof(uint32_t), true);
	// Both or neither, since Render needs the pair.
	if (!m_pVertexBuffer || !m_pIndexBuffer)
		ReleaseBuffers();
}

void CParticleEmitter::ReleaseBuffers()
{
	gfx::Device* device = GetDevice();
	if (device)
	{
		if (m_pVertexBuffer)
			device->ReleaseVertexBuffer(m_pVertexBuffer);
		if (m_pIndexBuffer)
			device->ReleaseIndexBuffer(m_pIndexBuffer);
	}
	m_pVertexBuffer = nullptr;
	m_pIndexBuffer = nullptr;
}

void CParticleEmitter::FillIndices()
{
	gfx::Device* device = GetDevice();
	if (!device || !m_pIndexBuffer)
		return;
	auto* indices = static_cast<uint32_t*>(device->Lock(m_pIndexBuffer, 0, 0));
	if (!indices)
		return;
	for (uint32_t i = 0; i < m_Particles.size(); ++i)
	{
		const uint32_t base = 4 * i;
		// Two triangles that share the edge between corners 1 and 2 and run the same way round;
		// particle 1 gets 4, 5, 6, 6, 5, 7. The pattern does not depend on where the particles
		// are, so Update has no need to refill it.
		const uint32_t quad[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
		std::memcpy(indices + 6 * i, quad, sizeof(quad));
	}
	device->Unlock(m_pIndexBuffer);
}

void CParticleEmitter::CopyVertices()
{
	gfx::Device* device = GetDevice();
	if (!device || !m_pVertexBuffer)
		return;
	auto* vertices = static_cast<SParticleVertex*>(device->Lock(m_pVertexBuffer, 0, 0));
	if (!vertices)
		return;
	// Dead particles too: with alpha 0 they draw nothing, and the draw call keeps its size.
	for (size_t i = 0; i < m_Particles.size(); ++i)
		std::memcpy(vertices + 4 * i, m_Particles[i].aVertices, sizeof(m_Particles[i].aVertices));
	device->Unlock(m_pVertexBuffer);
}

void CParticleEmitter::Render()
{
	gfx::Device* device = GetDevice();
	if (!m_bActive || !device || !m_pVertexBuffer || !m_pIndexBuffer)
		return;
	using gfx::ERenderState;
	const uint32_t count = uint32_t(m_Particles.size());
	const mxCMatrix identity = mxCMatrix::Identity();
	// The vertices are already in world space.
	device->SetTransform(gfx::ETransform::World, identity.Data());
	device->SetRenderState(ERenderState::AlphaBlendEnable, 1);
	// Depth writes are off so that overlapping particles do not cut holes in one another.
	device->SetRenderState(ERenderState::ZWriteEnable, 0);
	device->SetRenderState(ERenderState::SrcBlend, uint32_t(m_Definition.iSourceBlend));
	device->SetRenderState(ERenderState::DestBlend, uint32_t(m_Definition.iDestBlend));
	device->SetStreamSource(m_pVertexBuffer, 0, sizeof(SParticleVertex));
	device->SetIndices(m_pIndexBuffer);

	if (m_pTexture && m_pTexture->GetTexture())
	{
		const uint32_t filter = m_pTexture->GetFilter();
		device->SetSamplerState(0, gfx::ESamplerState::MinFilter, filter);
		device->SetSamplerState(0, gfx::ESamplerState::MagFilter, filter);
		device->SetSamplerState(0, gfx::ESamplerState::MipFilter, filter);
		// Particles face the camera: anisotropic sampling would cost without showing.
		device->SetSamplerState(0, gfx::ESamplerState::MaxAnisotropy, 1);
		device->SetTexture(0, m_pTexture->GetTexture());
		// Multiplies the texture's alpha by the vertex alpha, which carries the fade.
		device->SetTextureStageState(0, gfx::ETextureStageState::AlphaOp, gfx::OpModulate);
		device->SetTextureStageState(0, gfx::ETextureStageState::AlphaArg1, gfx::ArgTexture);
		device->SetTextureStageState(0, gfx::ETextureStageState::AlphaArg2, gfx::ArgDiffuse);
		device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, count * 4, 0, count * 2);
		// Device state outlives this call, so it is set back for whatever is drawn next.
		device->SetSamplerState(0, gfx::ESamplerState::MinFilter, gfx::FilterLinear);
		device->SetSamplerState(0, gfx::ESamplerState::MagFilter, gfx::FilterLinear);
		device->SetSamplerState(0, gfx::ESamplerState::MipFilter, gfx::FilterLinear);
		device->SetSamplerState(0, gfx::ESamplerState::MaxAnisotropy, 1);
		device->SetTexture(0, nullptr);
		device->SetTextureStageState(0, gfx::ETextureStageState::AlphaOp, gfx::OpSelectArg1);
	}
	else
	{
		device->SetTexture(0, nullptr);
		device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, count * 4, 0, count * 2);
	}

	device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	device->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
	device->SetRenderState(ERenderState::ZWriteEnable, 1);
	device->SetRenderState(ERenderState::AlphaBlendEnable, 0);
}

void CParticleEmitter::OnLostDevice()
{
	ReleaseBuffers();
}

void CParticleEmitter::OnResetDevice()
{
	// The particles kept their state, so both buffers can be refilled from it without a Reset;
	// creation has to come first.
	CreateBuffers();
	FillIndices();
	CopyVertices();
}
