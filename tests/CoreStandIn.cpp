// CoreStandIn.cpp -- the few engine-core functions the window and input tests need, for as
// long as the core's own implementation is not in the tree. It switches itself off the moment
// engine/mxCCore.cpp exists; the definitions are weak so that a build made before then still
// links against the real core afterwards.
#if !__has_include("engine/mxCCore.cpp")

#include "engine/mxCCore.h"
#include "engine/mxStrCopy.h"

#include <new>

namespace
{
	mxCCore* g_pStandInCore = nullptr;
}

__attribute__((weak)) mxCCore* mxCCore::GetInstance()
{
	return g_pStandInCore;
}

// Only what the core itself keeps: the display settings and window states with their defaults.
__attribute__((weak)) bool mxCCore::Init(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
	this->~mxCCore();
	new (this) mxCCore();
	g_pStandInCore = this;
	m_uMaxAnisotropy = 1;
	m_uWidth = 640;
	m_uHeight = 480;
	m_uRefreshRate = 60;
	m_bVSync = true;
	m_uActive = 1;
	mxStrCopy(m_szName, sizeof(m_szName), "Moxel");
	return true;
}

__attribute__((weak)) void mxCCore::Shutdown()
{
	if (g_pStandInCore == this)
		g_pStandInCore = nullptr;
	this->~mxCCore();
	new (this) mxCCore();
}

__attribute__((weak)) void mxCCore::SetName(const char* name)
{
	mxStrCopy(m_szName, sizeof(m_szName), name ? name : "");
}

__attribute__((weak)) void mxCCore::SetMaxAnisotropy(uint32_t n)
{
	m_uMaxAnisotropy = n == 0 ? 1 : n;
}

#endif
