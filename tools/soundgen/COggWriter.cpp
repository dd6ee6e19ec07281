// COggWriter.cpp -- writes finished samples as an Ogg Vorbis file, the same bytes every build.
#include "tools/soundgen/COggWriter.h"

#include "tools/soundgen/CRandom.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace soundgen
{
	// Turns samples into an Ogg Vorbis file whose stream serial comes from a name and not from the
	// clock, and reads sound files back. Write runs the whole path: Encode to a temporary file,
	// SetSerial on its bytes with PageCrc renewing each checksum, then Read to measure the decoded
	// peak. A peak within bounds lets the file be renamed into place; otherwise the samples are
	// scaled and the round starts again. The stages hand over through the file on disk, so each
	// must close it before the next opens it.
	bool COggWriter::Encode(const std::string& path, const CAudio& audio, double quality)
	{
		SF_INFO info = {};
		info.samplerate = audio.m_iRate;
		info.channels = audio.m_iChannels;
		info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
		SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
		if (!file)
		{
			std::fprintf(stderr, "%s: cannot create the file (%s)\n", path.c_str(), sf_strerror(nullptr));
			return false;
		}
		// The quality has to be set before the first samples are written, because the encoder is
		// set up with it then.
		sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
		const sf_count_t frames = sf_count_t(audio.Frames());
		const sf_count_t written = sf_writef_float(file, audio.m_Samples.data(), frames);
		const int closed = sf_close(file);
		// Closing flushes the encoder's last pages, so its result counts as much as the number of
		// frames written.
		if (written != frames || closed != 0)
		{
			std::fprintf(stderr, "%s: writing failed\n", path.c_str());
			return false;
		}
		return true;
	}

	// A file that cannot be opened leaves out untouched. A short read keeps the frames that
	// arrived but returns false.
	bool COggWriter::Read(const std::string& path, CAudio& out)
	{
		SF_INFO info = {};
		SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
		if (!file)
			return false;
		out.m_iChannels = info.channels;
		out.m_iRate = info.samplerate;
		out.m_Samples.assign(size_t(info.frames) * size_t(info.channels), 0.0f);
		const sf_count_t got = sf_readf_float(file, out.m_Samples.data(), info.frames);
		sf_close(file);
		out.m_Samples.resize(size_t(got) * size_t(info.channels));
		return got == info.frames;
	}

	uint32_t COggWriter::PageCrc(const uint8_t* data, size_t size)
	{
		// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, initial value and final xor 0.
		static uint32_t table[256];
		static bool ready = false;
		if (!ready)
		{
			for (uint32_t i = 0; i < 256; ++i)
			{
				// An entry is what eight shifts make of a byte in the top position. For i = 1 the
				// bit reaches the top after seven, and the eighth leaves the polynomial itself,
				// 0x04C11DB7.
				uint32_t r = i << 24;
				for (int k = 0; k < 8; ++k)
					r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
				table[i] = r;
			}
			ready = true;
		}
		uint32_t crc = 0;
		for (size_t i = 0; i < size; ++i)
			crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
		return crc;
	}

	// Hops from page to page by computed size, so one wrong length breaks the walk. On false,
	// earlier pages may already carry the new serial; empty input is false too.
	bool COggWriter::SetSerial(std::vector<uint8_t>& bytes, uint32_t serial)
	{
		size_t p = 0;
		while (p < bytes.size())
		{
			if (bytes.size() - p < 27 || bytes[p] != 'O' || bytes[p + 1] != 'g' || bytes[p + 2] != 'g' ||
			    bytes[p + 3] != 'S')
				return false;
			const size_t segments = bytes[p + 26];
			if (bytes.size() - p < 27 + segments)
				return false;
			size_t body = 0;
			for (size_t s = 0; s < segments; ++s)
				body += bytes[p + 27 + s];
			// The fixed header is 27 bytes, followed by one length byte per segment and then the
			// data. Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294.
			const size_t pageSize = 27 + segments + body;
			if (bytes.size() - p < pageSize)
				return false;
			for (int k = 0; k < 4; ++k)
			{
				// Both fields are little-endian. The checksum field must be zero while the
				// checksum is computed, as Ogg defines it.
				bytes[p + 14 + size_t(k)] = uint8_t(serial >> (8 * k));
				bytes[p + 22 + size_t(k)] = 0;
			}
			const uint32_t crc = PageCrc(&bytes[p], pageSize);
			for (int k = 0; k < 4; ++k)
				bytes[p + 22 + size_t(k)] = uint8_t(crc >> (8 * k));
			p += pageSize;
		}
		return p > 0;
	}

	bool COggWriter::Write(const std::string& path, CAudio audio, double quality, const std::string& name,
	                       double peakDb)
	{
		// The temporary file sits beside the target, so the rename stays within one folder.
		const std::string temp = path + ".part";
		const uint32_t serial = uint32_t(CRandom::Seed(name, 0x0995));
		const float target = float(std::pow(10.0, peakDb / 20.0));
		// For a peakDb of -1 the target is 0.891, the limit 0.944 (-0.5 dB) and the floor 0.841
		// (-1.5 dB). For 0 the ceiling takes over and the limit is -0.1 dB.
		const float limit = float(std::pow(10.0, std::min(peakDb + kPeakToleranceDb, kPeakCeilingDb) / 20.0));
		const float floor = float(std::pow(10.0, (peakDb - kPeakToleranceDb) / 20.0));
		for (int attempt = 0; attempt < kAttempts; ++attempt)
		{
			if (!Encode(temp, audio, quality))
				return false;
			std::vector<uint8_t> bytes;
			{
				std::ifstream in(temp, std::ios::binary);
				bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			}
			if (!SetSerial(bytes, serial))
			{
				std::fprintf(stderr, "%s: the encoder wrote no well-formed Ogg pages\n", path.c_str());
				return false;
			}
			{
				std::ofstream outFile(temp, std::ios::binary | std::ios::trunc);
				outFile.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
				if (!outFile)
				{
					std::fprintf(stderr, "%s: writing failed\n", temp.c_str());
					return false;
				}
			}
			CAudio decoded;
			if (!Read(temp, decoded) || decoded.Frames() != audio.Frames())
			{
				std::fprintf(stderr, "%s: the encoded file does not read back whole\n", path.c_str());
				return false;
			}
			const float peak = decoded.Peak();
			// Too loud is refused on every attempt, too quiet only until the last. A retry scales
			// the unencoded samples and not the decoded ones, so coding losses do not pile up.
			if (peak <= limit && (peak >= floor || attempt == kAttempts - 1))
			{
				std::error_code error;
				std::filesystem::rename(temp, path, error);
				if (error)
				{
					std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message().c_str());
					return false;
				}
				return true;
			}
			// The codec moved the peak out of bounds: scale by the error and go again.
			audio.Scale(target / peak);
		}
		std::fprintf(stderr, "%s: the encoded peak stays above %.1f dBFS\n", path.c_str(),
		             std::min(peakDb + kPeakToleranceDb, kPeakCeilingDb));
		std::filesystem::remove(temp);
		return false;
	}
} // namespace soundgen
