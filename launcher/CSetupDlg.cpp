// CSetupDlg.cpp -- filling the launcher's lists from the settings, and saving the choices.
#include "launcher/CSetupDlg.h"

#include "game/CSettings.h"
#include "launcher/CGameProcess.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
	using plat::EDialogControl;

	// The layout, in dialog units. The lists are filled at run time.
	const plat::SDialogControl kControls[] = {
	    {EDialogControl::Picture, -1, nullptr, 0, 0, 292, 83},
	    {EDialogControl::GroupBox, -1, "Graphics", 6, 84, 144, 84},
	    {EDialogControl::Label, -1, "Resolution", 12, 96, 34, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_RESOLUTION, nullptr, 12, 108, 131, 76},
	    {EDialogControl::Label, -1, "Anti-aliasing Quality", 12, 127, 64, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_ANTIALIASING, nullptr, 12, 137, 131, 76},
	    {EDialogControl::CheckBox, CSetupDlg::IDC_FULLSCREEN, "Fullscreen", 12, 156, 57, 10},
	    {EDialogControl::CheckBox, CSetupDlg::IDC_VSYNC, "Vsync", 78, 156, 48, 10},
	    {EDialogControl::GroupBox, -1, "Control Method", 156, 84, 132, 84},
	    {EDialogControl::Label, -1, "Player 1", 162, 100, 27, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_PLAYER1, nullptr, 198, 97, 82, 36},
	    {EDialogControl::Label, -1, "Player 2", 162, 117, 27, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_PLAYER2, nullptr, 198, 114, 82, 36},
	    {EDialogControl::Label, -1, "Player 3", 162, 135, 27, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_PLAYER3, nullptr, 198, 132, 82, 36},
	    {EDialogControl::Label, -1, "Player 4", 162, 153, 27, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_PLAYER4, nullptr, 198, 151, 82, 36},
	    {EDialogControl::GroupBox, -1, "Advanced", 6, 174, 144, 54},
	    {EDialogControl::Label, -1, "Water Quality", 12, 186, 128, 8},
	    {EDialogControl::DropDown, CSetupDlg::IDC_WATER, nullptr, 12, 198, 132, 12},
	    {EDialogControl::DefaultButton, CSetupDlg::IDC_SAVEANDPLAY, "Save and Play", 156, 174, 132, 30},
	    {EDialogControl::Button, CSetupDlg::IDC_SAVEANDEXIT, "Save and Exit", 156, 210, 60, 18},
	    {EDialogControl::Button, CSetupDlg::IDC_EXIT, "Exit", 228, 210, 60, 18},
	    {EDialogControl::GroupBox, -1, "Sound", 6, 232, 282, 30},
	    {EDialogControl::Label, -1, "Music", 12, 246, 26, 8},
	    {EDialogControl::Slider, CSetupDlg::IDC_MUSICVOLUME, nullptr, 40, 242, 100, 14},
	    {EDialogControl::Label, -1, "Effects", 156, 246, 28, 8},
	    {EDialogControl::Slider, CSetupDlg::IDC_EFFECTSVOLUME, nullptr, 186, 242, 96, 14},
	};

	// Used both on values loaded from the settings and on slider input, so the two volumes stay
	// within 0 to 100: -5 becomes 0 and 150 becomes 100.
	int Percent(int32_t value)
	{
		return value < 0 ? 0 : (value > 100 ? 100 : int(value));
	}

	// InitControls finds the saved mode by comparing these texts, so the wanted mode and the
	// listed ones must both be formatted here.
	std::string ModeText(uint32_t width, uint32_t height, uint32_t refreshRate)
	{
		// Three 32-bit numbers of ten digits each plus the fixed characters come to 41, so 64
		// bytes hold the longest possible text and its terminator.
		char text[64];
		std::snprintf(text, sizeof(text), "%ux%u 32-Bit %uHz", width, height, refreshRate);
		return text;
	}

	// The check boxes show what the game makes of the value: its low byte, non-zero is on.
	bool IsOn(uint32_t value)
	{
		// 256 has a zero low byte and shows as off, while 257 shows as on.
		return static_cast<uint8_t>(value) != 0;
	}
} // namespace

// The banner, painted at build time by icongen.
extern const uint32_t g_uLauncherBannerWidth;
extern const uint32_t g_uLauncherBannerHeight;
// Three bytes a pixel with no padding between rows, since the dialog's MakePicture takes width * 3
// as the row length.
extern const uint8_t g_LauncherBanner[];

