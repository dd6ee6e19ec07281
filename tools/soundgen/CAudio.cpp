// CAudio.cpp -- a block of interleaved float samples and the finishing steps every sound goes through.
#include "tools/soundgen/CAudio.h"

#include <algorithm>
#include <cmath>

namespace soundgen
{
	// Measures and edits blocks of samples in place, with frame counts derived from the size of
	// the sample vector. NormalisePeak builds on Peak and Scale, and TrimTail ends by calling
	// FadeOut. MakeLoop needs the extra tail rendered past the loop's end, so it has to run before
	// anything cuts that tail off.
	float CAudio::Peak() const
	{
		float peak = 0.0f;
		for (float s : m_Samples)
			peak = std::max(peak, std::fabs(s));
		return peak;
	}

	double CAudio::Rms() const
	{
		if (m_Samples.empty())
			return 0.0;
		double sum = 0.0;
		for (float s : m_Samples)
			sum += double(s) * double(s);
		return std::sqrt(sum / double(m_Samples.size()));
	}

	void CAudio::Scale(float factor)
	{
		for (float& s : m_Samples)
			s *= factor;
	}

	bool CAudio::NormalisePeak(double dbfs)
	{
		const float peak = Peak();
		if (!(peak > 1e-6f))
			return false;
		// The dB level becomes a linear one first: -1 dBFS is about 0.891, so a peak of 0.5 is
		// scaled by about 1.78.
		Scale(float(std::pow(10.0, dbfs / 20.0) / double(peak)));
		return true;
	}

	bool CAudio::MakeLoop(size_t loopFrames, size_t crossFrames, bool equalPower)
	{
		// The blend writes the first crossFrames frames and reads from loopFrames on, so a fade no
		// longer than the loop keeps the two ranges apart.
		if (loopFrames == 0 || crossFrames > loopFrames || Frames() < loopFrames + crossFrames)
			return false;
		const double halfPi = 1.5707963267948966;
		for (size_t i = 0; i < crossFrames; ++i)
		{
			// w rises from 0 at the first frame (all tail) to 1 at the end of the fade (all head).
			const double t = crossFrames > 1 ? double(i) / double(crossFrames) : 1.0;
			const double head = equalPower ? std::sin(t * halfPi) : t;
			const double tail = equalPower ? std::cos(t * halfPi) : 1.0 - t;
			for (int c = 0; c < m_iChannels; ++c)
				At(i, c) = float(double(At(i, c)) * head + double(At(loopFrames + i, c)) * tail);
		}
		m_Samples.resize(loopFrames * size_t(m_iChannels));
		return true;
	}

	void CAudio::TrimTail(double thresholdDb, size_t keepFrames, size_t fadeFrames)
	{
		const float threshold = float(std::pow(10.0, thresholdDb / 20.0));
		size_t end = Frames();
		while (end > keepFrames)
		{
			bool quiet = true;
			for (int c = 0; c < m_iChannels; ++c)
				quiet = quiet && std::fabs(At(end - 1, c)) < threshold;
			if (!quiet)
				break;
			--end;
		}
		// Up to fadeFrames quiet frames are put back after the last loud one, so the fade falls on
		// them; where fewer are left it reaches into the audible sound.
		m_Samples.resize(std::min(Frames(), end + fadeFrames) * size_t(m_iChannels));
		FadeOut(fadeFrames);
	}

	void CAudio::FadeOut(size_t fadeFrames)
	{
		const size_t frames = Frames();
		fadeFrames = std::min(fadeFrames, frames);
		for (size_t i = 0; i < fadeFrames; ++i)
		{
			// The last frame lands exactly on zero.
			const float g = float(i) / float(fadeFrames);
			for (int c = 0; c < m_iChannels; ++c)
				At(frames - 1 - i, c) *= g;
		}
	}

	void CAudio::FadeIn(size_t fadeFrames)
	{
		fadeFrames = std::min(fadeFrames, Frames());
		for (size_t i = 0; i < fadeFrames; ++i)
		{
			const float g = float(i) / float(fadeFrames);
			for (int c = 0; c < m_iChannels; ++c)
				At(i, c) *= g;
		}
	}
} // namespace soundgen
