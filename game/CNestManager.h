// CNestManager.h -- the nests of the round; nest n (list index n − 1) belongs to player n.
#pragma once

#include "engine/mxCVector3.h"

#include <cstdint>
#include <vector>

class CNest;

class CNestManager
{
public:
	bool Init() { return true; }
	CNest*   AddNest(const mxCVector3& position, uint32_t initialEggs);
	uint32_t GetNestCount() const { return static_cast<uint32_t>(m_Nests.size()); }
	CNest*   GetNest(uint32_t index) const { return index < m_Nests.size() ? m_Nests[index] : nullptr; }
	void Update(float dt);
	void Render();
	void DestroyAllNests();
	bool DestroyManager();

private:
	std::vector<CNest*> m_Nests;
};