CSetupDlg::CSetupDlg(const std::string& settingsPath, const std::string& gamePath) : m_sGamePath(gamePath)
{
	// The launcher writes the file itself, only when and as a button says.
	m_pSettings = std::make_unique<CXml>(settingsPath, CXml::kQuiet);
	// Told apart here because the document itself treats "missing" and "damaged" alike: a
	// missing file is a first start, a damaged one deserves a word before it is replaced.
	// The file is read once, as loading reads it; what does not parse leaves the store empty.
	struct stat info;
	// When stat fails, nothing is loaded and m_bFileUnreadable stays false, so a first start shows
	// the defaults without a warning.
	if (stat(settingsPath.c_str(), &info) == 0)
	{
		std::string bytes;
		// Parsing is tried only when the bytes could be read; a failure of either step sets the
		// flag that OnCommand checks on Exit.
		m_bFileUnreadable = !CXml::ReadFile(settingsPath, bytes) || !m_pSettings->LoadText(bytes.data(), bytes.size());
	}
}

CSetupDlg::~CSetupDlg() = default;

// Rebuilds each list from scratch, so it can run again without doubling entries. The initial value
// of each local is the default that is shown when the settings hold nothing for its key.
void CSetupDlg::InitControls(const SDisplay& display)
{
	CXml& xml = *m_pSettings;
	uint32_t width = 800, height = 600, refreshRate = 60, multisampleQuality = 0;
	xml.GetValue("graphics", "width", width);
	xml.GetValue("graphics", "height", height);
	xml.GetValue("graphics", "refreshrate", refreshRate);
	xml.GetValue("graphics", "multisamplequality", multisampleQuality);

	const std::string wanted = ModeText(width, height, refreshRate);
	m_Resolution = SList();
	m_Modes.clear();
	for (const gfx::DisplayMode& mode : display.Modes)
	{
		// Only X8R8G8B8 modes are listed, which is why ModeText can say "32-Bit" for every entry.
		if (mode.format != gfx::EFormat::X8R8G8B8 || mode.refreshRate < 60)
			continue;
		m_Resolution.Texts.push_back(ModeText(mode.width, mode.height, mode.refreshRate));
		// Pushed in step with the text above: entry i of the list and m_Modes[i] must describe the
		// same mode, because GetMode looks the mode up by the list's index.
		m_Modes.push_back(mode);
		// The test for a negative selection keeps the first match when several modes produce the
		// same text.
		if (m_Resolution.iSelected < 0 && m_Resolution.Texts.back() == wanted)
			m_Resolution.iSelected = int(m_Resolution.Texts.size()) - 1;
	}
	// A saved mode that the display does not offer falls back to the first entry. With no entries
	// the selection stays -1, and SaveSettings then leaves the three resolution keys alone.
	if (m_Resolution.iSelected < 0 && !m_Resolution.Texts.empty())
		m_Resolution.iSelected = 0;

	m_AntiAliasing = SList();
	m_AntiAliasing.Texts.push_back("None");
	// The entry's index is the quality value that gets saved, while its text is one higher. With 4
	// levels the list reads None, 2, 3, 4, and a saved quality of 2 selects "3". With 0 or 1
	// levels only None remains.
	for (uint32_t level = 1; level < display.uMultisampleLevels; ++level)
	{
		m_AntiAliasing.Texts.push_back(std::to_string(level + 1));
		if (m_AntiAliasing.iSelected < 0 && level == multisampleQuality)
			m_AntiAliasing.iSelected = int(level);
	}
	// Reached for a saved quality of 0 and for one beyond the offered levels, such as 5 when there
	// are 4; both show None.
	if (m_AntiAliasing.iSelected < 0)
		m_AntiAliasing.iSelected = 0;

	uint32_t fullscreen = 0, vsync = 0;
	xml.GetValue("graphics", "fullscreen", fullscreen);
	xml.GetValue("graphics", "vsync", vsync);
	m_bFullscreen = IsOn(fullscreen);
	m_bVSync = IsOn(vsync);

	for (int slot = 0; slot < CSettings::kPlayerCount; ++slot)
	{
		// Without a saved method, each player starts from the method whose number equals the slot:
		// 0 for the first player, 3 for the fourth.
		uint32_t method = uint32_t(slot);
		xml.GetValue("controlmethod", CSettings::ControlMethodKey(slot), method);
		SList& list = m_aPlayers[slot];
		list = SList();
		for (int32_t entry = 0; entry < CSettings::kControlMethodCount; ++entry)
			list.Texts.push_back(CSettings::ControlMethodText(entry));
		list.iSelected = CSettings::LauncherControlSelection(method, slot);
	}

	int32_t music = 100, effects = 100;
	xml.GetValue("audio", "musicvolume", music);
	xml.GetValue("audio", "effectsvolume", effects);
	m_iMusicVolume = Percent(music);
	m_iEffectsVolume = Percent(effects);

	uint32_t waterResolution = 1024;
	xml.GetValue("effects", "waterresolution", waterResolution);
	m_Water = SList();
	for (int i = 0; i < CSettings::kWaterQualityCount; ++i)
		m_Water.Texts.push_back(CSettings::WaterQuality(i).pszName);
	// The list works with an index but the file stores a resolution; SaveSettings turns the index
	// back through WaterQuality.
	m_Water.iSelected = CSettings::WaterQualityIndex(waterResolution);

	std::string notes;
	if (m_bFileUnreadable)
		notes = std::string(CSettings::kFileName) +
		        " could not be read, so the defaults are shown. Saving replaces the file with these settings.";
	if (m_Resolution.Texts.empty())
		notes += std::string(notes.empty() ? "" : "\n") +
		         "No display mode of 60 Hz or more was found; saving keeps the resolution as it is.";
	if (!display.Problem.empty())
		notes += std::string(notes.empty() ? "" : "\n") + display.Problem;
	m_sStartupNotes = notes;
	SetMessage(notes, false);
}

