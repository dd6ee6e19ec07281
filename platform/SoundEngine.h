// SoundEngine.h -- the sound engine the game plays through: sources, 2D and 3D sounds, the listener.
//
// The whole contract between the game and the audio libraries (OpenAL Soft mixes, libsndfile
// decodes). Everything here is called from the game's one thread; OpenAL's own mixer thread
// is the only other thread, and no call here waits for it.
//
// Space: right-handed, as OpenAL has it (x right, y up, a listener with look (0, 0, -1) and
// up (0, 1, 0) has +x on its right). The engine's left-handed world is mirrored into it by
// the caller (the sound manager negates x).
//
// Without a sound device every call still works and keeps its meaning (sounds start, pause,
// finish after their length, stop), only nothing is heard; HasDevice says which.
//
// Lifetimes: the engine owns every source and every sound. A sound handle stays valid until
// its holder calls Release; a released sound plays on to its end (a looped one until it is
// stopped) and is then reclaimed by Update. Sources live until the engine is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat
{
	struct SoundVector
	{
		float x, y, z;
	};

	enum class ESoundStreamMode
	{
		Auto,    // decoded once when short, streamed when long (music)
		Decode,  // always decoded once and shared by every sound of the source
		Stream,  // always decoded piecewise while it plays, one decoder per sound
	};

	namespace detail
	{
		class SoundDecoder;
	}
	class SoundEngine;

	// One sound file's content, shared by every sound played from it.
	class SoundSource
	{
	public:
		const char* GetName() const { return m_Name.c_str(); }
		unsigned    GetChannels() const { return m_uChannels; }
		unsigned    GetSampleRate() const { return m_uSampleRate; }
		// Seconds of audio the file holds.
		double      GetLength() const;
		bool        IsStreamed() const { return m_bStreamed; }

		// The distance up to which a 3D sound of this source is heard at full volume; beyond
		// it the volume falls as minDistance / distance. Sounds started later take it; a
		// value of 0 or below selects the engine's default of 1.
		void  SetDefaultMinDistance(float minDistance);
		float GetDefaultMinDistance() const { return m_fMinDistance; }

		~SoundSource();

	private:
		friend class SoundEngine;
		friend class Sound;
		SoundSource() = default;
		bool EnsureDecoded(SoundEngine& engine, std::string& error);

		std::string          m_Name;
		std::vector<uint8_t> m_Bytes;  // the file; kept for streaming and for a decode put off
		unsigned             m_uChannels = 0;
		unsigned             m_uSampleRate = 0;
		int64_t              m_iFrames = 0;
		unsigned             m_uBuffer = 0;  // the shared OpenAL buffer of a decoded source
		float                m_fMinDistance = 1.0f;
		bool                 m_bStreamed = false;
		bool                 m_bDecoded = false;
	};

	// One playing (or paused, or finished) sound.
	class Sound
	{
	public:
		void  SetPaused(bool paused);
		bool  IsPaused() const { return m_bPaused; }
		// 1 is the file's own level, 0 silence.
		void  SetVolume(float volume);
		float GetVolume() const { return m_fVolume; }
		// A second factor on top of the volume, the player's own setting for this kind of
		// sound (music or effects): what is heard is volume x level. 1 unless set.
		void  SetLevel(float level);
		float GetLevel() const { return m_fLevel; }
		// Meaningful for 3D sounds only (a 2D sound stays at the listener).
		void  SetPosition(const SoundVector& position);
		void  SetVelocity(const SoundVector& velocity);
		SoundVector GetPosition() const { return m_Position; }
		bool  Is3D() const { return m_b3D; }
		bool  IsLooped() const { return m_bLoop; }
		// True once the sound has played to its end or was stopped; a paused sound has not.
		bool  IsFinished() const;
		void  Stop();
		// Gives the handle back; do not touch the sound afterwards.
		void  Release();

		const SoundSource* GetSource() const { return m_pSource; }

		~Sound();

	private:
		friend class SoundEngine;
		Sound() = default;
		bool StartStream(std::string& error);
		void FeedStream();
		bool FillStreamBuffer(unsigned buffer);
		double PlayedSeconds() const;

		static constexpr unsigned kStreamBufferSlots = 4;

		SoundEngine*  m_pEngine = nullptr;
		SoundSource*  m_pSource = nullptr;
		unsigned      m_uVoice = 0;  // OpenAL source name
		unsigned      m_uStreamBuffers[kStreamBufferSlots] = {};
		unsigned      m_uStreamBufferCount = 0;
		std::unique_ptr<detail::SoundDecoder> m_pDecoder;
		SoundVector   m_Position = {0, 0, 0};
		float         m_fVolume = 1.0f;
		float         m_fLevel = 1.0f;
		bool          m_b3D = false;
		bool          m_bLoop = false;
		bool          m_bPaused = false;
		bool          m_bStopped = false;
		bool          m_bReleased = false;
		bool          m_bStreamEnded = false;
		// Without a device the sound's progress is kept by the clock alone.
		double        m_dPlayedBefore = 0;   // seconds played before the last resume
		int64_t       m_iResumedAt = -1;     // monotonic nanoseconds of the last resume, -1 when not running
	};

	class SoundEngine
	{
	public:
		// Opens the named output device (null: the system's default) and makes the engine.
		// Never null: when no device opens, the engine works silently (see HasDevice and
		// GetDeviceError). Only one engine exists at a time.
		static SoundEngine* Create(const char* deviceName = nullptr);
		// Stops everything, frees every source and sound and closes the device.
		void Release();

		// For tests only; the game never calls these. While on, Create ignores the device name
		// and opens OpenAL Soft's loopback device (stereo float at kLoopbackRate): nothing is
		// mixed until RenderLoopback asks for it, on the caller's thread, so a test's timeline
		// is the audio it rendered and no busy machine can shift it against the test's actions.
		static void SetLoopbackForTests(bool on);
		static constexpr int kLoopbackRate = 44100;
		// Mixes the next frames of a loopback engine into out (interleaved left, right). False,
		// and out untouched, for an engine on a real device or on none.
		bool RenderLoopback(float* out, size_t frames);
		bool IsLoopback() const { return m_pRenderLoopback != nullptr; }

		bool        HasDevice() const { return m_pContext != nullptr; }
		// Why there is no device; empty with one.
		const char* GetDeviceError() const { return m_DeviceError.c_str(); }
		// The text of the last failed AddSource or Play.
		const char* GetLastError() const { return m_LastError.c_str(); }

		// Makes a source from a whole sound file in memory (WAV, Ogg Vorbis, or anything else
		// libsndfile reads); the bytes are copied. With preload and a device a decoded source
		// is decoded now, otherwise when first played; the file's header is checked either
		// way. Null on failure
		// (GetLastError says why). name is only for messages.
		SoundSource* AddSource(const char* name, const void* bytes, size_t size,
		                       ESoundStreamMode mode = ESoundStreamMode::Auto, bool preload = true);

		// Starts a sound that does not move with the listener's position. Null on failure.
		Sound* Play2D(SoundSource* source, bool loop, bool startPaused);
		// Starts a sound at a point in space (mono sources only are positioned by OpenAL).
		Sound* Play3D(SoundSource* source, const SoundVector& position, bool loop, bool startPaused);

		// velocity is in units per second (it drives the Doppler shift).
		void SetListener(const SoundVector& position, const SoundVector& lookDirection, const SoundVector& velocity,
		                 const SoundVector& up);

		// Once per frame: refills the buffers of streaming sounds and reclaims released
		// sounds that have finished.
		void Update();
		void StopAll();

		size_t GetSoundCount() const { return m_Sounds.size(); }
		size_t GetSourceCount() const { return m_Sources.size(); }

	private:
		friend class Sound;
		friend class SoundSource;
		SoundEngine() = default;
		~SoundEngine();
		static void CreateLoopback(SoundEngine& engine);
		// Makes the mixing context on an opened device; closes the device when that fails.
		bool   Attach(void* openedDevice, const int* attributes);
		Sound* Start(SoundSource* source, bool is3D, const SoundVector& position, bool loop, bool startPaused);

		void*        m_pDevice = nullptr;   // ALCdevice
		void*        m_pContext = nullptr;  // ALCcontext
		void*        m_pRenderLoopback = nullptr;  // alcRenderSamplesSOFT of a loopback device
		std::string  m_DeviceError;
		std::string  m_LastError;
		std::vector<std::unique_ptr<SoundSource>> m_Sources;
		std::vector<std::unique_ptr<Sound>>       m_Sounds;
		std::vector<int16_t>                      m_StreamScratch;  // one stream buffer's samples
	};
}
