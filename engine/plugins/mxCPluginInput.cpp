// mxCPluginInput.cpp -- keyboard, mouse-button and joystick state per frame.
#include "engine/plugins/mxCPluginInput.h"

#include "engine/mxCCore.h"
#include "engine/mxLog.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Collects key and mouse-button changes from window messages and polls joysticks, the cursor
	// and the wheel total once per frame. MessageHook is static, so it finds the plugin through
	// this pointer, records the message and passes it on. Update clears the pressed bytes before
	// anything new is recorded, so it must run before the message pump or that frame's presses are
	// lost. Joystick buttons have no messages; Apply finds their edges by comparing two successive
	// states.
	mxCPluginInput* g_pInputPlugin = nullptr;

	// With no core the input counts as active, so messages and polling work without one.
	bool CoreActive()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetActive() != 0 : true;
	}
}

// NaN is caught first because clamp would let it through, and Apply would then turn every axis
// into NaN.
void mxCPluginInput::CJoystick::SetDeadZone(float deadZone)
{
	// Outside [0, 1] the rescaling would shift or flip the axis instead of widening the centre.
	m_fDeadZone = std::isnan(deadZone) ? 0.0f : std::clamp(deadZone, 0.0f, 1.0f);
}

mxCPluginInput* mxCPluginInput::GetInstance()
{
	return g_pInputPlugin;
}

void mxCPluginInput::Reset()
{
	// Has to come before the assignment below, which clears the open flag along with everything
	// else, dead zones included.
	if (m_bJoysticksOpen)
		plat::ShutdownJoysticks();
	// Every slot as freshly made: an empty slot's hat reads centred, not "forward".
	*this = mxCPluginInput();
}

bool mxCPluginInput::Init()
{
	mxLOGCONTEXT;
	mxLog("Initializing mxCPluginInput\n");
	Reset();
	g_pInputPlugin = this;
	m_pNextProcedure = plat::DefaultWindowProcedure;

	m_bJoysticksOpen = plat::InitJoysticks();
	if (!m_bJoysticksOpen)
	{
		mxLOGCONTEXT;
		mxLogWarning("Joysticks are not available: %s\n", plat::LastError());
		return true;
	}
	const uint32_t ids = plat::GetJoystickIdCount();
	for (uint32_t id = 0; id < ids; ++id)
	{
		plat::SJoystickState probe;
		if (!plat::PollJoystick(id, probe) || m_uJoystickCount >= kMaxJoysticks)
			continue;
		// Slots fill without gaps: if ids 0 and 2 answer, they get slots 0 and 1.
		FillSlot(m_aJoysticks[m_uJoystickCount++], id);
	}
	m_uKnownIds = ids;
	return true;
}

void mxCPluginInput::FillSlot(CJoystick& slot, uint32_t id)
{
	// A new device starts from nothing pressed; the game's dead zone stays the slot's.
	const float deadZone = slot.m_fDeadZone;
	slot = CJoystick();
	slot.m_fDeadZone = deadZone;
	slot.m_uDeviceId = id;
	plat::GetJoystickCaps(id, slot.m_Caps);
	slot.m_uButtonCount = slot.m_Caps.m_uButtonCount;
	slot.m_uAxisCount = slot.m_Caps.m_uAxisCount;
	slot.m_bConnected = true;
}

void mxCPluginInput::TakeNewPads()
{
	const uint32_t ids = plat::RescanJoysticks();
	for (uint32_t id = m_uKnownIds; id < ids; ++id)
	{
		plat::SJoystickState probe;
		if (!plat::PollJoystick(id, probe))
			continue;
		// Finds the lowest slot whose pad is gone. With slots 0 and 1 in use and 0 pulled out, the
		// new pad takes 0 and the count stays 2; with both connected it takes 2 and the count
		// grows.
		uint32_t slot = 0;
		while (slot < m_uJoystickCount && m_aJoysticks[slot].m_bConnected)
			++slot;
		if (slot >= kMaxJoysticks)
			break;
		FillSlot(m_aJoysticks[slot], id);
		if (slot >= m_uJoystickCount)
			m_uJoystickCount = slot + 1;
		mxLOGCONTEXT;
		mxLog("Gamepad plugged in: slot %u (%s)\n", slot, m_aJoysticks[slot].m_Caps.m_szName);
	}
	m_uKnownIds = ids > m_uKnownIds ? ids : m_uKnownIds;
}

