// fuzz_emitters.cpp -- any bytes as "data/emitters.xml": loading, looking up, spawning and simulating every definition
// must hold.
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "tests/fuzz/FuzzScratchDirectory.h"
#include "tests/fuzz/FuzzLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
	constexpr int32_t kMaxSimulated = 32;
} // namespace

// No application is made here (g_pApplication stays null): the emitters find no cameras
// and no timer through it and simulate on their own.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	fuzz::EnterScratchDirectory("fuzz_emitters");
	// The bytes come from memory; no file is written for a run.
	fuzz::SilenceLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CParticleDefinitions definitions;
	definitions.LoadFromBytes(reinterpret_cast<const char*>(data), size, "emitters.xml");
	CParticleManager manager;
	int spawned = 0;
	for (SParticleDefinition& d : definitions.GetDefinitions())
	{
		if (definitions.Get(d.Name.c_str()) == nullptr)
			std::abort(); // every loaded name must be found again
		if (spawned++ < 8)
		{
			// A few dozen particles take every path a few thousand take; left at the file's
			// count, the fuzzer learns that large counts are new and spends its time on them.
			SParticleDefinition few = d;
			few.iParticleCount = std::min(few.iParticleCount, kMaxSimulated);
			const mxCVector3 at(1, 2, 3);
			manager.Spawn(&few, spawned % 2 ? &at : nullptr);
		}
	}
	for (int i = 0; i < 4; ++i)
		manager.Update(0.25f);
	for (CParticleEmitter* e : manager.GetEmitters())
		if (e->GetLiveCount() < 0 || size_t(e->GetLiveCount()) > e->GetParticles().size())
			std::abort();
	manager.Destroy();
	definitions.Destroy();
	return 0;
}
