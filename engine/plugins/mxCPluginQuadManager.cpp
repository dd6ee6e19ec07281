// mxCPluginQuadManager.cpp -- the quad registry, its vertex declaration and the device-loss pair.
#include "engine/plugins/mxCPluginQuadManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/plugins/mxQuadDraw.h"
#include "platform/GraphicsDevice.h"

namespace
{
	// Keeps named quads in a registry and owns the one vertex declaration they share. Init
	// registers the object, sets up the registry and tries to create the declaration; without a
	// device that step does nothing until OnResetDevice is called. Create and Destroy pass through
	// to the registry with callbacks that fill or clear a record.
	mxCPluginQuadManager* g_pQuadManager = nullptr;

	const mxSRegistryTexts kQuadTexts = {
	    "mxCPluginQuadManager",
	    ".\\mxCPluginQuadManager.cpp",
	    " Creating quad: %s\n",
	    " Destroying quad: %s\n",
	    "Failed to destroy quad: %s\n",
	    "Found not destroyed quad: %s\n",
	    "Failed to create quad, no name specified\n",
	    nullptr,
	};

	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// Only clears the texture pointer; the quad does not release the texture itself.
	void ReleaseQuad(mxCQuad& q)
	{
		q.m_Transform.Reset();
		q.m_pTexture = nullptr;
	}
} // namespace

mxCPluginQuadManager* mxCPluginQuadManager::GetInstance()
{
	return g_pQuadManager;
}

bool mxCPluginQuadManager::Init(uint32_t quadsPerBlock)
{
	if (m_Registry.IsInitialized())
		Shutdown();
	*this = mxCPluginQuadManager();
	g_pQuadManager = this;
	// A block size of 0 is raised to 1.
	m_Registry.Init(kQuadTexts, quadsPerBlock ? quadsPerBlock : 1);
	OnResetDevice();
	return true;
}

void mxCPluginQuadManager::Shutdown()
{
	// The registry goes first, while GetInstance still returns this object. The declaration must
	// be released before the final assignment wipes m_pDecl.
	m_Registry.Shutdown(ReleaseQuad);
	OnLostDevice();
	if (g_pQuadManager == this)
		g_pQuadManager = nullptr;
	*this = mxCPluginQuadManager();
}

mxCQuad* mxCPluginQuadManager::Create(const char* name, float x, float y, float width, float height, uint32_t color,
                                      mxCTexture* texture)
{
	if (!m_Registry.IsInitialized())
		return nullptr;
	return m_Registry.Create(name, ERegistryRepeat::ReturnLoaded,
	                         [&](mxCQuad& q)
	                         {
		                         q.m_Transform.Reset();
		                         q.SetPosition(x, y);
		                         mxInitQuadRecord(q, width, height, color, texture);
		                         return true;
	                         });
}

void mxCPluginQuadManager::Destroy(mxCQuad*& quad)
{
	if (!m_Registry.IsInitialized())
	{
		quad = nullptr;
		return;
	}
	m_Registry.Destroy(quad, ReleaseQuad);
}

void mxCPluginQuadManager::OnLostDevice()
{
	if (gfx::Device* d = CurrentDevice())
		d->ReleaseVertexDecl(m_pDecl);
	m_pDecl = nullptr;
}

void mxCPluginQuadManager::OnResetDevice()
{
	gfx::Device* d = CurrentDevice();
	// The null test makes a repeated call harmless; OnLostDevice nulls the pointer so that the
	// next reset creates a new declaration.
	if (d && !m_pDecl)
		m_pDecl = d->CreateVertexDecl(gfx::kScreenVertex, 3);
}
