// mxCShaderManager.cpp -- effects by name, loaded through the file system and compiled on the device, falling back to the default effect.
#include "engine/mxCShaderManager.h"

#include "engine/effects/mx_embedded_default.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/GraphicsDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
	// Hands out shared effect records by name and falls back to a default effect when one cannot
	// be made. Create shortens the name and asks the registry, whose callback loads the bytes and
	// compiles them. The default is built on demand by the first Create or Reload, and fallbacks
	// go back through Create so that they are counted like other requests. Init must come first:
	// until then Create returns null and Reload returns false.
	const mxSRegistryTexts kShaderTexts = {
		"mxCShaderManager",
		".\\mxCShaderManager.cpp",
		" Creating shader: %s\n",
		" Destroying shader: %s\n",
		"Failed to destroy shader: %s\n",
		"Found not destroyed shader: %s, reference count: %d\n",
		nullptr,
		nullptr,
	};

	const char kDefaultName[] = "mx_embedded_default";

	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// Handed to the registry as its release callback; the pointer is cleared even when there is no
	// device.
	void ReleaseEffect(mxCShader& s)
	{
		if (gfx::Device* device = CurrentDevice())
			device->ReleaseEffect(s.m_pEffect);
		s.m_pEffect = nullptr;
	}
}

void mxCShaderManager::WorkingName(const char* name, char (&out)[256])
{
	mxStrCopy(out, name ? name : "");
	size_t len = std::strlen(out);
	if (len >= 3 && out[len - 3] == '.')
		out[len -= 3] = '\0';
	// Tested on the already shortened length, so two endings can go: "a.fxo.fx" becomes "a.fxo",
	// then "a". Only the position of the dot counts, not the letters after it. A bare ".fx"
	// becomes empty, which Create answers with the default.
	if (len >= 4 && out[len - 4] == '.')
		out[len - 4] = '\0';
}

bool mxCShaderManager::LoadBytes(const char* workingName, const void* data, uint32_t size, std::string& bytes)
{
	// Data given by the caller wins, and the file system is then not asked.
	if (data)
	{
		bytes.assign(static_cast<const char*>(data), size);
		return true;
	}
	mxCCore* core = mxCCore::GetInstance();
	mxCFileSystem* fs = core ? core->GetFileSystem() : nullptr;
	if (!fs)
		return false;
	for (const char* pattern : {"%s.fx", "%s.fxo"})
	{
		// Room for the longest working name, 255 characters, plus ".fxo" and the terminator.
		char path[300];
		std::snprintf(path, sizeof(path), pattern, workingName);
		uint32_t fileSize = 0;
		if (uint8_t* file = fs->FileLoad(path, &fileSize))
		{
			bytes.assign(reinterpret_cast<const char*>(file), fileSize);
			// The loaded buffer belongs to this function once FileLoad returns, so it is freed
			// after the copy.
			std::free(file);
			return true;
		}
	}
	return false;
}

gfx::Effect* mxCShaderManager::Compile(const char* workingName, const std::string& bytes, const char* failureText,
                                       const char* context)
{
	gfx::Device* device = CurrentDevice();
	std::string messages;
	gfx::Effect* effect = device ? device->CreateEffect(workingName, bytes.data(), bytes.size(), messages) : nullptr;
	if (!device)
		messages = "no device to compile on";
	// The compiler's text is an error line even beside a success (warnings).
	if (!messages.empty())
	{
		// The log format adds its own newline.
		if (messages.back() == '\n')
			messages.pop_back();
		mxLogContext(".\\mxCShaderManager.cpp", context, __LINE__);
		mxLogError("Fx Compile Error: %s\n", messages.c_str());
	}
	if (!effect)
	{
		mxLogContext(".\\mxCShaderManager.cpp", context, __LINE__);
		mxLogError(failureText, workingName);
	}
	return effect;
}

bool mxCShaderManager::Init(uint32_t slotsPerBlock)
{
	*this = mxCShaderManager();
	return m_Registry.Init(kShaderTexts, slotsPerBlock ? slotsPerBlock : 1);
}

