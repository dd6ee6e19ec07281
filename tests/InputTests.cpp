// InputTests.cpp -- the input plugin fed through the real message pump and real SDL virtual
// joysticks: key and button edges, focus loss, the mouse table, slots, axes and the hat.
#include "engine/mxCCore.h"
#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginWindow.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "tests/TestSupport.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

using plat::VK_A;
using plat::VK_ESCAPE;
using plat::VK_SHIFT;

// Core, window and input wired as the application wires them; Frame() is the start of one
// application frame: input Update, then the pump.
class InputTest : public test::EngineTest
{
protected:
	void SetUp() override
	{
		m_Core.Init(4, 8, 16, 4, 4, 16, 4);
		m_Core.SetName("Floebrawl");
		m_Core.SetWidth(800);
		m_Core.SetHeight(600);
		ASSERT_TRUE(m_Window.Init());
		// PadCount is virtual and is asked here, not in a constructor, so a derived fixture's
		// override takes effect. The pads are attached before m_Input.Init runs.
		plat::AttachVirtualPads(PadCount());
		m_pHandle = m_Window.GetHandle();
		ASSERT_NE(m_pHandle, nullptr);
		m_Core.SetWindowHandle(m_pHandle);
		ASSERT_TRUE(m_Input.Init());
		// From here on, messages pumped for the window go to the input plugin. Without the hook,
		// posted keys would not reach it.
		m_Window.SetMessageHandler(m_Input.GetMessageHook());
		// The second Update clears any edge the first one picked up, so tests start with nothing
		// pressed.
		m_Input.Update();
		m_Input.Update();
	}
	void TearDown() override
	{
		// The default handler goes back in before the plugin shuts down, so the window's closing
		// messages have somewhere valid to go. InitAndShutdownLog shuts m_Input down itself, which
		// makes the Shutdown here a second call in that test.
		m_Window.SetMessageHandler(plat::DefaultWindowProcedure);
		m_Input.Shutdown();
		plat::DetachVirtualPads();
		m_Window.Destroy();
		m_Window.Shutdown();
		m_Core.Shutdown();
	}
	virtual uint32_t PadCount() const { return 0; }

	void Frame()
	{
		// Update first retires the last frame's presses and polls the pads, then the pump brings
		// in new key and mouse messages. In the opposite order Update would wipe the presses
		// before a test could read them.
		m_Input.Update();
		m_Core.PumpMessages();
	}
	// Posts the message and returns; the key state changes when Frame next pumps. The assertion
	// leaves just this helper on failure, so the test goes on with the failure recorded.
	void Key(uint32_t key, bool down, bool repeat = false) { ASSERT_TRUE(plat::PostKey(m_pHandle, key, down, repeat)); }

	mxCCore            m_Core;
	mxCPluginWindow    m_Window;
	mxCPluginInput     m_Input;
	plat::WindowHandle m_pHandle = nullptr;
};

TEST_F(InputTest, InitAndShutdownLog)
{
	EXPECT_EQ(mxCPluginInput::GetInstance(), &m_Input);
	EXPECT_NE(test::ReadText("mxLog.txt").find("Initializing mxCPluginInput\n"), std::string::npos);
	m_Input.Shutdown();
	EXPECT_NE(test::ReadText("mxLog.txt").find("Shutting down mxCPluginInput\n"), std::string::npos);
	EXPECT_EQ(mxCPluginInput::GetInstance(), nullptr);
}

TEST_F(InputTest, AKeyReadsPressedOnlyInTheFrameItWentDown)
{
	struct SStep
	{
		const char* m_szWhat;
		int         m_iPost; // 1 down, 2 auto-repeat, 3 up, 4 down and up, 0 nothing
		bool        m_bPressed, m_bDown;
	};
	// Each row is one frame and builds on the state left by the row before. A repeat is a down
	// message for a key already held, so it keeps the key down without a new press. A tap puts
	// down and up into one pump: the press is still reported although the key is no longer down.
	const SStep steps[] = {
		{"goes down", 1, true, true},          {"held", 0, false, true},
		{"auto-repeat", 2, false, true},       {"released", 3, false, false},
		{"idle", 0, false, false},             {"tapped within one frame", 4, true, false},
		{"after the tap", 0, false, false},
	};
	for (const SStep& s : steps)
	{
		if (s.m_iPost == 1 || s.m_iPost == 4)
			Key(VK_A, true);
		if (s.m_iPost == 2)
			Key(VK_A, true, true);
		if (s.m_iPost == 3 || s.m_iPost == 4)
			Key(VK_A, false);
		Frame();
		EXPECT_EQ(m_Input.IsKeyPressed(VK_A), s.m_bPressed) << s.m_szWhat;
		EXPECT_EQ(m_Input.IsKeyDown(VK_A), s.m_bDown) << s.m_szWhat;
	}
	EXPECT_FALSE(m_Input.IsKeyPressed(0x1000)) << "codes beyond the table read as released";
}

