// fuzz_mfw.cpp -- the world loader must refuse any bytes cleanly, and what it accepts must collide and show safely.
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCWorldManager.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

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
	static mxCWorldManager* worlds = [] {
		auto* w = new mxCWorldManager();
		w->Init(4);
		return w;
	}();
	mxCWorld* world = worlds->Create("fuzz.mfw", data, uint32_t(size));
	if (world)
	{
		for (bool tree : {false, true})
		{
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld | mxCCollisionQuery::kTestModels;
			SegmentQuery(q, {{-5, 5, -5}, {5, -5, 5}}, world, tree);
			SphereQuery(q, mxCSphere({0, 0, 0}, 2.0f), world, tree);
		}
		const float s = 0.70710678f;
		const mxCVector4 frustum[5] = {{0, 0, 1, 0.1f}, {s, 0, s, 0}, {-s, 0, s, 0}, {0, -s, s, 0}, {0, s, s, 0}};
		world->PrepareRender(true, mxCVector3(0, 0, 0), frustum);
		world->PrepareRender(false, mxCVector3(0, 0, 0), frustum);
		worlds->Destroy(world);
	}
	return 0;
}
