// Window.h -- the game window, its message queue and the cursor: what the engine asks of the
// windowing system, on SDL 2.
//
// Contents
//   Messages       the engine's own small message set and the procedure type that handles it
//   Window         create / destroy (GL-capable), client size, display bounds
//   Queue          peek, dispatch, post quit; the default procedure
//   Cursor         show/hide display counter, cursor position, clipping
//   Keys           Windows virtual-key numbering mapped from SDL scancodes
//   Injection      platform events made on purpose (input scripts, tests)
//
// The window handle is the SDL window itself, so the graphics device can create its OpenGL
// context on it directly. Engine code holds it as an opaque pointer and never includes SDL.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace plat
{
	using WindowHandle = SDL_Window*;

	// ---- Messages -----------------------------------------------------------------------

	enum EMessageType : uint32_t
	{
		MSG_NONE = 0,
		MSG_ACTIVATE,      // m_uActive: 0 inactive, 1 active, 2 activated by a click
		MSG_MOVE,          // m_iX, m_iY: the client area's new origin on the screen
		MSG_CLOSE,         // the user asked to close the window; default processing destroys it
		MSG_DESTROY,       // sent (not queued) while the window is being destroyed
		MSG_QUIT,          // the application should end; never dispatched to a window
		MSG_KEYDOWN,       // m_uKey virtual key, m_bRepeat for an auto-repeat
		MSG_KEYUP,         // m_uKey
		MSG_SYSKEYDOWN,    // as MSG_KEYDOWN, while Alt is held (or Alt / F10 itself)
		MSG_SYSKEYUP,      // as MSG_KEYUP
		MSG_LBUTTONDOWN,
		MSG_LBUTTONUP,
		MSG_RBUTTONDOWN,
		MSG_RBUTTONUP,
		MSG_MBUTTONDOWN,
		MSG_MBUTTONUP,
		MSG_XBUTTONDOWN,   // m_iXButton: 1 first extra button, 2 second
		MSG_XBUTTONUP,
		MSG_MOUSEWHEEL,    // m_iWheel: signed, 120 units per notch
		MSG_SYSCOMMAND,    // m_uCommand, one of the SC_ values; default processing carries it out
	};

	// System commands the platform can ask a window about. A procedure that returns without
	// passing the command on to DefaultWindowProcedure refuses it.
	enum ESysCommand : uint32_t
	{
		SC_MINIMIZE = 0xF020,
		SC_MAXIMIZE = 0xF030,
		SC_KEYMENU = 0xF100,
		SC_SCREENSAVE = 0xF140,
		SC_MONITORPOWER = 0xF170,
	};

	struct SMessage
	{
		WindowHandle m_pWindow = nullptr;
		EMessageType m_eType = MSG_NONE;
		uint32_t     m_uKey = 0;
		bool         m_bRepeat = false;
		uint8_t      m_uActive = 0;
		int16_t      m_iX = 0;
		int16_t      m_iY = 0;
		int16_t      m_iXButton = 0;
		int16_t      m_iWheel = 0;
		uint32_t     m_uCommand = 0;
		int32_t      m_iExitCode = 0;
	};

	// A window procedure: handles one message and returns its result. Procedures chain by
	// calling the next one with the same arguments and returning what it returned.
	using WindowProcedure = intptr_t (*)(WindowHandle window, const SMessage& message);

	// The system's own processing: close destroys the window, system commands are carried out,
	// everything else is ignored (returns 0).
	intptr_t DefaultWindowProcedure(WindowHandle window, const SMessage& message);

	// ---- Window -------------------------------------------------------------------------

	struct SWindowDesc
	{
		const char* m_szTitle = "";
		int         m_iWidth = 640;    // client area in pixels
		int         m_iHeight = 480;
		bool        m_bFullscreen = false; // switches the display to width x height (closest mode)
		bool        m_bHidden = false;     // never shown: for tests and tools that render offscreen
	};

	// Creates an OpenGL-capable window whose messages go to procedure. Windowed: the outer
	// window is centred on the primary display, client area exactly width x height. Before
	// returning, the procedure is asked about the screen saver and monitor power-off; if it
	// refuses either, the screen saver is inhibited while the window exists. Null on failure;
	// LastError() then says why. OpenGL attributes that choose the pixel format
	// (SDL_GL_SetAttribute) must be set before this call; it leaves them as they are.
	WindowHandle CreateWindow(const SWindowDesc& desc, WindowProcedure procedure);
	// Sends MSG_DESTROY (once per window, even if default close processing already did) and
	// frees the window. A GL context made on it must be released first. A quit message posted
	// before or during this call is still there to be peeked afterwards.
	void DestroyWindow(WindowHandle window);
	// True until DestroyWindow, or until default close processing has destroyed the window
	// (the SDL window then stays allocated, hidden, until DestroyWindow, so that a graphics
	// context on it stays valid until the device is released).
	bool IsWindow(WindowHandle window);
	void GetClientSize(WindowHandle window, int& width, int& height);
	// Where the client area's origin is on the screen.
	void GetClientOrigin(WindowHandle window, int& x, int& y);
	// Size of the primary display in pixels (0 x 0 without a video driver).
	void GetScreenSize(int& width, int& height);
	// Text of the last failure of this layer (never null).
	const char* LastError();

	// ---- Queue --------------------------------------------------------------------------

	// Takes the next pending message without waiting; false when none is left. Platform events
	// with no engine meaning (mouse motion, text input, joystick events) are dropped here.
	bool PeekMessage(SMessage& message);
	// Hands the message to its window's procedure and returns the result (0 for a destroyed
	// or unknown window and for MSG_QUIT). System commands that the procedure refuses are
	// undone (a refused minimise or maximise restores the window).
	intptr_t DispatchMessage(const SMessage& message);
	// Queues MSG_QUIT.
	void PostQuitMessage(int exitCode);

	// ---- Cursor -------------------------------------------------------------------------

	// The system cursor's display counter: the cursor shows while it is 0 or above. Each call
	// moves the counter by one and returns the new value. Starts at 0.
	int  ShowCursor(bool show);
	int  GetCursorCounter();
	void GetCursorScreenPosition(int& x, int& y);
	// Lets the cursor leave any window that confined it.
	void ReleaseCursorClip();

	// ---- Keys ---------------------------------------------------------------------------

	// Engine key codes are Windows virtual-key codes (0 = no key).
	enum EVirtualKey : uint32_t
	{
		VK_LBUTTON = 0x01,
		VK_RBUTTON = 0x02,
		VK_MBUTTON = 0x04,
		VK_XBUTTON1 = 0x05,
		VK_XBUTTON2 = 0x06,
		VK_BACK = 0x08,
		VK_TAB = 0x09,
		VK_RETURN = 0x0D,
		VK_SHIFT = 0x10,
		VK_CONTROL = 0x11,
		VK_MENU = 0x12,
		VK_PAUSE = 0x13,
		VK_CAPITAL = 0x14,
		VK_ESCAPE = 0x1B,
		VK_SPACE = 0x20,
		VK_PRIOR = 0x21,
		VK_NEXT = 0x22,
		VK_END = 0x23,
		VK_HOME = 0x24,
		VK_LEFT = 0x25,
		VK_UP = 0x26,
		VK_RIGHT = 0x27,
		VK_DOWN = 0x28,
		VK_SNAPSHOT = 0x2C,
		VK_INSERT = 0x2D,
		VK_DELETE = 0x2E,
		VK_0 = 0x30, // '0'..'9' are 0x30..0x39
		VK_A = 0x41, // 'A'..'Z' are 0x41..0x5A
		VK_LWIN = 0x5B,
		VK_RWIN = 0x5C,
		VK_APPS = 0x5D,
		VK_NUMPAD0 = 0x60, // numeric keypad 0..9 are 0x60..0x69
		VK_MULTIPLY = 0x6A,
		VK_ADD = 0x6B,
		VK_SUBTRACT = 0x6D,
		VK_DECIMAL = 0x6E,
		VK_DIVIDE = 0x6F,
		VK_F1 = 0x70, // F1..F24 are 0x70..0x87
		VK_NUMLOCK = 0x90,
		VK_SCROLL = 0x91,
		VK_OEM_1 = 0xBA,      // ;:
		VK_OEM_PLUS = 0xBB,   // =+
		VK_OEM_COMMA = 0xBC,
		VK_OEM_MINUS = 0xBD,
		VK_OEM_PERIOD = 0xBE,
		VK_OEM_2 = 0xBF,      // /?
		VK_OEM_3 = 0xC0,      // `~
		VK_OEM_4 = 0xDB,      // [{
		VK_OEM_5 = 0xDC,      // \|
		VK_OEM_6 = 0xDD,      // ]}
		VK_OEM_7 = 0xDE,      // '"
		VK_OEM_102 = 0xE2,    // the extra key beside left Shift on ISO keyboards
	};

	// The virtual key of an SDL scancode (SDL_Scancode value); 0 for keys without one.
	uint32_t VirtualKeyFromScancode(int scancode);
	// The SDL scancode that produces a virtual key (the left one of a pair); 0 for none.
	int ScancodeFromVirtualKey(uint32_t virtualKey);

	// ---- Injection ----------------------------------------------------------------------
	// These put platform events on the queue, so they travel the same path as the user's own
	// input. A null window means the most recently created window that still exists. Each
	// returns false when there is no such window or key.

	bool PostKey(WindowHandle window, uint32_t virtualKey, bool down, bool repeat = false);
	// button: VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2.
	bool PostMouseButton(WindowHandle window, uint32_t button, bool down);
	// notches: positive away from the user.
	bool PostMouseWheel(WindowHandle window, int notches);
	// The window-manager's close request (the title bar's close button).
	bool PostCloseRequest(WindowHandle window);
	bool PostFocus(WindowHandle window, bool gained);
	// The window manager's report that the client area now starts at (x, y).
	bool PostMoved(WindowHandle window, int x, int y);
	bool PostMinimized(WindowHandle window);
	bool PostMaximized(WindowHandle window);
}
