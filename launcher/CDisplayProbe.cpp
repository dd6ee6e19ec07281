// CDisplayProbe.cpp -- asks SDL for the modes and a short-lived device for its levels.
#include "launcher/CDisplayProbe.h"

#include "platform/Window.h"

namespace
{
	intptr_t IgnoreMessages(plat::WindowHandle window, const plat::SMessage& message)
	{
		return plat::DefaultWindowProcedure(window, message);
	}
} // namespace

CSetupDlg::SDisplay CDisplayProbe::Probe()
{
	CSetupDlg::SDisplay display;
	if (!gfx::System::Open())
	{
		display.Problem = "The display could not be asked for its modes: " + gfx::LastError();
		return display;
	}
	display.Modes = gfx::System::GetDisplayModes(0);

	plat::SWindowDesc desc;
	desc.m_szTitle = "Floebrawl Launcher";
	desc.m_iWidth = 64;
	desc.m_iHeight = 64;
	desc.m_bHidden = true;
	gfx::SetWindowHints();
	plat::WindowHandle window = plat::CreateWindow(desc, IgnoreMessages);
	// Stays null when either the window or the device cannot be made. The modes found above are
	// kept in that case, and Problem takes its text from the layer that failed.
	gfx::Device* device = nullptr;
	if (window)
	{
		gfx::PresentParams params;
		params.width = 64;
		params.height = 64;
		params.vsync = false;
		params.window = window;
		device = gfx::System::CreateDevice(0, params);
	}
	if (device)
	{
		// The device counts levels from 0; the list wants how many there are.
		display.uMultisampleLevels = device->GetCaps().maxMultisampleQuality + 1;
		// Teardown goes backwards, device, then window, then the graphics system, since each was
		// made on top of the next. Failures after Open also pass through here, so the window and
		// the system are closed on those paths too.
		device->Release();
	}
	else
		display.Problem = "The graphics driver could not be asked for its anti-aliasing levels: " +
		                  (window ? gfx::LastError() : std::string(plat::LastError()));
	if (window)
		plat::DestroyWindow(window);
	gfx::System::Close();
	return display;
}