void mxCPluginInput::Shutdown()
{
	mxLOGCONTEXT;
	mxLog("Shutting down mxCPluginInput\n");
	Reset();
	if (g_pInputPlugin == this)
		g_pInputPlugin = nullptr;
}

void mxCPluginInput::CJoystick::Apply(const plat::SJoystickState& state)
{
	const uint32_t buttons = std::min(m_uButtonCount, plat::kJoystickMaxButtons);
	// Only changed bits touch the buttons, so a held button is pressed once. Pressed bytes are set
	// here but not cleared; Update and Feed do that beforehand.
	if (state.m_uButtons != m_LastState.m_uButtons)
		for (uint32_t b = 0; b < buttons; ++b)
		{
			const uint32_t bit = 1u << b;
			if ((state.m_uButtons ^ m_LastState.m_uButtons) & bit)
			{
				if (state.m_uButtons & bit)
					m_aButtons[b].m_uPressed = m_aButtons[b].m_uDown = 1;
				else
					m_aButtons[b].m_uDown = 0;
			}
		}

	const uint32_t axes = std::min(m_uAxisCount, plat::kJoystickMaxAxes);
	const float    d = m_fDeadZone;
	for (uint32_t a = 0; a < axes; ++a)
	{
		// Raw 0, 32767 and 65534 map to -1, 0 and 1; 65535 lands just above 1, hence the clamp.
		float v = static_cast<float>((static_cast<double>(state.m_auAxes[a]) - 32767.0) / 32767.0);
		v = std::clamp(v, -1.0f, 1.0f);
		// Values outside the dead zone are stretched back to the full range: with d = 0.2, 0.6
		// becomes 0.4 / 0.8 = 0.5. With d = 1 every value ends here as 0, so the division by zero
		// is never reached.
		if (v >= -d && v <= d)
			m_afAxes[a] = 0.0f;
		else if (v > 0.0f)
			m_afAxes[a] = (v - d) / (1.0f - d);
		else
			m_afAxes[a] = (v + d) / (1.0f - d);
	}
	m_uPOV = state.m_uPOV;
	m_LastState = state;
}

void mxCPluginInput::CJoystick::SetLayout(uint32_t buttonCount, uint32_t axisCount)
{
	m_uButtonCount = std::min(buttonCount, plat::kJoystickMaxButtons);
	m_uAxisCount = std::min(axisCount, plat::kJoystickMaxAxes);
}

void mxCPluginInput::CJoystick::Feed(const plat::SJoystickState& state)
{
	for (SKeyState& b : m_aButtons)
		b.m_uPressed = 0;
	Apply(state);
}

mxCPluginInput::CJoystick& mxCPluginInput::GetJoystick(uint32_t index)
{
	static CJoystick s_Empty;
	if (index < kMaxJoysticks)
		return m_aJoysticks[index];
	// Remade on each call, so nothing a caller wrote through an earlier out-of-range reference
	// carries over.
	s_Empty = CJoystick();
	return s_Empty;
}

const mxCPluginInput::CJoystick& mxCPluginInput::GetJoystick(uint32_t index) const
{
	return const_cast<mxCPluginInput*>(this)->GetJoystick(index);
}

