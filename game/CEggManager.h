// CEggManager.h -- owns the loose eggs of the round, in the order they appeared.
#pragma once

#include <cstdint>
#include <vector>

class CEgg;

class CEggManager
{
public:
	bool Init() { return true; }
	// A new egg at the end of the list; the caller places it.
	CEgg* SpawnEgg();
	// Destroys and deletes the egg when it is one of ours; false (nothing changed) otherwise.
	bool RemoveEgg(CEgg* egg);
	uint32_t GetEggCount() const { return static_cast<uint32_t>(m_Eggs.size()); }
	CEgg*    GetEgg(uint32_t index) const { return index < m_Eggs.size() ? m_Eggs[index] : nullptr; }
	void Update(float dt);
	void Render();
	void DestroyAllEggs();
	bool DestroyManager();

private:
	std::vector<CEgg*> m_Eggs;
};
