// CGameProcess.cpp -- posix_spawn of the game binary.
#include "launcher/CGameProcess.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

bool CGameProcess::Start(const std::string& path, std::string& error)
{
	error.clear();
	// Asked first for a plain answer: not every C library reports a failed exec from
	// posix_spawn itself.
	struct stat info;
	if (stat(path.c_str(), &info) != 0)
	{
		error = path + ": " + std::strerror(errno);
		return false;
	}
	if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
	{
		error = path + ": not a program that can be run";
		return false;
	}
	char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
	pid_t pid = 0;
	const int result = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
	if (result != 0)
	{
		error = path + ": " + std::strerror(result);
		return false;
	}
	return true;
}

std::string CGameProcess::GamePathBeside(const std::string& launcherFolder)
{
	return (launcherFolder.empty() ? std::string(".") : launcherFolder) + "/floebrawl";
}
