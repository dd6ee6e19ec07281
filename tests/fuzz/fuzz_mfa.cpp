// fuzz_mfa.cpp -- the animation loader must refuse any bytes cleanly, and what it accepts must play safely.
#include "engine/mxCAnimationManager.h"
#include "engine/mxCInterpolator.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Most runs are refused with a message; written to the log files, they would cost more
	// than the loading itself.
	fuzz::SilenceLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	static mxCAnimationManager* animations = [] {
		auto* a = new mxCAnimationManager();
		a->Init(4);
		return a;
	}();
	mxCAnimation* animation = animations->Create("fuzz.mfa", data, uint32_t(size));
	if (animation)
	{
		mxCInterpolator a, b;
		if (a.Init(animation, 0, 0xFFFFFFFF) && b.Init(animation, 1, 2))
		{
			a.Update(0.7f, true, true);
			a.Update(-13.0f, false, false);
			b.Update(1e20f, true, false);
			b.Blend(a, b, 0.5f, true);
			a.Copy(b);
		}
		a.Shutdown();
		b.Shutdown();
		animations->Destroy(animation);
	}
	return 0;
}
