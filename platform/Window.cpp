// Window.cpp -- the game window, the message queue and the cursor on SDL 2.
#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat
{
	namespace
	{
		// One live window and how far its teardown has got. CreateWindow allocates it and
		// DestroyWindow deletes it. In between, a default-processed close sets m_bDestroySent and
		// then m_bDestroyed, so the entry stays findable while IsWindow already answers false and
		// DispatchMessage no longer delivers to it.
		struct SWindowState
		{
			WindowHandle    m_pWindow = nullptr;
			WindowProcedure m_pProcedure = nullptr;
			// Set before MSG_DESTROY goes out, so a procedure that calls DestroyWindow from inside
			// its handler doesn't receive the message a second time.
			bool            m_bDestroySent = false;
			bool            m_bDestroyed = false;       // by default close processing; still allocated
			bool            m_bCommandAccepted = false; // set by the default procedure for the current command
		};

		// Newest last. States are owned here; windows are few, so a linear search is plenty.
		std::vector<SWindowState*> g_Windows;
		// Counts even while video is down. ApplyCursor turns it into the real cursor state once a
		// window exists.
		int                        g_iCursorCounter = 0;
		// SDL event type registered on the first PostQuitMessage; 0 means none yet, which is why
		// comparisons with it test for 0 first.
		uint32_t                   g_uQuitEvent = 0;
		bool                       g_bQuitPending = false; // taken off a queue that was shut down
		int                        g_iPendingExitCode = 0;
		// Holds the non-quit events while DestroyWindow sorts the queue; empty outside that call.
		std::vector<SDL_Event>     g_Kept;

		// Compares pointers only and never dereferences the handle, so a stale handle simply
		// yields null. The result dangles once DestroyWindow runs, so callers look it up again
		// after any call into a window procedure.
		SWindowState* Find(WindowHandle window)
		{
			for (SWindowState* s : g_Windows)
				if (s->m_pWindow == window)
					return s;
			return nullptr;
		}

		// A given handle passes if it is still registered, even after a default close. Null picks
		// the newest window that isn't marked destroyed.
		WindowHandle Resolve(WindowHandle window)
		{
			if (window)
				return Find(window) ? window : nullptr;
			for (auto it = g_Windows.rbegin(); it != g_Windows.rend(); ++it)
				if (!(*it)->m_bDestroyed)
					return (*it)->m_pWindow;
			return nullptr;
		}

		// Events with window ID 0 belong to no particular window and go to the newest live one. An
		// ID that SDL or g_Windows no longer knows gives null, and DispatchMessage then drops the
		// message.
		WindowHandle FromID(uint32_t id)
		{
			if (id == 0)
				return Resolve(nullptr);
			SDL_Window* w = SDL_GetWindowFromID(id);
			return Find(w) ? w : nullptr;
		}

		void ApplyCursor()
		{
			if (SDL_WasInit(SDL_INIT_VIDEO))
				SDL_ShowCursor(g_iCursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
		}

		// Message coordinates and wheel units are 16-bit, so values saturate instead of wrapping:
		// 40000 becomes 32767, not -25536.
		int16_t Clamp16(long v)
		{
			return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
		}

		// Sends a message straight to the window's procedure, as the system does for messages
		// that do not go through the queue.
		intptr_t Send(WindowHandle window, EMessageType type, uint32_t command = 0)
		{
			SMessage m;
			m.m_pWindow = window;
			m.m_eType = type;
			m.m_uCommand = command;
			return DispatchMessage(m);
		}

		// False when the event subsystem is down, an event filter drops the event, or SDL reports
		// an error such as a full queue.
		bool Push(SDL_Event& e)
		{
			return SDL_WasInit(SDL_INIT_EVENTS) && SDL_PushEvent(&e) == 1;
		}
	}

	intptr_t DefaultWindowProcedure(WindowHandle window, const SMessage& message)
	{
		SWindowState* s = Find(window);
		if (!s)
			return 0;
		switch (message.m_eType)
		{
		case MSG_CLOSE:
			// The window disappears and its procedure hears of it, but the SDL window stays
			// allocated until DestroyWindow: a graphics context may still be drawing into it.
			if (!s->m_bDestroySent)
			{
				s->m_bDestroySent = true;
				if (s->m_pProcedure)
				{
					SMessage d;
					d.m_pWindow = window;
					d.m_eType = MSG_DESTROY;
					s->m_pProcedure(window, d);
				}
			}
			// The procedure may have called DestroyWindow while handling MSG_DESTROY, which
			// deletes the state, so the old pointer can't be used here.
			if ((s = Find(window)) != nullptr)
			{
				s->m_bDestroyed = true;
				SDL_HideWindow(window);
			}
			return 0;
		case MSG_SYSCOMMAND:
			// This flag is how DispatchMessage and CreateWindow learn that the command reached
			// default processing. A procedure that keeps the command to itself leaves it false.
			s->m_bCommandAccepted = true;
			return 0;
		default:
			return 0;
		}
	}

	WindowHandle CreateWindow(const SWindowDesc& desc, WindowProcedure procedure)
	{
		// One video reference per window, released with it.
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			return nullptr;
		// Quitting is the window procedure's decision (it posts the quit message on close);
		// SDL would otherwise add its own when the last window closes.
		SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
		// Text events are refused at the source, so they don't take up queue space before
		// PeekMessage would drop them.
		SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
		SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);

		// Created hidden so that it can be positioned and its procedure questioned before anything
		// appears on screen.
		Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
		if (desc.m_bFullscreen)
			flags |= SDL_WINDOW_FULLSCREEN;
		SDL_Window* w = SDL_CreateWindow(desc.m_szTitle ? desc.m_szTitle : "", SDL_WINDOWPOS_UNDEFINED,
		                                 SDL_WINDOWPOS_UNDEFINED, desc.m_iWidth, desc.m_iHeight, flags);
		if (!w)
		{
			// Gives back the video reference taken above; on success DestroyWindow does this
			// instead.
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
			return nullptr;
		}

		if (desc.m_bFullscreen)
		{
			// A refresh rate of 0 leaves the rate open, and SDL uses the closest mode the display
			// offers.
			SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, desc.m_iWidth, desc.m_iHeight, 0, nullptr};
			SDL_SetWindowDisplayMode(w, &mode);
			SDL_SetWindowPosition(w, 0, 0);
		}
		else
		{
			// SDL places the client area, while centring concerns the outer frame, so the borders
			// go into the size and are then added back to the position. On a 1920-wide screen, a
			// 640 client with 8-pixel side borders gives outerW 656, x 632 and a client left edge
			// of 640. Unknown borders count as 0.
			int top = 0, left = 0, bottom = 0, right = 0;
			if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0)
				top = left = bottom = right = 0;
			int sw = 0, sh = 0;
			GetScreenSize(sw, sh);
			int outerW = desc.m_iWidth + left + right;
			int outerH = desc.m_iHeight + top + bottom;
			int x = static_cast<int16_t>(static_cast<int>((sw - outerW) * 0.5));
			int y = static_cast<int16_t>(static_cast<int>((sh - outerH) * 0.5));
			SDL_SetWindowPosition(w, x + left, y + top);
		}

		SWindowState* s = new SWindowState;
		s->m_pWindow = w;
		s->m_pProcedure = procedure;
		// Must precede the Send calls below: DispatchMessage ignores windows that aren't in this
		// list.
		g_Windows.push_back(s);
		// Applies ShowCursor calls made before video was up.
		ApplyCursor();

		// Asked once: SDL decides the screen saver for the whole session, not per message.
		Send(w, MSG_SYSCOMMAND, SC_SCREENSAVE);
		// The lookup is repeated because the procedure could have destroyed the window while
		// answering.
		bool saverOk = Find(w) && Find(w)->m_bCommandAccepted;
		Send(w, MSG_SYSCOMMAND, SC_MONITORPOWER);
		bool powerOk = Find(w) && Find(w)->m_bCommandAccepted;
		if (saverOk && powerOk)
			SDL_EnableScreenSaver();
		else
			SDL_DisableScreenSaver();

		if (!desc.m_bHidden)
		{
			SDL_ShowWindow(w);
			SDL_RaiseWindow(w);
		}
		return w;
	}

	void DestroyWindow(WindowHandle window)
	{
		SWindowState* s = Find(window);
		if (!s)
			return;
		if (!s->m_bDestroySent)
		{
			s->m_bDestroySent = true;
			SMessage d;
			d.m_pWindow = window;
			d.m_eType = MSG_DESTROY;
			if (s->m_pProcedure)
				s->m_pProcedure(window, d);
		}
		// The procedure may have destroyed it itself.
		if ((s = Find(window)) == nullptr)
			return;
		// Unregistered before SDL destroys the window, so events still queued under its ID no
		// longer resolve to it and are dropped on dispatch.
		g_Windows.erase(std::find(g_Windows.begin(), g_Windows.end(), s));
		delete s;
		SDL_DestroyWindow(window);
		// The queue may go down with the video subsystem; a quit already posted must outlive
		// it, as the quit posted by the destroy message just sent does.
		SDL_Event e;
		// Empties the whole queue, splitting quits from the rest. Several quits collapse into one
		// that carries the last one's exit code, and PeekMessage delivers it ahead of everything
		// else. The other events go back in their old order, for any windows that remain.
		while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
			if (e.type == SDL_QUIT || (g_uQuitEvent != 0 && e.type == g_uQuitEvent))
			{
				g_bQuitPending = true;
				g_iPendingExitCode = e.type == SDL_QUIT ? 0 : e.user.code;
			}
			else
				g_Kept.push_back(e);
		for (SDL_Event& k : g_Kept)
			SDL_PushEvent(&k);
		g_Kept.clear();
		// Releases this window's video reference. SDL shuts video down only when the last
		// reference goes.
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}

	bool IsWindow(WindowHandle window)
	{
		SWindowState* s = Find(window);
		return s && !s->m_bDestroyed;
	}

	void GetClientSize(WindowHandle window, int& width, int& height)
	{
		width = height = 0;
		if (Find(window))
			SDL_GetWindowSize(window, &width, &height);
	}

	void GetClientOrigin(WindowHandle window, int& x, int& y)
	{
		x = y = 0;
		if (Find(window))
			SDL_GetWindowPosition(window, &x, &y);
	}

	void GetScreenSize(int& width, int& height)
	{
		width = height = 0;
		SDL_Rect r;
		if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayBounds(0, &r) == 0)
		{
			width = r.w;
			height = r.h;
		}
	}

	const char* LastError()
	{
		return SDL_GetError();
	}

	bool PeekMessage(SMessage& message)
	{
		// Checked before the subsystem test, because this quit must arrive even when SDL's event
		// queue is already gone.
		if (g_bQuitPending)
		{
			g_bQuitPending = false;
			message = SMessage();
			message.m_eType = MSG_QUIT;
			message.m_iExitCode = g_iPendingExitCode;
			return true;
		}
		if (!SDL_WasInit(SDL_INIT_EVENTS))
			return false;
		SDL_Event e;
		// Not SDL_PollEvent: it stops at a marker of where the queue ended when it was called,
		// and a quit posted while a message is handled must still be taken in the same pump.
		auto next = [&e] {
			// Takes what is already queued first and pumps the system only when the queue is
			// empty, then looks once more.
			if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
				return true;
			SDL_PumpEvents();
			return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
		};
		// In the switches below, "continue" discards an event without engine meaning and tries the
		// next one, while "break" leads to the message being returned. False therefore means that
		// the queue ran dry.
		while (next())
		{
			SMessage m;
			switch (e.type)
			{
			case SDL_QUIT:
				// The exit code stays at its default of 0, since a plain SDL quit carries none.
				m.m_eType = MSG_QUIT;
				break;
			case SDL_WINDOWEVENT:
				m.m_pWindow = FromID(e.window.windowID);
				switch (e.window.event)
				{
				case SDL_WINDOWEVENT_FOCUS_GAINED:
					m.m_eType = MSG_ACTIVATE;
					m.m_uActive = 1;
					break;
				case SDL_WINDOWEVENT_FOCUS_LOST:
					m.m_eType = MSG_ACTIVATE;
					m.m_uActive = 0;
					break;
				case SDL_WINDOWEVENT_MOVED:
					m.m_eType = MSG_MOVE;
					m.m_iX = Clamp16(e.window.data1);
					m.m_iY = Clamp16(e.window.data2);
					break;
				case SDL_WINDOWEVENT_CLOSE:
					m.m_eType = MSG_CLOSE;
					break;
				case SDL_WINDOWEVENT_MINIMIZED:
					m.m_eType = MSG_SYSCOMMAND;
					m.m_uCommand = SC_MINIMIZE;
					break;
				case SDL_WINDOWEVENT_MAXIMIZED:
					m.m_eType = MSG_SYSCOMMAND;
					m.m_uCommand = SC_MAXIMIZE;
					break;
				default:
					continue;
				}
				break;
			case SDL_KEYDOWN:
			case SDL_KEYUP:
			{
				m.m_uKey = VirtualKeyFromScancode(e.key.keysym.scancode);
				if (!m.m_uKey)
					continue;
				// VK_F1 + 9 is F10. Alt is tested as a key as well as a modifier, so its own press
				// and release count as system keys whatever the modifier state says.
				bool sys = (e.key.keysym.mod & KMOD_ALT) || m.m_uKey == VK_MENU || m.m_uKey == VK_F1 + 9;
				if (e.type == SDL_KEYDOWN)
					m.m_eType = sys ? MSG_SYSKEYDOWN : MSG_KEYDOWN;
				else
					m.m_eType = sys ? MSG_SYSKEYUP : MSG_KEYUP;
				m.m_bRepeat = e.key.repeat != 0;
				m.m_pWindow = FromID(e.key.windowID);
				break;
			}
			case SDL_MOUSEBUTTONDOWN:
			case SDL_MOUSEBUTTONUP:
			{
				bool down = e.type == SDL_MOUSEBUTTONDOWN;
				switch (e.button.button)
				{
				case SDL_BUTTON_LEFT:
					m.m_eType = down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
					break;
				case SDL_BUTTON_RIGHT:
					m.m_eType = down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
					break;
				case SDL_BUTTON_MIDDLE:
					m.m_eType = down ? MSG_MBUTTONDOWN : MSG_MBUTTONUP;
					break;
				case SDL_BUTTON_X1:
				case SDL_BUTTON_X2:
					m.m_eType = down ? MSG_XBUTTONDOWN : MSG_XBUTTONUP;
					m.m_iXButton = e.button.button == SDL_BUTTON_X1 ? 1 : 2;
					break;
				default:
					continue;
				}
				m.m_pWindow = FromID(e.button.windowID);
				break;
			}
			case SDL_MOUSEWHEEL:
			{
				// preciseY can hold fractions of a notch: 0.5 becomes 60 units. Movement that
				// rounds to 0 units is dropped. A flipped direction is negated so that positive
				// keeps one meaning.
				float notches = e.wheel.preciseY;
				if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
					notches = -notches;
				long units = std::lround(notches * 120.0f);
				if (units == 0)
					continue;
				m.m_eType = MSG_MOUSEWHEEL;
				m.m_iWheel = Clamp16(units);
				m.m_pWindow = FromID(e.wheel.windowID);
				break;
			}
			default:
				if (g_uQuitEvent != 0 && e.type == g_uQuitEvent)
				{
					m.m_eType = MSG_QUIT;
					m.m_iExitCode = e.user.code;
					break;
				}
				continue;
			}
			message = m;
			return true;
		}
		return false;
	}

	intptr_t DispatchMessage(const SMessage& message)
	{
		if (message.m_eType == MSG_QUIT)
			return 0;
		SWindowState* s = Find(message.m_pWindow);
		if (!s || s->m_bDestroyed || !s->m_pProcedure)
			return 0;
		if (message.m_eType != MSG_SYSCOMMAND)
			return s->m_pProcedure(message.m_pWindow, message);

		// Cleared before each command so that an earlier acceptance can't count for this one.
		s->m_bCommandAccepted = false;
		intptr_t result = s->m_pProcedure(message.m_pWindow, message);
		// SDL reports minimise and maximise after the fact, so a refusal puts the window back.
		s = Find(message.m_pWindow);
		// The window may be gone or closed by now; only one that still exists and refused the
		// command is restored.
		if (s && !s->m_bDestroyed && !s->m_bCommandAccepted &&
		    (message.m_uCommand == SC_MINIMIZE || message.m_uCommand == SC_MAXIMIZE))
			SDL_RestoreWindow(message.m_pWindow);
		return result;
	}

	void PostQuitMessage(int exitCode)
	{
		if (!SDL_WasInit(SDL_INIT_EVENTS))
			return;
		if (g_uQuitEvent == 0)
			g_uQuitEvent = SDL_RegisterEvents(1);
		// SDL returns -1 when no user event numbers are left. A plain SDL_QUIT then still ends the
		// application, but the exit code is lost and arrives as 0.
		if (g_uQuitEvent == static_cast<uint32_t>(-1))
		{
			g_uQuitEvent = 0;
			SDL_Event e = {};
			e.type = SDL_QUIT;
			SDL_PushEvent(&e);
			return;
		}
		SDL_Event e = {};
		e.type = g_uQuitEvent;
		e.user.code = exitCode;
		SDL_PushEvent(&e);
	}

	int ShowCursor(bool show)
	{
		g_iCursorCounter += show ? 1 : -1;
		ApplyCursor();
		return g_iCursorCounter;
	}

	int GetCursorCounter()
	{
		return g_iCursorCounter;
	}

	void GetCursorScreenPosition(int& x, int& y)
	{
		x = y = 0;
		if (SDL_WasInit(SDL_INIT_VIDEO))
			SDL_GetGlobalMouseState(&x, &y);
	}

	void ReleaseCursorClip()
	{
		if (!SDL_WasInit(SDL_INIT_VIDEO))
			return;
		if (SDL_Window* grabbed = SDL_GetGrabbedWindow())
			SDL_SetWindowGrab(grabbed, SDL_FALSE);
	}

	// ---- Injection ----------------------------------------------------------------------

	bool PostKey(WindowHandle window, uint32_t virtualKey, bool down, bool repeat)
	{
		// The window and key are both checked before anything is queued. The modifier field stays
		// 0, so among injected keys only Alt and F10 themselves arrive as MSG_SYSKEYDOWN or
		// MSG_SYSKEYUP.
		WindowHandle w = Resolve(window);
		int sc = ScancodeFromVirtualKey(virtualKey);
		if (!w || sc == 0)
			return false;
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.timestamp = SDL_GetTicks();
		e.key.windowID = SDL_GetWindowID(w);
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.repeat = repeat ? 1 : 0;
		e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
		e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
		return Push(e);
	}

	bool PostMouseButton(WindowHandle window, uint32_t button, bool down)
	{
		WindowHandle w = Resolve(window);
		// 0 marks a key that is no mouse button, and the call then returns false.
		Uint8 b = 0;
		switch (button)
		{
		case VK_LBUTTON: b = SDL_BUTTON_LEFT; break;
		case VK_RBUTTON: b = SDL_BUTTON_RIGHT; break;
		case VK_MBUTTON: b = SDL_BUTTON_MIDDLE; break;
		case VK_XBUTTON1: b = SDL_BUTTON_X1; break;
		case VK_XBUTTON2: b = SDL_BUTTON_X2; break;
		default: break;
		}
		if (!w || b == 0)
			return false;
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.timestamp = SDL_GetTicks();
		e.button.windowID = SDL_GetWindowID(w);
		e.button.button = b;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.clicks = 1;
		return Push(e);
	}

	bool PostMouseWheel(WindowHandle window, int notches)
	{
		WindowHandle w = Resolve(window);
		if (!w)
			return false;
		SDL_Event e = {};
		e.type = SDL_MOUSEWHEEL;
		e.wheel.timestamp = SDL_GetTicks();
		e.wheel.windowID = SDL_GetWindowID(w);
		e.wheel.y = notches;
		// PeekMessage reads preciseY, not y, so this is the field that counts: 2 notches arrive as
		// 240 units.
		e.wheel.preciseY = static_cast<float>(notches);
		e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
		return Push(e);
	}

	namespace
	{
		// Shared by the injections that need no coordinates. It queues only the report; the SDL
		// window itself isn't closed, focused or resized here.
		bool PostWindowEvent(WindowHandle window, Uint8 event)
		{
			WindowHandle w = Resolve(window);
			if (!w)
				return false;
			SDL_Event e = {};
			e.type = SDL_WINDOWEVENT;
			e.window.timestamp = SDL_GetTicks();
			e.window.windowID = SDL_GetWindowID(w);
			e.window.event = event;
			return Push(e);
		}
	}

	bool PostCloseRequest(WindowHandle window)
	{
		return PostWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
	}

	bool PostMoved(WindowHandle window, int x, int y)
	{
		WindowHandle w = Resolve(window);
		if (!w)
			return false;
		SDL_Event e = {};
		e.type = SDL_WINDOWEVENT;
		e.window.timestamp = SDL_GetTicks();
		e.window.windowID = SDL_GetWindowID(w);
		e.window.event = SDL_WINDOWEVENT_MOVED;
		// Full ints go onto the queue; PeekMessage clamps them to 16 bits when it builds MSG_MOVE.
		e.window.data1 = x;
		e.window.data2 = y;
		return Push(e);
	}

	bool PostFocus(WindowHandle window, bool gained)
	{
		return PostWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
	}

	bool PostMinimized(WindowHandle window)
	{
		return PostWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
	}

	bool PostMaximized(WindowHandle window)
	{
		return PostWindowEvent(window, SDL_WINDOWEVENT_MAXIMIZED);
	}
}
