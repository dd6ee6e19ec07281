// mxCPluginWindow.h -- the game's single top-level window: creation from the core's display
// settings and the window procedure that keeps the core's window state current.
#pragma once

#include "platform/Window.h"

#include <cstdint>

class mxCPluginWindow
{
public:
	// Set by Init; the window procedure is a free function and finds the plugin through it.
	static mxCPluginWindow* GetInstance();

	// Always true. Does not create the window.
	bool Init();
	// Creates the window on the first call, from the core's name, size and full-screen flag;
	// later calls return the same handle. Null if the window cannot be created.
	plat::WindowHandle GetHandle();
	// Every message the window procedure does not swallow goes here next.
	void                  SetMessageHandler(plat::WindowProcedure handler);
	plat::WindowProcedure GetMessageHandler() const { return m_pMessageHandler; }
	// Destroys the window, if any, and clears the handle.
	void Destroy();
	void Shutdown();

	// Switches between window and full screen at once: the core's flag and the device's
	// presentation settings change, and the device is reset through the lost-device path the
	// application already runs each frame (everything on the device is rebuilt, the game goes
	// on). Alt+Enter does this.
	void ToggleFullscreen();

	// Activation, moves and closing update the core; minimise, maximise, the menu key, the
	// screen saver and monitor power-off are refused; Alt+Enter switches full screen and goes
	// no further; the rest is forwarded.
	static intptr_t WindowProc(plat::WindowHandle window, const plat::SMessage& message);

private:
	plat::WindowProcedure m_pMessageHandler = nullptr;
	plat::WindowHandle    m_pWindow = nullptr;
	bool                  m_bAltDown = false;
};
