// CGameFolders.cpp -- build folder or installed copy, and the XDG folders of the latter.
#include "game/CGameFolders.h"

#include "engine/mxLog.h"
#include "game/CSettings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// Settles once per process whether the program runs as an installed copy, and from that where
	// settings and logs go. Init gathers the working directory, the executable's folder and the
	// environment, and Resolve turns them into folders without touching the disk. Only an
	// installed copy then changes directory and creates its user folders. The outcome is kept in
	// g_Folders, which the path functions read; until Init has run they treat the program as not
	// installed and return plain relative names.
	CGameFolders::SFolders g_Folders;
	std::string g_CallerFolder; // the working directory the program was started in

	bool Absolute(const char* path)
	{
		return path && path[0] == '/';
	}

	std::string UserFolder(const char* xdgValue, const char* home, const char* fallback)
	{
		std::string base;
		if (Absolute(xdgValue))
			base = xdgValue;
		else if (Absolute(home))
			base = std::string(home) + "/" + fallback;
		else
			return std::string();
		// Trailing slashes go first, so "/data/cfg//" gives "/data/cfg/floebrawl"; the size test
		// keeps a lone "/" from becoming empty.
		while (base.size() > 1 && base.back() == '/')
			base.pop_back();
		return base + "/" + CGameFolders::kFolderName;
	}
} // namespace

CGameFolders::SFolders CGameFolders::Resolve(const std::string& programFolder, bool installed,
                                             const SEnvironment& environment)
{
	SFolders folders;
	folders.ProgramFolder = programFolder;
	folders.bInstalled = installed;
	if (!installed)
		return folders;
	folders.SettingsFolder = UserFolder(environment.pszConfigHome, environment.pszHome, ".config");
	folders.LogFolder = UserFolder(environment.pszStateHome, environment.pszHome, ".local/state");
	return folders;
}

std::string CGameFolders::FindProgramFolder()
{
	char path[PATH_MAX];
	// readlink writes no terminator, so one byte is held back for it.
	const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0)
		return std::string();
	path[n] = '\0';
	std::string folder(path);
	const size_t slash = folder.find_last_of('/');
	if (slash == std::string::npos)
		return std::string();
	// "/opt/game/bin" becomes "/opt/game"; a program directly under the root keeps "/".
	folder.resize(slash == 0 ? 1 : slash);
	return folder;
}

bool CGameFolders::MakeFolders(const std::string& path, std::string& error)
{
	// Creates each parent before its child: "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1
	// skips the leading slash.
	for (size_t at = 1; at <= path.size(); ++at)
	{
		if (at != path.size() && path[at] != '/')
			continue;
		const std::string part = path.substr(0, at);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
		{
			error = part + ": " + std::strerror(errno);
			return false;
		}
	}
	// mkdir reports EEXIST for a plain file as well, so the finished path is checked to be a
	// folder.
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
	{
		error = path + ": not a folder";
		return false;
	}
	return true;
}

bool CGameFolders::Init(std::string& error)
{
	error.clear();
	// Taken before the chdir below, or CallerPath would resolve against the program folder. With a
	// null buffer getcwd allocates the string, hence the free.
	if (char* cwd = getcwd(nullptr, 0))
	{
		g_CallerFolder = cwd;
		std::free(cwd);
	}
	const std::string program = FindProgramFolder();
	struct stat info;
	const bool installed =
	    !program.empty() && stat((program + "/" + kInstalledMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);

	SEnvironment environment;
	environment.pszHome = std::getenv("HOME");
	environment.pszConfigHome = std::getenv("XDG_CONFIG_HOME");
	environment.pszStateHome = std::getenv("XDG_STATE_HOME");
	// Without $HOME the password database still knows where the user lives.
	if (!Absolute(environment.pszHome))
		if (const passwd* entry = getpwuid(getuid()))
			environment.pszHome = entry->pw_dir;
	SFolders folders = Resolve(program, installed, environment);
	if (!installed)
	{
		g_Folders = folders;
		return true;
	}

	// The content is found relative to the working directory, as in the build folder.
	if (chdir(folders.ProgramFolder.c_str()) != 0)
		error = folders.ProgramFolder + ": " + std::strerror(errno);
	else if (folders.SettingsFolder.empty() || folders.LogFolder.empty())
		error = "no home folder to keep the settings and logs in";
	else if (MakeFolders(folders.SettingsFolder, error))
		MakeFolders(folders.LogFolder, error);
	if (!error.empty())
	{
		// The working directory keeps the files then: misplaced, but nothing is lost.
		folders.SettingsFolder.clear();
		folders.LogFolder.clear();
		g_Folders = folders;
		return false;
	}
	g_Folders = folders;
	// The log moves only once both folders exist; on failure it is left where it was.
	mxLogSetFolder(folders.LogFolder.c_str());
	return true;
}

std::string CGameFolders::SettingsPath()
{
	if (g_Folders.SettingsFolder.empty())
		return CSettings::kFileName;
	return g_Folders.SettingsFolder + "/" + CSettings::kFileName;
}

const CGameFolders::SFolders& CGameFolders::Get()
{
	return g_Folders;
}

std::string CGameFolders::CallerPath(const std::string& path)
{
	if (path.empty() || path[0] == '/' || !g_Folders.bInstalled || g_CallerFolder.empty())
		return path;
	return g_CallerFolder + "/" + path;
}
