// CAudio.h -- a block of interleaved float samples and the finishing steps every sound goes through.
#pragma once

#include <cstddef>
#include <vector>

namespace soundgen
{
	class CAudio
	{
	public:
		int m_iChannels = 1;
		int m_iRate = 44100;
		std::vector<float> m_Samples; // interleaved, nominal range [-1, 1]

		size_t Frames() const { return m_iChannels > 0 ? m_Samples.size() / size_t(m_iChannels) : 0; }
		float& At(size_t frame, int channel) { return m_Samples[frame * size_t(m_iChannels) + size_t(channel)]; }
		float At(size_t frame, int channel) const { return m_Samples[frame * size_t(m_iChannels) + size_t(channel)]; }

		float Peak() const;
		double Rms() const;
		void Scale(float factor);
		// Scales so that the highest peak sits at the given level in dBFS. A silent block
		// is left alone (and reported by the caller).
		bool NormalisePeak(double dbfs);

		// Makes a seamless loop of loopFrames frames from a block rendered at least
		// loopFrames + crossFrames long: the part past the loop end (what would follow the
		// loop's last sample) is faded into the head, so the last sample runs on into the
		// first. Equal-power fades suit uncorrelated material (noise), linear ones suit
		// material whose tail and head are the same notes (music).
		bool MakeLoop(size_t loopFrames, size_t crossFrames, bool equalPower);

		// Removes the quiet end (below the threshold, in dBFS) and fades the last frames to
		// zero so a one-shot sound never stops on a click.
		void TrimTail(double thresholdDb, size_t keepFrames, size_t fadeFrames);
		void FadeOut(size_t fadeFrames);
		void FadeIn(size_t fadeFrames);
	};
} // namespace soundgen
