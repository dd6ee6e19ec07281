// FuzzScratchDirectory.h -- a fresh working directory for a fuzz target, removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz
{
	// Makes /tmp/<name>-XXXXXX, enters it and removes it at exit: whatever the code under test
	// writes (logs, files it saves) stays out of the caller's folder. Aborts when it cannot.
	inline void EnterScratchDirectory(const char* name)
	{
		static std::string directory;
		directory = std::string("/tmp/") + name + "-XXXXXX";
		if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0)
			std::abort();
		std::atexit([] {
			std::error_code ignored;
			std::filesystem::remove_all(directory, ignored);
		});
	}
}
