// mxCPluginSpriteManager.h -- the named sprites: rectangles placed in the 3-D scene (the players' ground markers).
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/plugins/mxCSprite.h"

#include <cstdint>

namespace gfx
{
	struct VertexDecl;
}

class mxCPluginSpriteManager
{
public:
	// Set by Init; sprites reach the vertex declaration through it when they draw.
	static mxCPluginSpriteManager* GetInstance();

	// Always true. Creates the vertex declaration when a device exists (else OnResetDevice does).
	bool Init(uint32_t spritesPerBlock);
	// Reports and destroys every sprite left, releases the declaration.
	void Shutdown();

	// A name already created returns that sprite unchanged. texture may be null.
	mxCSprite* Create(const char* name, float x, float y, float z, float width, float height, uint32_t color,
	                  mxCTexture* texture);
	void Destroy(mxCSprite*& sprite);

	void OnLostDevice();
	void OnResetDevice();

	gfx::VertexDecl* GetVertexDecl() const { return m_pDecl; }
	uint32_t GetCount() const { return m_Registry.GetCount(); }
	const mxCRegistry<mxCSprite>& GetRegistry() const { return m_Registry; }

private:
	gfx::VertexDecl* m_pDecl = nullptr;
	mxCRegistry<mxCSprite> m_Registry;
};