TEST_F(InputTest, ShiftEscapeIsTheQuitChordAndEscapeAloneIsNot)
{
	auto chord = [this] { return m_Input.IsKeyPressed(VK_ESCAPE) && m_Input.IsKeyDown(VK_SHIFT); };
	Key(VK_ESCAPE, true);
	Frame();
	EXPECT_FALSE(chord());
	// Escape must come up first, since a further down on a held key would not be a new press.
	// Shift goes down in the same frame, which leaves the chord incomplete until Escape follows.
	Key(VK_ESCAPE, false);
	Key(VK_SHIFT, true);
	Frame();
	EXPECT_FALSE(chord());
	Key(VK_ESCAPE, true);
	Frame();
	EXPECT_TRUE(chord());
	Frame();
	EXPECT_FALSE(chord()) << "Escape is pressed in one frame only";
}

TEST_F(InputTest, UpdateTwiceInOneFrameDiscardsEveryPress)
{
	Key(VK_A, true);
	ASSERT_TRUE(plat::PostMouseButton(m_pHandle, plat::VK_LBUTTON, true));
	Frame();
	ASSERT_TRUE(m_Input.IsKeyPressed(VK_A));
	// An Update with no pump after it removes the press but leaves the held state, so the key
	// still reads down.
	m_Input.Update();
	EXPECT_FALSE(m_Input.IsKeyPressed(VK_A));
	EXPECT_TRUE(m_Input.IsKeyDown(VK_A));
	EXPECT_FALSE(m_Input.IsMouseButtonPressed(plat::VK_LBUTTON));
}

TEST_F(InputTest, KeysPressedWhileInactiveAreIgnoredAndActivationStartsFromNothing)
{
	Key(VK_A, true);
	Frame();
	ASSERT_TRUE(m_Input.IsKeyDown(VK_A));

	ASSERT_TRUE(plat::PostFocus(m_pHandle, false));
	Frame();
	EXPECT_EQ(m_Core.GetActive(), 0);
	// This second key goes down while the window is inactive and gets no up message. It must still
	// read as up once focus returns.
	Key(plat::VK_A + 1, true);
	Frame();
	EXPECT_FALSE(m_Input.IsKeyDown(VK_A)) << "losing focus releases everything";
	EXPECT_FALSE(m_Input.IsKeyPressed(plat::VK_A + 1)) << "keys are not seen while inactive";

	ASSERT_TRUE(plat::PostFocus(m_pHandle, true));
	Frame();
	EXPECT_FALSE(m_Input.IsKeyDown(plat::VK_A + 1));
	// No up was posted for this key either. It counts as newly pressed because losing focus
	// cleared its held state.
	Key(VK_A, true);
	Frame();
	EXPECT_TRUE(m_Input.IsKeyPressed(VK_A));
}

TEST_F(InputTest, MouseButtonsUseTheirVirtualKeyCodesAndTheWheelCountsNotches)
{
	const uint32_t buttons[] = {plat::VK_LBUTTON, plat::VK_RBUTTON, plat::VK_MBUTTON, plat::VK_XBUTTON1,
	                            plat::VK_XBUTTON2};
	for (uint32_t b : buttons)
	{
		ASSERT_TRUE(plat::PostMouseButton(m_pHandle, b, true));
		Frame();
		EXPECT_TRUE(m_Input.IsMouseButtonPressed(b)) << b;
		EXPECT_TRUE(m_Input.IsMouseButtonDown(b)) << b;
		ASSERT_TRUE(plat::PostMouseButton(m_pHandle, b, false));
		Frame();
		EXPECT_FALSE(m_Input.IsMouseButtonDown(b)) << b;
	}
	EXPECT_FALSE(m_Input.IsMouseButtonDown(3));

	ASSERT_TRUE(plat::PostMouseWheel(m_pHandle, 2));
	// The wheel message is pumped ahead of Frame so that the Update inside Frame already sees the
	// new position. The following Frame has no movement to report, so the delta falls back to 0.
	m_Core.PumpMessages();
	Frame();
	EXPECT_EQ(m_Input.GetWheelPosition(), 2);
	EXPECT_EQ(m_Input.GetWheelDelta(), 2);
	Frame();
	EXPECT_EQ(m_Input.GetWheelDelta(), 0);

	// A wheel delta of -200 units is -1 notch: the division truncates toward zero.
	plat::SMessage wheel;
	// The message is built by hand because the posting helper takes whole notches. With 120 units
	// to a notch, -200 gives -1, so the position goes from 2 to 1; rounding down would give -2 and
	// a position of 0.
	wheel.m_pWindow = m_pHandle;
	wheel.m_eType = plat::MSG_MOUSEWHEEL;
	wheel.m_iWheel = -200;
	plat::DispatchMessage(wheel);
	EXPECT_EQ(m_Input.GetWheelPosition(), 1);
}

