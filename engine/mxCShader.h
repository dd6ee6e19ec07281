// mxCShader.h -- one effect of the shader manager's registry: the compiled effect behind a name, reloadable in place.
#pragma once

#include <cstdint>

namespace gfx
{
	class Effect;
}

class mxCShader
{
public:
	// Compiles the named effect (or data) and, on success, takes its name and replaces the
	// effect in place: every material holding this record draws with the new one. On any
	// failure the record keeps its old effect. A null name reads as "(null)".
	bool Reload(const char* name, const void* data, uint32_t size);

	gfx::Effect* GetEffect() const { return m_pEffect; }
	const char*  GetName() const { return m_szName; }

	gfx::Effect* m_pEffect;
	char         m_szName[256];
	int          m_iRefCount;
};