void mxCPluginInput::Update()
{
	m_iMouseDeltaX = 0;
	m_iMouseDeltaY = 0;

	// MessageHook records nothing while the core is inactive, so a key released then would stay
	// down for good unless cleared here. The joysticks' last states are kept: a button held
	// throughout the pause reads as up until it is released and pressed again.
	if (!CoreActive())
	{
		for (SKeyState& k : m_aKeys)
			k = SKeyState();
		for (SKeyState& b : m_aMouseButtons)
			b = SKeyState();
		for (uint32_t j = 0; j < m_uJoystickCount; ++j)
			for (uint32_t b = 0; b < std::min(m_aJoysticks[j].m_uButtonCount, plat::kJoystickMaxButtons); ++b)
				m_aJoysticks[j].m_aButtons[b] = SKeyState();
		plat::ReleaseCursorClip();
		return;
	}

	for (SKeyState& k : m_aKeys)
		k.m_uPressed = 0;
	for (SKeyState& b : m_aMouseButtons)
		b.m_uPressed = 0;

	// The delta lasts one frame: a position going from 3 to 5 gives 2, then 0 at the next Update.
	if (m_iWheelPosition != m_iPreviousWheelPosition)
	{
		m_iWheelDelta = m_iWheelPosition - m_iPreviousWheelPosition;
		m_iPreviousWheelPosition = m_iWheelPosition;
	}
	else
		m_iWheelDelta = 0;

	for (uint32_t j = 0; j < m_uJoystickCount; ++j)
		for (SKeyState& b : m_aJoysticks[j].m_aButtons)
			b.m_uPressed = 0;

	if (m_bJoysticksOpen)
		TakeNewPads();

	for (uint32_t j = 0; j < m_uJoystickCount; ++j)
	{
		CJoystick&           slot = m_aJoysticks[j];
		plat::SJoystickState state;
		const bool connected = plat::PollJoystick(slot.m_uDeviceId, state);
		if (slot.m_bConnected && !connected)
		{
			mxLOGCONTEXT;
			mxLog("Gamepad pulled out: slot %u\n", j);
		}
		slot.m_bConnected = connected;
		slot.Apply(state);
	}

	mxCCore* core = mxCCore::GetInstance();
	int      sx = 0, sy = 0;
	plat::GetCursorScreenPosition(sx, sy);
	int16_t ox = 0, oy = 0;
	int     width = 0, height = 0;
	if (core)
	{
		core->GetWindowPosition(ox, oy);
		width = core->GetWidth();
		height = core->GetHeight();
	}
	// The delta is taken between clamped positions, so movement beyond the window edge counts as
	// none. With the window at 100 and 800 wide, a cursor at 1000 reads 800. Without a core both
	// sizes are 0 and the position stays 0.
	const int32_t x = std::clamp(sx - ox, 0, width);
	const int32_t y = std::clamp(sy - oy, 0, height);
	m_iMouseDeltaX = x - m_iMouseX;
	m_iMouseDeltaY = y - m_iMouseY;
	m_iMouseX = x;
	m_iMouseY = y;
}

void mxCPluginInput::SetMouseButton(uint32_t button, bool down)
{
	if (button >= kMouseButtonCount)
		return;
	if (down)
		m_aMouseButtons[button].m_uPressed = m_aMouseButtons[button].m_uDown = 1;
	else
		m_aMouseButtons[button].m_uDown = 0;
}

void mxCPluginInput::OnMessage(const plat::SMessage& message)
{
	using namespace plat;
	switch (message.m_eType)
	{
	case MSG_ACTIVATE:
		if (message.m_uActive != 0)
			Update();
		break;
	case MSG_KEYDOWN:
	case MSG_SYSKEYDOWN:
		// Auto-repeat is skipped so that holding a key gives a single press.
		if (!message.m_bRepeat && message.m_uKey < kKeyCount)
			m_aKeys[message.m_uKey].m_uPressed = m_aKeys[message.m_uKey].m_uDown = 1;
		break;
	case MSG_KEYUP:
	case MSG_SYSKEYUP:
		if (message.m_uKey < kKeyCount)
			m_aKeys[message.m_uKey].m_uDown = 0;
		break;
	case MSG_LBUTTONDOWN: SetMouseButton(VK_LBUTTON, true); break;
	case MSG_LBUTTONUP: SetMouseButton(VK_LBUTTON, false); break;
	case MSG_RBUTTONDOWN: SetMouseButton(VK_RBUTTON, true); break;
	case MSG_RBUTTONUP: SetMouseButton(VK_RBUTTON, false); break;
	case MSG_MBUTTONDOWN: SetMouseButton(VK_MBUTTON, true); break;
	case MSG_MBUTTONUP: SetMouseButton(VK_MBUTTON, false); break;
	case MSG_XBUTTONDOWN:
	case MSG_XBUTTONUP:
		// Extra buttons 1 and 2 become 5 and 6; numbers too large for the table are dropped by
		// SetMouseButton.
		if (message.m_iXButton > 0)
			SetMouseButton(4u + static_cast<uint32_t>(message.m_iXButton), message.m_eType == MSG_XBUTTONDOWN);
		break;
	case MSG_MOUSEWHEEL:
		m_iWheelPosition += message.m_iWheel / 120;
		break;
	default:
		break;
	}
}

intptr_t mxCPluginInput::MessageHook(plat::WindowHandle window, const plat::SMessage& message)
{
	mxCPluginInput*       input = g_pInputPlugin;
	plat::WindowProcedure next = input && input->m_pNextProcedure ? input->m_pNextProcedure
	                                                               : plat::DefaultWindowProcedure;
	// Recorded before forwarding, so the next procedure already sees the new state.
	if (input && CoreActive())
		input->OnMessage(message);
	return next(window, message);
}
