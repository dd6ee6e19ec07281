// InspectFs.cpp -- mxinspect's "fs" commands: the archive index and files as the game sees them.
#include "tools/mxinspect/Inspect.h"

#include "engine/mxCFileSystem.h"

#include <cstdio>
#include <cstdlib>

namespace
{
	using namespace inspect;

	// The file system exactly as the game's start-up builds it, in the working directory.
	class CScopedFileSystem
	{
	public:
		// Pairing Init with Shutdown here lets a command return early, as Cat does for a missing
		// file, and still shut the file system down.
		CScopedFileSystem() { m_FileSystem.Init(); }
		~CScopedFileSystem() { m_FileSystem.Shutdown(); }
		mxCFileSystem* operator->() { return &m_FileSystem; }

	private:
		mxCFileSystem m_FileSystem;
	};

	int List(char**)
	{
		CScopedFileSystem fs;
		// An empty index prints nothing and still counts as success.
		for (const mxCFileSystem::SArchiveEntry* e = fs->GetFirstEntry(); e; e = e->pNext)
			std::printf("%s\n", e->szKey);
		return kExitOk;
	}

	int Cat(char** args)
	{
		CScopedFileSystem fs;
		uint32_t size = 0;
		// The buffer is this function's to release with std::free, once WriteFile has finished
		// reading it.
		uint8_t* data = fs->FileLoad(args[0], &size);
		if (!data)
		{
			std::fprintf(stderr, "mxinspect: %s not found\n", args[0]);
			return kExitMissing;
		}
		// WriteFile prints its own message on failure, so only the exit code is left to choose.
		const bool written = WriteFile(args[1], data, size);
		std::free(data);
		return written ? kExitOk : kExitMissing;
	}

	int Exists(char** args)
	{
		CScopedFileSystem fs;
		const bool exists = fs->FileExists(args[0]);
		std::printf("%s\n", exists ? "yes" : "no");
		return exists ? kExitOk : kExitMissing;
	}

	// Main compares the argument count with the third field before calling, so Cat can read
	// args[0] and args[1] unchecked.
	const SCommand kCommands[] = {
		{"fs ls", "", 0, List, "every archive entry's key, newest first (the order members are tried)"},
		{"fs cat", "NAME OUT", 2, Cat, "loads NAME as the game would and writes its bytes to OUT"},
		{"fs exists", "NAME", 1, Exists, "prints yes (exit 0) or no (exit 1)"},
	};
}

const inspect::SCommandGroup inspect::g_FsCommands = {kCommands, sizeof(kCommands) / sizeof(kCommands[0])};
