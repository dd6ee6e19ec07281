// fuzz_mfm.cpp -- the model loader must refuse any bytes cleanly, and what it accepts must update and collide safely.
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCModelManager.h"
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
	static mxCModelManager* models = [] {
		auto* m = new mxCModelManager();
		m->Init(4);
		return m;
	}();
	mxCModel* model = models->Create("fuzz.mfm", false, data, uint32_t(size));
	if (model)
	{
		models->SetVertexShaderConstants(256);
		model->Update(true, true);
		models->SetVertexShaderConstants(0);
		model->Update(true, true);
		mxCModel* clone = models->Create("fuzz.mfm", true);
		for (uint32_t i = 0; i < model->GetMeshCount(); ++i)
		{
			mxCCollisionQuery q;
			SegmentQueryMesh(q, {{-1, 2, -1}, {1, -2, 1}}, model->GetMesh(i), true);
			SphereQueryMesh(q, mxCSphere({0, 0, 0}, 1.0f), model->GetMesh(i), true);
		}
		models->Destroy(model);
		models->Destroy(clone);
	}
	return 0;
}
