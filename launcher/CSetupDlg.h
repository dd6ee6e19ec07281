// CSetupDlg.h -- the launcher dialog's logic: what its lists hold, what a choice changes,
// and how "Settings.xml" is read and written. No toolkit here; a view shows it.
//
// The dialog reads the settings when it opens, lists the display modes and anti-aliasing
// levels it is given, and leaves one of three ways: save and start the game, save and
// close, or close without saving. Saving writes the whole file at once, so a failed write
// leaves the old file as it was and the dialog open with an error.
#pragma once

#include "game/CXml.h"
#include "platform/Dialog.h"
#include "platform/GraphicsDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSetupDlg
{
public:
	enum EControlId : int
	{
		IDC_PLAYER1 = 1000,
		IDC_RESOLUTION = 1002,
		IDC_FULLSCREEN = 1003,
		IDC_VSYNC = 1004,
		IDC_ANTIALIASING = 1005,
		IDC_PLAYER2 = 1007,
		IDC_PLAYER3 = 1008,
		IDC_SAVEANDEXIT = 1009,
		IDC_PLAYER4 = 1010,
		IDC_WATER = 1022,
		IDC_MUSICVOLUME = 1030,
		IDC_EFFECTSVOLUME = 1031,
		IDC_SAVEANDPLAY = 4,
		IDC_EXIT = 2,
	};
	static constexpr int kPlayerListIds[4] = {IDC_PLAYER1, IDC_PLAYER2, IDC_PLAYER3, IDC_PLAYER4};
	static constexpr int kListIds[7] = {IDC_RESOLUTION, IDC_ANTIALIASING, IDC_PLAYER1, IDC_PLAYER2,
	                                    IDC_PLAYER3,    IDC_PLAYER4,      IDC_WATER};
	static constexpr int kCheckIds[2] = {IDC_FULLSCREEN, IDC_VSYNC};
	static constexpr int kSliderIds[2] = {IDC_MUSICVOLUME, IDC_EFFECTSVOLUME};

	// What the display and the GL driver offer, asked before the dialog opens.
	struct SDisplay
	{
		std::vector<gfx::DisplayMode> Modes; // the default display's, in its own order
		uint32_t uMultisampleLevels = 0;     // quality levels of non-maskable multisampling
		std::string Problem;                 // why the lists may be short (empty: none)
	};

	struct SList
	{
		std::vector<std::string> Texts;
		int iSelected = -1; // -1: nothing selected
	};

	enum class EOutcome
	{
		Stay,  // the dialog stays open (a message says why)
		Close, // the dialog is done; the program ends
	};

	// Reads settingsPath; gamePath is the program "save and start" runs.
	CSetupDlg(const std::string& settingsPath, const std::string& gamePath);
	~CSetupDlg();
	CSetupDlg(const CSetupDlg&) = delete;
	CSetupDlg& operator=(const CSetupDlg&) = delete;

	// Fills every list and box from the settings and the display.
	void InitControls(const SDisplay& display);

	// The user's choices. False for a control or entry that does not exist.
	bool Select(int id, int index);
	bool SetCheck(int id, bool checked);
	// A volume slider, 0 to 100 (kept within).
	bool SetValue(int id, int value);
	// A button: IDC_SAVEANDPLAY, IDC_SAVEANDEXIT or IDC_EXIT.
	EOutcome OnCommand(int id);

	// Copies the controls into the settings document (the file is written by the buttons).
	void SaveSettings();

	const SList* GetList(int id) const;
	bool GetCheck(int id) const;
	int GetValue(int id) const; // -1 for no such slider
	// The display mode behind a resolution entry.
	const gfx::DisplayMode* GetMode(int index) const;
	const std::string& GetMessage() const { return m_sMessage; }
	bool IsMessageError() const { return m_bMessageError; }
	// The file was there but could not be read: the defaults are shown, and closing
	// without saving leaves it alone.
	bool IsFileUnreadable() const { return m_bFileUnreadable; }
	const CXml& GetSettings() const { return *m_pSettings; }

	// The dialog as the view builds it.
	static const plat::SDialogTemplate& Template();

private:
	SList* FindList(int id);
	void SetMessage(const std::string& text, bool error);
	bool WriteFile(std::string& error);

	std::unique_ptr<CXml> m_pSettings;
	std::string m_sGamePath;
	std::vector<gfx::DisplayMode> m_Modes; // one per resolution entry
	SList m_Resolution, m_AntiAliasing, m_Water;
	SList m_aPlayers[4];
	bool m_bFullscreen = false;
	bool m_bVSync = false;
	int m_iMusicVolume = 100;
	int m_iEffectsVolume = 100;
	bool m_bFileUnreadable = false;
	std::string m_sMessage;
	bool m_bMessageError = false;
	std::string m_sStartupNotes; // what opening found (kept for messages that follow)
};
