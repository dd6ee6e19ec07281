// fuzz_players.cpp -- any bytes as "data/players.xml": the character list is read without a crash, and every entry kept names its character and folder.
#include "engine/mxLog.h"
#include "game/CPlayerDefManager.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	fuzz::SilenceLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CPlayerDefManager::SList list;
	const bool read = CPlayerDefManager::ReadList(reinterpret_cast<const char*>(data), size, "data/players.xml", list);
	if (!read && (!list.BaseDirectory.empty() || !list.Entries.empty()))
		std::abort();
	for (const CPlayerDefManager::SEntry& entry : list.Entries)
		if (entry.Name.empty() || entry.Source.empty())
			std::abort();
	return 0;
}
