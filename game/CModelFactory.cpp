// CModelFactory.cpp -- a pool of identical model instances (the eggs), handed out and taken back.
#include "game/CModelFactory.h"

#include "engine/mxCModel.h"
#include "engine/mxLog.h"
#include "game/CApplication.h"
#include "game/CModelManager.h"

// Loads a fixed number of copies of one model up front through the game's CModelManager, then
// lends them out, so that taking or returning an instance loads and frees nothing. AcquireModel
// marks the first free entry, ReleaseModel finds it again by pointer, and Destroy hands the models
// back. Create has to run first; before it the count is zero and AcquireModel returns null.
bool CModelFactory::Create(const char* fileName, const char* uniqueName, uint32_t count)
{
	Destroy();
	// The trailing () zeroes the entries, so those past a failed load hold null and are passed
	// over.
	m_pEntries = new SEntry[count]();
	m_uCount = count;
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	for (uint32_t i = 0; i < count; ++i)
	{
		m_pEntries[i].pModel = models ? models->LoadModel(fileName, uniqueName, false, false) : nullptr;
		// The file that failed for the first copy fails for every other: told once, the
		// pool stays empty.
		if (!m_pEntries[i].pModel)
		{
			mxLOGCONTEXT;
			mxLogError("Model pool \"%s\" is empty: %s cannot be loaded\n", uniqueName ? uniqueName : "",
			           fileName ? fileName : "");
			break;
		}
	}
	return true;
}

mxCModel* CModelFactory::AcquireModel()
{
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pModel && !m_pEntries[i].bInUse)
		{
			m_pEntries[i].bInUse = true;
			return m_pEntries[i].pModel;
		}
	mxLOGCONTEXT;
	mxLog("Model factory returning NULL!\n");
	return nullptr;
}

void CModelFactory::ReleaseModel(mxCModel* model)
{
	if (!model)
		return;
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pModel == model)
		{
			// Reset on return, so the next holder starts from an identity root.
			model->m_Root.m_Local.SetIdentity();
			model->m_Root.UpdateWorld(true);
			m_pEntries[i].bInUse = false;
			return;
		}
}

bool CModelFactory::Destroy()
{
	if (!m_pEntries)
		return true;
	mxLOGCONTEXT;
	mxLog("Destroying CModelFactory\n");
	CModelManager* models = g_pApplication ? g_pApplication->GetModelManager() : nullptr;
	// Lent models go too, so holders must have dropped their pointers.
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].pModel && models)
			models->DestroyModel(m_pEntries[i].pModel);
	delete[] m_pEntries;
	m_pEntries = nullptr;
	m_uCount = 0;
	return true;
}

uint32_t CModelFactory::GetInUseCount() const
{
	uint32_t n = 0;
	for (uint32_t i = 0; i < m_uCount; ++i)
		if (m_pEntries[i].bInUse)
			++n;
	return n;
}
