// CEffectSynth.cpp -- renders a sound effect recipe into samples.
#include "tools/soundgen/CEffectSynth.h"

#include "tools/soundgen/CRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace soundgen
{
	namespace
	{
		// Renders one variant of a recipe by adding up its layers and finishing the mix. Render
		// gets the variant's pitch, has RenderLayer fill a zeroed scratch buffer, mixes that into
		// the channels, removes DC, then loops or trims and normalises. Inside RenderLayer a
		// sample runs from its source through filters, drive and tremolo to gain and envelope. A
		// layer's random numbers are seeded from recipe name, variant, layer and channel, so
		// adding or removing a draw shifts the ones after it.
		constexpr double kTwoPi = 6.283185307179586;

		// Band-limited step correction, so square and saw waves do not alias into hiss.
		double PolyBlep(double t, double dt)
		{
			// t is the phase from 0 to 1, dt its step per sample. The correction climbs from 0 to
			// 1 in the last step before the wrap and from -1 to 0 in the first one after it, which
			// smooths an upward jump of 2; callers subtract it for a downward jump.
			if (t < dt)
			{
				t /= dt;
				return t + t - t * t - 1.0;
			}
			if (t > 1.0 - dt)
			{
				t = (t - 1.0) / dt;
				return t * t + t + t + 1.0;
			}
			return 0.0;
		}

		// A biquad from the audio EQ cookbook; coefficients are recomputed as the cutoff glides.
		struct SBiquad
		{
			double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
			double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

			void Set(CEffectRecipe::EFilter type, double freq, double q, double rate)
			{
				// A glide, an lfo or the variant's pitch can push the cutoff past half the sample
				// rate, so it is held to 19845 Hz at most for a rate of 44100.
				freq = std::clamp(freq, 10.0, rate * 0.45);
				const double w = kTwoPi * freq / rate;
				const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
				double n0, n1, n2;
				switch (type)
				{
				case CEffectRecipe::EFilter::Lowpass:
					n0 = (1 - cw) / 2, n1 = 1 - cw, n2 = (1 - cw) / 2;
					break;
				case CEffectRecipe::EFilter::Highpass:
					n0 = (1 + cw) / 2, n1 = -(1 + cw), n2 = (1 + cw) / 2;
					break;
				default: // band-pass with 0 dB peak
					n0 = alpha, n1 = 0, n2 = -alpha;
					break;
				}
				const double d0 = 1 + alpha;
				b0 = n0 / d0, b1 = n1 / d0, b2 = n2 / d0;
				a1 = -2 * cw / d0, a2 = (1 - alpha) / d0;
			}
			double Run(double x)
			{
				const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
				// The older values must move first. Set leaves this history alone, so a new cutoff
				// doesn't restart the filter.
				x2 = x1, x1 = x, y2 = y1, y1 = y;
				return y;
			}
		};

		// Attack (linear), decay towards the sustain level, release that lands exactly on 0.
		double Envelope(const CEffectRecipe::SLayer& layer, double t, double held)
		{
			// With an attack of 0 the first test fails and its division is skipped. After m_fDecay
			// seconds less than 1% of the way to the sustain level is left, as exp(-5) is about
			// 0.0067.
			auto level = [&](double u)
			{
				if (u < layer.m_fAttack)
					return u / layer.m_fAttack;
				u -= layer.m_fAttack;
				if (layer.m_fDecay <= 0.0)
					return layer.m_fSustain;
				return layer.m_fSustain + (1.0 - layer.m_fSustain) * std::exp(-5.0 * u / layer.m_fDecay);
			};
			if (t < held)
				return level(t);
			if (layer.m_fRelease <= 0.0)
				return 0.0;
			const double u = (t - held) / layer.m_fRelease;
			if (u >= 1.0)
				return 0.0;
			const double e5 = std::exp(-5.0);
			// Starts from the level reached when the hold ended: a 0.1 s attack cut off at 0.05 s
			// releases from 0.5 without a jump. Subtracting e5 and rescaling takes the curve from
			// 1 down to 0.
			return level(held) * (std::exp(-5.0 * u) - e5) / (1.0 - e5);
		}
	} // namespace

	double CEffectSynth::VariantPitch(const CEffectRecipe& recipe, int variant)
	{
		const int n = recipe.m_iVariants;
		if (n <= 1 || recipe.m_fVarySemitones <= 0.0)
			return 1.0;
		std::vector<int> order(static_cast<size_t>(n));
		std::iota(order.begin(), order.end(), 0);
		// The seed leaves the variant out, so calls for the same recipe build the same order and
		// two variants can't share a slot.
		CRandom random(CRandom::Seed(recipe.m_szName, 0xA11));
		for (int i = n - 1; i > 0; --i)
			std::swap(order[size_t(i)], order[size_t(random.Next() % uint64_t(i + 1))]);
		// The middle of one of n equal slots: 4 variants get -0.75, -0.25, 0.25 and 0.75, so "vary
		// 2" reaches 1.5 semitones either way. variant must lie in 0 to n - 1.
		const double slot = (double(order[size_t(variant)]) + 0.5) / double(n) * 2.0 - 1.0; // in (-1, 1)
		return std::pow(2.0, slot * recipe.m_fVarySemitones / 12.0);
	}

	void CEffectSynth::RenderLayer(const CEffectRecipe& recipe, const CEffectRecipe::SLayer& layer, int layerIndex,
	                               int variant, int channel, double pitch, size_t totalFrames, std::vector<float>& out)
	{
		const double rate = kRate;
		const double soundLength = double(totalFrames) / rate;
		// Without a length, the hold is set so that the release ends with the rendered block,
		// which for a loop includes the crossfade tail.
		const double held =
		    layer.m_fLength >= 0.0 ? layer.m_fLength : std::max(0.0, soundLength - layer.m_fStart - layer.m_fRelease);
		const double duration = held + layer.m_fRelease;
		const size_t first = size_t(std::llround(layer.m_fStart * rate));
		if (first >= totalFrames)
			return;
		const size_t frames = std::min(totalFrames - first, size_t(std::ceil(duration * rate)) + 1);

		CRandom random(CRandom::Seed(recipe.m_szName, uint64_t(variant), uint64_t(layerIndex), uint64_t(channel)));
		// Each variant sets its layers a little differently loud, so variants differ in colour too.
		const double jitterDb = recipe.m_iVariants > 1 ? random.Signed() * 1.5 : 0.0;
		const double gain = std::pow(10.0, (layer.m_fGainDb + jitterDb) / 20.0);

		std::vector<SBiquad> filters(layer.m_Filters.size());
		double phase = random.Unit() * (layer.m_eSource == CEffectRecipe::ESource::Tone ? 0.0 : 1.0);
		double pink[7] = {0, 0, 0, 0, 0, 0, 0};
		double brown = 0.0, crackle = 0.0;
		const double crackleDecay = std::exp(-1.0 / (0.0012 * rate));
		// Dividing by this lets an input of 1 still come out as 1, whatever the drive.
		const double drive = layer.m_fDrive > 0.0 ? std::tanh(layer.m_fDrive) : 1.0;

		for (size_t i = 0; i < frames; ++i)
		{
			const double t = double(i) / rate;
			// Cutoffs are renewed every 16 samples, about 0.36 ms. The pass at i = 0 is essential,
			// as a fresh SBiquad lets its input through unchanged.
			if ((i & 15) == 0)
				for (size_t f = 0; f < filters.size(); ++f)
				{
					const CEffectRecipe::SFilter& filter = layer.m_Filters[f];
					filters[f].Set(filter.m_eType, filter.m_Frequency.At(t, duration) * pitch, filter.m_fQ, rate);
				}

			double x = 0.0;
			switch (layer.m_eSource)
			{
			case CEffectRecipe::ESource::Tone:
			{
				double freq = layer.m_Pitch.At(t, duration) * pitch;
				if (layer.m_fVibratoRate > 0.0)
					freq *=
					    std::pow(2.0, layer.m_fVibratoSemitones / 12.0 * std::sin(kTwoPi * layer.m_fVibratoRate * t));
				const double dt = std::min(freq / rate, 0.49);
				switch (layer.m_eWave)
				{
				case CEffectRecipe::EWave::Sine:
					x = std::sin(kTwoPi * phase);
					break;
				case CEffectRecipe::EWave::Triangle:
					x = 1.0 - 4.0 * std::fabs(phase - 0.5);
					break;
				case CEffectRecipe::EWave::Square:
				{
					x = phase < 0.5 ? 1.0 : -1.0;
					x += PolyBlep(phase, dt);
					// The wave jumps up at phase 0 and down at 0.5; shifting by half a cycle
					// brings the second jump to where PolyBlep expects it.
					x -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
					x *= 0.7;
					break;
				}
				case CEffectRecipe::EWave::Saw:
					x = (2.0 * phase - 1.0 - PolyBlep(phase, dt)) * 0.7;
					break;
				}
				// The phase is summed step by step, not computed from t, so a gliding pitch bends
				// the wave without jumps.
				phase += dt;
				phase -= std::floor(phase);
				break;
			}
			case CEffectRecipe::ESource::Noise:
			{
				const double w = random.Signed();
				if (layer.m_eNoise == CEffectRecipe::ENoise::White)
					x = w * 0.6;
				else if (layer.m_eNoise == CEffectRecipe::ENoise::Pink)
				{
					// Paul Kellet's economy pink filter.
					pink[0] = 0.99886 * pink[0] + w * 0.0555179;
					pink[1] = 0.99332 * pink[1] + w * 0.0750759;
					pink[2] = 0.96900 * pink[2] + w * 0.1538520;
					pink[3] = 0.86650 * pink[3] + w * 0.3104856;
					pink[4] = 0.55000 * pink[4] + w * 0.5329522;
					pink[5] = -0.7616 * pink[5] - w * 0.0168980;
					x = (pink[0] + pink[1] + pink[2] + pink[3] + pink[4] + pink[5] + pink[6] + w * 0.5362) * 0.15;
					// Read by the next sample, so it must be set after the sum.
					pink[6] = w * 0.115926;
				}
				else
				{
					// The factor 0.995 lets the running sum leak back towards zero; without it the
					// sum would wander ever further.
					brown = brown * 0.995 + w * 0.05;
					x = brown * 1.6;
				}
				break;
			}
			case CEffectRecipe::ESource::Crackle:
			{
				// A chance per sample makes the rate an average: 40 per second is about 0.0009 per
				// sample. A new click replaces what is left of the last one.
				if (random.Unit() < layer.m_fCrackleRate / rate)
				{
					const double a = 0.25 + 0.75 * random.Unit() * random.Unit();
					crackle = random.Unit() < 0.5 ? -a : a;
				}
				x = crackle * (0.6 + 0.4 * random.Signed());
				crackle *= crackleDecay;
				break;
			}
			}

			for (SBiquad& f : filters)
				x = f.Run(x);
			if (layer.m_fDrive > 0.0)
				x = std::tanh(layer.m_fDrive * x) / drive;
			if (layer.m_fTremoloRate > 0.0)
				x *= 1.0 - layer.m_fTremoloDepth * (0.5 + 0.5 * std::sin(kTwoPi * layer.m_fTremoloRate * t));
			out[first + i] += float(x * gain * Envelope(layer, t, held));
		}
	}

	bool CEffectSynth::Render(const CEffectRecipe& recipe, int variant, CAudio& out)
	{
		const double pitch = VariantPitch(recipe, variant);
		const size_t loopFrames = size_t(std::llround(recipe.m_fLength * kRate));
		// A loop is rendered longer by its crossfade, the tail MakeLoop needs: 2 s with 0.4 s make
		// 88200 + 17640 frames.
		const size_t crossFrames = recipe.m_bLoop ? size_t(std::llround(recipe.m_fCrossfade * kRate)) : 0;
		const size_t frames = loopFrames + crossFrames;

		out.m_iChannels = recipe.m_iChannels;
		out.m_iRate = kRate;
		out.m_Samples.assign(frames * size_t(recipe.m_iChannels), 0.0f);

		std::vector<float> mono(frames), own(frames);
		for (size_t l = 0; l < recipe.m_Layers.size(); ++l)
		{
			const CEffectRecipe::SLayer& layer = recipe.m_Layers[l];
			if (recipe.m_iChannels == 1 || !layer.m_bWide)
			{
				std::fill(mono.begin(), mono.end(), 0.0f);
				RenderLayer(recipe, layer, int(l), variant, 0, pitch, frames, mono);
				// Equal-power pan; a mono sound ignores it.
				const double angle = (layer.m_fPan + 1.0) * 0.25 * kTwoPi * 0.5;
				// Pan -1, 0 and 1 become angles of 0, 45 and 90 degrees. The sqrt(2) gives a
				// centred layer a gain of 1 per channel and a hard-panned one about 1.41 on its
				// side.
				const float gains[2] = {recipe.m_iChannels == 1 ? 1.0f : float(std::cos(angle) * std::sqrt(2.0)),
				                        recipe.m_iChannels == 1 ? 1.0f : float(std::sin(angle) * std::sqrt(2.0))};
				for (size_t i = 0; i < frames; ++i)
					for (int c = 0; c < recipe.m_iChannels; ++c)
						out.At(i, c) += mono[i] * gains[c];
			}
			else
			{
				// Wide: each channel its own noise, so the layer fills the stereo field.
				for (int c = 0; c < 2; ++c)
				{
					std::fill(own.begin(), own.end(), 0.0f);
					RenderLayer(recipe, layer, int(l), variant, c, pitch, frames, own);
					for (size_t i = 0; i < frames; ++i)
						out.At(i, c) += own[i];
				}
			}
		}

		// A gentle DC blocker: brown noise and crackles wander off zero, which wastes
		// headroom and thumps when the sound starts.
		for (int c = 0; c < out.m_iChannels; ++c)
		{
			// Runs before the loop is closed and over its tail too, so the tail blended into the
			// head carries on the filter state of the loop's end.
			double x1 = 0.0, y1 = 0.0;
			const double r = 1.0 - kTwoPi * 15.0 / kRate;
			for (size_t i = 0; i < frames; ++i)
			{
				const double x = out.At(i, c);
				y1 = x - x1 + r * y1;
				x1 = x;
				out.At(i, c) = float(y1);
			}
		}

		if (recipe.m_bLoop)
			out.MakeLoop(loopFrames, crossFrames, true);
		else
		{
			// The threshold is applied before normalising, so a recipe that mixes quietly loses
			// more of its end. Trimming stops at 10 ms.
			out.TrimTail(-72.0, size_t(0.01 * kRate), size_t(0.004 * kRate));
			out.FadeOut(size_t(0.002 * kRate));
		}
		// Comes last because blending, trimming and fading can change the peak.
		if (!out.NormalisePeak(recipe.m_fPeakDb))
		{
			std::fprintf(stderr, "%s: variant %d renders silent\n", recipe.m_szName.c_str(), variant + 1);
			return false;
		}
		return true;
	}
} // namespace soundgen
