// InputScriptTests.cpp -- the automation input script: what a line may say, how a bad line is
// reported, and that events reach the game in the frame they name through the real pump.
#include "engine/mxCCore.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginWindow.h"
#include "game/CInputScript.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "tests/TestSupport.h"

#include <string>

// Checks input scripts in two stages: text parsed into sorted events or a located error, then
// those events injected into a running core, window and input plugin. The parsing tests need just
// a CInputScript and look at its event list, its error text and the error log. The run fixture
// wires up the engine with two virtual pads. Its tests parse a script first, then step through
// frames, each one injecting the due events before input is updated and messages are pumped. That
// order lets key, pad and close events show up in the frame they name.
class InputScriptParseTest : public test::EngineTest {};

TEST_F(InputScriptParseTest, EveryFormParsesToItsEvent)
{
	const std::string text = "# a comment line\n"
	                         "\n"
	                         "3 key Escape down   # trailing comment\n"
	                         "3 key shift up\n"
	                         "4 key q down\r\n"
	                         "4\tkey Numpad3 up\n"
	                         "5 pad 1 button 7 down\n"
	                         "6 pad 0 axis 1 -1.0\n"
	                         "6 pad 0 axis 0 0\n"
	                         "6 pad 0 axis 0 1\n"
	                         "7 pad 2 hat right\n"
	                         "7 pad 2 hat centre\n"
	                         "9 close";
	CInputScript script;
	ASSERT_TRUE(script.Parse(text.data(), text.size(), "s.txt")) << script.GetError();
	using E = CInputScript;
	struct SWant
	{
		uint32_t    m_uFrame, m_uLine;
		E::EKind    m_eKind;
		uint32_t    m_uPad, m_uCode, m_uValue;
	};
	// Fields an event has no use for are 0, such as the pad of a key. Axis text maps onto the raw
	// range: -1.0 becomes 0, 0 becomes 32767 and 1 becomes 65535. Hat directions are hundredths of
	// a degree, so right is 9000, and 65535 means centred.
	const SWant want[] = {
		{3, 3, E::EK_KEY, 0, 0x1B, 1},        {3, 4, E::EK_KEY, 0, 0x10, 0},
		{4, 5, E::EK_KEY, 0, 0x51, 1},        {4, 6, E::EK_KEY, 0, 0x63, 0},
		{5, 7, E::EK_PADBUTTON, 1, 7, 1},     {6, 8, E::EK_PADAXIS, 0, 1, 0},
		{6, 9, E::EK_PADAXIS, 0, 0, 32767},   {6, 10, E::EK_PADAXIS, 0, 0, 65535},
		{7, 11, E::EK_PADHAT, 2, 0, 9000},    {7, 12, E::EK_PADHAT, 2, 0, 65535},
		{9, 13, E::EK_CLOSE, 0, 0, 0},
	};
	const auto& events = script.GetEvents();
	// This has to stop the test on a mismatch, because the loop below indexes want by the position
	// in events.
	ASSERT_EQ(events.size(), std::size(want));
	for (size_t i = 0; i < events.size(); ++i)
	{
		EXPECT_EQ(events[i].m_uFrame, want[i].m_uFrame) << i;
		EXPECT_EQ(events[i].m_uLine, want[i].m_uLine) << i;
		EXPECT_EQ(events[i].m_eKind, want[i].m_eKind) << i;
		EXPECT_EQ(events[i].m_uPad, want[i].m_uPad) << i;
		EXPECT_EQ(events[i].m_uCode, want[i].m_uCode) << i;
		EXPECT_EQ(events[i].m_uValue, want[i].m_uValue) << i;
	}
}

TEST_F(InputScriptParseTest, LinesOutOfFrameOrderAreSortedKeepingTheFileOrderWithinAFrame)
{
	const std::string text = "5 key A down\n2 key B down\n5 key A up\n2 key B up\n";
	CInputScript script;
	ASSERT_TRUE(script.Parse(text.data(), text.size(), "s.txt"));
	const auto& e = script.GetEvents();
	ASSERT_EQ(e.size(), 4u);
	EXPECT_EQ(e[0].m_uLine, 2u);
	EXPECT_EQ(e[1].m_uLine, 4u);
	EXPECT_EQ(e[2].m_uLine, 1u);
	EXPECT_EQ(e[3].m_uLine, 3u);
}

