// CEffectRecipe.h -- the text recipe of one synthesised sound effect: layers of sources, envelopes and filters.
//
// A recipe is a file of lines "keyword values...", '#' for comments. The head describes the
// sound, each "layer" line starts a layer that the following lines shape:
//
//   alias player_step        the alias in sounds.xml (required)
//   variants 4               numbered files step1 step2 ... (default 1: one plain file)
//   vary 2                   variants spread their pitch evenly over +-2 semitones
//   channels 1               1 (every 3D sound) or 2
//   length 0.2               seconds (for a loop: the loop's length)
//   loop [crossfade 0.4]     a seamless loop; the tail is faded into the head
//   peak -1                  peak level in dBFS after normalising (default -1)
//   mindistance 8            written to sounds.xml for 3D sounds
//
//   layer
//     tone sine 440 [to 220] [in 0.1]   oscillator: sine, triangle, square, saw; the pitch
//                                       glides exponentially over "in" seconds (default:
//                                       the whole layer)
//     noise white|pink|brown            or a noise source
//     crackle 40                        or random clicks, so many per second on average
//     start 0.01   length 0.1           when the layer starts, how long it is held
//     env 0.002 0.05 0.3 0.08           attack, decay (s), sustain level, release (s)
//     lowpass 3000 [to 500] [in 0.1] [q 0.7] [lfo 0.3 1.5]   also highpass, bandpass;
//                                       lfo: rate in Hz and depth in octaves
//     vibrato 6 0.5    tremolo 8 0.4    rate in Hz, depth in semitones / fraction
//     gain -6   pan -0.3   wide   drive 2   level in dB, stereo place, own noise per
//                                           channel, soft saturation
#pragma once

#include "tools/soundgen/CSourceText.h"

#include <string>
#include <vector>

namespace soundgen
{
	class CEffectRecipe
	{
	public:
		enum class ESource
		{
			Tone,
			Noise,
			Crackle
		};
		enum class EWave
		{
			Sine,
			Triangle,
			Square,
			Saw
		};
		enum class ENoise
		{
			White,
			Pink,
			Brown
		};
		enum class EFilter
		{
			Lowpass,
			Highpass,
			Bandpass
		};

		// A frequency that may glide from one value to another and wobble around it.
		struct SSweep
		{
			double m_fFrom = 0.0;
			double m_fTo = 0.0;   // <= 0: no glide
			double m_fTime = 0.0; // <= 0: glide over the whole layer
			double m_fLfoRate = 0.0;
			double m_fLfoOctaves = 0.0;
			double At(double t, double layerDuration) const;
		};

		struct SFilter
		{
			EFilter m_eType = EFilter::Lowpass;
			SSweep m_Frequency;
			double m_fQ = 0.7071;
		};

		struct SLayer
		{
			int m_iLine = 0;
			ESource m_eSource = ESource::Tone;
			EWave m_eWave = EWave::Sine;
			ENoise m_eNoise = ENoise::White;
			SSweep m_Pitch;
			double m_fCrackleRate = 0.0;
			double m_fStart = 0.0;
			double m_fLength = -1.0; // held time; < 0: until the release ends with the sound
			double m_fAttack = 0.002, m_fDecay = 0.0, m_fSustain = 1.0, m_fRelease = 0.01;
			std::vector<SFilter> m_Filters;
			double m_fVibratoRate = 0.0, m_fVibratoSemitones = 0.0;
			double m_fTremoloRate = 0.0, m_fTremoloDepth = 0.0;
			double m_fGainDb = 0.0;
			double m_fPan = 0.0;
			bool m_bWide = false;
			double m_fDrive = 0.0;
			bool m_bHasSource = false;
		};

		static constexpr int kMaxVariants = 9;

		std::string m_szName; // the file's stem: the sound files' base name
		std::string m_szAlias;
		int m_iVariants = 1;
		double m_fVarySemitones = 0.0;
		int m_iChannels = 1;
		double m_fLength = 0.0;
		bool m_bLoop = false;
		double m_fCrossfade = 0.25;
		double m_fPeakDb = -1.0;
		bool m_bHasMinDistance = false;
		double m_fMinDistance = 0.0;
		std::vector<SLayer> m_Layers;

		// Reads and checks a recipe; every fault is reported with its line and ends the read.
		bool Load(const std::string& path);
		bool Parse(const CSourceText& text, const std::string& name);

	private:
		bool ParseLayerLine(const CSourceText& text, const CSourceText::SLine& line, SLayer& layer);
	};
} // namespace soundgen
