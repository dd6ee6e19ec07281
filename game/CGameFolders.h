// CGameFolders.h -- where both programs find their content and keep the user's own files.
//
// Run from the build (build/Floebrawl), everything stays in the working directory as it
// always has. An installed copy is told apart by a marker file the install writes next to
// the programs: it then reads its content from its own folder (it makes that the working
// directory), keeps "Settings.xml" in $XDG_CONFIG_HOME/floebrawl (~/.config/floebrawl) and
// the log files in $XDG_STATE_HOME/floebrawl (~/.local/state/floebrawl).
#pragma once

#include <string>

class CGameFolders
{
public:
	// Written by the install beside the programs; never present in the build folder.
	static constexpr const char* kInstalledMarker = "floebrawl-installed.txt";
	static constexpr const char* kFolderName = "floebrawl";

	// The environment the user folders come from (null: unset).
	struct SEnvironment
	{
		const char* pszHome = nullptr;
		const char* pszConfigHome = nullptr;
		const char* pszStateHome = nullptr;
	};

	struct SFolders
	{
		bool bInstalled = false;
		std::string ProgramFolder;  // the running program's folder, without a trailing slash
		std::string SettingsFolder; // empty: the working directory
		std::string LogFolder;      // empty: the working directory
	};

	// Installed or not, and the folders that follows from it. Relative XDG values are
	// ignored, as the XDG rules say; without a home either, the user folders stay empty.
	static SFolders Resolve(const std::string& programFolder, bool installed, const SEnvironment& environment);

	// Decides for this process and, when installed, makes the user folders, enters the
	// program folder and points the engine log at the log folder. False (with error) when
	// an installed copy cannot set itself up; the working directory then keeps its files.
	static bool Init(std::string& error);

	// "Settings.xml" in the settings folder (the bare name when that is the working directory).
	static std::string SettingsPath();
	static const SFolders& Get();
	// A path the user gave on the command line, made absolute against the folder the
	// program was started in when Init has moved elsewhere.
	static std::string CallerPath(const std::string& path);

	// The folder of the running executable, links resolved (empty when unknown).
	static std::string FindProgramFolder();
	// Like mkdir -p, with new folders private to the user.
	static bool MakeFolders(const std::string& path, std::string& error);
};
