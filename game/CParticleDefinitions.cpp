// CParticleDefinitions.cpp -- reading "data/emitters.xml" into particle definitions.
#include "game/CParticleDefinitions.h"

#include "engine/mxCCore.h"
#include "engine/mxCTexture.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxLog.h"
#include "game/CXml.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>

namespace
{
	// Turns an XML document of effects into a list of particle definitions and serves them by
	// name. The three loading methods drop the old textures and definitions, parse their own kind
	// of source and pass the document to Read, which fills one definition per element through the
	// small helpers below. A helper leaves a field alone when its attribute is missing, so
	// defaults survive gaps in the data. Get finds a definition and has HoldTexture keep its
	// texture in m_HeldTextures until ReleaseTextures gives it back.
	const char* ElementName(const TiXmlElement* e)
	{
		return e->Value() ? e->Value() : "";
	}

	// A value that is there but is no number is reported and leaves the field as it was.
	// "nan", "inf" and values past the float range read as numbers, but no particle can use
	// them: a fade of nan turns every alpha into nan.
	void ReadFloat(const TiXmlElement* e, const char* attribute, float& field, const char* source)
	{
		float v = field;
		const int result = e->QueryFloatAttribute(attribute, &v);
		// An absent attribute gives a third result, TIXML_NO_ATTRIBUTE, which matches neither
		// branch: the default stays without a warning.
		if (result == TIXML_SUCCESS && std::isfinite(v))
			field = v;
		else if (result == TIXML_SUCCESS || result == TIXML_WRONG_TYPE)
		{
			mxLOGCONTEXT;
			mxLogWarning("%s: line %d: <%s %s=\"%s\"> is not a %snumber, kept %g\n", source, e->Row(), ElementName(e),
			             attribute, e->Attribute(attribute), result == TIXML_SUCCESS ? "finite " : "", double(field));
		}
	}

	void ReadInt(const TiXmlElement* e, const char* attribute, int32_t& field, const char* source)
	{
		int v = field;
		const int result = e->QueryIntAttribute(attribute, &v);
		if (result == TIXML_SUCCESS)
			field = v;
		else if (result == TIXML_WRONG_TYPE)
		{
			mxLOGCONTEXT;
			mxLogWarning("%s: line %d: <%s %s=\"%s\"> is not a whole number, kept %d\n", source, e->Row(),
			             ElementName(e), attribute, e->Attribute(attribute), field);
		}
	}

	void ReadVector(const TiXmlElement* e, mxCVector3& v, const char* source)
	{
		// The axes are independent: an element with just y="-9" leaves x and z as they were.
		ReadFloat(e, "x", v.x, source);
		ReadFloat(e, "y", v.y, source);
		ReadFloat(e, "z", v.z, source);
	}

	void ReadFlag(const TiXmlElement* e, bool& flag, const char* source)
	{
		// Seeded with the present flag, so a missing or unreadable value changes nothing; a number
		// other than 0 means true.
		int32_t v = flag ? 1 : 0;
		ReadInt(e, "value", v, source);
		flag = v != 0;
	}

	// Each channel is one byte: a value outside 0…255 would spill into its neighbours.
	void ReadColor(const TiXmlElement* e, uint32_t& color, const char* source)
	{
		static const struct
		{
			const char* name;
			unsigned shift;
		} kChannels[] = {{"a", 24}, {"r", 16}, {"g", 8}, {"b", 0}};
		for (const auto& c : kChannels)
		{
			int32_t v = int32_t((color >> c.shift) & 0xFF);
			ReadInt(e, c.name, v, source);
			if (v < 0 || v > 255)
			{
				mxLOGCONTEXT;
				mxLogWarning("%s: line %d: <%s %s=\"%d\"> is outside 0-255, clamped\n", source, e->Row(),
				             ElementName(e), c.name, v);
				v = v < 0 ? 0 : 255;
			}
			// Empties the channel's byte, then sets it: r=128 on 0xFFFFFFFF gives 0xFF00FFFF and
			// then 0xFF80FFFF.
			color = (color & ~(0xFFu << c.shift)) | (uint32_t(v) << c.shift);
		}
	}

