// WindowTests.cpp -- the game window on the offscreen video driver: creation and placement, the
// window procedure's order of work, refused system commands, the key table and the cursor.
#include "engine/mxCCore.h"
#include "engine/plugins/mxCPluginWindow.h"
#include "platform/Window.h"
#include "tests/TestSupport.h"

#include <SDL2/SDL.h>

#include <vector>

namespace
{
	// What a handler behind the window procedure saw, with the core's state at that moment.
	struct SSeen
	{
		plat::EMessageType m_eType;
		uint32_t           m_uKey;
		bool               m_bRepeat;
		// Copied while the handler runs, so a test can tell whether the window procedure had
		// updated the core before it passed the message on. Reading the core after the pump would
		// not show that order.
		uint8_t            m_uCoreActive;
		int16_t            m_iCoreX, m_iCoreY;
	};
	// Global because the message handler is a plain function with no user pointer. SetUp and
	// Create both empty it, so records do not leak from one test into the next.
	std::vector<SSeen> g_Seen;

	// Records the message, then hands it to the default procedure and returns its answer. The
	// forwarding is needed: the close test relies on default processing to destroy the window.
	intptr_t RecordingHandler(plat::WindowHandle window, const plat::SMessage& m)
	{
		mxCCore* core = mxCCore::GetInstance();
		int16_t  x = 0, y = 0;
		core->GetWindowPosition(x, y);
		// Recorded before default processing, so that close is listed ahead of the destroy message
		// that processing the close brings about.
		g_Seen.push_back({m.m_eType, m.m_uKey, m.m_bRepeat, core->GetActive(), x, y});
		return plat::DefaultWindowProcedure(window, m);
	}

	// Adds each comparison as 0 or 1, so tests can count one type without caring what other
	// messages arrived in between.
	size_t CountSeen(plat::EMessageType type)
	{
		size_t n = 0;
		for (const SSeen& s : g_Seen)
			n += s.m_eType == type;
		return n;
	}
}

class WindowTest : public test::EngineTest
{
protected:
	// Leaves the window uncreated: Init only readies the plugin, and GetHandle makes the window
	// from the core's settings at that time. A test may therefore still change size or mode first.
	void SetUp() override
	{
		g_Seen.clear();
		m_Core.Init(4, 8, 16, 4, 4, 16, 4);
		m_Core.SetName("Floebrawl");
		m_Core.SetWidth(800);
		m_Core.SetHeight(600);
		m_Core.SetFullscreen(false);
		ASSERT_TRUE(m_Window.Init());
	}
	void TearDown() override
	{
		// Puts the default procedure back first, so that the destroy message of the next line does
		// not reach RecordingHandler. The core is shut down last because that handler reads it.
		m_Window.SetMessageHandler(plat::DefaultWindowProcedure);
		m_Window.Destroy();
		m_Window.Shutdown();
		m_Core.Shutdown();
	}

	// Makes the window first and only then installs the recorder and empties the list. Messages
	// caused by creation are thus left out, and tests can index g_Seen from 0.
	plat::WindowHandle Create()
	{
		plat::WindowHandle w = m_Window.GetHandle();
		m_Core.SetWindowHandle(w);
		m_Window.SetMessageHandler(RecordingHandler);
		g_Seen.clear();
		return w;
	}

	// Declared before the window plugin, so it is destructed after it.
	mxCCore         m_Core;
	mxCPluginWindow m_Window;
};

TEST_F(WindowTest, InitLogsAndLeavesTheWindowForGetHandle)
{
	EXPECT_EQ(mxCPluginWindow::GetInstance(), &m_Window);
	EXPECT_EQ(m_Window.GetMessageHandler(), &plat::DefaultWindowProcedure);
	EXPECT_NE(test::ReadText("mxLog.txt").find("Initializing mxCPluginWindow\n"), std::string::npos);
	// TearDown calls Destroy and Shutdown again after this, so both have to accept a plugin that
	// is already shut down.
	m_Window.Shutdown();
	EXPECT_NE(test::ReadText("mxLog.txt").find("Shutting down mxCPluginWindow\n"), std::string::npos);
	EXPECT_EQ(mxCPluginWindow::GetInstance(), nullptr);
}

