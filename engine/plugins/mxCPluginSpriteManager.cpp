// mxCPluginSpriteManager.cpp -- the sprite registry, its vertex declaration and the device-loss pair.
#include "engine/plugins/mxCPluginSpriteManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/plugins/mxQuadDraw.h"
#include "platform/GraphicsDevice.h"

namespace
{
	// Manages named sprites through a registry and holds the vertex declaration used to draw them.
	// Control runs from Init, which makes this the registered manager, through Create and Destroy,
	// which do nothing useful until the registry is initialised, to Shutdown, which undoes it all.
	// OnLostDevice and OnResetDevice touch the declaration only, so the sprites outlive a device
	// loss.
	mxCPluginSpriteManager* g_pSpriteManager = nullptr;

	const mxSRegistryTexts kSpriteTexts = {
	    "mxCPluginSpriteManager",
	    ".\\mxCPluginSpriteManager.cpp",
	    " Creating sprite: %s\n",
	    " Destroying sprite: %s\n",
	    "Failed to destroy sprite: %s\n",
	    "Found not destroyed sprite: %s\n",
	    "Failed to create sprite, no name specified\n",
	    nullptr,
	};

	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// Passed to the registry as the clean-up step for a single record; the texture is forgotten
	// here, not released.
	void ReleaseSprite(mxCSprite& q)
	{
		q.m_Transform.Reset();
		q.m_pTexture = nullptr;
	}
} // namespace

mxCPluginSpriteManager* mxCPluginSpriteManager::GetInstance()
{
	return g_pSpriteManager;
}

bool mxCPluginSpriteManager::Init(uint32_t spritesPerBlock)
{
	// Assigning a fresh object over a live one would lose the declaration and the sprites, so a
	// second Init runs the full Shutdown first.
	if (m_Registry.IsInitialized())
		Shutdown();
	*this = mxCPluginSpriteManager();
	g_pSpriteManager = this;
	m_Registry.Init(kSpriteTexts, spritesPerBlock ? spritesPerBlock : 1);
	OnResetDevice();
	return true;
}

void mxCPluginSpriteManager::Shutdown()
{
	m_Registry.Shutdown(ReleaseSprite);
	OnLostDevice();
	if (g_pSpriteManager == this)
		g_pSpriteManager = nullptr;
	*this = mxCPluginSpriteManager();
}

mxCSprite* mxCPluginSpriteManager::Create(const char* name, float x, float y, float z, float width, float height,
                                          uint32_t color, mxCTexture* texture)
{
	if (!m_Registry.IsInitialized())
		return nullptr;
	return m_Registry.Create(name, ERegistryRepeat::ReturnLoaded,
	                         [&](mxCSprite& q)
	                         {
		                         q.m_Transform.Reset();
		                         q.SetPosition(x, y, z);
		                         mxInitQuadRecord(q, width, height, color, texture);
		                         return true;
	                         });
}

void mxCPluginSpriteManager::Destroy(mxCSprite*& sprite)
{
	if (!m_Registry.IsInitialized())
	{
		// With no registry there is no record to destroy, yet the caller's pointer is still
		// cleared so that it cannot be used afterwards.
		sprite = nullptr;
		return;
	}
	m_Registry.Destroy(sprite, ReleaseSprite);
}

void mxCPluginSpriteManager::OnLostDevice()
{
	if (gfx::Device* d = CurrentDevice())
		d->ReleaseVertexDecl(m_pDecl);
	m_pDecl = nullptr;
}

void mxCPluginSpriteManager::OnResetDevice()
{
	gfx::Device* d = CurrentDevice();
	if (d && !m_pDecl)
		m_pDecl = d->CreateVertexDecl(gfx::kScreenVertex, 3);
}
