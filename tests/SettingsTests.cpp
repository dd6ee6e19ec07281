// SettingsTests.cpp -- the keys of "Settings.xml": defaults, the file a first run writes, and how values are used.
#include "game/CSettings.h"
#include "game/CXml.h"
#include "tests/TestSupport.h"

#include <string>

namespace
{
	using test::ReadText;
	using test::WriteText;

	constexpr uint32_t kLoadSave = CXml::kLoad | CXml::kSave;

}

class SettingsTest : public test::EngineTest {};

TEST_F(SettingsTest, FirstRunInAnEmptyDirectoryWritesEveryKeyWithItsDefault)
{
	CSettings settings;
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		settings.ReadAll(xml);
	}
	EXPECT_EQ(settings.m_iWidth, 800);
	EXPECT_EQ(settings.m_iHeight, 600);
	EXPECT_EQ(settings.m_iRefreshRate, 60);
	EXPECT_EQ(settings.m_iFullscreen, 0);
	EXPECT_EQ(settings.m_iVSync, 0);
	EXPECT_EQ(settings.m_iMultisampleQuality, 0);
	EXPECT_EQ(settings.m_iBrightness, 0);
	EXPECT_EQ(settings.m_iWaterResolution, 1024);
	for (int slot = 0; slot < CSettings::kPlayerCount; ++slot)
		EXPECT_EQ(settings.m_aiControlMethod[slot], slot);
	EXPECT_EQ(ReadText("Settings.xml"), test::kFirstRunSettings);

	// A second run reads that file back unchanged and rewrites it identically.
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		CSettings again;
		again.ReadAll(xml);
	}
	EXPECT_EQ(ReadText("Settings.xml"), test::kFirstRunSettings);
}

TEST_F(SettingsTest, StoredValuesAreReadAndUnknownKeysKept)
{
	// What a launcher run leaves: no brightness, players 1 and 2 swapped, one key the game
	// does not know.
	WriteText("Settings.xml", "<?xml version=\"1.0\" ?>\n"
	                          "<controlmethod><player1 value=\"1\"/><player2 value=\"0\"/>"
	                          "<player3 value=\"4\"/><player4 value=\"5\"/></controlmethod>\n"
	                          "<effects><waterresolution value=\"256\"/></effects>\n"
	                          "<graphics><width value=\"1920\"/><height value=\"1080\"/><fullscreen value=\"1\"/>"
	                          "<vsync value=\"1\"/><refreshrate value=\"144\"/><multisamplequality value=\"4\"/>"
	                          "<gamma value=\"7\"/></graphics>\n");
	CSettings settings;
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		settings.ReadAll(xml);
	}
	EXPECT_EQ(settings.m_iWidth, 1920);
	EXPECT_EQ(settings.m_iHeight, 1080);
	EXPECT_TRUE(settings.GetCoreFullscreen());
	EXPECT_TRUE(settings.GetCoreVSync());
	EXPECT_EQ(settings.GetCoreRefreshRate(), 144);
	EXPECT_EQ(settings.m_iMultisampleQuality, 4);
	EXPECT_EQ(settings.m_iWaterResolution, 256);
	const int32_t expectedMethods[] = {1, 0, 4, 5};
	for (int slot = 0; slot < CSettings::kPlayerCount; ++slot)
		EXPECT_EQ(settings.m_aiControlMethod[slot], expectedMethods[slot]);

	const std::string written = ReadText("Settings.xml");
	EXPECT_NE(written.find("    <gamma value=\"7\" />\n"), std::string::npos);
	EXPECT_NE(written.find("    <brightness value=\"0\" />\n"), std::string::npos);  // added by the game
}

TEST_F(SettingsTest, ValuesReachTheEngineNarrowedAsTheCoreTakesThem)
{
	const struct
	{
		int32_t  stored;
		uint16_t size;        // width, height, refresh rate: the low 16 bits
		bool     flag;        // fullscreen, vsync: any non-zero low byte
		uint8_t  brightness;  // the low 8 bits
	} cases[] = {
		{0, 0, false, 0},       {1, 1, true, 1},           {300, 300, true, 44}, {256, 256, false, 0},
		{65536 + 800, 800, true, 32}, {-1, 65535, true, 255}, {2, 2, true, 2},
	};
	for (const auto& c : cases)
	{
		CSettings s;
		s.m_iWidth = s.m_iHeight = s.m_iRefreshRate = c.stored;
		s.m_iFullscreen = s.m_iVSync = s.m_iBrightness = c.stored;
		EXPECT_EQ(s.GetCoreWidth(), c.size) << c.stored;
		EXPECT_EQ(s.GetCoreHeight(), c.size) << c.stored;
		EXPECT_EQ(s.GetCoreRefreshRate(), c.size) << c.stored;
		EXPECT_EQ(s.GetCoreFullscreen(), c.flag) << c.stored;
		EXPECT_EQ(s.GetCoreVSync(), c.flag) << c.stored;
		EXPECT_EQ(s.GetBrightnessLevel(), c.brightness) << c.stored;
	}
}

TEST_F(SettingsTest, HandSetBrightnessIsReadAndKeptAsWritten)
{
	WriteText("Settings.xml", "<graphics><brightness value=\"300\"/></graphics>");
	CSettings settings;
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		settings.ReadBrightness(xml);
	}
	EXPECT_EQ(settings.m_iBrightness, 300);
	EXPECT_EQ(settings.GetBrightnessLevel(), 44);
	EXPECT_NE(ReadText("Settings.xml").find("<brightness value=\"300\" />"), std::string::npos);
}

