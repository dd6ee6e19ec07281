// CSoundList.h -- gathers the aliases of every sound source and writes data/sounds.xml.
#pragma once

#include <string>
#include <vector>

namespace soundgen
{
	class CSoundList
	{
	public:
		static constexpr const char* kDirectory = "data/sounds/";
		static constexpr const char* kFormat = "ogg";

		struct SEntry
		{
			std::string m_szAlias;
			std::string m_szBaseFileName; // relative to kDirectory, without variant number or extension
			std::vector<std::string> m_Files;
			bool m_bHasMinDistance = false;
			double m_fMinDistance = 0.0;
			std::string m_szSource;
		};

		// The file a variant (0-based) of an effect is written to: "name.ogg" for a single
		// sound, "name1.ogg", "name2.ogg", ... for numbered variants.
		static std::string EffectFile(const std::string& name, int variants, int variant);

		// Reads the head of an effect recipe (.sfx) or a song (.song).
		bool Add(const std::string& sourcePath);

		// Checks the whole set (no alias twice; no plain file that the game's variant scan
		// would mistake for a numbered set) and writes the XML, sorted by alias.
		bool Save(const std::string& xmlPath) const;

		const std::vector<SEntry>& Entries() const { return m_Entries; }

	private:
		std::vector<SEntry> m_Entries;
	};
} // namespace soundgen
