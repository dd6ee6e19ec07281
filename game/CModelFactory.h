// CModelFactory.h -- a pool of identical model instances (the eggs), handed out and taken back.
//
// Every egg seen anywhere, loose, carried or in a nest, holds one instance, so the pool's
// size is the most eggs that can exist at once.
#pragma once

#include <cstdint>

class mxCModel;

class CModelFactory
{
public:
	// Loads count copies of fileName through the game model registry (not in the world,
	// not drawn by it). Entries whose load failed are never handed out.
	bool Create(const char* fileName, const char* uniqueName, uint32_t count);
	// The first free instance, or null (logged) when all are in use.
	mxCModel* AcquireModel();
	// Undoes whatever the holder did to the root matrix and frees the entry.
	void ReleaseModel(mxCModel* model);
	bool Destroy();

	uint32_t GetCount() const { return m_uCount; }
	uint32_t GetInUseCount() const;

private:
	struct SEntry
	{
		mxCModel* pModel;
		bool      bInUse;
	};

	SEntry*  m_pEntries = nullptr;
	uint32_t m_uCount = 0;
};
