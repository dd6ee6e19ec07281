// CPlayerDefManager.h -- the characters of "data/players.xml", the seven animations they share and the players' common textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPlayerDefinition;
class mxCAnimation;
class mxCTexture;

class CPlayerDefManager
{
public:
	static constexpr uint32_t kGlobalAnimationCount = 7;

	// False when the file cannot be read, has no "players" root or no "basedirectory"
	// (logged), or when a shared animation is missing (logged). Bad character entries are
	// logged and skipped.
	bool Create(const std::string& fileName);

	// What "players.xml" says, before anything is loaded from it.
	struct SEntry
	{
		std::string Name;
		std::string Source;
	};
	struct SList
	{
		std::string         BaseDirectory;
		std::vector<SEntry> Entries;
	};
	// Reads the file's bytes (fileName names them in messages): false, logged, when they are
	// not XML, have no "players" root or no "basedirectory"; bad entries are logged and left
	// out of the list.
	static bool ReadList(const char* bytes, size_t size, const std::string& fileName, SList& list);
	bool Destroy();

	uint32_t           GetDefinitionCount() const { return static_cast<uint32_t>(m_Definitions.size()); }
	CPlayerDefinition* GetDefinition(uint32_t index) const
	{
		return index < m_Definitions.size() ? m_Definitions[index] : nullptr;
	}
	mxCAnimation* GetGlobalAnimation(uint32_t id) const { return id < kGlobalAnimationCount ? m_apAnimations[id] : nullptr; }
	// Player number 1–4.
	mxCTexture* GetRockDiffuseTexture(int32_t player) const { return ValidPlayer(player) ? m_apRock[player - 1][0] : nullptr; }
	mxCTexture* GetRockSpecularTexture(int32_t player) const { return ValidPlayer(player) ? m_apRock[player - 1][1] : nullptr; }
	// The ground ring of player number 1–4 (broken by that many gaps); the plain ring for
	// another number, or when the numbered one is missing.
	mxCTexture* GetPlayerMarkerTexture(int32_t playerNumber = 0) const
	{
		mxCTexture* numbered = playerNumber >= 1 && playerNumber <= 4 ? m_apMarkers[playerNumber - 1] : nullptr;
		return numbered ? numbered : m_pMarker;
	}

	// Unique names and files of the shared animations, by ID.
	static const char* GetGlobalAnimationName(uint32_t id);
	static const char* GetGlobalAnimationFile(uint32_t id);

private:
	static bool ValidPlayer(int32_t player) { return player >= 1 && player <= 4; }

	mxCAnimation*                   m_apAnimations[kGlobalAnimationCount] = {};
	mxCTexture*                     m_apRock[4][2] = {};
	mxCTexture*                     m_pMarker = nullptr;
	mxCTexture*                     m_apMarkers[4] = {};
	std::vector<CPlayerDefinition*> m_Definitions;
};
