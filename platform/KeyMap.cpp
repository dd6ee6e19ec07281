// KeyMap.cpp -- the one table between SDL scancodes and the engine's virtual-key codes.
//
// Scancodes name physical key positions, so a layout that moves letters (AZERTY) still gives
// the keys at the W/A/S/D positions to player one, as the keyboard layouts intend.
#include "platform/Window.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace plat
{
	namespace
	{
		struct SKeyPair
		{
			SDL_Scancode m_eScancode;
			uint32_t     m_uKey;
		};

		// Where two keys share a code (both Shifts, both Enters) the first one listed is the
		// one that ScancodeFromVirtualKey answers.
		constexpr SKeyPair kFixedKeys[] = {
			{SDL_SCANCODE_RETURN, VK_RETURN},
			{SDL_SCANCODE_ESCAPE, VK_ESCAPE},
			{SDL_SCANCODE_BACKSPACE, VK_BACK},
			{SDL_SCANCODE_TAB, VK_TAB},
			{SDL_SCANCODE_SPACE, VK_SPACE},
			{SDL_SCANCODE_MINUS, VK_OEM_MINUS},
			{SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
			{SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
			{SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
			{SDL_SCANCODE_BACKSLASH, VK_OEM_5},
			{SDL_SCANCODE_NONUSHASH, VK_OEM_5},
			{SDL_SCANCODE_SEMICOLON, VK_OEM_1},
			{SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
			{SDL_SCANCODE_GRAVE, VK_OEM_3},
			{SDL_SCANCODE_COMMA, VK_OEM_COMMA},
			{SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
			{SDL_SCANCODE_SLASH, VK_OEM_2},
			{SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
			{SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
			{SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
			{SDL_SCANCODE_PAUSE, VK_PAUSE},
			{SDL_SCANCODE_INSERT, VK_INSERT},
			{SDL_SCANCODE_HOME, VK_HOME},
			{SDL_SCANCODE_PAGEUP, VK_PRIOR},
			{SDL_SCANCODE_DELETE, VK_DELETE},
			{SDL_SCANCODE_END, VK_END},
			{SDL_SCANCODE_PAGEDOWN, VK_NEXT},
			{SDL_SCANCODE_RIGHT, VK_RIGHT},
			{SDL_SCANCODE_LEFT, VK_LEFT},
			{SDL_SCANCODE_DOWN, VK_DOWN},
			{SDL_SCANCODE_UP, VK_UP},
			{SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
			{SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
			{SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
			{SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
			{SDL_SCANCODE_KP_PLUS, VK_ADD},
			{SDL_SCANCODE_KP_ENTER, VK_RETURN},
			{SDL_SCANCODE_KP_0, VK_NUMPAD0},
			{SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
			{SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
			{SDL_SCANCODE_APPLICATION, VK_APPS},
			{SDL_SCANCODE_LSHIFT, VK_SHIFT},
			{SDL_SCANCODE_RSHIFT, VK_SHIFT},
			{SDL_SCANCODE_LCTRL, VK_CONTROL},
			{SDL_SCANCODE_RCTRL, VK_CONTROL},
			{SDL_SCANCODE_LALT, VK_MENU},
			{SDL_SCANCODE_RALT, VK_MENU},
			{SDL_SCANCODE_LGUI, VK_LWIN},
			{SDL_SCANCODE_RGUI, VK_RWIN},
		};

		// Runs of consecutive scancodes that map to consecutive codes.
		struct SKeyRun
		{
			SDL_Scancode m_eFirst;
			uint32_t     m_uFirstKey;
			int          m_iCount;
		};
		constexpr SKeyRun kKeyRuns[] = {
			{SDL_SCANCODE_A, VK_A, 26},
			{SDL_SCANCODE_1, VK_0 + 1, 9}, // 1..9; 0 follows 9 in SDL's order
			{SDL_SCANCODE_0, VK_0, 1},
			{SDL_SCANCODE_F1, VK_F1, 12},
			{SDL_SCANCODE_F13, VK_F1 + 12, 12},
			{SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 9},
		};

		struct SKeyTable
		{
			std::array<uint32_t, SDL_NUM_SCANCODES> m_auKey = {};
			std::array<int, 256>                    m_aiScancode = {};

			void Add(int scancode, uint32_t key)
			{
				m_auKey[scancode] = key;
				if (key < 256 && m_aiScancode[key] == 0)
					m_aiScancode[key] = scancode;
			}

			SKeyTable()
			{
				for (const SKeyRun& r : kKeyRuns)
					for (int i = 0; i < r.m_iCount; ++i)
						Add(r.m_eFirst + i, r.m_uFirstKey + static_cast<uint32_t>(i));
				for (const SKeyPair& p : kFixedKeys)
					Add(p.m_eScancode, p.m_uKey);
			}
		};

		const SKeyTable& Table()
		{
			static const SKeyTable table;
			return table;
		}
	}

	uint32_t VirtualKeyFromScancode(int scancode)
	{
		if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
			return 0;
		return Table().m_auKey[scancode];
	}

	int ScancodeFromVirtualKey(uint32_t virtualKey)
	{
		if (virtualKey == 0 || virtualKey >= 256)
			return 0;
		return Table().m_aiScancode[virtualKey];
	}
}
