// CSettings.cpp -- the settings file's keys and defaults, read through the settings document.
#include "game/CSettings.h"

#include "game/CXml.h"

#include <cstdlib>

namespace
{
	// Fills the settings fields from the XML document and turns stored numbers into what the
	// window and the launcher's lists need. Each read hands CXml the field itself, so the default
	// it already holds is the fallback and a value found replaces it. The static functions touch
	// no fields: they work from their arguments and these two tables, where the index is the
	// stored control method or the list position, so reordering a row changes what saved files
	// mean or what the launcher selects.
	const char* const kControlMethodTexts[CSettings::kControlMethodCount] = {
		"Gamepad 1", "Gamepad 2", "Gamepad 3", "Gamepad 4", "Keyboard 1 (WSAD)", "Keyboard 2 (arrows)",
		"Computer"};

	const CSettings::SWaterQuality kWaterQualities[CSettings::kWaterQualityCount] = {
		{"Very low", 128}, {"Low", 256}, {"Medium", 512}, {"High", 1024}, {"Very high", 2048}};
}

void CSettings::ReadGraphics(CXml& xml)
{
	xml.GetValue("graphics", "width", m_iWidth);
	xml.GetValue("graphics", "height", m_iHeight);
	xml.GetValue("graphics", "fullscreen", m_iFullscreen);
	xml.GetValue("graphics", "vsync", m_iVSync);
	xml.GetValue("graphics", "refreshrate", m_iRefreshRate);
	xml.GetValue("graphics", "multisamplequality", m_iMultisampleQuality);
}

void CSettings::ReadControlMethods(CXml& xml)
{
	for (int slot = 0; slot < kPlayerCount; ++slot)
		xml.GetValue("controlmethod", ControlMethodKey(slot), m_aiControlMethod[slot]);
}

void CSettings::ReadBrightness(CXml& xml)
{
	xml.GetValue("graphics", "brightness", m_iBrightness);
}

void CSettings::ReadWaterResolution(CXml& xml)
{
	xml.GetValue("effects", "waterresolution", m_iWaterResolution);
}

void CSettings::ReadAudio(CXml& xml)
{
	xml.GetValue("audio", "musicvolume", m_iMusicVolume);
	xml.GetValue("audio", "effectsvolume", m_iEffectsVolume);
}

void CSettings::ReadAll(CXml& xml)
{
	ReadGraphics(xml);
	ReadControlMethods(xml);
	ReadBrightness(xml);
	ReadWaterResolution(xml);
	ReadAudio(xml);
}

CSettings::SWindow CSettings::FitWindow(int32_t width, int32_t height, bool fullscreen, const std::vector<SMode>& modes,
                                       const SMode& desktop)
{
	SWindow out{width, height, fullscreen, false};
	// One covering mode is enough, because the requested size is returned and not the mode's:
	// 1000x700 stays 1000x700 on a 1280x1024 mode.
	if (width > 0 && height > 0)
		for (const SMode& m : modes)
			if (m.iWidth >= width && m.iHeight >= height)
				return out;
	// The desktop size is the answer until a usable mode replaces it, so an empty mode list still
	// gives a window.
	out.bFullscreen = false;
	out.bChanged = true;
	out.iWidth = desktop.iWidth;
	out.iHeight = desktop.iHeight;
	if (width <= 0 || height <= 0)
		return out;
	int64_t best = -1;
	for (const SMode& m : modes)
	{
		if (m.iWidth <= 0 || m.iHeight <= 0)
			continue;
		// Widened to 64 bits before subtracting, as the difference of two 32-bit values can
		// overflow. For 2000x1000, a 1280x1024 mode is 720 + 24 = 744 away and 1920x1080 is 80 +
		// 80 = 160, so the latter wins. On a tie the earlier mode stays.
		const int64_t distance = std::abs(int64_t(m.iWidth) - width) + std::abs(int64_t(m.iHeight) - height);
		if (best < 0 || distance < best)
		{
			best = distance;
			out.iWidth = m.iWidth;
			out.iHeight = m.iHeight;
		}
	}
	return out;
}

std::string CSettings::ControlMethodKey(int slot)
{
	return "player" + std::to_string(slot + 1);
}

bool CSettings::IsValidControlMethod(int32_t method)
{
	return static_cast<uint32_t>(method) < static_cast<uint32_t>(kControlMethodCount);
}

const char* CSettings::ControlMethodText(int32_t method)
{
	return IsValidControlMethod(method) ? kControlMethodTexts[method] : nullptr;
}

// A stored 7 for slot 2 selects entry 2, "Gamepad 3".
int32_t CSettings::LauncherControlSelection(uint32_t stored, int slot)
{
	return stored < static_cast<uint32_t>(kControlMethodCount) ? static_cast<int32_t>(stored) : slot;
}

const CSettings::SWaterQuality& CSettings::WaterQuality(int index)
{
	if (index < 0 || index >= kWaterQualityCount)
		index = 3;  // "High", the default resolution
	return kWaterQualities[index];
}

// Only exact matches count: 1000 gives -1, which WaterQuality would turn into "High".
int CSettings::WaterQualityIndex(uint32_t resolution)
{
	for (int i = 0; i < kWaterQualityCount; ++i)
		if (static_cast<uint32_t>(kWaterQualities[i].iResolution) == resolution)
			return i;
	return -1;
}