TEST_F(InputScriptParseTest, AMalformedLineFailsNamingTheFileAndTheLine)
{
	struct SCase
	{
		const char* m_szLine;
		const char* m_szWords; // part of the message
	};
	// 4294967296 is 2 to the power 32, the first value a 32-bit frame number cannot hold. The nan
	// case matters because nan compares false with both bounds, so a test for "below -1 or above
	// 1" would let it through.
	const SCase cases[] = {
		{"x key A down", "not a frame number"},
		{"-1 key A down", "not a frame number"},
		{"99999999999 key A down", "not a frame number"},
		{"4294967296 close", "not a frame number"},
		{"3", "missing"},
		{"3 jump", "unknown event"},
		{"3 key", "F key NAME"},
		{"3 key Space down", "unknown key"},
		{"3 key AB down", "unknown key"},
		{"3 key A pressed", "\"down\" or \"up\""},
		{"3 key A down now", "F key NAME"},
		{"3 pad", "F pad N"},
		{"3 pad 8 button 0 down", "pad number 0-7"},
		{"3 pad x button 0 down", "pad number 0-7"},
		{"3 pad 0 button 17 down", "button number 0-16"},
		{"3 pad 0 button 0", "F pad N button"},
		{"3 pad 0 button 0 sideways", "\"down\" or \"up\""},
		{"3 pad 0 axis 5 0.5", "axis number 0-4"},
		{"3 pad 0 axis 0 1.5", "-1.0 to 1.0"},
		{"3 pad 0 axis 0 nan", "-1.0 to 1.0"},
		{"3 pad 0 axis 0 0.5x", "-1.0 to 1.0"},
		{"3 pad 0 axis 0 inf", "-1.0 to 1.0"},
		{"3 pad 0 hat north", "hat direction"},
		{"3 pad 0 hat", "F pad N hat"},
		{"3 pad 0 wiggle 1", "\"button\", \"axis\" or \"hat\""},
		{"3 close now", "nothing after"},
	};
	for (const SCase& c : cases)
	{
		// The bad line is line 3, behind a comment and a good line.
		std::string  text = std::string("# header\n1 key A down\n") + c.m_szLine + "\n4 close\n";
		CInputScript script;
		EXPECT_FALSE(script.Parse(text.data(), text.size(), "run.script")) << c.m_szLine;
		// A find result of 0 from rfind with position 0 means the message starts with this text,
		// so the file and line must come first.
		EXPECT_EQ(script.GetError().rfind("run.script:3: ", 0), 0u) << script.GetError();
		EXPECT_NE(script.GetError().find(c.m_szWords), std::string::npos) << script.GetError();
		EXPECT_TRUE(script.GetEvents().empty()) << "a failed load leaves nothing to inject";
	}
	EXPECT_NE(test::ReadText("mxError.txt").find("run.script:3: "), std::string::npos);
}

TEST_F(InputScriptParseTest, LoadReadsTheFileAndReportsOneThatIsMissing)
{
	test::WriteText("good.script", "0 key Enter down\n1 key Enter up\n");
	test::WriteText("bad.script", "0 key Enter down\n\n\n1 key Enter sideways\n");
	CInputScript script;
	EXPECT_TRUE(script.Load("good.script")) << script.GetError();
	EXPECT_EQ(script.GetEvents().size(), 2u);
	EXPECT_FALSE(script.Load("bad.script"));
	// The two blank lines count, which puts the bad line at 4.
	EXPECT_EQ(script.GetError().rfind("bad.script:4: ", 0), 0u) << script.GetError();
	EXPECT_FALSE(script.Load("absent.script"));
	EXPECT_EQ(script.GetError().rfind("absent.script: cannot be read", 0), 0u) << script.GetError();
}

// ---- Injection through the real pump -----------------------------------------------------

