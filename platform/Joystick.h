// Joystick.h -- polled joysticks and gamepads, and the virtual pads that tests and the game's
// automation drive: what the engine asks of the joystick service, on SDL 2.
//
// A joystick id is a number below GetJoystickIdCount(), fixed when InitJoysticks enumerates
// the devices; nothing is enumerated again until the last ShutdownJoysticks. Virtual pads
// come first, then the real devices in SDL's order.
//
// A pad that SDL's game-controller database knows (SDL_GAMECONTROLLERCONFIG included, which
// SDL reads itself and this layer never overrides) reports:
//   buttons  0 south (A), 1 east (B), 2 west (X), 3 north (Y), 4 left shoulder,
//            5 right shoulder, 6 back, 7 start, 8 left stick, 9 right stick, 10 guide,
//            11 misc, 12-15 paddles, 16 touchpad
//   axes     0 left stick X, 1 left stick Y (down is positive), 2 triggers (left trigger
//            toward 65535, right toward 0), 3 right stick Y, 4 right stick X
//   POV      the d-pad, as a hat
// Any other device reports its buttons, its first six axes and its first hat in raw order.
#pragma once

#include <cstdint>

namespace plat
{
	constexpr uint32_t kJoystickMaxButtons = 32;
	constexpr uint32_t kJoystickMaxAxes = 6;
	constexpr uint32_t kPOVCentred = 65535;
	constexpr uint32_t kAxisCentre = 32767;

	// One poll. Axes run 0..65535 with 32767 centred; the POV is hundredths of a degree
	// clockwise from forward, kPOVCentred when the hat is centred.
	struct SJoystickState
	{
		uint32_t m_uButtons = 0; // bit b: button b is held
		uint32_t m_auAxes[kJoystickMaxAxes] = {kAxisCentre, kAxisCentre, kAxisCentre,
		                                       kAxisCentre, kAxisCentre, kAxisCentre};
		uint32_t m_uPOV = kPOVCentred;
	};

	struct SJoystickCaps
	{
		char     m_szName[128] = {};
		uint32_t m_uButtonCount = 0;
		uint32_t m_uAxisCount = 0;
		bool     m_bGamepad = false; // known to the game-controller database
	};

	// Counted: the first call enumerates, the last ShutdownJoysticks closes every device.
	bool InitJoysticks();
	void ShutdownJoysticks();

	uint32_t GetJoystickIdCount();
	// Looks for devices plugged in since the last look: each new one gets the next id (ids
	// of devices pulled out stay, and poll false). Returns the id count.
	uint32_t RescanJoysticks();
	// False, with a centred state, when the id holds no device or it has been unplugged.
	bool PollJoystick(uint32_t id, SJoystickState& state);
	bool GetJoystickCaps(uint32_t id, SJoystickCaps& caps);

	// The engine's axis value of an SDL axis value (-32768..32767) and back. Centre and both
	// ends map exactly; elsewhere a round trip moves a value by at most one step.
	uint32_t AxisRawFromSigned(int value);
	int      AxisSignedFromRaw(uint32_t raw);

	// ---- Virtual pads -------------------------------------------------------------------
	// Attaches count virtual gamepads (at most 8 in all) so that the next InitJoysticks gives
	// them ids 0..count-1. Because nobody holds a virtual pad's focus, this also lets joystick
	// input through while no window is focused, unless SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS
	// says otherwise. Returns the number of pads now attached.
	uint32_t AttachVirtualPads(uint32_t count);
	void     DetachVirtualPads();
	// Pulls one virtual pad out, as a person pulls a cable: its id polls false from now on,
	// the other pads keep their numbers. False for an unknown or already detached pad.
	bool     DetachVirtualPad(uint32_t pad);
	uint32_t GetVirtualPadCount();
	// Drive a pad; the next poll sees the new state. Buttons and axes are numbered as a known
	// pad reports them (above); raw is 0..65535; pov as in SJoystickState (the nearest of the
	// eight d-pad directions is held). False for an unknown pad, button or axis.
	bool SetVirtualPadButton(uint32_t pad, uint32_t button, bool down);
	bool SetVirtualPadAxis(uint32_t pad, uint32_t axis, uint32_t raw);
	bool SetVirtualPadPOV(uint32_t pad, uint32_t pov);
}
