// mxCPluginWindow.cpp -- the game window and its window procedure.
#include "engine/plugins/mxCPluginWindow.h"

#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxLog.h"
#include "platform/GraphicsDevice.h"

#include <ctime>

namespace
{
	mxCPluginWindow* g_pWindowPlugin = nullptr;

	void PumpCore()
	{
		if (mxCCore* core = mxCCore::GetInstance())
			core->PumpMessages();
	}
}

mxCPluginWindow* mxCPluginWindow::GetInstance()
{
	return g_pWindowPlugin;
}

bool mxCPluginWindow::Init()
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginWindow\n");
	m_pMessageHandler = nullptr;
	m_pWindow = nullptr;
	m_bAltDown = false;
	g_pWindowPlugin = this;
	m_pMessageHandler = plat::DefaultWindowProcedure;
	return true;
}

plat::WindowHandle mxCPluginWindow::GetHandle()
{
	if (m_pWindow)
		return m_pWindow;
	mxCCore* core = mxCCore::GetInstance();
	if (!core)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create the window: the engine core does not exist\n");
		return nullptr;
	}

	plat::SWindowDesc desc;
	desc.m_szTitle = core->GetName();
	desc.m_iWidth = core->GetWidth();
	desc.m_iHeight = core->GetHeight();
	desc.m_bFullscreen = core->GetFullscreen();
	m_pWindow = plat::CreateWindow(desc, &mxCPluginWindow::WindowProc);
	if (!m_pWindow)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create the window (%d x %d%s): %s\n", desc.m_iWidth, desc.m_iHeight,
		           desc.m_bFullscreen ? ", full screen" : "", plat::LastError());
		return nullptr;
	}
	PumpCore();
	// Gives the window manager time to map and place the window before the device is made on it.
	timespec pause = {0, 100 * 1000 * 1000};
	nanosleep(&pause, nullptr);
	PumpCore();
	return m_pWindow;
}

void mxCPluginWindow::SetMessageHandler(plat::WindowProcedure handler)
{
	m_pMessageHandler = handler;
}

void mxCPluginWindow::Destroy()
{
	if (!m_pWindow)
		return;
	plat::WindowHandle window = m_pWindow;
	m_pWindow = nullptr;
	plat::DestroyWindow(window);
}

void mxCPluginWindow::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginWindow\n");
	Destroy();
	m_pMessageHandler = nullptr;
	m_pWindow = nullptr;
	if (g_pWindowPlugin == this)
		g_pWindowPlugin = nullptr;
}

void mxCPluginWindow::ToggleFullscreen()
{
	mxCCore* core = mxCCore::GetInstance();
	if (!core)
		return;
	const bool fullscreen = !core->GetFullscreen();
	core->SetFullscreen(fullscreen);
	mxLOGCONTEXT;
	mxLog(fullscreen ? "Switching to full screen\n" : "Switching to a window\n");
	mxCD3D* d3d = core->GetD3D();
	gfx::Device* device = d3d ? d3d->GetDevice() : nullptr;
	if (!device)
		return;  // a device made later takes the flag from the core
	gfx::PresentParams& params = d3d->GetPresentParameters();
	params.fullscreen = fullscreen;
	params.refreshRate = fullscreen ? core->GetRefreshRate() : 0;
	device->ForceLoss();
}

intptr_t mxCPluginWindow::WindowProc(plat::WindowHandle window, const plat::SMessage& message)
{
	mxCCore* core = mxCCore::GetInstance();
	switch (message.m_eType)
	{
	case plat::MSG_ACTIVATE:
		if (core)
			core->SetActive(message.m_uActive);
		// Keys let go while the window was away never report their release here.
		if (!message.m_uActive && g_pWindowPlugin)
			g_pWindowPlugin->m_bAltDown = false;
		break;
	case plat::MSG_KEYDOWN:
	case plat::MSG_SYSKEYDOWN:
	case plat::MSG_KEYUP:
	case plat::MSG_SYSKEYUP:
	{
		const bool down = message.m_eType == plat::MSG_KEYDOWN || message.m_eType == plat::MSG_SYSKEYDOWN;
		if (message.m_uKey == plat::VK_MENU && g_pWindowPlugin)
			g_pWindowPlugin->m_bAltDown = down;
		// Enter with Alt held: the system reports it as a system key, a key made on purpose
		// (an input script) only comes after Alt's own key-down.
		const bool alt = message.m_eType == plat::MSG_SYSKEYDOWN || (g_pWindowPlugin && g_pWindowPlugin->m_bAltDown);
		if (message.m_uKey == plat::VK_RETURN && alt && g_pWindowPlugin)
		{
			if (down && !message.m_bRepeat)
				g_pWindowPlugin->ToggleFullscreen();
			return 0;  // not an Enter for the menus
		}
		break;
	}
	case plat::MSG_MOVE:
		if (core)
			core->SetWindowPosition(message.m_iX, message.m_iY);
		break;
	case plat::MSG_DESTROY:
	case plat::MSG_CLOSE:
		plat::PostQuitMessage(0);
		break;
	case plat::MSG_SYSCOMMAND:
		switch (message.m_uCommand)
		{
		case plat::SC_MINIMIZE:
		case plat::SC_MAXIMIZE:
		case plat::SC_KEYMENU:
		case plat::SC_SCREENSAVE:
		case plat::SC_MONITORPOWER:
			return 0;
		default:
			break;
		}
		break;
	default:
		break;
	}
	plat::WindowProcedure next = g_pWindowPlugin ? g_pWindowPlugin->m_pMessageHandler : nullptr;
	if (!next)
		next = plat::DefaultWindowProcedure;
	return next(window, message);
}
