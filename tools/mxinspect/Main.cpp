// Main.cpp -- mxinspect's entry: picks the command from the table and runs it. Answers go to
// standard output; the engine log goes to its files and its console copy to standard error.
#include "tools/mxinspect/Inspect.h"

#include "engine/mxLog.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{
	// Every command group of the tool; a new group adds its table here.
	const inspect::SCommandGroup* const kGroups[] = {
		&inspect::g_FsCommands,
		&inspect::g_UnpackCommands,
		&inspect::g_FormatCommands,
		&inspect::g_RenderCommands,
	};

	// How many of args the command's words take, or 0 when they do not match.
	int MatchWords(const char* words, int argc, char** argv)
	{
		int used = 0;
		const char* w = words;
		while (*w)
		{
			const char* end = std::strchr(w, ' ');
			const size_t n = end ? static_cast<size_t>(end - w) : std::strlen(w);
			if (used >= argc || std::strlen(argv[used]) != n || std::strncmp(argv[used], w, n) != 0)
				return 0;
			++used;
			w = end ? end + 1 : w + n;
		}
		return used;
	}

	int Usage()
	{
		std::fprintf(stderr, "usage: mxinspect COMMAND [ARGS]\n"
		                     "Runs in the game's directory and reads content as the game does.\n"
		                     "Exit status: 0 done, 1 missing or refused, 2 bad usage.\n\ncommands:\n");
		for (const inspect::SCommandGroup* group : kGroups)
			for (size_t i = 0; i < group->uCount; ++i)
			{
				const inspect::SCommand& c = group->pCommands[i];
				std::fprintf(stderr, "  %s %s\n      %s\n", c.pszWords, c.pszArgs, c.pszHelp);
			}
		return inspect::kExitUsage;
	}
}

namespace inspect
{
	bool WriteFile(const char* path, const uint8_t* data, size_t size)
	{
		FILE* file = std::fopen(path, "wb");
		if (!file)
		{
			std::fprintf(stderr, "mxinspect: cannot write %s\n", path);
			return false;
		}
		const bool written = std::fwrite(data, 1, size, file) == size;
		const bool closed = std::fclose(file) == 0;
		if (!written || !closed)
		{
			std::fprintf(stderr, "mxinspect: cannot write %s\n", path);
			std::remove(path);
			return false;
		}
		return true;
	}

	bool ReadFile(const char* path, std::vector<uint8_t>& out)
	{
		FILE* file = std::fopen(path, "rb");
		struct stat info;
		if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
		{
			if (file)
				std::fclose(file);
			std::fprintf(stderr, "mxinspect: cannot read %s\n", path);
			return false;
		}
		out.resize(static_cast<size_t>(info.st_size));
		const bool read = out.empty() || std::fread(out.data(), 1, out.size(), file) == out.size();
		std::fclose(file);
		if (!read)
			std::fprintf(stderr, "mxinspect: cannot read %s\n", path);
		return read;
	}
}

int main(int argc, char** argv)
{
	mxLogSetConsole(stderr);
	for (const inspect::SCommandGroup* group : kGroups)
		for (size_t i = 0; i < group->uCount; ++i)
		{
			const inspect::SCommand& c = group->pCommands[i];
			// A command may come in several lengths (an optional last word): the first entry
			// whose words and argument count both match runs.
			const int used = MatchWords(c.pszWords, argc - 1, argv + 1);
			if (used == 0 || (c.iArgCount != inspect::kAnyArgs && argc - 1 - used != c.iArgCount))
				continue;
			return c.pfnRun(argv + 1 + used);
		}
	return Usage();
}
