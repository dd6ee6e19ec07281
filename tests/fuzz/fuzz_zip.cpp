// fuzz_zip.cpp -- any bytes as a zip archive in a data root: the scan and every member load must hold.
#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
	char g_Directory[] = "/tmp/fuzz_zip-XXXXXX";

	void RemoveDirectory()
	{
		std::error_code ignored;
		std::filesystem::remove_all(g_Directory, ignored);
	}

	mxCFileSystem* Start()
	{
		// A directory of its own, so that only the archive under test is ever scanned.
		if (!mkdtemp(g_Directory) || chdir(g_Directory) != 0)
			std::abort();
		std::atexit(RemoveDirectory);
		static FILE* quiet = std::fopen("/dev/null", "w");
		mxLogSetConsole(quiet);
		static mxCFileSystem fs;
		fs.Init();
		return &fs;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static mxCFileSystem* fs = Start();
	FILE* file = std::fopen("fuzz.zip", "wb");
	if (!file)
		return 0;
	std::fwrite(data, 1, size, file);
	std::fclose(file);

	fs->ScanZips();
	for (const mxCFileSystem::SArchiveEntry* e = fs->GetFirstEntry(); e; e = e->pNext)
	{
		uint32_t length = 0;
		uint8_t* bytes = fs->FileLoad(e->szKey, &length);
		if (bytes)
		{
			// Touch every reported byte and the four zero bytes behind a member.
			volatile uint8_t sum = 0;
			for (uint32_t i = 0; i < length + 4; ++i)
				sum = static_cast<uint8_t>(sum + bytes[i]);
			std::free(bytes);
		}
		fs->FileExists(e->szKey);
	}
	// The engine log appends with every message; keep the fuzzing directory small.
	for (const char* log : {"mxLog.txt", "mxWarning.txt", "mxError.txt"})
		std::remove(log);
	return 0;
}