TEST_F(InputTest, MousePositionIsClampedToTheClientArea)
{
	// The real pointer can be anywhere, so the test checks the 800 by 600 bounds set in SetUp and
	// not an exact place.
	Frame();
	EXPECT_GE(m_Input.GetMouseX(), 0);
	EXPECT_LE(m_Input.GetMouseX(), 800);
	EXPECT_GE(m_Input.GetMouseY(), 0);
	EXPECT_LE(m_Input.GetMouseY(), 600);
}

TEST_F(InputTest, WithoutPadsNoSlotIsFilledAndEmptySlotsReadCentred)
{
	EXPECT_EQ(m_Input.GetJoystickCount(), plat::GetJoystickIdCount());
	// The loop starts after the slots that real devices on the machine may occupy, and runs one
	// past pad number 7 to cover an index beyond the last slot.
	for (uint32_t i = m_Input.GetJoystickCount(); i < 9; ++i)
	{
		const mxCPluginInput::CJoystick& j = m_Input.GetJoystick(i);
		EXPECT_EQ(j.GetPOV(), 65535u) << "an empty slot's hat must not read as 'forward'";
		EXPECT_EQ(j.GetAxis(0), 0.0f);
		EXPECT_FALSE(j.IsButtonPressed(0));
	}
}

// ---- Joysticks -----------------------------------------------------------------------------

class JoystickTest : public InputTest
{
protected:
	uint32_t PadCount() const override { return 2; }
	// Returns a reference, so a dead zone set through it changes the plugin's own slot.
	mxCPluginInput::CJoystick& Pad(uint32_t i) { return m_Input.GetJoystick(i); }
};

TEST_F(JoystickTest, VirtualPadsTakeTheFirstSlotsAsGamepads)
{
	ASSERT_EQ(plat::GetVirtualPadCount(), 2u);
	// Real joysticks may add to the count, so 2 is a lower bound. The virtual pads must still hold
	// slots 0 and 1.
	ASSERT_GE(m_Input.GetJoystickCount(), 2u);
	for (uint32_t i = 0; i < 2; ++i)
	{
		EXPECT_EQ(Pad(i).GetDeviceId(), i);
		EXPECT_TRUE(Pad(i).GetCaps().m_bGamepad);
		EXPECT_EQ(Pad(i).GetButtonCount(), 17u);
		EXPECT_EQ(Pad(i).GetAxisCount(), 5u);
		EXPECT_EQ(Pad(i).GetPOV(), 65535u);
		EXPECT_EQ(Pad(i).GetAxis(0), 0.0f);
		EXPECT_EQ(Pad(i).GetAxis(2), 0.0f) << "released triggers read centred";
	}
}

TEST_F(JoystickTest, ButtonEdgesFollowThePolls)
{
	for (uint32_t b : {0u, 1u, 2u, 7u})
	{
		ASSERT_TRUE(plat::SetVirtualPadButton(1, b, true));
		Frame();
		EXPECT_TRUE(Pad(1).IsButtonPressed(b)) << b;
		EXPECT_TRUE(Pad(1).IsButtonDown(b)) << b;
		EXPECT_FALSE(Pad(0).IsButtonPressed(b)) << "only the driven pad sees it";
		// Nothing was changed on the pad, so this poll sees the same button state as the last one:
		// still down, no longer pressed.
		Frame();
		EXPECT_FALSE(Pad(1).IsButtonPressed(b)) << b;
		EXPECT_TRUE(Pad(1).IsButtonDown(b)) << b;
		ASSERT_TRUE(plat::SetVirtualPadButton(1, b, false));
		Frame();
		EXPECT_FALSE(Pad(1).IsButtonDown(b)) << b;
	}
	// A pad has 17 buttons numbered 0 to 16, which makes 17 the first number to be refused.
	EXPECT_FALSE(plat::SetVirtualPadButton(1, 17, true));
	EXPECT_FALSE(plat::SetVirtualPadButton(2, 0, true)) << "only two pads were attached";
}

