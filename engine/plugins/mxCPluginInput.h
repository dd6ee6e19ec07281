// mxCPluginInput.h -- a per-frame snapshot of the keyboard, the mouse buttons and up to eight
// joysticks, filled by a window-message hook and by polling.
//
// Per frame: Update (before the message pump), then the pump, then queries. "Pressed" is true
// from the moment a key or button goes down until the next Update; "down" while it is held.
#pragma once

#include "platform/Joystick.h"
#include "platform/Window.h"

#include <cstdint>

class mxCPluginInput
{
public:
	static constexpr uint32_t kMaxJoysticks = 8;
	static constexpr uint32_t kKeyCount = 256;
	static constexpr uint32_t kMouseButtonCount = 8;

	struct SKeyState
	{
		uint8_t m_uPressed = 0;
		uint8_t m_uDown = 0;
	};

	// One joystick slot. Buttons and axes beyond what the device reports read as released / 0.
	class CJoystick
	{
	public:
		bool IsButtonPressed(uint32_t button) const
		{
			return button < plat::kJoystickMaxButtons && m_aButtons[button].m_uPressed;
		}
		bool IsButtonDown(uint32_t button) const
		{
			return button < plat::kJoystickMaxButtons && m_aButtons[button].m_uDown;
		}
		// Normalised to [-1, 1], dead zone applied (0 = X, 1 = Y, 2 = Z, 3 = R, 4 = U, 5 = V).
		float GetAxis(uint32_t axis) const { return axis < plat::kJoystickMaxAxes ? m_afAxes[axis] : 0.0f; }
		// Hundredths of a degree clockwise from forward; 65535 when centred.
		uint32_t GetPOV() const { return m_uPOV; }
		// Fraction of the half-range read as centre; kept within [0, 1].
		void     SetDeadZone(float deadZone);
		float    GetDeadZone() const { return m_fDeadZone; }
		uint32_t GetButtonCount() const { return m_uButtonCount; }
		uint32_t GetAxisCount() const { return m_uAxisCount; }
		uint32_t GetDeviceId() const { return m_uDeviceId; }
		// A device sits in the slot and answered the last poll (false once it is pulled out).
		bool     IsConnected() const { return m_bConnected; }
		const plat::SJoystickCaps& GetCaps() const { return m_Caps; }

		// A controller the game drives itself (a computer player's): it reports this many
		// buttons and axes, and Feed takes the place of the device poll. Feed clears the
		// pressed bytes and applies the state exactly as Update applies a poll, so edges,
		// dead zone and scaling are those of a real pad.
		void SetLayout(uint32_t buttonCount, uint32_t axisCount);
		void Feed(const plat::SJoystickState& state);

	private:
		friend class mxCPluginInput;

		void Apply(const plat::SJoystickState& state);

		SKeyState            m_aButtons[plat::kJoystickMaxButtons] = {};
		float                m_afAxes[plat::kJoystickMaxAxes] = {};
		plat::SJoystickState m_LastState = {}; // its button mask is the reference for edges
		plat::SJoystickCaps  m_Caps = {};
		float                m_fDeadZone = 0.0f;
		uint32_t             m_uPOV = plat::kPOVCentred;
		uint32_t             m_uButtonCount = 0;
		uint32_t             m_uAxisCount = 0;
		uint32_t             m_uDeviceId = 0;
		bool                 m_bConnected = false;
	};

	// Set by Init; the message hook is a free function and finds the plugin through it.
	static mxCPluginInput* GetInstance();

	// Always true. Enumerates the joysticks; a pad plugged in later takes the lowest slot
	// that is empty or whose pad was pulled out (at the next Update).
	bool Init();
	void Shutdown();
	// The window procedure to install as the window plugin's message handler.
	plat::WindowProcedure GetMessageHook() const { return &mxCPluginInput::MessageHook; }
	// Once per frame before the pump; also discards every pending press when called between.
	void Update();

	bool IsKeyPressed(uint32_t virtualKey) const { return virtualKey < kKeyCount && m_aKeys[virtualKey].m_uPressed; }
	bool IsKeyDown(uint32_t virtualKey) const { return virtualKey < kKeyCount && m_aKeys[virtualKey].m_uDown; }
	// 1 left, 2 right, 4 middle, 5 and 6 the extra buttons.
	bool IsMouseButtonPressed(uint32_t button) const
	{
		return button < kMouseButtonCount && m_aMouseButtons[button].m_uPressed;
	}
	bool IsMouseButtonDown(uint32_t button) const
	{
		return button < kMouseButtonCount && m_aMouseButtons[button].m_uDown;
	}

	uint32_t GetJoystickCount() const { return m_uJoystickCount; }
	// Slots at or above GetJoystickCount() are empty: nothing pressed, centred. An index
	// beyond the eight slots gets such an empty slot too.
	CJoystick&       GetJoystick(uint32_t index);
	const CJoystick& GetJoystick(uint32_t index) const;

	int32_t GetWheelPosition() const { return m_iWheelPosition; }
	int32_t GetWheelDelta() const { return m_iWheelDelta; }
	int32_t GetMouseX() const { return m_iMouseX; }
	int32_t GetMouseY() const { return m_iMouseY; }
	int32_t GetMouseDeltaX() const { return m_iMouseDeltaX; }
	int32_t GetMouseDeltaY() const { return m_iMouseDeltaY; }

	static intptr_t MessageHook(plat::WindowHandle window, const plat::SMessage& message);

private:
	void Reset();
	void FillSlot(CJoystick& slot, uint32_t id);
	void TakeNewPads();
	void OnMessage(const plat::SMessage& message);
	void SetMouseButton(uint32_t button, bool down);

	plat::WindowProcedure m_pNextProcedure = nullptr;
	SKeyState             m_aKeys[kKeyCount] = {};
	SKeyState             m_aMouseButtons[kMouseButtonCount] = {};
	CJoystick             m_aJoysticks[kMaxJoysticks];
	int32_t               m_iWheelPosition = 0;
	int32_t               m_iPreviousWheelPosition = 0;
	int32_t               m_iWheelDelta = 0;
	int32_t               m_iMouseDeltaX = 0;
	int32_t               m_iMouseDeltaY = 0;
	int32_t               m_iMouseX = 0;
	int32_t               m_iMouseY = 0;
	uint32_t              m_uJoystickCount = 0;
	uint32_t              m_uKnownIds = 0;  // device ids seen so far
	bool                  m_bCursorCapture = false;
	bool                  m_bJoysticksOpen = false;
};
