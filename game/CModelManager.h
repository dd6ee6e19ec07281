// CModelManager.h -- the game's table of the models it has loaded, each under a unique name, with a render flag.
//
// Every load of the game is a full copy of its own (no clones), so each object that owns
// a model may place and pose it freely.
#pragma once

#include "game/CResourceSlots.h"

#include <cstdint>

class mxCModelManager;
class mxCModel;

class CModelManager
{
public:
	static constexpr uint32_t kSlotCount = 10000;
	static constexpr uint32_t kNameSize = 64;

	struct SSlot
	{
		mxCModel* pModel;
		char      szName[kNameSize];
		bool      bRender;
	};

	bool Init();
	// Destroys every slot's model.
	bool Shutdown();

	// With addToWorld the model is placed in the current world (an error without one, but
	// the model is still returned). Only models with render set are drawn by Render.
	mxCModel* LoadModel(const char* fileName, const char* uniqueName, bool addToWorld, bool render);
	bool      DestroyModel(mxCModel* model);

	// Every model with the render flag, once per light.
	void Render();

	uint32_t GetModelCount() const;

	// The engine registry the table works through; the core's when none is set (tests and
	// tools that run without the core's registries give their own).
	static void SetEngine(mxCModelManager* engine) { s_pEngine = engine; }
	static mxCModelManager* GetEngineOverride() { return s_pEngine; }

private:
	static const SResourceSlotTexts kSlotTexts;
	static inline mxCModelManager* s_pEngine = nullptr;
	CResourceSlots<SSlot, kSlotCount, &SSlot::pModel> m_Slots{kSlotTexts};
};
