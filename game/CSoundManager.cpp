// CSoundManager.cpp -- sound definitions by alias, tracked 3D sounds and the listener over the platform sound engine.
#include "game/CSoundManager.h"

#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"
#include "game/CXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
	// Turns an XML list of aliases into sound sources and plays them through the platform engine,
	// tracking each started sound until it ends. Create comes first, since loading needs the
	// engine and the file system; Load then fills m_Definitions, from which the play functions
	// pick a source. A playing sound sits in m_Sounds2D or m_Sounds3D, and music is also in
	// m_Music, which holds the same pointers without owning them. Update moves the listener and
	// the followed sounds and releases finished ones. World positions, directions and velocities
	// all pass through ToSound, so they agree on the mirrored x.
	plat::SoundVector ToSound(const mxCVector3& v)
	{
		return {-v.x, v.y, v.z};
	}
}

bool CSoundManager::Create(mxCFileSystem* fileSystem, const char* deviceName)
{
	// A second call keeps the running engine and ignores both arguments; changing the device takes
	// a DestroyManager first.
	if (m_pEngine)
		return true;
	m_pFileSystem = fileSystem;
	m_pEngine = plat::SoundEngine::Create(deviceName);
	// The engine object is kept even without a device, so the other methods test m_pEngine and
	// never the device.
	if (!m_pEngine->HasDevice())
	{
		mxLOGCONTEXT;
		mxLogWarning("No sound device available (%s), the game runs without sound\n", m_pEngine->GetDeviceError());
	}
	m_bListenerSet = false;
	m_LastListenerPosition = mxCVector3(0.0f);
	return true;
}

plat::SoundSource* CSoundManager::AddFile(const std::string& file, bool preload)
{
	uint32_t size = 0;
	uint8_t* bytes = m_pFileSystem->FileLoad(file.c_str(), &size);
	// Remembered now because the buffer is freed before the message below has to tell an
	// unreadable file from one the engine refused.
	const bool read = bytes != nullptr;
	plat::SoundSource* source = nullptr;
	if (read)
		source = m_pEngine->AddSource(file.c_str(), bytes, size, plat::ESoundStreamMode::Auto, preload);
	std::free(bytes);
	// The error that follows names the file; the reason goes beside it for whoever made it.
	if (!source)
	{
		mxLOGCONTEXT;
		mxLog("Sound file \"%s\": %s\n", file.c_str(), read ? m_pEngine->GetLastError() : "it cannot be read");
	}
	return source;
}

bool CSoundManager::Load(const char* fileName, bool preload)
{
	if (!fileName)
		return false;
	if (!m_pEngine || !m_pFileSystem)
	{
		mxLOGCONTEXT;
		mxLogError("Sound manager not created, cannot load %s.\n", fileName);
		return false;
	}
	// The definitions are a plain file beside the game, by its path relative to the working
	// directory (not through the archives), as every definitions file is.
	TiXmlDocument document;
	// The argument count picks the private overload: three arguments read the definitions, two
	// only log why the document failed and return false.
	return CXml::LoadDocument(document, fileName) ? Load(document, fileName, preload) : Load(document, fileName);
}

bool CSoundManager::LoadText(const char* bytes, size_t size, const char* name, bool preload)
{
	if (!name)
		return false;
	if (!m_pEngine || !m_pFileSystem)
	{
		mxLOGCONTEXT;
		mxLogError("Sound manager not created, cannot load %s.\n", name);
		return false;
	}
	TiXmlDocument document;
	return CXml::ParseDocument(document, bytes, size, name) ? Load(document, name, preload) : Load(document, name);
}

bool CSoundManager::Load(const TiXmlDocument& document, const char* fileName)
{
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read sound definitions from %s: %s; the game runs without sound.\n", fileName,
		           CXml::LoadFailure(document).c_str());
		return false;
	}
}

