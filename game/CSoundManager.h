// CSoundManager.h -- the game's only access to sound: aliases from "data/sounds.xml", 2D and 3D sounds, the listener.
//
// Sounds are played by alias. A 3D sound can follow an object: the manager copies the
// object's position and velocity to the sound every Update until the sound ends or the
// object calls ForgetTarget (which it must do before it goes away). The listener follows
// whatever the application hands to SetListener each frame (the 3D camera).
//
// World coordinates (x, y, z) reach the sound engine as (-x, y, z): the mirror turns the
// engine's left-handed world into the sound engine's right-handed space, keeping left on
// the left.
#pragma once

#include "engine/mxCVector3.h"
#include "platform/SoundEngine.h"

#include <cstddef>
#include <string>
#include <vector>

class mxCFileSystem;
class TiXmlDocument;

class CSoundManager
{
public:
	// The handle PlaySound2D and PlaySound3D return. Holders may stop it and set its volume;
	// the manager releases it once it has finished (a stopped sound counts as finished), so
	// a holder must not touch it after stopping it or after it ends.
	using SoundHandle = plat::Sound*;

	// Opens the sound device (deviceName null: the default one). Always true: without a
	// device the game runs silently, after one warning. Sound files are read through
	// fileSystem, so they may live in archives.
	bool Create(mxCFileSystem* fileSystem, const char* deviceName = nullptr);
	// Reads the definitions (the application passes "data/sounds.xml" and true). False,
	// without a message, when the file cannot be read or has no "sounds" root; false with
	// an error when "directory" or "format" is missing.
	bool Load(const char* fileName, bool preload);
	// The same for the file's bytes already in memory; name stands for the file.
	bool LoadText(const char* bytes, size_t size, const char* name, bool preload);

	SoundHandle PlaySound2D(const char* alias, float volume, bool loop);
	// Starts at *position and stays there.
	SoundHandle PlaySound3D(const char* alias, const mxCVector3* position, bool loop);
	// Follows *position and *velocity (either may be null) until the sound ends or the
	// pointers are forgotten.
	SoundHandle PlaySound3D(const char* alias, const mxCVector3* position, bool loop, const mxCVector3* velocity);
	// Every tracked sound that follows target stops following it: a position target leaves
	// the sound where it is, a velocity target leaves it still.
	void ForgetTarget(const mxCVector3* target);

	// The listener for the next Update: the 3D camera's position and look direction (the Z
	// axis of its world matrix). The application calls it every frame before Update; the
	// velocity is worked out from the movement between Updates.
	void SetListener(const mxCVector3& position, const mxCVector3& lookDirection);
	// The player's music and effects volumes, 0 to 100 each (clamped). Music is every alias
	// that starts with "music"; everything else is an effect. Sounds already playing take
	// the new level at once.
	void SetVolumes(int32_t music, int32_t effects);
	float GetMusicLevel() const { return m_fMusicLevel; }
	float GetEffectsLevel() const { return m_fEffectsLevel; }
	void Update(float dt);
	bool DestroyManager();

	// For tests and tools.
	plat::SoundEngine* GetEngine() const { return m_pEngine; }
	size_t GetDefinitionCount() const { return m_Definitions.size(); }
	// The sources behind an alias (null when it is not defined).
	const std::vector<plat::SoundSource*>* FindSources(const char* alias) const;
	size_t GetTracked3DCount() const { return m_Sounds3D.size(); }
	size_t GetTracked2DCount() const { return m_Sounds2D.size(); }

private:
	// A document that could not be read (logged), and one that could: named Load as well,
	// so that the messages say where they come from.
	static bool Load(const TiXmlDocument& document, const char* fileName);
	bool        Load(TiXmlDocument& document, const char* fileName, bool preload);

	struct SDefinition
	{
		std::string                     sAlias;
		std::vector<plat::SoundSource*> Sources;  // one per file variant, owned by the engine
	};
	struct STracked3D
	{
		plat::Sound*      pSound;
		const mxCVector3* pPosition;  // null: stays where it is
		const mxCVector3* pVelocity;  // null: still
	};

	const SDefinition* Find(const char* alias) const;
	static bool        IsMusic(const char* alias);
	float              LevelOf(const char* alias) const { return IsMusic(alias) ? m_fMusicLevel : m_fEffectsLevel; }
	// One of the alias's variants at random, or null when the alias is not defined.
	plat::SoundSource* Pick(const char* alias) const;
	// The file's bytes through the file system, made into a source; null when either fails.
	plat::SoundSource* AddFile(const std::string& file, bool preload);
	SoundHandle        Start3D(plat::SoundSource* source, const char* alias, const mxCVector3* position, bool loop,
	                           bool paused);

	plat::SoundEngine*       m_pEngine = nullptr;
	mxCFileSystem*           m_pFileSystem = nullptr;
	mxCVector3               m_ListenerPosition = {0, 0, 0};
	mxCVector3               m_ListenerLook = {0, 0, 1};
	mxCVector3               m_LastListenerPosition = {0, 0, 0};
	bool                     m_bListenerSet = false;
	std::vector<SDefinition> m_Definitions;  // in file order; the first of an alias wins
	std::vector<STracked3D>  m_Sounds3D;
	std::vector<plat::Sound*> m_Sounds2D;
	float                    m_fMusicLevel = 1.0f;
	float                    m_fEffectsLevel = 1.0f;
	// Which sounds are music, so that a change of volume reaches those already playing.
	std::vector<plat::Sound*> m_Music;
};