TEST_F(JoystickTest, ButtonHeldThroughAFocusLossStaysUpUntilPressedAnew)
{
	ASSERT_TRUE(plat::SetVirtualPadButton(0, 0, true));
	Frame();
	ASSERT_TRUE(Pad(0).IsButtonDown(0));
	ASSERT_TRUE(plat::PostFocus(m_pHandle, false));
	// Two frames are needed: the first polls the pad before its pump delivers the focus loss, and
	// the second polls with the window inactive. The same holds for the two frames after focus
	// comes back.
	Frame();
	Frame();
	EXPECT_FALSE(Pad(0).IsButtonDown(0));
	ASSERT_TRUE(plat::PostFocus(m_pHandle, true));
	Frame();
	Frame();
	EXPECT_FALSE(Pad(0).IsButtonDown(0)) << "the reference mask still holds the bit: no edge";
	// The button has to be seen up for one poll before going down again, since a press is a change
	// between polls.
	ASSERT_TRUE(plat::SetVirtualPadButton(0, 0, false));
	Frame();
	ASSERT_TRUE(plat::SetVirtualPadButton(0, 0, true));
	Frame();
	EXPECT_TRUE(Pad(0).IsButtonPressed(0));
}

TEST_F(JoystickTest, DPadIsThePointOfViewHat)
{
	// Eight directions in steps of 45 degrees, counted in hundredths of a degree, then the centred
	// value. Centred is 65535 and not 0, because 0 is the forward direction.
	const uint32_t povs[] = {0, 4500, 9000, 13500, 18000, 22500, 27000, 31500, 65535};
	for (uint32_t pov : povs)
	{
		ASSERT_TRUE(plat::SetVirtualPadPOV(0, pov));
		Frame();
		EXPECT_EQ(Pad(0).GetPOV(), pov);
	}
}

TEST_F(JoystickTest, DeadZoneRescalesAxes)
{
	struct SCase
	{
		float    m_fDeadZone;
		uint32_t m_uRaw;
		float    m_fAxis;
	};
	// The deflection v is the distance from raw 32767 scaled to -1..1, and the expected reading is
	// (|v| - zone) / (1 - zone) with the sign of v. Raw 54066 is 21299 steps from centre, so v is
	// about 0.65 and (0.65 - 0.3) / 0.7 gives 0.5.
	const SCase cases[] = {
		{0.3f, 32767, 0.0f},  {0.3f, 65535, 1.0f},  {0.3f, 0, -1.0f},
		// v = 0.65 is halfway between the dead zone's edge and full deflection.
		{0.3f, 54066, 0.5f},  {0.3f, 11468, -0.5f},
		{0.3f, 42597, 0.0f}, // v = 0.3: the edge itself is still centre
		{0.0f, 49150, 0.5f},  {0.0f, 32767, 0.0f},
		{1.0f, 65535, 0.0f}, // everything is centre
	};
	for (const SCase& c : cases)
	{
		Pad(0).SetDeadZone(c.m_fDeadZone);
		// Axis 2 is left out because the triggers share it; it has its own test below.
		for (uint32_t axis : {0u, 1u, 3u, 4u})
			ASSERT_TRUE(plat::SetVirtualPadAxis(0, axis, c.m_uRaw));
		Frame();
		for (uint32_t axis : {0u, 1u, 3u, 4u})
			EXPECT_NEAR(Pad(0).GetAxis(axis), c.m_fAxis, 1e-4) << "raw " << c.m_uRaw << " axis " << axis;
	}
	// Dead zones are clamped to 0..1, so -2 is kept as 0 and 5 as 1.
	Pad(0).SetDeadZone(-2.0f);
	EXPECT_EQ(Pad(0).GetDeadZone(), 0.0f);
	Pad(0).SetDeadZone(5.0f);
	EXPECT_EQ(Pad(0).GetDeadZone(), 1.0f);
	EXPECT_EQ(Pad(0).GetAxis(6), 0.0f);
}

