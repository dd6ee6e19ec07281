// CGameProcess.h -- starting the game as a process of its own, without a shell.
#pragma once

#include <string>

class CGameProcess
{
public:
	// Runs path with no arguments in the launcher's working directory and environment, and
	// does not wait for it. False (with error) when it cannot be started.
	static bool Start(const std::string& path, std::string& error);
	// Where the game is: "floebrawl" in the launcher's own folder.
	static std::string GamePathBeside(const std::string& launcherFolder);
};
