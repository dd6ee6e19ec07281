// mxCWorldManager.h -- the registry of worlds and the "MFW" loader, with the render callbacks of world meshes.
#pragma once

#include "engine/mxCMesh.h"
#include "engine/mxCRegistry.h"
#include "engine/mxCWorld.h"

#include <cstdint>

class mxCFileSystem;
namespace gfx
{
	struct VertexDecl;
}

class mxCWorldManager
{
public:
	static constexpr uint32_t kHeaderSize = 82;
	static constexpr uint32_t kZoneHeaderSize = 304;
	static constexpr uint32_t kPortalSize = 68;

	bool Init(uint32_t slotsPerBlock);
	void Shutdown();

	// A name already loaded returns that world (no count). Without data the file is read
	// through the file system; given data is copied first.
	mxCWorld* Create(const char* name, const void* data = nullptr, uint32_t size = 0);
	// Destroys at once; models still placed in it lose their world. Leaves the pointer null.
	void Destroy(mxCWorld*& world);
	// The parser: every count, portal target and mesh record is checked against the file
	// before anything is allocated.
	bool Load(const char* name, mxCWorld& world, const uint8_t* bytes, uint32_t size);

	void SetOverrideRenderCallback(mxFRenderCallback callback) { m_pfnOverride = callback; }
	void SetDefaultRenderCallback(mxFRenderCallback callback) { m_pfnDefault = callback; }
	mxFRenderCallback GetOverrideRenderCallback() const { return m_pfnOverride; }
	mxFRenderCallback GetDefaultRenderCallback() const { return m_pfnDefault; }
	// World meshes use the model manager's vertex declaration (the layout is the same).
	gfx::VertexDecl* GetVertexDecl() const;

	// The file system Create reads through; the core's by default.
	void SetFileSystem(mxCFileSystem* fileSystem) { m_pFileSystem = fileSystem; }
	mxCRegistry<mxCWorld>& GetRegistry() { return m_Registry; }

private:
	static void Release(mxCWorld& world);

	mxCRegistry<mxCWorld> m_Registry;
	mxFRenderCallback     m_pfnOverride = nullptr;
	mxFRenderCallback     m_pfnDefault = nullptr;
	mxCFileSystem*        m_pFileSystem = nullptr;
};