void mxCShaderManager::Shutdown()
{
	if (!m_Registry.IsInitialized())
		return;
	m_Registry.LogShutdown();
	// Gives back the manager's own reference before the leftovers are dealt with.
	if (m_pDefault)
		m_Registry.Destroy(m_pDefault, ReleaseEffect);
	m_Registry.ReleaseAll(ReleaseEffect);
	*this = mxCShaderManager();
}

bool mxCShaderManager::EnsureDefault()
{
	if (!m_pDefault && !m_bCreatingDefault)
	{
		// Marked first: a failing default must not try to fall back to itself.
		m_bCreatingDefault = true;
		// Calls Create, which calls EnsureDefault again; the flag stops that inner call from
		// recursing. The embedded bytes are passed as data, so no file is needed. After a failure
		// m_pDefault stays null and the next call tries again.
		m_pDefault = Create(kDefaultName, kEmbedded_mx_embedded_default,
		                    static_cast<uint32_t>(kEmbedded_mx_embedded_defaultSize));
		m_bCreatingDefault = false;
	}
	return m_pDefault != nullptr;
}

mxCShader* mxCShaderManager::Create(const char* name, const void* data, uint32_t size)
{
	if (!m_Registry.IsInitialized())
		return nullptr;
	// Comes before the name checks because their fallback needs m_pDefault.
	EnsureDefault();
	if (!name || !*name)
		return m_pDefault ? Create(m_pDefault->m_szName) : nullptr;

	char working[256];
	WorkingName(name, working);
	if (!*working)
		return m_pDefault ? Create(m_pDefault->m_szName) : nullptr;
	bool notFound = false;
	mxCShader* shader = m_Registry.Create(working, ERegistryRepeat::AddReference, [&](mxCShader& record) {
		std::string bytes;
		if (!LoadBytes(working, data, size, bytes))
		{
			notFound = true;
			mxLogContext(".\\mxCShaderManager.cpp", "mxCShaderManager::Create", __LINE__);
			mxLogError("Failed to create shader: %s. File not found\n", name);
			return false;
		}
		record.m_pEffect = Compile(working, bytes, "Failed to create shader: %s\n", "mxCShaderManager::Create");
		return record.m_pEffect != nullptr;
	});
	if (shader)
		return shader;
	(void)notFound;
	// The default effect itself failing has nothing to fall back to.
	if (m_bCreatingDefault || !m_pDefault)
		return nullptr;
	// Asks by the default's present name, which Reload may have changed, instead of returning
	// m_pDefault directly, so the caller holds a reference that it can later pass to Destroy.
	return Create(m_pDefault->m_szName);
}

void mxCShaderManager::Destroy(mxCShader*& shader)
{
	if (!m_Registry.IsInitialized())
	{
		shader = nullptr;
		return;
	}
	mxCShader* target = shader;
	// Read before the registry's Destroy, since the record may no longer be usable afterwards;
	// below, target is only compared as a pointer.
	bool lastReference = target && target->m_szName[0] && target->m_iRefCount == 1;
	m_Registry.Destroy(shader, ReleaseEffect);
	// With its last reference gone the default is forgotten, and the next Create builds it anew.
	if (lastReference && target == m_pDefault)
		m_pDefault = nullptr;
}

bool mxCShaderManager::Reload(const char* name, const void* data, uint32_t size)
{
	if (!m_Registry.IsInitialized() || !EnsureDefault())
		return false;
	// Works on the record in place, so everyone who was given the default as a fallback gets the
	// new effect too.
	return m_pDefault->Reload(name, data, size);
}

void mxCShaderManager::OnLostDevice()
{
	m_Registry.ForEach([](mxCShader& s) {
		if (s.m_pEffect)
			s.m_pEffect->OnLostDevice();
	});
}

void mxCShaderManager::OnResetDevice()
{
	m_Registry.ForEach([](mxCShader& s) {
		if (s.m_pEffect)
			s.m_pEffect->OnResetDevice();
	});
}
