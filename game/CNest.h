// CNest.h -- a player's nest on the ice: a model with up to twelve egg models on its bones; its egg count is the owner's score.
#pragma once

#include "engine/mxCSphere.h"
#include "engine/mxCVector3.h"

#include <cstdint>

class mxCModel;

class CNest
{
public:
	static constexpr uint32_t kMaxEggs = 12;

	bool Create(int32_t owner, const mxCVector3& position, uint32_t initialEggs);
	// The owner scores. A full nest refuses the egg (false).
	bool AddEgg();
	// The owner loses a point; the top egg goes back to the pool. False on an empty nest.
	bool RemoveEgg();
	void Update(float) {}
	void Render();
	void Destroy();

	int32_t          GetOwner() const { return m_iOwner; }
	uint32_t         GetEggCount() const { return m_uEggCount; }
	mxCVector3       GetPosition() const;
	const mxCSphere& GetBoundingSphere() const { return m_BoundingSphere; }
	const mxCSphere& GetDepositSphere() const { return m_DepositSphere; }
	mxCModel*        GetModel() const { return m_pModel; }
	mxCModel*        GetEggModel(uint32_t slot) const { return slot < kMaxEggs ? m_apEggs[slot] : nullptr; }

private:
	int32_t   m_iOwner = 0;
	mxCModel* m_pModel = nullptr;
	uint32_t  m_uEggCount = 0;
	mxCSphere m_BoundingSphere = mxCSphere(mxCVector3(0.0f), 0.0f);
	mxCSphere m_DepositSphere = mxCSphere(mxCVector3(0.0f), 0.0f);
	mxCModel* m_apEggs[kMaxEggs] = {};
};
