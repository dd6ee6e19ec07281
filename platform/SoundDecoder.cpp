// SoundDecoder.cpp -- libsndfile over a byte buffer, so sounds can come out of archives.
#include "platform/SoundDecoder.h"

#include <cmath>
#include <cstring>

namespace plat::detail
{
	namespace
	{
		// OpenAL takes one or two channels as they are; anything wider needs a downmix we
		// do not make.
		constexpr int kMaxChannels = 2;
		constexpr int kMaxSampleRate = 384000;
		// A day at the highest rate: more than any sound of ours, and far from where a byte
		// count of the decoded samples could overflow.
		constexpr sf_count_t kMaxFrames = sf_count_t(kMaxSampleRate) * 60 * 60 * 24;
	}

	bool SoundDecoder::Open(const uint8_t* bytes, size_t size, std::string& error)
	{
		Close();
		m_pBytes = bytes;
		m_iSize = static_cast<sf_count_t>(size);
		m_iPosition = 0;
		m_Info = {};
		SF_VIRTUAL_IO io = {&GetLength, &Seek, &ReadBytes, &WriteBytes, &Tell};
		m_pFile = sf_open_virtual(&io, SFM_READ, &m_Info, this);
		if (!m_pFile)
		{
			error = sf_strerror(nullptr);
			return false;
		}
		if (m_Info.channels < 1 || m_Info.channels > kMaxChannels)
		{
			error = "unsupported channel count " + std::to_string(m_Info.channels) + " (mono or stereo only)";
			Close();
			return false;
		}
		if (m_Info.samplerate < 1 || m_Info.samplerate > kMaxSampleRate)
		{
			error = "unsupported sample rate " + std::to_string(m_Info.samplerate);
			Close();
			return false;
		}
		if (m_Info.frames <= 0)
		{
			error = "the file holds no audio";
			Close();
			return false;
		}
		// An Ogg file cut short (its last page missing) claims SF_COUNT_MAX frames: its real
		// length is what can be decoded, and a file that gives nothing cannot be played.
		if (m_Info.frames > kMaxFrames)
		{
			const sf_count_t frames = CountFrames();
			if (frames <= 0 || frames > kMaxFrames)
			{
				error = frames <= 0 ? "the file is damaged: none of its audio can be decoded"
				                    : "the file is damaged: it does not end";
				Close();
				return false;
			}
			// Back to the start; the decoders of damaged files do not all seek.
			sf_close(m_pFile);
			m_iPosition = 0;
			const int channels = m_Info.channels;
			m_Info = {};
			m_pFile = sf_open_virtual(&io, SFM_READ, &m_Info, this);
			if (!m_pFile || m_Info.channels != channels)
			{
				error = "the file is damaged: it cannot be read twice alike";
				Close();
				return false;
			}
			m_Info.frames = frames;
		}
		return true;
	}

	sf_count_t SoundDecoder::CountFrames()
	{
		const size_t chunk = 4096;
		m_Scratch.resize(chunk * GetChannels());
		sf_count_t total = 0;
		for (;;)
		{
			const sf_count_t n = sf_readf_float(m_pFile, m_Scratch.data(), sf_count_t(chunk));
			if (n <= 0)
				return total;
			total += n;
			if (total > kMaxFrames)
				return total;
		}
	}

	void SoundDecoder::Close()
	{
		if (m_pFile)
			sf_close(m_pFile);
		m_pFile = nullptr;
	}

	size_t SoundDecoder::Read(int16_t* out, size_t frameCount)
	{
		if (!m_pFile || frameCount == 0)
			return 0;
		// Every format is read as normalised floats and brought to 16 bits here: libsndfile
		// would hand floating-point files over unscaled, and lossy or floating-point files
		// may overshoot full scale, which is clipped rather than wrapped round into clicks.
		const size_t channels = GetChannels();
		m_Scratch.resize(frameCount * channels);
		sf_count_t n = sf_readf_float(m_pFile, m_Scratch.data(), static_cast<sf_count_t>(frameCount));
		if (n <= 0)
			return 0;
		const size_t samples = static_cast<size_t>(n) * channels;
		for (size_t i = 0; i < samples; ++i)
		{
			float v = m_Scratch[i] * 32767.0f;
			v = std::isnan(v) ? 0.0f : v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
			out[i] = static_cast<int16_t>(std::lrint(v));
		}
		return static_cast<size_t>(n);
	}

	bool SoundDecoder::Rewind()
	{
		return m_pFile && sf_seek(m_pFile, 0, SEEK_SET) == 0;
	}

	sf_count_t SoundDecoder::GetLength(void* self)
	{
		return static_cast<SoundDecoder*>(self)->m_iSize;
	}

	sf_count_t SoundDecoder::Seek(sf_count_t offset, int whence, void* self)
	{
		auto* d = static_cast<SoundDecoder*>(self);
		sf_count_t base = whence == SEEK_CUR ? d->m_iPosition : whence == SEEK_END ? d->m_iSize : 0;
		sf_count_t target = base + offset;
		if (target < 0 || target > d->m_iSize)
			return -1;
		d->m_iPosition = target;
		return target;
	}

	sf_count_t SoundDecoder::ReadBytes(void* out, sf_count_t count, void* self)
	{
		auto* d = static_cast<SoundDecoder*>(self);
		sf_count_t left = d->m_iSize - d->m_iPosition;
		if (count > left)
			count = left;
		if (count <= 0)
			return 0;
		std::memcpy(out, d->m_pBytes + d->m_iPosition, static_cast<size_t>(count));
		d->m_iPosition += count;
		return count;
	}

	sf_count_t SoundDecoder::WriteBytes(const void*, sf_count_t, void*)
	{
		return 0;  // read only
	}

	sf_count_t SoundDecoder::Tell(void* self)
	{
		return static_cast<SoundDecoder*>(self)->m_iPosition;
	}
}