	void ReadText(const TiXmlElement* e, std::string& field)
	{
		// A missing attribute keeps the default, while an empty value replaces it with an empty
		// string.
		if (const char* v = e->Attribute("value"))
			field = v;
	}
} // namespace

void CParticleDefinitions::Load(const char* fileName)
{
	// Textures and definitions go together. m_HeldTextures is keyed by address, and a new
	// definition that landed on an old address would pass for one whose texture is already held.
	ReleaseTextures();
	m_Definitions.clear();
	TiXmlDocument document;
	if (!fileName)
		return;
	if (!CXml::LoadDocument(document, fileName))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read particle effects from %s: %s; no effect is shown.\n", fileName,
		           CXml::LoadFailure(document).c_str());
		return;
	}
	Read(document, fileName);
}

void CParticleDefinitions::LoadFromBytes(const char* bytes, size_t size, const char* name)
{
	ReleaseTextures();
	m_Definitions.clear();
	TiXmlDocument document;
	if (!CXml::ParseDocument(document, bytes, size, name ? name : ""))
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read particle effects from %s: %s; no effect is shown.\n", name ? name : "",
		           CXml::LoadFailure(document).c_str());
		return;
	}
	Read(document, name ? name : "");
}

void CParticleDefinitions::LoadFromText(const char* text)
{
	ReleaseTextures();
	m_Definitions.clear();
	TiXmlDocument document;
	document.Parse(text ? text : "");
	// A parse error here leaves the list empty and logs nothing, unlike the other two loads.
	if (document.Error())
		return;
	Read(document, "(text)");
}

// Appends to m_Definitions, so the callers clear it first. The source text serves to name the
// origin in messages.
void CParticleDefinitions::Read(const TiXmlDocument& document, const char* source)
{
	const TiXmlElement* root = document.RootElement();
	if (!root || std::strcmp(ElementName(root), "emitters") != 0)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read particle effects from %s: its root element is not <emitters>.\n", source);
		return;
	}
	for (const TiXmlElement* d = root->FirstChildElement("definition"); d; d = d->NextSiblingElement("definition"))
	{
		// Fresh for every definition, so an omitted setting falls back to the struct's default and
		// not to the previous definition's value.
		SParticleDefinition def;
		for (const TiXmlElement* e = d->FirstChildElement(); e; e = e->NextSiblingElement())
		{
			const char* n = ElementName(e);
			// The match is exact and case-sensitive; an element with an unknown name is passed
			// over silently. When a name is repeated, the later element overwrites what it sets.
			auto is = [n](const char* name) { return std::strcmp(n, name) == 0; };
			if (is("name"))
				ReadText(e, def.Name);
			else if (is("texturename"))
				ReadText(e, def.TextureName);
			else if (is("position"))
				ReadVector(e, def.Position, source);
			else if (is("direction"))
				ReadVector(e, def.Direction, source);
			else if (is("gravity"))
				ReadVector(e, def.Gravity, source);
			else if (is("speed"))
				ReadFloat(e, "value", def.fSpeed, source);
			else if (is("speedvariance"))
				ReadFloat(e, "value", def.fSpeedVariance, source);
			else if (is("spread"))
				ReadFloat(e, "value", def.fSpread, source);
			else if (is("lifespan"))
				ReadFloat(e, "value", def.fLifespan, source);
			else if (is("size"))
				ReadFloat(e, "value", def.fSize, source);
			else if (is("growth"))
				ReadFloat(e, "value", def.fGrowth, source);
			else if (is("fade"))
				ReadFloat(e, "value", def.fFade, source);
			else if (is("sourceblend"))
				ReadInt(e, "value", def.iSourceBlend, source);
			else if (is("destblend"))
				ReadInt(e, "value", def.iDestBlend, source);
			else if (is("startcolor"))
				ReadColor(e, def.uStartColor, source);
			else if (is("endcolor"))
				ReadColor(e, def.uEndColor, source);
			else if (is("randomcolorchannels"))
				ReadFlag(e, def.bRandomColorChannels, source);
			else if (is("alphasort"))
				ReadFlag(e, def.bAlphaSort, source);
			else if (is("twodimensional"))
				ReadFlag(e, def.bTwoDimensional, source);
			else if (is("burst"))
				ReadFlag(e, def.bBurst, source);
			else if (is("numparticles"))
				ReadInt(e, "value", def.iParticleCount, source);
			else if (is("numbursts"))
				ReadInt(e, "value", def.iBurstCount, source);
		}
		// Every emitter allocates its particles from this count at once.
		if (def.iParticleCount < 0 || def.iParticleCount > kMaxParticles)
		{
			// For example, -5 becomes 0 and 5000 becomes 4096.
			const int32_t kept = def.iParticleCount < 0 ? 0 : kMaxParticles;
			mxLOGCONTEXT;
			mxLogWarning("%s: definition %s: numparticles %d is outside 0-%d, using %d\n", source, def.Name.c_str(),
			             def.iParticleCount, kMaxParticles, kept);
			def.iParticleCount = kept;
		}
		m_Definitions.push_back(std::move(def));
	}
}

