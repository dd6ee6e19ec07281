// fuzz_zip.cpp -- any bytes as a zip archive in a data root: the scan and every member load must hold.
#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstdio>
#include <cstdlib>

namespace
{
	constexpr uint32_t kMaxLoaded = 1u << 16;
	constexpr int kMaxMembersLoaded = 8;

	mxCFileSystem* Start()
	{
		// The archive is read from memory, as the file "data/fuzz.zip" would be: nothing is
		// written for a run, and only the members of that archive are ever indexed.
		fuzz::SilenceLog();
		static mxCFileSystem fs;
		fs.Init();
		return &fs;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static mxCFileSystem* fs = Start();
	fs->ScanArchiveBytes("data/", "fuzz.zip", data, size);
	int loaded = 0;
	for (const mxCFileSystem::SArchiveEntry* e = fs->GetFirstEntry(); e; e = e->pNext)
	{
		fs->FileExists(e->szKey);
		// Every member is indexed and looked up, but only the first few small ones are
		// loaded: each load opens the archive and an inflater of its own, and a few hundred
		// bytes of deflate data may declare and really hold megabytes. Left unbounded, the
		// fuzzer learns to favour archives of hundreds of members or huge ones, and each run
		// grows slower without reaching new paths of the reader.
		if (e->uUncompressedSize > kMaxLoaded || loaded++ >= kMaxMembersLoaded)
			continue;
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
	}
	// The index points into data, which goes with this run. Dropping it here also ends the
	// run with every allocation freed: otherwise libFuzzer takes each run for a possible
	// leak and runs it a second time under the leak checker.
	fs->ScanArchiveBytes(nullptr, nullptr, nullptr, 0);
	return 0;
}
