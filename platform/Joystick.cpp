// Joystick.cpp -- joystick enumeration, polling and virtual pads on SDL 2.
#include "platform/Joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat
{
	namespace
	{
		// The classic button order of a known pad, by SDL's controller button.
		constexpr SDL_GameControllerButton kGamepadButtons[] = {
			SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
			SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
			SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
			SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
			SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
			SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
			SDL_CONTROLLER_BUTTON_PADDLE1,    SDL_CONTROLLER_BUTTON_PADDLE2,
			SDL_CONTROLLER_BUTTON_PADDLE3,    SDL_CONTROLLER_BUTTON_PADDLE4,
			SDL_CONTROLLER_BUTTON_TOUCHPAD,
		};
		constexpr uint32_t kGamepadButtonCount = sizeof(kGamepadButtons) / sizeof(kGamepadButtons[0]);
		// Both triggers share one axis, hence five and not SDL's six; the sixth slot of a
		// gamepad's state stays centred.
		constexpr uint32_t kGamepadAxisCount = 5;

		// One slot per joystick id. A device that has been unplugged keeps its slot, so the ids
		// after it do not shift.
		struct SDevice
		{
			int                 m_iDeviceIndex = -1; // SDL device index at enumeration
			SDL_JoystickID      m_iInstance = -1;
			SDL_GameController* m_pPad = nullptr;
			SDL_Joystick*       m_pStick = nullptr;
			bool                m_bOpenTried = false;
		};

		struct SVirtualPad
		{
			SDL_JoystickID m_iInstance = -1;
			SDL_Joystick*  m_pStick = nullptr;
		};

		int                      g_iUsers = 0;
		std::vector<SDevice>     g_Devices;
		std::vector<SVirtualPad> g_VirtualPads;

		// Opens the device on first use and afterwards only checks that it is still attached. The
		// returned pointer aims into g_Devices, so a later push_back may invalidate it.
		SDevice* Open(uint32_t id)
		{
			if (id >= g_Devices.size())
				return nullptr;
			SDevice& d = g_Devices[id];
			if (!d.m_bOpenTried)
			{
				// Set before trying, so a failed open is not repeated: by then m_iDeviceIndex may
				// belong to another device.
				d.m_bOpenTried = true;
				if (SDL_IsGameController(d.m_iDeviceIndex))
					d.m_pPad = SDL_GameControllerOpen(d.m_iDeviceIndex);
				d.m_pStick = d.m_pPad ? SDL_GameControllerGetJoystick(d.m_pPad) : SDL_JoystickOpen(d.m_iDeviceIndex);
			}
			if (!d.m_pStick || !SDL_JoystickGetAttached(d.m_pStick))
				return nullptr;
			return &d;
		}

		// Opposite directions cancel first, so up, down and right together give 9000, while up
		// with left gives 31500.
		uint32_t POVFromDirections(bool up, bool right, bool down, bool left)
		{
			if (up && down)
				up = down = false;
			if (left && right)
				left = right = false;
			if (up)
				return right ? 4500 : left ? 31500 : 0;
			if (down)
				return right ? 13500 : left ? 22500 : 18000;
			if (right)
				return 9000;
			if (left)
				return 27000;
			return kPOVCentred;
		}

		uint32_t POVFromHat(Uint8 hat)
		{
			return POVFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_RIGHT, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT);
		}

		SVirtualPad* FindPad(uint32_t pad)
		{
			return pad < g_VirtualPads.size() && g_VirtualPads[pad].m_pStick ? &g_VirtualPads[pad] : nullptr;
		}

		// Looks the index up afresh because SDL renumbers device indices when devices come and go;
		// -1 when the instance is gone.
		int DeviceIndexOf(SDL_JoystickID instance)
		{
			for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
				if (SDL_JoystickGetDeviceInstanceID(i) == instance)
					return i;
			return -1;
		}

		void Close(SDevice& d)
		{
			// Closing the controller also releases the joystick obtained from it, so m_pStick is
			// closed only when there is no pad.
			if (d.m_pPad)
				SDL_GameControllerClose(d.m_pPad);
			else if (d.m_pStick)
				SDL_JoystickClose(d.m_pStick);
			d = SDevice();
		}
	}

	// -32768 maps to 0, 0 to 32767 and 32767 to 65535. In between the result is rounded: 16384
	// scales to about 16384.5, rounds to 16385 and gives 49152.
	uint32_t AxisRawFromSigned(int value)
	{
		value = std::clamp(value, -32768, 32767);
		// Two slopes so that SDL's centre 0 lands exactly on the engine's centre 32767.
		double r = value <= 0 ? value * (32767.0 / 32768.0) : value * (32768.0 / 32767.0);
		return static_cast<uint32_t>(32767 + std::lround(r));
	}

	int AxisSignedFromRaw(uint32_t raw)
	{
		// The cap comes before the cast, so a huge raw value cannot turn negative; 65535 gives
		// 32768, which the positive slope brings to 32767.
		int r = static_cast<int>(std::min<uint32_t>(raw, 65535)) - 32767;
		double v = r <= 0 ? r * (32768.0 / 32767.0) : r * (32767.0 / 32768.0);
		return std::clamp(static_cast<int>(std::lround(v)), -32768, 32767);
	}

	bool InitJoysticks()
	{
		if (g_iUsers++ > 0)
			return true;
		if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
		{
			g_iUsers = 0;
			return false;
		}
		// Joysticks are polled; their events would only fill the queue.
		SDL_JoystickEventState(SDL_IGNORE);
		SDL_GameControllerEventState(SDL_IGNORE);
		SDL_JoystickUpdate();

		g_Devices.clear();
		int n = SDL_NumJoysticks();
		// Two passes over the same indices: virtual devices in the first, real ones in the second.
		// With a real device at index 0 and a virtual one at index 1, the virtual one gets id 0.
		for (int pass = 0; pass < 2; ++pass)
			for (int i = 0; i < n; ++i)
				if ((SDL_JoystickIsVirtual(i) != SDL_FALSE) == (pass == 0))
				{
					SDevice d;
					d.m_iDeviceIndex = i;
					d.m_iInstance = SDL_JoystickGetDeviceInstanceID(i);
					g_Devices.push_back(d);
					// Opened now, while the device indices still mean what they meant above.
					Open(static_cast<uint32_t>(g_Devices.size() - 1));
				}
		return true;
	}

	void ShutdownJoysticks()
	{
		// The first test keeps a surplus call from driving the count below zero; the second leaves
		// the devices open while others still use them.
		if (g_iUsers <= 0 || --g_iUsers > 0)
			return;
		for (SDevice& d : g_Devices)
			Close(d);
		g_Devices.clear();
		SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
	}

	uint32_t GetJoystickIdCount()
	{
		return static_cast<uint32_t>(g_Devices.size());
	}

	uint32_t RescanJoysticks()
	{
		if (g_iUsers <= 0)
			return 0;
		SDL_JoystickUpdate();
		for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
		{
			const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
			bool known = false;
			// A device plugged back in has a new instance id, so it counts as new: after id 0 of
			// two is pulled and reconnected, it becomes id 2.
			for (const SDevice& d : g_Devices)
				known = known || d.m_iInstance == instance;
			if (known)
				continue;
			SDevice d;
			d.m_iDeviceIndex = i;
			d.m_iInstance = instance;
			g_Devices.push_back(d);
			Open(static_cast<uint32_t>(g_Devices.size() - 1));
		}
		return static_cast<uint32_t>(g_Devices.size());
	}

	bool PollJoystick(uint32_t id, SJoystickState& state)
	{
		state = SJoystickState();
		if (g_iUsers <= 0)
			return false;
		// With joystick events switched off, this call refreshes the values read below, and the
		// attached check in Open too.
		SDL_JoystickUpdate();
		SDevice* d = Open(id);
		if (!d)
			return false;

		if (d->m_pPad)
		{
			SDL_GameController* p = d->m_pPad;
			for (uint32_t b = 0; b < kGamepadButtonCount; ++b)
				if (SDL_GameControllerGetButton(p, kGamepadButtons[b]))
					state.m_uButtons |= 1u << b;
			state.m_auAxes[0] = AxisRawFromSigned(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX));
			state.m_auAxes[1] = AxisRawFromSigned(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
			// SDL's controller triggers run 0..32767, so their difference fits the signed axis:
			// left fully pulled gives 65535, right fully pulled gives 1, both equally pulled give
			// the centre.
			state.m_auAxes[2] = AxisRawFromSigned(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
			                                      SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
			state.m_auAxes[3] = AxisRawFromSigned(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY));
			state.m_auAxes[4] = AxisRawFromSigned(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX));
			state.m_uPOV = POVFromDirections(SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP),
			                                 SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
			                                 SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
			                                 SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
			return true;
		}

		SDL_Joystick* j = d->m_pStick;
		// SDL reports an error as a negative count, which becomes 0 here; the upper cap keeps the
		// shift below 32 bits.
		uint32_t buttons = std::min<uint32_t>(std::max(SDL_JoystickNumButtons(j), 0), kJoystickMaxButtons);
		for (uint32_t b = 0; b < buttons; ++b)
			if (SDL_JoystickGetButton(j, static_cast<int>(b)))
				state.m_uButtons |= 1u << b;
		uint32_t axes = std::min<uint32_t>(std::max(SDL_JoystickNumAxes(j), 0), kJoystickMaxAxes);
		for (uint32_t a = 0; a < axes; ++a)
			state.m_auAxes[a] = AxisRawFromSigned(SDL_JoystickGetAxis(j, static_cast<int>(a)));
		if (SDL_JoystickNumHats(j) > 0)
			state.m_uPOV = POVFromHat(SDL_JoystickGetHat(j, 0));
		return true;
	}

	bool GetJoystickCaps(uint32_t id, SJoystickCaps& caps)
	{
		caps = SJoystickCaps();
		SDevice* d = Open(id);
		if (!d)
			return false;
		const char* name = d->m_pPad ? SDL_GameControllerName(d->m_pPad) : SDL_JoystickName(d->m_pStick);
		// The buffer starts zeroed and the copy stops one byte short, so a name longer than 127
		// bytes is cut yet still terminated.
		if (name)
			std::strncpy(caps.m_szName, name, sizeof(caps.m_szName) - 1);
		caps.m_bGamepad = d->m_pPad != nullptr;
		if (d->m_pPad)
		{
			caps.m_uButtonCount = kGamepadButtonCount;
			caps.m_uAxisCount = kGamepadAxisCount;
		}
		else
		{
			caps.m_uButtonCount = static_cast<uint32_t>(std::max(SDL_JoystickNumButtons(d->m_pStick), 0));
			caps.m_uAxisCount = static_cast<uint32_t>(std::max(SDL_JoystickNumAxes(d->m_pStick), 0));
		}
		return true;
	}

	// ---- Virtual pads -------------------------------------------------------------------

	uint32_t AttachVirtualPads(uint32_t count)
	{
		// Slots of singly detached pads still count toward the limit of 8. With six slots taken, a
		// request for four adds two.
		for (uint32_t i = 0; i < count && g_VirtualPads.size() < 8; ++i)
		{
			// Each pad holds its own reference on the subsystem, so it can be attached before
			// InitJoysticks and outlives the last ShutdownJoysticks; every detach must give one
			// back.
			if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
				break;
			SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_DEFAULT);
			SDL_VirtualJoystickDesc desc;
			SDL_zero(desc);
			desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
			desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
			desc.naxes = SDL_CONTROLLER_AXIS_MAX;
			desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
			desc.name = "Floebrawl virtual pad";
			int index = SDL_JoystickAttachVirtualEx(&desc);
			SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
			if (!stick)
			{
				if (index >= 0)
					SDL_JoystickDetachVirtual(index);
				SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
				break;
			}
			// A virtual trigger at rest must read as released, which is the axis minimum.
			SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
			SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
			SVirtualPad pad;
			pad.m_iInstance = SDL_JoystickInstanceID(stick);
			pad.m_pStick = stick;
			g_VirtualPads.push_back(pad);
		}
		return static_cast<uint32_t>(g_VirtualPads.size());
	}

	bool DetachVirtualPad(uint32_t pad)
	{
		SVirtualPad* p = FindPad(pad);
		if (!p)
			return false;
		SDL_JoystickClose(p->m_pStick);
		// The lookup must come before SDL_QuitSubSystem, which may drop the last reference and
		// with it SDL's device list.
		const int index = DeviceIndexOf(p->m_iInstance);
		if (index >= 0)
			SDL_JoystickDetachVirtual(index);
		SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
		// The slot stays, empty, so the pads after it do not move up and FindPad refuses this one
		// from now on.
		p->m_pStick = nullptr;
		SDL_JoystickUpdate();
		return true;
	}

	void DetachVirtualPads()
	{
		for (SVirtualPad& pad : g_VirtualPads)
		{
			// Already detached singly; its subsystem reference was given back then and must not be
			// released twice.
			if (!pad.m_pStick)
				continue;
			SDL_JoystickClose(pad.m_pStick);
			int index = DeviceIndexOf(pad.m_iInstance);
			if (index >= 0)
				SDL_JoystickDetachVirtual(index);
			SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
		}
		g_VirtualPads.clear();
	}

	uint32_t GetVirtualPadCount()
	{
		return static_cast<uint32_t>(g_VirtualPads.size());
	}

	bool SetVirtualPadButton(uint32_t pad, uint32_t button, bool down)
	{
		SVirtualPad* p = FindPad(pad);
		if (!p || button >= kGamepadButtonCount)
			return false;
		// The pad's buttons are laid out in SDL's order, so the engine's number goes through the
		// table: button 4 is the left shoulder, which is button 9 to SDL. PollJoystick reads back
		// through the same table.
		return SDL_JoystickSetVirtualButton(p->m_pStick, kGamepadButtons[button], down ? SDL_PRESSED : SDL_RELEASED) == 0;
	}

	bool SetVirtualPadAxis(uint32_t pad, uint32_t axis, uint32_t raw)
	{
		SVirtualPad* p = FindPad(pad);
		if (!p || axis >= kGamepadAxisCount)
			return false;
		int v = AxisSignedFromRaw(raw);
		SDL_Joystick* j = p->m_pStick;
		switch (axis)
		{
		case 0: return SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(v)) == 0;
		case 1: return SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(v)) == 0;
		case 3: return SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, static_cast<Sint16>(v)) == 0;
		case 4: return SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, static_cast<Sint16>(v)) == 0;
		default:
		{
			// The triggers share one axis: each trigger's SDL range runs from -32768 (released)
			// to 32767 (fully pulled).
			int left = std::max(v, 0), right = std::max(-v, 0);
			// Raw 65535 gives v = 32767: the left trigger goes to 32766 and the right stays at
			// -32768. At the centre both rest at -32768. The clamp catches v = -32768, where
			// doubling would give 32768.
			auto toTrigger = [](int t) { return static_cast<Sint16>(std::clamp(t * 2 - 32768, -32768, 32767)); };
			return SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, toTrigger(left)) == 0 &&
			       SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, toTrigger(right)) == 0;
		}
		}
	}

	bool SetVirtualPadPOV(uint32_t pad, uint32_t pov)
	{
		SVirtualPad* p = FindPad(pad);
		if (!p)
			return false;
		bool up = false, right = false, down = false, left = false;
		// Anything from 36000 up, kPOVCentred included, releases all four directions.
		if (pov < 36000)
		{
			// Adding half a sector of 4500 rounds to the nearest direction, and the modulo wraps
			// back to forward: 34000 gives 36250 / 4500 = 8, which becomes 0, up; 2250 already
			// gives 1, up and right.
			switch (((pov + 2250) / 4500) % 8)
			{
			case 0: up = true; break;
			case 1: up = right = true; break;
			case 2: right = true; break;
			case 3: down = right = true; break;
			case 4: down = true; break;
			case 5: down = left = true; break;
			case 6: left = true; break;
			default: up = left = true; break;
			}
		}
		SDL_Joystick* j = p->m_pStick;
		return SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, up) == 0 &&
		       SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, right) == 0 &&
		       SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_DOWN, down) == 0 &&
		       SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, left) == 0;
	}
}