SParticleDefinition* CParticleDefinitions::Get(const char* name)
{
	// Names are not checked for duplicates on loading, and a later definition with the same name
	// is not reached here. A null name matches nothing and ends in the error.
	for (SParticleDefinition& def : m_Definitions)
		if (name && def.Name == name)
		{
			HoldTexture(def);
			return &def;
		}
	mxLOGCONTEXT;
	mxLogError("Particle definition %s not found.\n", name ? name : "(null)");
	return nullptr;
}

bool CParticleDefinitions::Destroy()
{
	mxLOGCONTEXT;
	mxLog("Destroying CEmitterDefinitions\n");
	ReleaseTextures();
	m_Definitions.clear();
	return true;
}

void CParticleDefinitions::ScaleScreenEffects(float scale)
{
	for (SParticleDefinition& d : m_Definitions)
	{
		if (!d.bTwoDimensional)
			continue;
		// Scaled in place, so a second call would compound: 1.5 twice makes 2.25. At 1.5 a size of
		// 32 becomes 48. Direction and spread stay, as they describe angles, and lifespan and fade
		// do not depend on screen size.
		d.fSize *= scale;
		d.fGrowth *= scale;
		d.fSpeed *= scale;
		d.fSpeedVariance *= scale;
		d.Gravity *= scale;
		d.Position *= scale;
	}
}

void CParticleDefinitions::HoldTexture(const SParticleDefinition& definition)
{
	if (definition.TextureName.empty())
		return;
	// Compared by address, not by texture name: two definitions that share a texture each get an
	// entry of their own.
	for (const auto& held : m_HeldTextures)
		if (held.first == &definition)
			return;
	mxCCore* core = mxCCore::GetInstance();
	mxCTextureManager* textures = core ? core->GetTextureManager() : nullptr;
	// Nothing is recorded here, so the next Get tries again.
	if (!textures)
		return;
	mxCTexture* texture = textures->Create(definition.TextureName.c_str());
	// A missing picture comes back as the black stand-in, which emitters do not draw with.
	if (texture && std::strcmp(texture->GetName(), "mx_embedded_black") == 0 &&
	    definition.TextureName != "mx_embedded_black")
		textures->Destroy(texture);
	m_HeldTextures.emplace_back(&definition, texture);
}

void CParticleDefinitions::ReleaseTextures()
{
	mxCCore* core = mxCCore::GetInstance();
	mxCTextureManager* textures = core ? core->GetTextureManager() : nullptr;
	// Without a texture manager the pointers are just forgotten.
	for (auto& held : m_HeldTextures)
		if (held.second && textures)
			textures->Destroy(held.second);
	m_HeldTextures.clear();
}
