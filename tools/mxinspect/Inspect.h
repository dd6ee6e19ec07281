// Inspect.h -- the command table of mxinspect, which looks at game content through the
// engine's own loaders. A command group lives in its own file (InspectFs.cpp, ...) and
// exports its table here; Main.cpp lists the groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inspect
{
	enum EExit
	{
		kExitOk = 0,
		kExitMissing = 1,  // the thing asked for is missing, refused or damaged
		kExitUsage = 2,
	};

	// A command that reads its own options: it gets every argument after its words, the
	// list ended by a null pointer.
	constexpr int kAnyArgs = -1;

	struct SCommand
	{
		const char* pszWords;  // the words that select it: "fs ls", "unpack"
		const char* pszArgs;   // its arguments for the usage text: "NAME OUT"
		int         iArgCount; // exactly this many arguments follow the words, or kAnyArgs
		int (*pfnRun)(char** args);
		const char* pszHelp;
	};

	struct SCommandGroup
	{
		const SCommand* pCommands;
		size_t          uCount;
	};

	// Writes bytes to a file; false (with a message on standard error) when it cannot.
	bool WriteFile(const char* path, const uint8_t* data, size_t size);
	// Reads a whole file; false (with a message on standard error) when it cannot.
	bool ReadFile(const char* path, std::vector<uint8_t>& out);

	extern const SCommandGroup g_FsCommands;
	extern const SCommandGroup g_UnpackCommands;
	extern const SCommandGroup g_FormatCommands;
	extern const SCommandGroup g_RenderCommands;
}
