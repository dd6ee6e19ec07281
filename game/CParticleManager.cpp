// CParticleManager.cpp -- the list of emitters and their per-frame work.
#include "game/CParticleManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxLog.h"
#include "platform/GraphicsDevice.h"

CParticleEmitter* CParticleManager::Spawn(const SParticleDefinition* definition, const mxCVector3* position)
{
	if (!definition)
		return nullptr;
	auto* emitter = new CParticleEmitter();
	emitter->Create(*definition, position);
	// From here the list owns the emitter. The returned pointer is only borrowed, and it goes
	// stale once Update finds the emitter finished or a removal method deletes it.
	m_Emitters.push_back(emitter);
	return emitter;
}

void CParticleManager::Update(float dt)
{
	for (auto it = m_Emitters.begin(); it != m_Emitters.end();)
	{
		CParticleEmitter* emitter = *it;
		emitter->Update(dt, false);
		if (emitter->IsFinished())
		{
			delete emitter;
			// erase hands back the next element, so only the else branch may advance; a further
			// ++it here would skip an emitter.
			it = m_Emitters.erase(it);
		}
		else
			++it;
	}
}

void CParticleManager::Render(bool twoDimensional)
{
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* device = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	if (!device)
		return;
	// The declaration is made on the first draw and again when the device pointer changes. Later
	// calls with the same device only set it.
	if (m_pDeclDevice != device)
	{
		// A decl of an earlier device went with it.
		m_pDecl = device->CreateVertexDecl(gfx::kScreenVertex, 3);
		m_pDeclDevice = device;
	}
	device->SetVertexDecl(m_pDecl);
	for (CParticleEmitter* emitter : m_Emitters)
		if (emitter->GetDefinition().bTwoDimensional == twoDimensional)
			emitter->Render();
}

void CParticleManager::Render3D()
{
	Render(false);
}

void CParticleManager::Render2D()
{
	Render(true);
}

// Call this while node still exists, because deleting an emitter also detaches it from its parent.
// Only the direct parent is compared, so an emitter under a child of node stays.
void CParticleManager::RemoveEmittersAttachedTo(const mxCTransform* node)
{
	if (!node)
		return;
	for (auto it = m_Emitters.begin(); it != m_Emitters.end();)
	{
		if ((*it)->GetNode().GetParent() == node)
		{
			delete *it;
			it = m_Emitters.erase(it);
		}
		else
			++it;
	}
}

void CParticleManager::DestroyAllEmitters()
{
	for (CParticleEmitter* emitter : m_Emitters)
		delete emitter;
	m_Emitters.clear();
}

void CParticleManager::OnLostDevice()
{
	for (CParticleEmitter* emitter : m_Emitters)
		emitter->OnLostDevice();
}

void CParticleManager::OnResetDevice()
{
	for (CParticleEmitter* emitter : m_Emitters)
		emitter->OnResetDevice();
}

bool CParticleManager::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CParticleManager\n");
	DestroyAllEmitters();
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* device = core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	// The declaration goes back only to the device that made it. If that device has been replaced
	// or is gone, just the pointer is dropped.
	if (m_pDecl && device == m_pDeclDevice)
		device->ReleaseVertexDecl(m_pDecl);
	m_pDecl = nullptr;
	m_pDeclDevice = nullptr;
	return true;
}
