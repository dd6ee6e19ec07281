// mxCPluginQuadManager.h -- the named screen-space quads of the 2-D layer (heads-up display, menus, loading screen,
// fader).
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/plugins/mxCQuad.h"

#include <cstdint>

namespace gfx
{
	struct VertexDecl;
}

class mxCPluginQuadManager
{
public:
	// Set by Init; quads reach the vertex declaration through it when they draw.
	static mxCPluginQuadManager* GetInstance();

	// Always true. Creates the vertex declaration when a device exists (else OnResetDevice does).
	bool Init(uint32_t quadsPerBlock);
	// Reports and destroys every quad left, releases the declaration.
	void Shutdown();

	// A name already created returns that quad unchanged. texture may be null.
	mxCQuad* Create(const char* name, float x, float y, float width, float height, uint32_t color, mxCTexture* texture);
	void Destroy(mxCQuad*& quad);

	void OnLostDevice();
	void OnResetDevice();

	gfx::VertexDecl* GetVertexDecl() const { return m_pDecl; }
	uint32_t GetCount() const { return m_Registry.GetCount(); }
	const mxCRegistry<mxCQuad>& GetRegistry() const { return m_Registry; }

private:
	gfx::VertexDecl* m_pDecl = nullptr;
	mxCRegistry<mxCQuad> m_Registry;
};