bool CSoundManager::Load(TiXmlDocument& document, const char* fileName, bool preload)
{
	TiXmlElement* root = document.RootElement();
	if (!root || std::string(root->Value()) != "sounds")
	{
		mxLOGCONTEXT;
		mxLogError("Unable to read sound definitions from %s: its root element is not <sounds>.\n", fileName);
		return false;
	}

	const char* directory = root->Attribute("directory");
	if (!directory)
	{
		mxLOGCONTEXT;
		mxLogError("Directory attribute not specified in %s.\n", fileName);
		return false;
	}
	const char* format = root->Attribute("format");
	if (!format)
	{
		mxLOGCONTEXT;
		mxLogError("Format attribute not specified in %s.\n", fileName);
		return false;
	}
	const std::string extension = std::string(".") + format;

	// The first "definition" and every element after it, whatever its name.
	int number = 0;
	for (TiXmlElement* e = root->FirstChildElement("definition"); e; e = e->NextSiblingElement())
	{
		// Counted before the checks, so rejected elements keep their number and a message gives
		// the element's true place in the sequence.
		++number;
		const char* alias = e->Attribute("alias");
		const char* baseName = e->Attribute("basefilename");
		if (!alias || !*alias || !baseName || !*baseName)
		{
			mxLOGCONTEXT;
			mxLogError("Invalid sound definition #%d in %s (line %d): it needs an alias and a basefilename.\n", number,
			           fileName, e->Row());
			continue;
		}
		// A missing attribute keeps this 0 silently; only one that is present but unusable is
		// worth a warning.
		double minDistance = 0.0;
		// "nan" and "inf" read as numbers; no distance of the sound engine can be either.
		if (e->Attribute("mindistance") &&
		    (e->QueryDoubleAttribute("mindistance", &minDistance) != TIXML_SUCCESS || !std::isfinite(minDistance)))
		{
			mxLOGCONTEXT;
			mxLogWarning("Invalid mindistance \"%s\" for sound alias \"%s\", using 0.\n", e->Attribute("mindistance"),
			             alias);
			minDistance = 0.0;
		}

		SDefinition definition;
		definition.sAlias = alias;
		// The parts are joined as they stand, so the directory has to bring its own trailing
		// slash. With directory "snd/", basefilename "step" and format "wav", "snd/step1.wav" is
		// looked for first; if it exists, plain "snd/step.wav" is never tried.
		const std::string stem = std::string(directory) + baseName;
		if (m_pFileSystem->FileExists((stem + "1" + extension).c_str()))
		{
			// Numbered variants run up to the first number without a file.
			for (int n = 1;; ++n)
			{
				const std::string file = stem + std::to_string(n) + extension;
				if (!m_pFileSystem->FileExists(file.c_str()))
					break;
				plat::SoundSource* source = AddFile(file, preload);
				// A variant that fails to load ends the series, but those loaded before it stay
				// usable.
				if (!source)
				{
					mxLOGCONTEXT;
					mxLogError("Unable to load file \"%s\" for sound alias \"%s\".\n", file.c_str(), alias);
					break;
				}
				source->SetDefaultMinDistance(float(minDistance));
				definition.Sources.push_back(source);
			}
		}
		else
		{
			const std::string file = stem + extension;
			if (!m_pFileSystem->FileExists(file.c_str()))
			{
				mxLOGCONTEXT;
				mxLogError("Unable to locate base file \"%s\" for sound alias \"%s\".\n", file.c_str(), alias);
				continue;
			}
			plat::SoundSource* source = AddFile(file, preload);
			if (!source)
			{
				mxLOGCONTEXT;
				mxLogError("Unable to load file \"%s\" for sound alias \"%s\".\n", file.c_str(), alias);
			}
			else
			{
				source->SetDefaultMinDistance(float(minDistance));
				definition.Sources.push_back(source);
			}
		}
		// An alias without any source is dropped here. Pick relies on this: it takes a remainder
		// by the number of sources, which must not be zero.
		if (!definition.Sources.empty())
			m_Definitions.push_back(std::move(definition));
	}
	return true;
}

const CSoundManager::SDefinition* CSoundManager::Find(const char* alias) const
{
	if (!alias)
		return nullptr;
	for (const SDefinition& d : m_Definitions)
		if (d.sAlias == alias)
			return &d;
	return nullptr;
}

const std::vector<plat::SoundSource*>* CSoundManager::FindSources(const char* alias) const
{
	const SDefinition* d = Find(alias);
	return d ? &d->Sources : nullptr;
}