TEST_F(WindowTest, WindowedClientAreaIsExactAndCentredOnThePrimaryScreen)
{
	plat::WindowHandle w = m_Window.GetHandle();
	ASSERT_NE(w, nullptr);
	EXPECT_EQ(m_Window.GetHandle(), w) << "later calls return the stored handle";

	int cw = 0, ch = 0, x = 0, y = 0, sw = 0, sh = 0;
	plat::GetClientSize(w, cw, ch);
	plat::GetClientOrigin(w, x, y);
	// Placement is worked out from the real screen size, not from fixed numbers. On a 1024 by 768
	// screen the expected origin would be (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
	plat::GetScreenSize(sw, sh);
	EXPECT_EQ(cw, 800);
	EXPECT_EQ(ch, 600);
	ASSERT_GT(sw, 0);
	// The offscreen driver draws no frame, so outer and client area coincide.
	EXPECT_EQ(x, (sw - 800) / 2);
	EXPECT_EQ(y, (sh - 600) / 2);

	Uint32 flags = SDL_GetWindowFlags(w);
	EXPECT_TRUE(flags & SDL_WINDOW_OPENGL) << "the graphics device makes its GL context on this window";
	EXPECT_FALSE(flags & SDL_WINDOW_FULLSCREEN);
	EXPECT_STREQ(SDL_GetWindowTitle(w), "Floebrawl");
}

TEST_F(WindowTest, FullScreenWindowCoversTheDisplayAtTheRequestedSize)
{
	// These settings come after the plugin's Init and still count, because the window is made only
	// by GetHandle below.
	m_Core.SetWidth(640);
	m_Core.SetHeight(480);
	m_Core.SetFullscreen(true);
	plat::WindowHandle w = m_Window.GetHandle();
	ASSERT_NE(w, nullptr);
	EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN);
	// Starting at -1 keeps an origin that was not filled in from passing as 0.
	int x = -1, y = -1;
	plat::GetClientOrigin(w, x, y);
	EXPECT_EQ(x, 0);
	EXPECT_EQ(y, 0);
}

TEST_F(WindowTest, CloseButtonPostsQuitAndTheSamePumpSetsTheQuitFlag)
{
	plat::WindowHandle w = Create();
	// Only queues the request: the quit flag stays false until the pump. Within that one pump,
	// close leads to destroy, destroy queues quit, and quit sets the flag.
	ASSERT_TRUE(plat::PostCloseRequest(w));
	EXPECT_FALSE(m_Core.GetQuit());
	m_Core.PumpMessages();
	EXPECT_TRUE(m_Core.GetQuit());
	// Default processing of close destroyed the window: the handler heard close, then destroy.
	ASSERT_EQ(g_Seen.size(), 2u);
	EXPECT_EQ(g_Seen[0].m_eType, plat::MSG_CLOSE);
	EXPECT_EQ(g_Seen[1].m_eType, plat::MSG_DESTROY);
	EXPECT_FALSE(plat::IsWindow(w));

	// Destroy at shutdown copes with the window the system already destroyed: no second
	// destroy message, and the handle is released.
	m_Window.Destroy();
	EXPECT_EQ(CountSeen(plat::MSG_DESTROY), 1u);
	EXPECT_EQ(SDL_GetWindowFromID(1), nullptr);
}

TEST_F(WindowTest, DestroyingTheWindowSendsDestroyAndQueuesQuit)
{
	Create();
	// The destroy message arrives during this call, before any pump, while the quit it queues
	// needs PumpMessages to reach the core's flag.
	m_Window.Destroy();
	EXPECT_EQ(CountSeen(plat::MSG_DESTROY), 1u);
	m_Core.PumpMessages();
	EXPECT_TRUE(m_Core.GetQuit());
	m_Window.Destroy(); // nothing left to destroy
	EXPECT_EQ(CountSeen(plat::MSG_DESTROY), 1u);
}

TEST_F(WindowTest, ActivationAndMoveUpdateTheCoreBeforeTheHandlerRuns)
{
	plat::WindowHandle w = Create();
	ASSERT_TRUE(plat::PostFocus(w, false));
	m_Core.PumpMessages();
	ASSERT_EQ(g_Seen.size(), 1u);
	EXPECT_EQ(g_Seen[0].m_eType, plat::MSG_ACTIVATE);
	EXPECT_EQ(g_Seen[0].m_uCoreActive, 0) << "deactivation clears the flag before the hook hears of it";
	EXPECT_EQ(m_Core.GetActive(), 0);

	// The list is not emptied between steps, so the activation lands at index 1, behind the
	// deactivation.
	ASSERT_TRUE(plat::PostFocus(w, true));
	m_Core.PumpMessages();
	ASSERT_EQ(g_Seen.size(), 2u);
	EXPECT_EQ(g_Seen[1].m_uCoreActive, 1);

	ASSERT_TRUE(plat::PostMoved(w, 37, 59));
	m_Core.PumpMessages();
	int16_t x = 0, y = 0;
	m_Core.GetWindowPosition(x, y);
	EXPECT_EQ(x, 37);
	EXPECT_EQ(y, 59);
	ASSERT_EQ(CountSeen(plat::MSG_MOVE), 1u);
	// The position stored in the record shows the core already held 37 when the handler ran. The
	// check through GetWindowPosition above shows only the state after the pump.
	EXPECT_EQ(g_Seen.back().m_iCoreX, 37);
}