TEST_F(SettingsTest, MalformedFileGivesDefaultsAndIsReplacedWithThem)
{
	WriteText("Settings.xml", "<graphics><width value=\"1920\"></graphics>");
	CSettings settings;
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		settings.ReadAll(xml);
	}
	EXPECT_EQ(settings.m_iWidth, 800);
	EXPECT_EQ(ReadText("Settings.xml"), test::kFirstRunSettings);
}

TEST_F(SettingsTest, ValueThatIsNotANumberFallsBackToItsDefault)
{
	WriteText("Settings.xml", "<graphics><width value=\"1024.0\"/><height value=\"768\"/></graphics>");
	CSettings settings;
	{
		CXml xml(CSettings::kFileName, kLoadSave);
		settings.ReadGraphics(xml);
	}
	EXPECT_EQ(settings.m_iWidth, 800);
	EXPECT_EQ(settings.m_iHeight, 768);
	EXPECT_NE(ReadText("Settings.xml").find("<width value=\"800\" />"), std::string::npos);
}

TEST(SettingsTables, ControlMethodsKeysAndTexts)
{
	EXPECT_EQ(CSettings::ControlMethodKey(0), "player1");
	EXPECT_EQ(CSettings::ControlMethodKey(3), "player4");

	const struct
	{
		int32_t     method;
		const char* text;
	} methods[] = {
		{-1, nullptr},
		{0, "Gamepad 1"},
		{3, "Gamepad 4"},
		{4, "Keyboard 1 (WSAD)"},
		{5, "Keyboard 2 (arrows)"},
		{6, "Computer"},
		{7, nullptr},
		{INT32_MIN, nullptr},
	};
	for (const auto& m : methods)
	{
		EXPECT_EQ(CSettings::IsValidControlMethod(m.method), m.text != nullptr) << m.method;
		if (m.text)
			EXPECT_STREQ(CSettings::ControlMethodText(m.method), m.text);
		else
			EXPECT_EQ(CSettings::ControlMethodText(m.method), nullptr);
	}

	// The launcher shows a stored method above 6 (a negative one read unsigned included) as
	// the player's own default entry.
	EXPECT_EQ(CSettings::LauncherControlSelection(5, 0), 5);
	EXPECT_EQ(CSettings::LauncherControlSelection(6, 1), 6);
	EXPECT_EQ(CSettings::LauncherControlSelection(7, 2), 2);
	EXPECT_EQ(CSettings::LauncherControlSelection(4294967295u, 3), 3);
}

TEST(SettingsTables, WaterQualities)
{
	const char* const names[] = {"Very low", "Low", "Medium", "High", "Very high"};
	const int32_t     sizes[] = {128, 256, 512, 1024, 2048};
	for (int i = 0; i < CSettings::kWaterQualityCount; ++i)
	{
		EXPECT_STREQ(CSettings::WaterQuality(i).pszName, names[i]);
		EXPECT_EQ(CSettings::WaterQuality(i).iResolution, sizes[i]);
		EXPECT_EQ(CSettings::WaterQualityIndex(static_cast<uint32_t>(sizes[i])), i);
	}
	EXPECT_EQ(CSettings::WaterQualityIndex(1000), -1);
	EXPECT_EQ(CSettings::WaterQualityIndex(0), -1);
}

// The window the game opens for a stored size: as stored when some display mode holds it,
// else the nearest mode, windowed; a size that is not positive gets the desktop mode.
TEST(SettingsTables, WindowSizesTheDisplayCannotGiveFallBackToTheNearestMode)
{
	const std::vector<CSettings::SMode> modes = {{640, 480}, {1024, 768}, {1920, 1080}};
	const CSettings::SMode desktop = {1920, 1080};
	const struct
	{
		int32_t width, height;
		bool    fullscreen;
		int32_t wantWidth, wantHeight;
		bool    wantFullscreen, changed;
	} cases[] = {
	    {800, 600, false, 800, 600, false, false},      // inside a mode: as stored
	    {1024, 768, true, 1024, 768, true, false},      // a listed mode, full screen
	    {400, 300, false, 400, 300, false, false},
	    {-1, 600, false, 1920, 1080, false, true},      // not a size: the desktop
	    {800, 0, true, 1920, 1080, false, true},
	    {100000, 600, false, 1920, 1080, false, true},  // too wide: the nearest, the widest
	    {1280, 1440, true, 1024, 768, false, true},     // higher than every mode: the closest in both sides
	    {2000, 500, false, 1920, 1080, false, true},
	};
	for (const auto& c : cases)
	{
		const CSettings::SWindow w = CSettings::FitWindow(c.width, c.height, c.fullscreen, modes, desktop);
		EXPECT_EQ(w.iWidth, c.wantWidth) << c.width << "x" << c.height;
		EXPECT_EQ(w.iHeight, c.wantHeight) << c.width << "x" << c.height;
		EXPECT_EQ(w.bFullscreen, c.wantFullscreen) << c.width << "x" << c.height;
		EXPECT_EQ(w.bChanged, c.changed) << c.width << "x" << c.height;
	}
	// A display that lists nothing but its desktop mode: 1280 x 720 does not fit 1024 x 768.
	const CSettings::SWindow w = CSettings::FitWindow(1280, 720, true, {{1024, 768}}, {1024, 768});
	EXPECT_TRUE(w.bChanged);
	EXPECT_EQ(w.iWidth, 1024);
	EXPECT_FALSE(w.bFullscreen);
}
