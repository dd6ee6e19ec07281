// mxCModelManager.h -- the registry of models, the "MFM" loader and clones, and the render callbacks of model meshes.
#pragma once

#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCRegistry.h"

#include <cstdint>

class mxCFileSystem;
namespace gfx
{
	struct VertexDecl;
}

class mxCModelManager
{
public:
	static constexpr uint32_t kHeaderSize = 86;
	static constexpr uint32_t kNodeSize = 332;
	static constexpr uint32_t kBoneSize = 68;
	// Devices with more vertex shader constants than this skin in the effect; the others on the CPU.
	static constexpr uint32_t kShaderSkinningConstants = 255;

	bool Init(uint32_t slotsPerBlock);
	void Shutdown();

	// Every call makes a new model. With allowClone and a model of that name loaded, the
	// new one is a clone sharing the first one's mesh data; otherwise the file is loaded
	// (read through the file system, or copied from the given data).
	mxCModel* Create(const char* name, bool allowClone = false, const void* data = nullptr, uint32_t size = 0);
	// Ends one model (not counted); a model still placed in a world leaves it first.
	void Destroy(mxCModel*& model);
	// The parser: every count, node, bone and mesh record is checked against the file
	// before anything is allocated.
	bool Load(const char* name, mxCModel& model, const uint8_t* bytes, uint32_t size);

	// The device calls these around a reset; the vertex declaration is made by the first
	// OnResetDevice, while the device is created.
	void OnResetDevice();
	void OnLostDevice();
	gfx::VertexDecl* GetVertexDecl() const { return m_pVertexDecl; }

	// The device's vertex shader constant count decides who skins: more than 255, the
	// effect (with the blend palette); otherwise the CPU, into the vertex buffers.
	// OnResetDevice takes it from the device; set by hand for a device-less run or a test.
	void SetVertexShaderConstants(uint32_t count) { m_uVertexShaderConstants = count; }
	uint32_t GetVertexShaderConstants() const { return m_uVertexShaderConstants; }
	bool UsesShaderSkinning() const { return m_uVertexShaderConstants > kShaderSkinningConstants; }

	void SetOverrideRenderCallback(mxFRenderCallback callback) { m_pfnOverride = callback; }
	void SetDefaultRenderCallback(mxFRenderCallback callback) { m_pfnDefault = callback; }
	mxFRenderCallback GetOverrideRenderCallback() const { return m_pfnOverride; }
	mxFRenderCallback GetDefaultRenderCallback() const { return m_pfnDefault; }

	// The file system Create reads through; the core's by default.
	void SetFileSystem(mxCFileSystem* fileSystem) { m_pFileSystem = fileSystem; }
	mxCRegistry<mxCModel>& GetRegistry() { return m_Registry; }

private:
	bool Clone(mxCModel& model, const mxCModel& source);
	static void Release(mxCModel& model);

	mxCRegistry<mxCModel> m_Registry;
	gfx::VertexDecl*      m_pVertexDecl = nullptr;
	mxFRenderCallback     m_pfnOverride = nullptr;
	mxFRenderCallback     m_pfnDefault = nullptr;
	mxCFileSystem*        m_pFileSystem = nullptr;
	uint32_t              m_uVertexShaderConstants = 0;
};