TEST_F(WindowTest, MinimiseMaximiseAndScreenSaverAreRefused)
{
	plat::WindowHandle w = Create();
	// Checked before any pump: the refusal takes effect while the window is being created. The
	// next test makes a window with the default procedure and finds the screen saver enabled.
	EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "the window procedure refuses the screen saver";

	ASSERT_TRUE(plat::PostMinimized(w));
	ASSERT_TRUE(plat::PostMaximized(w));
	m_Core.PumpMessages();
	EXPECT_EQ(CountSeen(plat::MSG_SYSCOMMAND), 0u) << "refused commands never reach the handler";
	EXPECT_FALSE(SDL_GetWindowFlags(w) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED));

	// Other system commands pass through to the handler.
	plat::SMessage other;
	// Built by hand and dispatched directly, bypassing the queue, so the handler has seen it by
	// the next line without a pump.
	other.m_pWindow = w;
	other.m_eType = plat::MSG_SYSCOMMAND;
	other.m_uCommand = 0xF060; // close
	plat::DispatchMessage(other);
	EXPECT_EQ(CountSeen(plat::MSG_SYSCOMMAND), 1u);
}

TEST_F(WindowTest, AWindowWithTheDefaultProcedureAllowsTheScreenSaver)
{
	// This window belongs to the test and not to the plugin, so the test must destroy it itself;
	// GetHandle is not called here and TearDown finds nothing to destroy.
	plat::SWindowDesc desc;
	desc.m_szTitle = "plain";
	desc.m_bHidden = true;
	plat::WindowHandle w = plat::CreateWindow(desc, plat::DefaultWindowProcedure);
	ASSERT_NE(w, nullptr);
	EXPECT_TRUE(SDL_IsScreenSaverEnabled());
	EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
	plat::DestroyWindow(w);
	EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(WindowTest, KeyMessagesCarryVirtualKeysAndTheRepeatFlag)
{
	plat::WindowHandle w = Create();
	// The third argument tells press from release, the optional fourth marks a repeat. The four
	// posts become press, repeated press, release and Alt press, in that order.
	ASSERT_TRUE(plat::PostKey(w, plat::VK_A, true));
	ASSERT_TRUE(plat::PostKey(w, plat::VK_A, true, true));
	ASSERT_TRUE(plat::PostKey(w, plat::VK_A, false));
	ASSERT_TRUE(plat::PostKey(nullptr, plat::VK_MENU, true)); // the current window
	m_Core.PumpMessages();
	ASSERT_EQ(g_Seen.size(), 4u);
	EXPECT_EQ(g_Seen[0].m_eType, plat::MSG_KEYDOWN);
	EXPECT_EQ(g_Seen[0].m_uKey, 0x41u);
	EXPECT_FALSE(g_Seen[0].m_bRepeat);
	EXPECT_TRUE(g_Seen[1].m_bRepeat);
	EXPECT_EQ(g_Seen[2].m_eType, plat::MSG_KEYUP);
	EXPECT_EQ(g_Seen[3].m_eType, plat::MSG_SYSKEYDOWN) << "Alt is a system key";
	EXPECT_EQ(g_Seen[3].m_uKey, 0x12u);
	// A key is posted by its scancode, so a code without one is refused and nothing is queued.
	EXPECT_FALSE(plat::PostKey(w, 0xFF, true)) << "no key produces code 0xFF";
}

TEST(KeyMap, ScancodesMapToWindowsVirtualKeys)
{
	struct SCase
	{
		SDL_Scancode m_eScancode;
		uint32_t     m_uKey;
	};
	const SCase cases[] = {
		{SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_RETURN, 0x0D},   {SDL_SCANCODE_KP_ENTER, 0x0D},
		{SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RSHIFT, 0x10},   {SDL_SCANCODE_LCTRL, 0x11},
		{SDL_SCANCODE_LALT, 0x12},   {SDL_SCANCODE_SPACE, 0x20},    {SDL_SCANCODE_LEFT, 0x25},
		{SDL_SCANCODE_UP, 0x26},     {SDL_SCANCODE_RIGHT, 0x27},    {SDL_SCANCODE_DOWN, 0x28},
		{SDL_SCANCODE_0, 0x30},      {SDL_SCANCODE_1, 0x31},        {SDL_SCANCODE_9, 0x39},
		{SDL_SCANCODE_A, 0x41},      {SDL_SCANCODE_B, 0x42},        {SDL_SCANCODE_W, 0x57},
		{SDL_SCANCODE_Z, 0x5A},      {SDL_SCANCODE_KP_0, 0x60},     {SDL_SCANCODE_KP_1, 0x61},
		{SDL_SCANCODE_KP_2, 0x62},   {SDL_SCANCODE_KP_3, 0x63},     {SDL_SCANCODE_KP_9, 0x69},
		{SDL_SCANCODE_F1, 0x70},     {SDL_SCANCODE_F12, 0x7B},      {SDL_SCANCODE_F13, 0x7C},
		{SDL_SCANCODE_TAB, 0x09},    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_DELETE, 0x2E},
		{SDL_SCANCODE_COMMA, 0xBC},  {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_UNKNOWN, 0},
	};
	// Several keys may share one code, as both Shift keys give 0x10, so the table is checked in
	// this direction only.
	for (const SCase& c : cases)
		EXPECT_EQ(plat::VirtualKeyFromScancode(c.m_eScancode), c.m_uKey) << SDL_GetScancodeName(c.m_eScancode);
	// Both values lie just outside the scancodes 0 to SDL_NUM_SCANCODES - 1 and must give 0, the
	// same answer as an unknown key.
	EXPECT_EQ(plat::VirtualKeyFromScancode(-1), 0u);
	EXPECT_EQ(plat::VirtualKeyFromScancode(SDL_NUM_SCANCODES), 0u);

	// Every code that some key produces leads back to a key producing that code; shared codes
	// answer with the main key.
	for (uint32_t vk = 1; vk < 256; ++vk)
	{
		// Zero means that no key makes this code, and such codes are skipped. For 0x0D the answer
		// is Return, which maps back to 0x0D; starting from keypad Enter would not return to the
		// same key.
		if (int sc = plat::ScancodeFromVirtualKey(vk))
		{
			EXPECT_EQ(plat::VirtualKeyFromScancode(sc), vk) << vk;
		}
	}
	EXPECT_EQ(plat::ScancodeFromVirtualKey(0x0D), SDL_SCANCODE_RETURN);
	EXPECT_EQ(plat::ScancodeFromVirtualKey(0x10), SDL_SCANCODE_LSHIFT);
}