plat::SoundSource* CSoundManager::Pick(const char* alias) const
{
	// Without an engine the answer is null as for an unknown alias, so the play functions need no
	// engine check of their own. With three variants, a random 7 picks index 1.
	const SDefinition* d = m_pEngine ? Find(alias) : nullptr;
	return d ? d->Sources[size_t(std::rand()) % d->Sources.size()] : nullptr;
}

CSoundManager::SoundHandle CSoundManager::PlaySound2D(const char* alias, float volume, bool loop)
{
	plat::SoundSource* source = Pick(alias);
	if (!source)
	{
		mxLOGCONTEXT;
		mxLogError("Trying to play invalid sound: %s\n", alias ? alias : "(null)");
		return nullptr;
	}
	plat::Sound* sound = m_pEngine->Play2D(source, loop, true);
	if (!sound)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to play sound \"%s\": %s.\n", alias, m_pEngine->GetLastError());
		return nullptr;
	}
	// The caller's volume and the player's level are set separately, so SetVolumes can later
	// change the level without losing the volume asked for here. Both are set while the sound is
	// still paused.
	sound->SetVolume(volume);
	sound->SetLevel(LevelOf(alias));
	if (IsMusic(alias))
		m_Music.push_back(sound);
	sound->SetPaused(false);
	m_Sounds2D.push_back(sound);
	return sound;
}

CSoundManager::SoundHandle CSoundManager::Start3D(plat::SoundSource* source, const char* alias,
                                                  const mxCVector3* position, bool loop, bool paused)
{
	// Without a position the sound starts at the world's origin.
	const mxCVector3 at = position ? *position : mxCVector3(0.0f);
	// Started paused so that not one sample is heard before its level is set.
	plat::Sound* sound = m_pEngine->Play3D(source, ToSound(at), loop, true);
	if (!sound)
	{
		mxLOGCONTEXT;
		mxLogError("Unable to play sound \"%s\": %s.\n", alias, m_pEngine->GetLastError());
		return nullptr;
	}
	sound->SetLevel(LevelOf(alias));
	if (IsMusic(alias))
		m_Music.push_back(sound);
	// A caller that asks for a paused start has to unpause the sound itself, once it has finished
	// setting it up.
	if (!paused)
		sound->SetPaused(false);
	return sound;
}

CSoundManager::SoundHandle CSoundManager::PlaySound3D(const char* alias, const mxCVector3* position, bool loop)
{
	plat::SoundSource* source = Pick(alias);
	if (!source)
	{
		mxLOGCONTEXT;
		mxLogError("Trying to play invalid sound: %s\n", alias ? alias : "(null)");
		return nullptr;
	}
	plat::Sound* sound = Start3D(source, alias, position, loop, false);
	// Tracked with no targets: Update then leaves the position alone, and the entry serves to
	// release the sound and to reach it when the volumes change.
	if (sound)
		m_Sounds3D.push_back({sound, nullptr, nullptr});
	return sound;
}

CSoundManager::SoundHandle CSoundManager::PlaySound3D(const char* alias, const mxCVector3* position, bool loop,
                                                      const mxCVector3* velocity)
{
	plat::SoundSource* source = Pick(alias);
	if (!source)
	{
		mxLOGCONTEXT;
		mxLogError("Trying to play invalid sound: %s\n", alias ? alias : "(null)");
		return nullptr;
	}
	plat::Sound* sound = Start3D(source, alias, position, loop, true);
	if (!sound)
		return nullptr;
	// The pointers themselves are stored and read again in each Update, so both vectors must stay
	// alive and in place. The velocity first reaches the sound in the next Update.
	m_Sounds3D.push_back({sound, position, velocity});
	sound->SetPaused(false);
	return sound;
}

void CSoundManager::ForgetTarget(const mxCVector3* target)
{
	if (!target)
		return;
	// The whole list is searched, as one object may drive several sounds, and both pointers are
	// tested because the same vector may serve as either. The entries stay, so Update still
	// releases the sounds.
	for (STracked3D& t : m_Sounds3D)
	{
		if (t.pPosition == target)
			t.pPosition = nullptr;
		if (t.pVelocity == target)
			t.pVelocity = nullptr;
	}
}

