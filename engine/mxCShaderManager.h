// mxCShaderManager.h -- the reference-counted registry of effects, with the built-in default effect as every fallback.
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/mxCShader.h"

#include <cstdint>
#include <string>

class mxCShaderManager
{
public:
	bool Init(uint32_t slotsPerBlock);
	// Destroys the default effect first, then reports and frees whatever is left.
	void Shutdown();

	// name without data: "name.fx", else "name.fxo", through the file system. A missing or
	// broken effect yields a new reference to the default effect; an empty name too.
	mxCShader* Create(const char* name, const void* data = nullptr, uint32_t size = 0);
	void       Destroy(mxCShader*& shader);
	// Replaces the default effect's contents (the game installs its own effect this way).
	bool       Reload(const char* name, const void* data, uint32_t size);

	void OnLostDevice();
	void OnResetDevice();

	mxCShader* GetDefault() const { return m_pDefault; }
	const mxCRegistry<mxCShader>& GetRegistry() const { return m_Registry; }

	// Shared by the manager and mxCShader::Reload.
	static void WorkingName(const char* name, char (&out)[256]);
	// Reads "name.fx", else "name.fxo", or copies data; false when there is nothing.
	static bool LoadBytes(const char* workingName, const void* data, uint32_t size, std::string& bytes);
	// Compiles; on failure logs the compiler's text and failureText (with workingName).
	static gfx::Effect* Compile(const char* workingName, const std::string& bytes, const char* failureText,
	                            const char* context);

private:
	bool EnsureDefault();

	mxCRegistry<mxCShader> m_Registry;
	mxCShader*             m_pDefault = nullptr;
	bool                   m_bCreatingDefault = false;
};