TEST_F(JoystickTest, TriggersShareTheZAxis)
{
	// The two ends of the raw range pull one axis in opposite directions, to 1 and to -1.
	ASSERT_TRUE(plat::SetVirtualPadAxis(0, 2, 65535));
	Frame();
	EXPECT_NEAR(Pad(0).GetAxis(2), 1.0f, 1e-3);
	ASSERT_TRUE(plat::SetVirtualPadAxis(0, 2, 0));
	Frame();
	EXPECT_NEAR(Pad(0).GetAxis(2), -1.0f, 1e-3);
}

// The two ranges differ by one value on each side of the centre, so a round trip may move a
// value by one step; the centre and both ends are exact.
TEST(JoystickAxes, SignedAndRawValuesConvertBothWays)
{
	EXPECT_EQ(plat::AxisRawFromSigned(0), 32767u);
	EXPECT_EQ(plat::AxisRawFromSigned(-32768), 0u);
	EXPECT_EQ(plat::AxisRawFromSigned(32767), 65535u);
	// Values outside a range are clamped to its nearest end and do not wrap.
	EXPECT_EQ(plat::AxisRawFromSigned(-100000), 0u);
	EXPECT_EQ(plat::AxisSignedFromRaw(32767), 0);
	EXPECT_EQ(plat::AxisSignedFromRaw(0), -32768);
	EXPECT_EQ(plat::AxisSignedFromRaw(65535), 32767);
	EXPECT_EQ(plat::AxisSignedFromRaw(100000), 32767);
	uint32_t previous = 0;
	for (uint32_t raw = 0; raw <= 65535; ++raw)
	{
		uint32_t back = plat::AxisRawFromSigned(plat::AxisSignedFromRaw(raw));
		// The operands are unsigned, so the smaller is taken from the larger; a plain subtraction
		// could wrap to a huge number.
		ASSERT_LE(back > raw ? back - raw : raw - back, 1u) << raw;
		ASSERT_GE(back, previous) << "monotonic";
		previous = back;
	}
	for (int v = -32768; v <= 32767; ++v)
		ASSERT_LE(std::abs(plat::AxisSignedFromRaw(plat::AxisRawFromSigned(v)) - v), 1) << v;
}

// A user's own mapping from SDL_GAMECONTROLLERCONFIG wins over the built-in one: here it swaps
// the south and east buttons of the virtual pad.
TEST_F(InputTest, UserControllerMappingIsHonoured)
{
	// The fixture has already started the input plugin, and SDL reads the mapping variable as its
	// controller subsystem starts. Everything has to be stopped so that the later Init reads it
	// afresh.
	m_Input.Shutdown();
	plat::DetachVirtualPads();
	// This first pad is attached just to learn its GUID, which the mapping text needs; another pad
	// replaces it for the actual check.
	ASSERT_EQ(plat::AttachVirtualPads(1), 1u);
	ASSERT_TRUE(plat::InitJoysticks());
	char guid[64] = {};
	SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(0), guid, sizeof(guid));
	plat::ShutdownJoysticks();
	plat::DetachVirtualPads();
	ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the mapping list is read when SDL starts it";

	// Mappings name a device without the name checksum that SDL keeps in the GUID.
	std::string id(guid);
	ASSERT_EQ(id.size(), 32u);
	// Characters 4 to 7 of the 32 hex digits are the two checksum bytes, so they are set to zero
	// and the rest of the GUID is kept.
	id.replace(4, 4, "0000");
	// The swap is in a:b1 and b:b0: the driver's button 1 becomes south and its button 0 becomes
	// east.
	std::string mapping = id + ",Swapped pad,a:b1,b:b0,x:b2,y:b3,start:b6,leftx:a0,lefty:a1,";
	setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
	ASSERT_EQ(plat::AttachVirtualPads(1), 1u);
	ASSERT_TRUE(m_Input.Init());
	m_Input.Update();
	ASSERT_GE(m_Input.GetJoystickCount(), 1u);
	EXPECT_STREQ(m_Input.GetJoystick(0).GetCaps().m_szName, "Swapped pad");

	// The driver's button 0 is SDL's south button, which the user's mapping calls east.
	ASSERT_TRUE(plat::SetVirtualPadButton(0, 0, true));
	Frame();
	EXPECT_TRUE(m_Input.GetJoystick(0).IsButtonPressed(1));
	EXPECT_FALSE(m_Input.GetJoystick(0).IsButtonPressed(0));
	// The variable belongs to the whole process, so it is removed to keep later tests on the
	// normal mapping.
	unsetenv("SDL_GAMECONTROLLERCONFIG");
}