TEST_F(WindowTest, ShowCursorDrivesTheCounterToExactlyZeroOrMinusOne)
{
	Create();
	struct SStep
	{
		int  m_iExtraShows; // pushes from elsewhere before the call
		bool m_bVisible;
		int  m_iCounter;
	};
	// Each step starts from the counter the last one left. In the fourth, 0 is pushed up to 3 and
	// brought back to 0; in the fifth, 0 drops to -4 and is raised to -1; in the last, -1 drops to
	// -3 and is raised to 0.
	const SStep steps[] = {{0, false, -1}, {0, false, -1}, {0, true, 0}, {3, true, 0}, {-4, false, -1}, {5, false, -1},
	                       {-2, true, 0}};
	for (const SStep& s : steps)
	{
		// The sign of m_iExtraShows picks which of the two loops runs; with 0 neither does.
		for (int i = 0; i < s.m_iExtraShows; ++i)
			plat::ShowCursor(true);
		for (int i = 0; i > s.m_iExtraShows; --i)
			plat::ShowCursor(false);
		m_Core.ShowCursor(s.m_bVisible);
		EXPECT_EQ(plat::GetCursorCounter(), s.m_iCounter);
		EXPECT_EQ(m_Core.GetCursorVisible(), s.m_bVisible);
		EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, s.m_bVisible);
	}
}

TEST_F(WindowTest, PumpWithoutAnyWindowReturnsAtOnce)
{
	// GetHandle has not been called, so there is no window; the pump has to return instead of
	// waiting for a message.
	m_Core.PumpMessages();
	EXPECT_FALSE(m_Core.GetQuit());
	// A null handle stands for the current window, and without one the post reports failure.
	EXPECT_FALSE(plat::PostCloseRequest(nullptr)) << "there is no window to close";
}
