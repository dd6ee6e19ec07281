// CSoundList.cpp -- gathers the aliases of every sound source and writes data/sounds.xml.
#include "tools/soundgen/CSoundList.h"

#include "tools/soundgen/CEffectRecipe.h"
#include "tools/soundgen/CSong.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace soundgen
{
	// Collects sound sources and turns them into the game's sound list in two phases: Add parses
	// one recipe or song and appends an entry, and Save later checks the collected set as a whole
	// and writes it as XML. EffectFile is shared with the command that renders the effects, so the
	// names listed here match the files on disk. Save works on a sorted copy and leaves the
	// entries as they were. Failures are printed on standard error and returned as false.
	std::string CSoundList::EffectFile(const std::string& name, int variants, int variant)
	{
		return variants > 1 ? name + std::to_string(variant + 1) + "." + kFormat : name + "." + kFormat;
	}

	// The entry is appended only after its source has loaded, so a failed call leaves the list
	// unchanged. The extension alone picks the parser and is compared with case, so "hit.SFX" is
	// refused.
	bool CSoundList::Add(const std::string& sourcePath)
	{
		const std::string ext = std::filesystem::path(sourcePath).extension().string();
		SEntry entry;
		entry.m_szSource = sourcePath;
		if (ext == ".sfx")
		{
			CEffectRecipe recipe;
			if (!recipe.Load(sourcePath))
				return false;
			entry.m_szAlias = recipe.m_szAlias;
			entry.m_szBaseFileName = recipe.m_szName;
			for (int v = 0; v < recipe.m_iVariants; ++v)
				entry.m_Files.push_back(EffectFile(recipe.m_szName, recipe.m_iVariants, v));
			entry.m_bHasMinDistance = recipe.m_bHasMinDistance;
			entry.m_fMinDistance = recipe.m_fMinDistance;
		}
		else if (ext == ".song")
		{
			CSong song;
			if (!song.Load(sourcePath))
				return false;
			entry.m_szAlias = song.m_szAlias;
			// The prefix matches the music subdirectory that the music command writes to.
			entry.m_szBaseFileName = "music/" + song.m_szName;
			entry.m_Files.push_back(entry.m_szBaseFileName + "." + kFormat);
		}
		else
		{
			std::fprintf(stderr, "%s: not a sound source (.sfx or .song)\n", sourcePath.c_str());
			return false;
		}
		m_Entries.push_back(entry);
		return true;
	}

	bool CSoundList::Save(const std::string& xmlPath) const
	{
		std::vector<SEntry> sorted = m_Entries;
		std::sort(sorted.begin(), sorted.end(),
		          [](const SEntry& a, const SEntry& b) { return a.m_szAlias < b.m_szAlias; });
		// Gathered before the checks, because a clashing file may belong to an alias that sorts
		// later.
		std::set<std::string> files;
		for (const SEntry& e : sorted)
			files.insert(e.m_Files.begin(), e.m_Files.end());
		for (size_t i = 0; i < sorted.size(); ++i)
		{
			const SEntry& e = sorted[i];
			// Sorting has put equal aliases side by side, so looking at the predecessor finds
			// every duplicate.
			if (i > 0 && sorted[i - 1].m_szAlias == e.m_szAlias)
			{
				std::fprintf(stderr, "%s: alias \"%s\" is also given by %s\n", e.m_szSource.c_str(),
				             e.m_szAlias.c_str(), sorted[i - 1].m_szSource.c_str());
				return false;
			}
			// The game looks for base + "1" first; a plain sound must not have such a neighbour.
			if (e.m_Files.size() == 1 && files.count(e.m_szBaseFileName + "1." + kFormat))
			{
				std::fprintf(stderr, "%s: \"%s1.%s\" of another sound would be taken as a variant of \"%s\"\n",
				             e.m_szSource.c_str(), e.m_szBaseFileName.c_str(), kFormat, e.m_szAlias.c_str());
				return false;
			}
		}

		TiXmlDocument doc;
		// LinkEndChild hands each node to the document, which deletes it, so nothing is freed
		// here.
		doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
		doc.LinkEndChild(new TiXmlComment(" Made by soundgen from content/sounds; edits are overwritten. "));
		TiXmlElement* root = new TiXmlElement("sounds");
		root->SetAttribute("directory", kDirectory);
		root->SetAttribute("format", kFormat);
		doc.LinkEndChild(root);
		for (const SEntry& e : sorted)
		{
			TiXmlElement* def = new TiXmlElement("definition");
			def->SetAttribute("alias", e.m_szAlias.c_str());
			def->SetAttribute("basefilename", e.m_szBaseFileName.c_str());
			if (e.m_bHasMinDistance)
			{
				char text[32];
				std::snprintf(text, sizeof(text), "%g", e.m_fMinDistance);
				def->SetAttribute("mindistance", text);
			}
			root->LinkEndChild(def);
		}
		const std::filesystem::path parent = std::filesystem::path(xmlPath).parent_path();
		std::error_code error;
		if (!parent.empty())
			std::filesystem::create_directories(parent, error);
		// Written beside the target and renamed afterwards, so a failed write leaves an existing
		// list intact.
		const std::string temp = xmlPath + ".part";
		if (!doc.SaveFile(temp.c_str()))
		{
			std::fprintf(stderr, "%s: writing failed\n", xmlPath.c_str());
			return false;
		}
		std::filesystem::rename(temp, xmlPath, error);
		if (error)
		{
			std::fprintf(stderr, "%s: %s\n", xmlPath.c_str(), error.message().c_str());
			return false;
		}
		return true;
	}
} // namespace soundgen
