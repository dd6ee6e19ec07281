// SoundEngine.cpp -- the sound engine on OpenAL Soft: devices, shared buffers, streamed voices, the listener.
#include "platform/SoundEngine.h"

#include "platform/SoundDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plat
{
	namespace
	{
		// A file whose decoded samples would take more than this is streamed in Auto mode:
		// about six seconds of CD-quality stereo, so effects are shared and music is not
		// held whole in memory.
		constexpr int64_t kStreamAboveBytes = 1 << 20;
		// Upper bound for a decoded source (samples), about ten minutes of 48 kHz stereo.
		constexpr int64_t kMaxDecodedSamples = int64_t(1) << 26;
		// A stream keeps four buffers of this many frames queued: about 1.5 s at 44.1 kHz,
		// which covers a slow frame or a short load between two Updates.
		constexpr size_t kStreamFrames = 16384;

		bool g_bLoopbackForTests = false;

		int64_t NowNanoseconds()
		{
			using namespace std::chrono;
			return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
		}

		ALenum FormatFor(unsigned channels)
		{
			return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
		}

		bool IsFinite(const SoundVector& v)
		{
			return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
		}

		SoundVector Cross(const SoundVector& a, const SoundVector& b)
		{
			return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
		}

		float LengthSquared(const SoundVector& v)
		{
			return v.x * v.x + v.y * v.y + v.z * v.z;
		}
	}

	// ---------------------------------------------------------------------------------------
	// SoundSource

	double SoundSource::GetLength() const
	{
		return m_uSampleRate ? double(m_iFrames) / double(m_uSampleRate) : 0.0;
	}

	void SoundSource::SetDefaultMinDistance(float minDistance)
	{
		// A reference distance of 0 silences OpenAL's inverse-distance model entirely.
		m_fMinDistance = (minDistance > 0.0f && std::isfinite(minDistance)) ? minDistance : 1.0f;
	}

	SoundSource::~SoundSource()
	{
		if (m_uBuffer)
			alDeleteBuffers(1, &m_uBuffer);
	}

	bool SoundSource::EnsureDecoded(SoundEngine& engine, std::string& error)
	{
		if (m_bDecoded)
			return true;
		detail::SoundDecoder decoder;
		if (!decoder.Open(m_Bytes.data(), m_Bytes.size(), error))
			return false;
		std::vector<int16_t> samples;
		// Reads go in chunks fitted to the length the file claims, so that a short effect does
		// not clear and throw away a stream buffer's worth of samples; a claim that is wrong
		// only makes the chunks smaller or the reads more.
		const int64_t claimed = decoder.GetFrames();
		const size_t chunkFrames = claimed > 0 && claimed < int64_t(kStreamFrames)
		                               ? std::max<size_t>(size_t(claimed) + 1, 1024)
		                               : kStreamFrames;
		const size_t chunk = chunkFrames * m_uChannels;
		for (;;)
		{
			size_t have = samples.size();
			if (int64_t(have + chunk) > kMaxDecodedSamples)
			{
				error = "the file is too long to be decoded whole";
				return false;
			}
			samples.resize(have + chunk);
			size_t frames = decoder.Read(samples.data() + have, chunkFrames);
			samples.resize(have + frames * m_uChannels);
			if (frames == 0)
				break;
		}
		if (samples.empty())
		{
			error = "the file's audio data cannot be read";
			return false;
		}
		m_iFrames = int64_t(samples.size() / m_uChannels);
		if (engine.HasDevice())
		{
			alGetError();
			alGenBuffers(1, &m_uBuffer);
			alBufferData(m_uBuffer, FormatFor(m_uChannels), samples.data(),
			             ALsizei(samples.size() * sizeof(int16_t)), ALsizei(m_uSampleRate));
			if (alGetError() != AL_NO_ERROR)
			{
				if (m_uBuffer)
					alDeleteBuffers(1, &m_uBuffer);
				m_uBuffer = 0;
				error = "OpenAL refused the decoded audio";
				return false;
			}
		}
		m_bDecoded = true;
		// OpenAL holds its own copy now; the file is not needed any more.
		std::vector<uint8_t>().swap(m_Bytes);
		return true;
	}

	// ---------------------------------------------------------------------------------------
	// Sound

	Sound::~Sound()
	{
		if (m_uVoice)
		{
			alSourceStop(m_uVoice);
			alSourcei(m_uVoice, AL_BUFFER, 0);
			alDeleteSources(1, &m_uVoice);
		}
		if (m_uStreamBufferCount)
			alDeleteBuffers(ALsizei(m_uStreamBufferCount), m_uStreamBuffers);
	}

	double Sound::PlayedSeconds() const
	{
		double played = m_dPlayedBefore;
		if (m_iResumedAt >= 0)
			played += double(NowNanoseconds() - m_iResumedAt) * 1e-9;
		return played;
	}

	void Sound::SetPaused(bool paused)
	{
		if (m_bStopped || paused == m_bPaused)
			return;
		m_bPaused = paused;
		if (m_uVoice)
		{
			ALint state = AL_STOPPED;
			alGetSourcei(m_uVoice, AL_SOURCE_STATE, &state);
			if (paused && state == AL_PLAYING)
				alSourcePause(m_uVoice);
			// A sound that already played to its end must not start over.
			else if (!paused && (state == AL_INITIAL || state == AL_PAUSED))
				alSourcePlay(m_uVoice);
			return;
		}
		if (paused)
		{
			m_dPlayedBefore = PlayedSeconds();
			m_iResumedAt = -1;
		}
		else
			m_iResumedAt = NowNanoseconds();
	}

	void Sound::SetVolume(float volume)
	{
		if (!std::isfinite(volume) || volume < 0.0f)
			volume = 0.0f;
		m_fVolume = volume;
		if (m_uVoice)
			alSourcef(m_uVoice, AL_GAIN, m_fVolume * m_fLevel);
	}

	void Sound::SetLevel(float level)
	{
		if (!std::isfinite(level) || level < 0.0f)
			level = 0.0f;
		m_fLevel = level;
		if (m_uVoice)
			alSourcef(m_uVoice, AL_GAIN, m_fVolume * m_fLevel);
	}

	void Sound::SetPosition(const SoundVector& position)
	{
		if (!IsFinite(position))
			return;
		m_Position = position;
		if (m_uVoice && m_b3D)
			alSource3f(m_uVoice, AL_POSITION, position.x, position.y, position.z);
	}

	void Sound::SetVelocity(const SoundVector& velocity)
	{
		if (m_uVoice && m_b3D && IsFinite(velocity))
			alSource3f(m_uVoice, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
	}

	bool Sound::IsFinished() const
	{
		if (m_bStopped)
			return true;
		if (m_uVoice)
		{
			ALint state = AL_STOPPED;
			alGetSourcei(m_uVoice, AL_SOURCE_STATE, &state);
			if (state != AL_STOPPED)
				return false;
			// A stream that ran dry before its end is only starved; Update restarts it.
			return !m_pDecoder || m_bStreamEnded;
		}
		return !m_bLoop && PlayedSeconds() >= m_pSource->GetLength();
	}

	void Sound::Stop()
	{
		if (m_bStopped)
			return;
		m_bStopped = true;
		m_bPaused = false;
		m_iResumedAt = -1;
		if (m_uVoice)
		{
			alSourceStop(m_uVoice);
			alSourcei(m_uVoice, AL_BUFFER, 0);
		}
		m_pDecoder.reset();
	}

	void Sound::Release()
	{
		m_bReleased = true;
	}

	bool Sound::StartStream(std::string& error)
	{
		m_pDecoder = std::make_unique<detail::SoundDecoder>();
		if (!m_pDecoder->Open(m_pSource->m_Bytes.data(), m_pSource->m_Bytes.size(), error))
			return false;
		alGetError();
		alGenBuffers(ALsizei(kStreamBufferSlots), m_uStreamBuffers);
		if (alGetError() != AL_NO_ERROR)
		{
			error = "OpenAL has no buffers left";
			return false;
		}
		m_uStreamBufferCount = kStreamBufferSlots;
		for (unsigned i = 0; i < kStreamBufferSlots && !m_bStreamEnded; ++i)
			if (FillStreamBuffer(m_uStreamBuffers[i]))
				alSourceQueueBuffers(m_uVoice, 1, &m_uStreamBuffers[i]);
		return true;
	}

	bool Sound::FillStreamBuffer(unsigned buffer)
	{
		const unsigned channels = m_pSource->m_uChannels;
		std::vector<int16_t>& samples = m_pEngine->m_StreamScratch;
		samples.resize(kStreamFrames * channels);
		size_t total = 0;
		bool rewound = false;
		while (total < kStreamFrames)
		{
			size_t n = m_pDecoder->Read(samples.data() + total * channels, kStreamFrames - total);
			if (n > 0)
			{
				total += n;
				rewound = false;
				continue;
			}
			// A looped stream wraps without a gap; a file that yields nothing even from its
			// start ends the stream instead of spinning.
			if (m_bLoop && !rewound && m_pDecoder->Rewind())
			{
				rewound = true;
				continue;
			}
			m_bStreamEnded = true;
			break;
		}
		if (total == 0)
			return false;
		alBufferData(buffer, FormatFor(channels), samples.data(), ALsizei(total * channels * sizeof(int16_t)),
		             ALsizei(m_pSource->m_uSampleRate));
		return true;
	}

	void Sound::FeedStream()
	{
		if (!m_uVoice || m_bStopped || !m_pDecoder)
			return;
		ALint processed = 0;
		alGetSourcei(m_uVoice, AL_BUFFERS_PROCESSED, &processed);
		while (processed-- > 0)
		{
			ALuint buffer = 0;
			alSourceUnqueueBuffers(m_uVoice, 1, &buffer);
			if (!m_bStreamEnded && FillStreamBuffer(buffer))
				alSourceQueueBuffers(m_uVoice, 1, &buffer);
		}
		ALint state = AL_STOPPED, queued = 0;
		alGetSourcei(m_uVoice, AL_SOURCE_STATE, &state);
		alGetSourcei(m_uVoice, AL_BUFFERS_QUEUED, &queued);
		// The mixer ran through every queued buffer before this Update came: carry on.
		if (state == AL_STOPPED && !m_bPaused && queued > 0)
			alSourcePlay(m_uVoice);
	}

	// ---------------------------------------------------------------------------------------
	// SoundEngine

	SoundEngine* SoundEngine::Create(const char* deviceName)
	{
		auto* engine = new SoundEngine;
		if (g_bLoopbackForTests)
		{
			CreateLoopback(*engine);
			return engine;
		}
		ALCdevice* device = alcOpenDevice(deviceName);
		if (!device)
		{
			engine->m_DeviceError = deviceName ? std::string("no sound device named \"") + deviceName + "\""
			                                   : std::string("no sound device could be opened");
			return engine;
		}
		engine->Attach(device, nullptr);
		return engine;
	}

	void SoundEngine::CreateLoopback(SoundEngine& engine)
	{
		using Open = LPALCLOOPBACKOPENDEVICESOFT;
		using Render = LPALCRENDERSAMPLESSOFT;
		const bool present = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback");
		auto open = present ? reinterpret_cast<Open>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT")) : nullptr;
		auto render = present ? reinterpret_cast<Render>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT")) : nullptr;
		ALCdevice* device = open && render ? open(nullptr) : nullptr;
		if (!device)
		{
			engine.m_DeviceError = "OpenAL has no loopback device";
			return;
		}
		const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
		                             ALC_FREQUENCY, kLoopbackRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
		if (engine.Attach(device, attributes))
			engine.m_pRenderLoopback = reinterpret_cast<void*>(render);
	}

	bool SoundEngine::Attach(void* openedDevice, const int* attributes)
	{
		auto* device = static_cast<ALCdevice*>(openedDevice);
		ALCcontext* context = alcCreateContext(device, attributes);
		if (!context || !alcMakeContextCurrent(context))
		{
			if (context)
				alcDestroyContext(context);
			alcCloseDevice(device);
			m_DeviceError = "the sound device refused a mixing context";
			return false;
		}
		m_pDevice = device;
		m_pContext = context;
		// The minimum distance of each sound is its reference distance: full volume inside
		// it, minDistance / distance beyond it.
		alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
		return true;
	}

	void SoundEngine::SetLoopbackForTests(bool on)
	{
		g_bLoopbackForTests = on;
	}

	bool SoundEngine::RenderLoopback(float* out, size_t frames)
	{
		if (!m_pRenderLoopback || !out)
			return false;
		auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(m_pRenderLoopback);
		render(static_cast<ALCdevice*>(m_pDevice), out, ALCsizei(frames));
		return true;
	}

	void SoundEngine::Release()
	{
		delete this;
	}

	SoundEngine::~SoundEngine()
	{
		// Voices first: a buffer still attached to a voice cannot be deleted.
		m_Sounds.clear();
		m_Sources.clear();
		if (m_pContext)
		{
			alcMakeContextCurrent(nullptr);
			alcDestroyContext(static_cast<ALCcontext*>(m_pContext));
		}
		if (m_pDevice)
			alcCloseDevice(static_cast<ALCdevice*>(m_pDevice));
	}

	SoundSource* SoundEngine::AddSource(const char* name, const void* bytes, size_t size, ESoundStreamMode mode,
	                                    bool preload)
	{
		m_LastError.clear();
		if (!bytes || size == 0)
		{
			m_LastError = "the file is empty";
			return nullptr;
		}
		std::unique_ptr<SoundSource> source(new SoundSource);
		source->m_Name = name ? name : "";
		source->m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
		{
			detail::SoundDecoder probe;
			if (!probe.Open(source->m_Bytes.data(), source->m_Bytes.size(), m_LastError))
				return nullptr;
			source->m_uChannels = probe.GetChannels();
			source->m_uSampleRate = probe.GetSampleRate();
			source->m_iFrames = probe.GetFrames();
		}
		const int64_t decodedBytes = source->m_iFrames * int64_t(source->m_uChannels) * int64_t(sizeof(int16_t));
		source->m_bStreamed = mode == ESoundStreamMode::Stream ||
		                      (mode == ESoundStreamMode::Auto && decodedBytes > kStreamAboveBytes);
		// Preloading fills a device buffer ahead of the first play; with no device there is
		// none to fill, and the first play decodes what it needs as it would unpreloaded.
		if (!source->m_bStreamed && preload && HasDevice() && !source->EnsureDecoded(*this, m_LastError))
			return nullptr;
		m_Sources.push_back(std::move(source));
		return m_Sources.back().get();
	}

	Sound* SoundEngine::Play2D(SoundSource* source, bool loop, bool startPaused)
	{
		return Start(source, false, {0, 0, 0}, loop, startPaused);
	}

	Sound* SoundEngine::Play3D(SoundSource* source, const SoundVector& position, bool loop, bool startPaused)
	{
		return Start(source, true, IsFinite(position) ? position : SoundVector{0, 0, 0}, loop, startPaused);
	}

	Sound* SoundEngine::Start(SoundSource* source, bool is3D, const SoundVector& position, bool loop,
	                          bool startPaused)
	{
		m_LastError.clear();
		if (!source)
		{
			m_LastError = "no source";
			return nullptr;
		}
		if (!source->m_bStreamed && !source->EnsureDecoded(*this, m_LastError))
			return nullptr;

		std::unique_ptr<Sound> sound(new Sound);
		sound->m_pEngine = this;
		sound->m_pSource = source;
		sound->m_b3D = is3D;
		sound->m_bLoop = loop;
		sound->m_bPaused = startPaused;
		sound->m_Position = position;

		if (HasDevice())
		{
			alGetError();
			alGenSources(1, &sound->m_uVoice);
			if (alGetError() != AL_NO_ERROR)
			{
				sound->m_uVoice = 0;
				m_LastError = "every voice of the mixer is in use";
				return nullptr;
			}
			const ALuint voice = sound->m_uVoice;
			if (is3D)
			{
				alSourcei(voice, AL_SOURCE_RELATIVE, AL_FALSE);
				alSource3f(voice, AL_POSITION, position.x, position.y, position.z);
				alSourcef(voice, AL_REFERENCE_DISTANCE, source->m_fMinDistance);
				alSourcef(voice, AL_ROLLOFF_FACTOR, 1.0f);
			}
			else
			{
				// Pinned to the listener: no distance, no panning, no Doppler.
				alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
				alSource3f(voice, AL_POSITION, 0, 0, 0);
				alSourcef(voice, AL_ROLLOFF_FACTOR, 0.0f);
			}
			if (source->m_bStreamed)
			{
				alSourcei(voice, AL_LOOPING, AL_FALSE);  // the stream wraps by itself
				if (!sound->StartStream(m_LastError))
					return nullptr;
			}
			else
			{
				alSourcei(voice, AL_BUFFER, ALint(source->m_uBuffer));
				alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
			}
			if (!startPaused)
				alSourcePlay(voice);
		}
		else if (!startPaused)
			sound->m_iResumedAt = NowNanoseconds();

		m_Sounds.push_back(std::move(sound));
		return m_Sounds.back().get();
	}

	void SoundEngine::SetListener(const SoundVector& position, const SoundVector& lookDirection,
	                              const SoundVector& velocity, const SoundVector& up)
	{
		if (!HasDevice())
			return;
		if (IsFinite(position))
			alListener3f(AL_POSITION, position.x, position.y, position.z);
		if (IsFinite(velocity))
			alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
		// OpenAL derives left and right from look × up; keep the last orientation rather
		// than hand it a degenerate pair (no look, or looking straight along up).
		if (IsFinite(lookDirection) && IsFinite(up) && LengthSquared(Cross(lookDirection, up)) > 1e-12f)
		{
			const float orientation[6] = {lookDirection.x, lookDirection.y, lookDirection.z, up.x, up.y, up.z};
			alListenerfv(AL_ORIENTATION, orientation);
		}
	}

	void SoundEngine::Update()
	{
		for (auto& sound : m_Sounds)
			sound->FeedStream();
		std::erase_if(m_Sounds, [](const std::unique_ptr<Sound>& s) { return s->m_bReleased && s->IsFinished(); });
	}

	void SoundEngine::StopAll()
	{
		for (auto& sound : m_Sounds)
			sound->Stop();
	}
}