void CSoundManager::SetListener(const mxCVector3& position, const mxCVector3& lookDirection)
{
	// The first listener has no earlier place: it starts at rest rather than with a jump
	// from the origin.
	if (!m_bListenerSet)
		m_LastListenerPosition = position;
	m_bListenerSet = true;
	m_ListenerPosition = position;
	m_ListenerLook = lookDirection;
}

bool CSoundManager::IsMusic(const char* alias)
{
	// A case-sensitive prefix test: "music_menu" and "musicbox" are music, "Music" is an effect.
	return alias && std::strncmp(alias, "music", 5) == 0;
}

void CSoundManager::SetVolumes(int32_t music, int32_t effects)
{
	m_fMusicLevel = static_cast<float>(std::clamp(music, 0, 100)) / 100.0f;
	m_fEffectsLevel = static_cast<float>(std::clamp(effects, 0, 100)) / 100.0f;
	// The tracking lists keep no alias, so whether a sound is music is decided by finding its
	// pointer in m_Music.
	for (STracked3D& t : m_Sounds3D)
		t.pSound->SetLevel(std::find(m_Music.begin(), m_Music.end(), t.pSound) != m_Music.end() ? m_fMusicLevel
		                                                                                       : m_fEffectsLevel);
	for (plat::Sound* sound : m_Sounds2D)
		sound->SetLevel(std::find(m_Music.begin(), m_Music.end(), sound) != m_Music.end() ? m_fMusicLevel
		                                                                                 : m_fEffectsLevel);
}

void CSoundManager::Update(float dt)
{
	if (!m_pEngine)
		return;
	const mxCVector3& p = m_ListenerPosition;
	// A frame without time (a paused timer, the first frame) moves nothing.
	const float perSecond = dt > 0.0f ? 1.0f / dt : 0.0f;
	// Movement since the last Update, scaled to units per second: 0.5 units in a frame of 0.02
	// seconds is 0.5 * 50 = 25.
	const mxCVector3 v((p.x - m_LastListenerPosition.x) * perSecond, (p.y - m_LastListenerPosition.y) * perSecond,
	                   (p.z - m_LastListenerPosition.z) * perSecond);
	// Moved on even when dt is zero, so distance covered in a frame without time doesn't show up
	// as a burst of speed in the next one.
	m_LastListenerPosition = p;
	m_pEngine->SetListener(ToSound(p), ToSound(m_ListenerLook), ToSound(v), {0.0f, 1.0f, 0.0f});

	// A released pointer must not stay in m_Music: a later effect created at the same address
	// would be taken for music and given the wrong level.
	auto forgetMusic = [this](plat::Sound* sound) { std::erase(m_Music, sound); };
	std::erase_if(m_Sounds3D, [&](STracked3D& t) {
		// Tested before the targets are read, so a finished sound's pointers are no longer
		// followed.
		if (t.pSound->IsFinished())
		{
			forgetMusic(t.pSound);
			t.pSound->Release();
			return true;
		}
		if (t.pPosition)
			t.pSound->SetPosition(ToSound(*t.pPosition));
		// Set every time, so a sound whose velocity target was forgotten comes to rest instead of
		// keeping its last speed.
		t.pSound->SetVelocity(t.pVelocity ? ToSound(*t.pVelocity) : plat::SoundVector{0.0f, 0.0f, 0.0f});
		return false;
	});
	std::erase_if(m_Sounds2D, [&](plat::Sound* s) {
		if (!s->IsFinished())
			return false;
		forgetMusic(s);
		s->Release();
		return true;
	});
	// Comes last, when the listener and the sounds already hold this frame's values.
	m_pEngine->Update();
}

// The closing assignment returns every field to its default, so Create can run again. The volume
// levels go back to full as well and have to be set anew.
bool CSoundManager::DestroyManager()
{
	mxLOGCONTEXT;
	mxLog("Destroying CSoundManager\n");
	if (m_pEngine)
	{
		m_pEngine->StopAll();
		// m_Music is left out on purpose: its sounds are in these two lists too and would be
		// released twice. The engine goes after its sounds.
		for (STracked3D& t : m_Sounds3D)
			t.pSound->Release();
		for (plat::Sound* s : m_Sounds2D)
			s->Release();
		m_pEngine->Release();
	}
	*this = CSoundManager();
	return true;
}