// The one place that maps a control id to its list, shared by GetList and Select. Returns null for
// an id that is not a list, so callers must check.
CSetupDlg::SList* CSetupDlg::FindList(int id)
{
	switch (id)
	{
	case IDC_RESOLUTION:
		return &m_Resolution;
	case IDC_ANTIALIASING:
		return &m_AntiAliasing;
	case IDC_WATER:
		return &m_Water;
	default:
		for (int slot = 0; slot < 4; ++slot)
			if (id == kPlayerListIds[slot])
				return &m_aPlayers[slot];
		return nullptr;
	}
}

const CSetupDlg::SList* CSetupDlg::GetList(int id) const
{
	// Dropping const is harmless here because FindList only picks an address, and the result
	// becomes const again on return.
	return const_cast<CSetupDlg*>(this)->FindList(id);
}

bool CSetupDlg::Select(int id, int index)
{
	SList* list = FindList(id);
	// -1 is accepted and clears the selection; with three entries the valid range is -1 to 2. The
	// size is cast to int because comparing -1 with an unsigned size would turn it into a huge
	// number and reject it.
	if (!list || index < -1 || index >= int(list->Texts.size()))
		return false;
	list->iSelected = index;
	return true;
}

bool CSetupDlg::SetCheck(int id, bool checked)
{
	if (id == IDC_FULLSCREEN)
		m_bFullscreen = checked;
	else if (id == IDC_VSYNC)
		m_bVSync = checked;
	else
		return false;
	return true;
}

// A value out of range is clamped and still counts as success; false means only that the id is not
// a slider.
bool CSetupDlg::SetValue(int id, int value)
{
	if (id == IDC_MUSICVOLUME)
		m_iMusicVolume = Percent(value);
	else if (id == IDC_EFFECTSVOLUME)
		m_iEffectsVolume = Percent(value);
	else
		return false;
	return true;
}

int CSetupDlg::GetValue(int id) const
{
	return id == IDC_MUSICVOLUME ? m_iMusicVolume : id == IDC_EFFECTSVOLUME ? m_iEffectsVolume : -1;
}

bool CSetupDlg::GetCheck(int id) const
{
	return id == IDC_FULLSCREEN ? m_bFullscreen : id == IDC_VSYNC ? m_bVSync : false;
}

const gfx::DisplayMode* CSetupDlg::GetMode(int index) const
{
	// An index of -1, meaning nothing selected, gives null, which SaveSettings relies on to skip
	// the resolution. The pointer refers into m_Modes and is invalid once InitControls fills that
	// list again.
	return index >= 0 && index < int(m_Modes.size()) ? &m_Modes[size_t(index)] : nullptr;
}

