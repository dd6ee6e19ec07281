// COggWriter.h -- writes finished samples as an Ogg Vorbis file, the same bytes every build.
#pragma once

#include "tools/soundgen/CAudio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen
{
	class COggWriter
	{
	public:
		// Encodes through libsndfile at the given Vorbis quality (0..1), then stamps the
		// stream serial number made from the name into every page. libsndfile picks the
		// serial from the clock, which would make every build's files differ.
		//
		// Lossy coding moves peaks a little; the file is decoded again and, should its peak
		// land more than kPeakToleranceDb from peakDb (or above kPeakCeilingDb), the samples
		// are scaled by the error and encoded anew, so no file ever clips when played. The
		// file appears under its name only when complete.
		static constexpr double kPeakToleranceDb = 0.5;
		static constexpr double kPeakCeilingDb = -0.1;
		static constexpr int kAttempts = 6;
		static bool Write(const std::string& path, CAudio audio, double quality, const std::string& name,
		                  double peakDb);

		// Reads any file libsndfile knows into float samples.
		static bool Read(const std::string& path, CAudio& out);

		// Replaces the serial number of every Ogg page and fixes the page checksums.
		// False when the bytes are not a well-formed sequence of pages.
		static bool SetSerial(std::vector<uint8_t>& bytes, uint32_t serial);
		static uint32_t PageCrc(const uint8_t* data, size_t size);

	private:
		static bool Encode(const std::string& path, const CAudio& audio, double quality);
	};
} // namespace soundgen
