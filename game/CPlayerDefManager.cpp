// CPlayerDefManager.cpp -- the characters of "data/players.xml", the seven animations they share and the players' common textures.
#include "game/CPlayerDefManager.h"

#include "game/CXml.h"

#include "engine/mxLog.h"
#include "game/CAnimationManager.h"
#include "game/CApplication.h"
#include "game/CPlayerDefinition.h"
#include "game/GameTextures.h"

#include <tinyxml.h>

namespace
{
	// Turns the XML character list into loaded characters, shared animations and player textures.
	// ReadListFrom does the parsing for two callers: ReadList, which stops at the plain list, and
	// Create, which goes on to load the shared animations, then each listed character, then the
	// textures. A missing shared animation ends Create, while a character that fails to load is
	// dropped and the rest carry on. Destroy hands the animations back to the application's
	// animation manager, so it has to run while that manager still exists.
	struct SGlobalAnimation
	{
		const char* pszName;
		const char* pszFile;
	};
	// The index is the animation ID, used both here and in m_apAnimations. It also matches
	// CPlayer::EAnimation for slots 0 to 6, so reordering one side alone would play the wrong
	// movement. Slot 7, victory, has no row because each character loads its own.
	constexpr SGlobalAnimation kGlobalAnimations[CPlayerDefManager::kGlobalAnimationCount] = {
	    {"penguin_idle", "idle.mfa"},         {"penguin_walk", "walk.mfa"},     {"penguin_kick", "kick.mfa"},
	    {"penguin_idle_egg", "idle_egg.mfa"}, {"penguin_walk_egg", "walk_egg.mfa"}, {"penguin_air", "air.mfa"},
	    {"penguin_loss", "loss.mfa"},
	};
	// Semicolon-separated directories. The rock and marker textures are requested by bare file
	// name and are found through this path.
	constexpr const char* kTexturePaths = "textures/;models/textures/;worlds/textures/";
}

// An ID of 7 or more gives an empty string rather than null, so the result can be used as text
// without a check.
const char* CPlayerDefManager::GetGlobalAnimationName(uint32_t id)
{
	return id < kGlobalAnimationCount ? kGlobalAnimations[id].pszName : "";
}

const char* CPlayerDefManager::GetGlobalAnimationFile(uint32_t id)
{
	return id < kGlobalAnimationCount ? kGlobalAnimations[id].pszFile : "";
}

namespace
{
	// Only a missing root or base directory makes this false. Unusable entries are left out, and a
	// root without players still succeeds with an empty list.
	bool ReadListFrom(TiXmlDocument& document, const std::string& fileName, CPlayerDefManager::SList& list)
	{
		TiXmlElement* root = document.FirstChildElement("players");
		if (!root)
		{
			mxLOGCONTEXT;
			mxLogError("Unable to read player definitions from %s: there is no <players> element.\n", fileName.c_str());
			return false;
		}
		const char* base = root->Attribute("basedirectory");
		if (!base)
		{
			mxLOGCONTEXT;
			mxLogError("Basedirectory attribute not specified in %s.\n", fileName.c_str());
			return false;
		}
		list.BaseDirectory = base;
		int entry = 0;
		for (TiXmlElement* e = root->FirstChildElement("player"); e; e = e->NextSiblingElement())
		{
			// Counted before the entry is checked, so the message gives the position in the file.
			// If the second of three entries has no name, it is reported as #2 and the list holds
			// the first and third.
			++entry;
			CPlayerDefManager::SEntry item;
			// Other attributes are ignored. One that is absent leaves its string empty, so the
			// test below catches missing and empty values alike.
			for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
			{
				const std::string attribute = a->Name();
				if (attribute == "source")
					item.Source = a->Value();
				else if (attribute == "name")
					item.Name = a->Value();
			}
			if (item.Source.empty() || item.Name.empty())
			{
				mxLOGCONTEXT;
				mxLogError("Invalid player definition #%d in %s (line %d): it needs a source and a name.\n", entry,
				           fileName.c_str(), e->Row());
				continue;
			}
			list.Entries.push_back(std::move(item));
		}
		return true;
	}
}