// Changes only the document in memory; WriteFile must follow for the choices to reach the disk. A
// list with nothing selected is skipped, so its keys keep the value they had.
void CSetupDlg::SaveSettings()
{
	CXml& xml = *m_pSettings;
	if (const gfx::DisplayMode* mode = GetMode(m_Resolution.iSelected))
	{
		xml.SetValue("graphics", "width", mode->width);
		xml.SetValue("graphics", "height", mode->height);
		xml.SetValue("graphics", "refreshrate", mode->refreshRate);
	}
	if (m_AntiAliasing.iSelected >= 0)
		xml.SetValue("graphics", "multisamplequality", uint32_t(m_AntiAliasing.iSelected));
	xml.SetValue("graphics", "fullscreen", uint32_t(m_bFullscreen ? 1 : 0));
	xml.SetValue("graphics", "vsync", uint32_t(m_bVSync ? 1 : 0));
	for (int slot = 0; slot < CSettings::kPlayerCount; ++slot)
		if (m_aPlayers[slot].iSelected >= 0)
			xml.SetValue("controlmethod", CSettings::ControlMethodKey(slot), uint32_t(m_aPlayers[slot].iSelected));
	if (m_Water.iSelected >= 0)
		xml.SetValue("effects", "waterresolution", uint32_t(CSettings::WaterQuality(m_Water.iSelected).iResolution));
	xml.SetValue("audio", "musicvolume", uint32_t(m_iMusicVolume));
	xml.SetValue("audio", "effectsvolume", uint32_t(m_iEffectsVolume));
}

bool CSetupDlg::WriteFile(std::string& error)
{
	// The document writes a complete new file and renames it over the old one.
	std::string reason;
	if (!m_pSettings->Save(reason))
	{
		error =
		    std::string(CSettings::kFileName) + " could not be saved (" + reason + "). The file on disk is unchanged.";
		return false;
	}
	// The file now comes from this document, so it no longer needs protecting: if the game then
	// fails to start, a later Exit may write the file again.
	m_bFileUnreadable = false;
	return true;
}

void CSetupDlg::SetMessage(const std::string& text, bool error)
{
	m_sMessage = text;
	m_bMessageError = error;
}

// Runs one button's action and tells the caller whether to close. Both save buttons copy the
// controls first and write second, and any failure keeps the dialog open with an error message.
CSetupDlg::EOutcome CSetupDlg::OnCommand(int id)
{
	std::string error;
	switch (id)
	{
	case IDC_SAVEANDEXIT:
		SaveSettings();
		if (!WriteFile(error))
		{
			SetMessage(error, true);
			return EOutcome::Stay;
		}
		return EOutcome::Close;

	case IDC_SAVEANDPLAY:
		SaveSettings();
		// The file is complete on disk before the game reads it.
		if (!WriteFile(error))
		{
			SetMessage(error, true);
			return EOutcome::Stay;
		}
		// By now the settings are on disk, so a failed start loses nothing and the user can press
		// the button again.
		if (!CGameProcess::Start(m_sGamePath, error))
		{
			SetMessage("The settings are saved, but the game could not be started: " + error, true);
			return EOutcome::Stay;
		}
		return EOutcome::Close;

	// SaveSettings is not called here, so what the controls show at this moment is not copied into
	// the document.
	case IDC_EXIT:
		// Nothing chosen is kept; the file still gets the keys it was missing. A file that
		// could not be read is left for its owner to look at: only saving replaces it.
		if (!m_bFileUnreadable && !WriteFile(error))
			SetMessage(error, true);
		else
			SetMessage(std::string(), false);
		return EOutcome::Close;

	default:
		return EOutcome::Stay;
	}
}

const plat::SDialogTemplate& CSetupDlg::Template()
{
	// Built on the first call and kept until the program ends, so the returned reference stays
	// valid while a dialog runs on it.
	static const plat::SDialogTemplate s_Template = []
	{
		plat::SDialogTemplate t;
		t.pszTitle = "Floebrawl Launcher";
		t.iWidth = 292;
		t.iHeight = 266;
		t.pControls = kControls;
		// Derived from the array, so a row added to kControls is counted without a change here.
		t.uControlCount = sizeof(kControls) / sizeof(kControls[0]);
		t.Picture.uWidth = g_uLauncherBannerWidth;
		t.Picture.uHeight = g_uLauncherBannerHeight;
		t.Picture.pRgb = g_LauncherBanner;
		// Makes Escape and the window's close button send the same command as the Exit button.
		t.iCancelId = IDC_EXIT;
		return t;
	}();
	return s_Template;
}
