// CSettings.h -- every key of "Settings.xml": its section, name, default, and how its value is used.
//
// The game reads all keys as signed 32-bit integers through CXml, each read adding the key
// with its default when it is missing, so the file written at exit is complete. Values
// outside the documented ranges are passed on unchanged; the Get* conversions below are
// the only narrowing the game applies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CXml;

class CSettings
{
public:
	static constexpr const char* kFileName = "Settings.xml";
	static constexpr int         kPlayerCount = 4;

	// Control methods: 0-3 gamepad slot, 4 and 5 the two keyboard layouts, 6 a computer
	// player (a penguin the game steers through a controller of its own).
	static constexpr int32_t kControlGamepad1 = 0;
	static constexpr int32_t kControlKeyboard1 = 4;
	static constexpr int32_t kControlKeyboard2 = 5;
	static constexpr int32_t kControlComputer = 6;
	static constexpr int32_t kControlMethodCount = 7;

	static constexpr int kWaterQualityCount = 5;
	struct SWaterQuality
	{
		const char* pszName;
		int32_t     iResolution;
	};

	// The values as read. Before any read they hold the defaults.
	int32_t m_iWidth = 800;
	int32_t m_iHeight = 600;
	int32_t m_iFullscreen = 0;
	int32_t m_iVSync = 0;
	int32_t m_iRefreshRate = 60;
	int32_t m_iMultisampleQuality = 0;
	int32_t m_iBrightness = 0;
	int32_t m_aiControlMethod[kPlayerCount] = {0, 1, 2, 3};
	int32_t m_iWaterResolution = 1024;
	int32_t m_iMusicVolume = 100;
	int32_t m_iEffectsVolume = 100;

	// The reads of game start-up, each in the key order the application uses. A read that
	// finds a key keeps the stored value; a missing or unreadable one keeps the default.
	// "graphics": width, height, fullscreen, vsync, refreshrate, multisamplequality.
	void ReadGraphics(CXml& xml);
	// "controlmethod": player1 ... player4, defaults 0 ... 3.
	void ReadControlMethods(CXml& xml);
	// "graphics": brightness (read by the brightness overlay's start-up).
	void ReadBrightness(CXml& xml);
	// "effects": waterresolution (read by the water's start-up).
	void ReadWaterResolution(CXml& xml);
	// "audio": musicvolume, effectsvolume, 0-100 each (read with the sound's start-up).
	void ReadAudio(CXml& xml);
	void ReadAll(CXml& xml);

	// What the engine core gets: sizes and the refresh rate as their low 16 bits, the two
	// flags as their low 8 bits with any non-zero byte meaning on.
	uint16_t GetCoreWidth() const { return static_cast<uint16_t>(m_iWidth); }
	uint16_t GetCoreHeight() const { return static_cast<uint16_t>(m_iHeight); }
	uint16_t GetCoreRefreshRate() const { return static_cast<uint16_t>(m_iRefreshRate); }
	bool     GetCoreFullscreen() const { return static_cast<uint8_t>(m_iFullscreen) != 0; }
	bool     GetCoreVSync() const { return static_cast<uint8_t>(m_iVSync) != 0; }
	// Volumes outside 0-100 are taken as the nearer end.
	int32_t  GetMusicVolume() const { return m_iMusicVolume < 0 ? 0 : (m_iMusicVolume > 100 ? 100 : m_iMusicVolume); }
	int32_t  GetEffectsVolume() const
	{
		return m_iEffectsVolume < 0 ? 0 : (m_iEffectsVolume > 100 ? 100 : m_iEffectsVolume);
	}
	// Only the low 8 bits of the brightness are used: a hand-set 300 behaves as 44.
	uint8_t  GetBrightnessLevel() const { return static_cast<uint8_t>(m_iBrightness); }

	// A window the display can give for the stored size. A size fits when it is positive and
	// some display mode is at least as wide and as high (what the device asks too); one that
	// does not is replaced by the nearest mode, windowed (the desktop mode for a size that is
	// not positive). bChanged tells the caller to say so; the stored values stay as they are.
	struct SMode
	{
		int32_t iWidth = 0;
		int32_t iHeight = 0;
	};
	struct SWindow
	{
		int32_t iWidth = 0;
		int32_t iHeight = 0;
		bool    bFullscreen = false;
		bool    bChanged = false;
	};
	static SWindow FitWindow(int32_t width, int32_t height, bool fullscreen, const std::vector<SMode>& modes,
	                         const SMode& desktop);

	// "player1" ... "player4" for slots 0 ... 3.
	static std::string ControlMethodKey(int slot);
	// A method outside 0-6 (compared unsigned, so negative values are outside too) leaves
	// the player without any control.
	static bool        IsValidControlMethod(int32_t method);
	// The launcher's list text of a method ("Gamepad 1" ... "Keyboard 2 (arrows)", "Computer"), or null.
	static const char* ControlMethodText(int32_t method);
	// Where the launcher's list selects a stored method: the stored one when valid, else
	// the player's default entry.
	static int32_t     LauncherControlSelection(uint32_t stored, int slot);

	// The launcher's water qualities, "Very low" 128 ... "Very high" 2048.
	static const SWaterQuality& WaterQuality(int index);
	// The list position of a stored resolution, or -1 when it is none of the five.
	static int         WaterQualityIndex(uint32_t resolution);
};