class InputScriptRunTest : public test::EngineTest
{
protected:
	void SetUp() override
	{
		m_Core.Init(4, 8, 16, 4, 4, 16, 4);
		m_Core.SetName("Floebrawl");
		m_Core.SetWidth(800);
		m_Core.SetHeight(600);
		m_Window.Init();
		// Two pads make pad 1 drivable in the tests below, while pad 5 is one that has to be
		// reported.
		ASSERT_EQ(plat::AttachVirtualPads(2), 2u); // what "--virtual-pads 2" does
		m_Core.SetWindowHandle(m_Window.GetHandle());
		ASSERT_NE(m_Core.GetWindowHandle(), nullptr);
		m_Input.Init();
		m_Window.SetMessageHandler(m_Input.GetMessageHook());
		// An Update drops the presses seen before it, so after the second call no edge from
		// start-up is left for a test to trip over.
		m_Input.Update();
		m_Input.Update();
		for (uint32_t i = 0; i < 8; ++i)
			m_Input.GetJoystick(i).SetDeadZone(0.3f);
	}
	void TearDown() override
	{
		// The hook is taken out first, so messages raised while the window goes away do not reach
		// an input plugin that is already shut down.
		m_Window.SetMessageHandler(plat::DefaultWindowProcedure);
		m_Input.Shutdown();
		plat::DetachVirtualPads();
		m_Window.Destroy();
		m_Window.Shutdown();
		m_Core.Shutdown();
	}
	// The start of one application frame with a script.
	void Frame(uint32_t frame)
	{
		// Injection comes first because Update polls the pads and the pump delivers the window
		// messages. Done later, a pad event would show one frame late.
		m_Script.InjectFrame(frame);
		m_Input.Update();
		m_Core.PumpMessages();
	}

	mxCCore         m_Core;
	mxCPluginWindow m_Window;
	mxCPluginInput  m_Input;
	CInputScript    m_Script;
};

TEST_F(InputScriptRunTest, EventsArriveInTheFrameTheyName)
{
	const std::string text = "2 key Shift down\n"
	                         "3 key Escape down\n"
	                         "3 pad 1 button 0 down\n"
	                         "4 key Escape up\n"
	                         "4 pad 1 axis 0 1.0\n"
	                         "4 pad 1 hat left\n"
	                         "5 pad 1 button 0 up\n"
	                         "5 pad 1 axis 0 -0.2\n"
	                         "7 close\n";
	ASSERT_TRUE(m_Script.Parse(text.data(), text.size(), "run.script"));
	// The close event ends the loop after frame 7. Frame 8 is there so that a missed close fails
	// the checks instead of looping on.
	for (uint32_t f = 0; f <= 8 && !m_Core.GetQuit(); ++f)
	{
		Frame(f);
		const auto& pad = m_Input.GetJoystick(1);
		SCOPED_TRACE("frame " + std::to_string(f));
		EXPECT_EQ(m_Input.IsKeyDown(plat::VK_SHIFT), f >= 2);
		// Escape is held until frame 4, yet it counts as pressed in frame 3 alone.
		EXPECT_EQ(m_Input.IsKeyPressed(plat::VK_ESCAPE), f == 3);
		EXPECT_EQ(m_Input.IsKeyPressed(plat::VK_ESCAPE) && m_Input.IsKeyDown(plat::VK_SHIFT), f == 3);
		EXPECT_EQ(pad.IsButtonPressed(0), f == 3);
		EXPECT_EQ(pad.IsButtonDown(0), f == 3 || f == 4);
		EXPECT_FALSE(m_Input.GetJoystick(0).IsButtonDown(0));
		EXPECT_EQ(pad.GetAxis(0), f == 4 ? 1.0f : 0.0f) << "-0.2 lies inside the dead zone";
		// No line centres the hat again, so left, 27000, stays from frame 4 to the end.
		EXPECT_EQ(pad.GetPOV(), f >= 4 ? 27000u : 65535u);
		EXPECT_EQ(m_Core.GetQuit(), f >= 7);
	}
	EXPECT_TRUE(m_Core.GetQuit());
	EXPECT_TRUE(m_Script.IsFinished());
}

TEST_F(InputScriptRunTest, SkippedFramesStillDeliverTheirEventsAndPadsThatDoNotExistAreReported)
{
	const std::string text = "1 key A down\n2 pad 5 button 0 down\n3 key A up\n";
	ASSERT_TRUE(m_Script.Parse(text.data(), text.size(), "run.script"));
	Frame(0);
	EXPECT_FALSE(m_Input.IsKeyDown(plat::VK_A));
	// This one call has to deliver the events of frames 1 and 2 alike.
	Frame(2); // frame 1 never ran
	EXPECT_TRUE(m_Input.IsKeyPressed(plat::VK_A));
	EXPECT_NE(test::ReadText("mxWarning.txt").find("run.script:2: pad 5 is not a virtual pad (2 attached)"),
	          std::string::npos);
	Frame(3);
	EXPECT_FALSE(m_Input.IsKeyDown(plat::VK_A));
	// The event for the absent pad 5 counts as dealt with once it has been reported, so it does
	// not keep the script unfinished.
	EXPECT_TRUE(m_Script.IsFinished());
}