bool CPlayerDefManager::ReadList(const char* bytes, size_t size, const std::string& fileName, SList& list)
{
	// Cleared first, so a caller that reuses a list never sees old entries after a failure.
	list = SList();
	TiXmlDocument document;
	if (!CXml::ParseDocument(document, bytes, size, fileName))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read player definitions from %s: %s.\n", fileName.c_str(),
		           CXml::LoadFailure(document).c_str());
		return false;
	}
	return ReadListFrom(document, fileName, list);
}

bool CPlayerDefManager::Create(const std::string& fileName)
{
	TiXmlDocument document;
	if (!CXml::LoadDocument(document, fileName))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read player definitions from %s: %s.\n", fileName.c_str(),
		           CXml::LoadFailure(document).c_str());
		return false;
	}
	SList list;
	if (!ReadListFrom(document, fileName, list))
		return false;
	const std::string& baseDirectory = list.BaseDirectory;
	// Paths are joined by plain concatenation, so the base directory must end with a slash:
	// "data/" gives "data/global/idle.mfa".
	const std::string globalDirectory = baseDirectory + "global/";

	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;
	for (uint32_t id = 0; id < kGlobalAnimationCount; ++id)
		m_apAnimations[id] =
		    animations ? animations->LoadAnimation((globalDirectory + kGlobalAnimations[id].pszFile).c_str(),
		                                           kGlobalAnimations[id].pszName)
		               : nullptr;
	// Checked only after all seven were tried; the message names the lowest missing ID. Without an
	// animation manager every slot is null and ID 0 is reported.
	for (uint32_t id = 0; id < kGlobalAnimationCount; ++id)
		if (!m_apAnimations[id])
		{
			mxLOGCONTEXT;
			mxLogError("Unable to load global player animation ID #%d\n", static_cast<int>(id));
			return false;
		}

	for (const SEntry& entry : list.Entries)
	{
		const std::string& name = entry.Name;
		const std::string& source = entry.Source;
		mxLOGCONTEXT;
		mxLog("Loading player definition %s from %s\n", name.c_str(), source.c_str());
		CPlayerDefinition* definition = new CPlayerDefinition;
		// Only successful definitions are stored, so a GetDefinition index counts loaded
		// characters, not entries of the file: if the first of three fails, the second gets index
		// 0.
		if (definition->Create(baseDirectory + source + "/", name))
			m_Definitions.push_back(definition);
		else
		{
			// A half-made definition gives back what it did load.
			definition->Destroy();
			delete definition;
		}
	}

	// Must come after the character loop, because each CPlayerDefinition::Create sets the search
	// path for its own files.
	gametex::SetSearchPath(kTexturePaths);
	for (int n = 1; n <= 4; ++n)
	{
		const std::string prefix = "Pickup_rock" + std::to_string(n);
		// Player numbers start at 1 and the array at 0, so player 3 uses m_apRock[2]. These loads
		// are not checked: a missing texture does not fail Create.
		m_apRock[n - 1][0] = gametex::Load((prefix + "_diffuse.dds").c_str());
		m_apRock[n - 1][1] = gametex::Load((prefix + "_specular.dds").c_str());
	}
	m_pMarker = gametex::Load("playermarker.tga");
	for (int n = 1; n <= 4; ++n)
		m_apMarkers[n - 1] = gametex::Load(("playermarker" + std::to_string(n) + ".tga").c_str());
	return true;
}

bool CPlayerDefManager::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CPlayerDefinitionManager\n");
	CAnimationManager* animations = g_pApplication ? g_pApplication->GetAnimationManager() : nullptr;
	for (mxCAnimation*& animation : m_apAnimations)
	{
		if (animation && animations)
			animations->DestroyAnimation(animation);
		animation = nullptr;
	}
	for (auto& set : m_apRock)
		for (mxCTexture*& texture : set)
			if (texture)
				gametex::Release(texture);
	if (m_pMarker)
		gametex::Release(m_pMarker);
	for (mxCTexture*& marker : m_apMarkers)
	{
		if (marker)
			gametex::Release(marker);
		marker = nullptr;
	}
	for (CPlayerDefinition* definition : m_Definitions)
	{
		// The definition has no destructor that gives back its resources, so Destroy has to come
		// before delete.
		definition->Destroy();
		delete definition;
	}
	m_Definitions.clear();
	return true;
}
