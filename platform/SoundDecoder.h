// SoundDecoder.h -- reads a sound file held in memory through libsndfile's virtual IO; private to the sound engine.
#pragma once

#include "platform/SoundEngine.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::detail
{
	// A decoder reads from bytes it does not own: they must outlive it and stay in place.
	// It must not move after Open (libsndfile keeps a pointer to it).
	class SoundDecoder
	{
	public:
		SoundDecoder() = default;
		SoundDecoder(const SoundDecoder&) = delete;
		SoundDecoder& operator=(const SoundDecoder&) = delete;
		~SoundDecoder() { Close(); }

		// False with the reason in error when the bytes are not a sound file we can play.
		bool Open(const uint8_t* bytes, size_t size, std::string& error);
		void Close();

		// Reads up to frameCount frames of interleaved 16-bit samples; 0 at the end.
		size_t Read(int16_t* out, size_t frameCount);
		bool   Rewind();

		unsigned GetChannels() const { return static_cast<unsigned>(m_Info.channels); }
		unsigned GetSampleRate() const { return static_cast<unsigned>(m_Info.samplerate); }
		// The length the file claims; Read may end earlier on a damaged file.
		int64_t  GetFrames() const { return m_Info.frames; }

	private:
		// Decodes from the current place to the end; the frames read.
		sf_count_t CountFrames();
		static sf_count_t GetLength(void* self);
		static sf_count_t Seek(sf_count_t offset, int whence, void* self);
		static sf_count_t ReadBytes(void* out, sf_count_t count, void* self);
		static sf_count_t WriteBytes(const void* in, sf_count_t count, void* self);
		static sf_count_t Tell(void* self);

		SNDFILE*       m_pFile = nullptr;
		SF_INFO        m_Info = {};
		const uint8_t* m_pBytes = nullptr;
		sf_count_t     m_iSize = 0;
		sf_count_t     m_iPosition = 0;
		std::vector<float> m_Scratch;  // one Read's samples before conversion
	};
}
