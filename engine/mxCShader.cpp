// mxCShader.cpp -- reloading an effect record in place.
#include "engine/mxCShader.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "platform/GraphicsDevice.h"

#include <string>

// Swaps a newly compiled effect into an existing record, so pointers to the record stay valid.
// WorkingName shortens the name, LoadBytes fetches the source and Compile builds the effect; both
// failure returns come before the record is touched. Only then is the old effect released.
bool mxCShader::Reload(const char* name, const void* data, uint32_t size)
{
	char working[256];
	mxCShaderManager::WorkingName(name ? name : "(null)", working);
	mxLogContext(".\\mxCShader.cpp", "mxCShader::Reload", __LINE__);
	mxLog(" Reloading shader: %s\n", working);
	std::string bytes;
	if (!mxCShaderManager::LoadBytes(working, data, size, bytes))
	{
		mxLogContext(".\\mxCShader.cpp", "mxCShader::Reload", __LINE__);
		mxLogError("Failed to reload shader %s with shader %s: File not found\n", m_szName, working);
		return false;
	}
	gfx::Effect* effect = mxCShaderManager::Compile(working, bytes, "Failed to create shader: %s\n", "mxCShader::Reload");
	if (!effect)
		return false;
	mxCCore* core = mxCCore::GetInstance();
	if (m_pEffect && core && core->GetD3D() && core->GetD3D()->GetDevice())
		core->GetD3D()->GetDevice()->ReleaseEffect(m_pEffect);
	m_pEffect = effect;
	// The name was copied to working first, so name may point into m_szName itself.
	mxStrCopy(m_szName, working);
	return true;
}
