// CEffectRecipe.cpp -- reads and checks the text recipe of one synthesised sound effect.
#include "tools/soundgen/CEffectRecipe.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace soundgen
{
	namespace
	{
		// Turns the words of a recipe's lines into the fields of a CEffectRecipe and stops at the
		// first fault. Load reads the file, Parse walks its lines and hands those inside a layer
		// to ParseLayerLine, and checks that need the whole recipe run at the end. Number, Count
		// and Sweep do the shared checking; callers chain them with && and ||, relying on Fail
		// returning false. SSweep::At is used later, while a layer is rendered.
		constexpr double kMaxLength = 120.0; // seconds; anything longer is a typing error

		// Reads the number at words[i] into out and checks its range.
		bool Number(const CSourceText& text, const CSourceText::SLine& line, size_t i, double lo, double hi,
		            double& out)
		{
			const std::string what = line.m_Words[0];
			if (i >= line.m_Words.size())
				return text.Fail(line.m_iNumber, "\"" + what + "\" needs more values");
			double v = 0.0;
			if (!CSourceText::ToDouble(line.m_Words[i], v))
				return text.Fail(line.m_iNumber, "\"" + line.m_Words[i] + "\" is not a number");
			// Both limits are allowed values. out is written after this check, so a rejected value
			// leaves the field as it was.
			if (v < lo || v > hi)
				return text.Fail(line.m_iNumber, "\"" + what + "\" value " + line.m_Words[i] + " is out of range");
			out = v;
			return true;
		}

		bool Count(const CSourceText& text, const CSourceText::SLine& line, size_t n)
		{
			if (line.m_Words.size() != n)
				return text.Fail(line.m_iNumber,
				                 "\"" + line.m_Words[0] + "\" takes " + std::to_string(n - 1) + " value(s)");
			return true;
		}

		// "FREQ [to FREQ] [in TIME] [q Q] [lfo RATE OCTAVES]" from words[i] on.
		bool Sweep(const CSourceText& text, const CSourceText::SLine& line, size_t i, CEffectRecipe::SSweep& sweep,
		           double* q)
		{
			// The lower limit of 1 Hz matters to SSweep::At, which divides by m_fFrom and raises
			// the ratio to a power.
			if (!Number(text, line, i, 1.0, 30000.0, sweep.m_fFrom))
				return false;
			// i stands on an option word here, and the ++i in the branches moves it onto the
			// values. In "lowpass 3000 to 500 q 2" the options are at 2 and 4, their values at 3
			// and 5. A repeated option overwrites the earlier value.
			for (++i; i < line.m_Words.size(); ++i)
			{
				const std::string& key = line.m_Words[i];
				if (key == "to")
				{
					if (!Number(text, line, ++i, 1.0, 30000.0, sweep.m_fTo))
						return false;
				}
				else if (key == "in")
				{
					if (!Number(text, line, ++i, 0.0001, kMaxLength, sweep.m_fTime))
						return false;
				}
				else if (key == "q" && q)
				{
					// A tone passes null for q, so the word "q" on its line ends up as an unknown
					// word.
					if (!Number(text, line, ++i, 0.1, 40.0, *q))
						return false;
				}
				else if (key == "lfo")
				{
					if (!Number(text, line, ++i, 0.0, 200.0, sweep.m_fLfoRate) ||
					    !Number(text, line, ++i, 0.0, 6.0, sweep.m_fLfoOctaves))
						return false;
				}
				else
					return text.Fail(line.m_iNumber, "unknown word \"" + key + "\"");
			}
			return true;
		}
	} // namespace

	double CEffectRecipe::SSweep::At(double t, double layerDuration) const
	{
		double f = m_fFrom;
		if (m_fTo > 0.0 && m_fTo != m_fFrom)
		{
			const double time = m_fTime > 0.0 ? m_fTime : layerDuration;
			const double u = time > 0.0 ? std::clamp(t / time, 0.0, 1.0) : 1.0;
			// Equal times give equal ratios: 440 to 220 passes about 311 Hz halfway, not 330. Past
			// the glide time u stays at 1 and the target is held.
			f = m_fFrom * std::pow(m_fTo / m_fFrom, u);
		}
		// The wobble works in octaves: a depth of 1.5 swings the factor between about 0.35 and
		// 2.83. It starts at 1, as the sine is 0 at t = 0.
		if (m_fLfoRate > 0.0 && m_fLfoOctaves > 0.0)
			f *= std::pow(2.0, m_fLfoOctaves * std::sin(6.283185307179586 * m_fLfoRate * t));
		return f;
	}

	bool CEffectRecipe::Load(const std::string& path)
	{
		CSourceText text;
		if (!text.Load(path))
			return false;
		// The stem also seeds the random numbers in CEffectSynth, so renaming a recipe file can
		// change how it sounds.
		return Parse(text, std::filesystem::path(path).stem().string());
	}

	bool CEffectRecipe::Parse(const CSourceText& text, const std::string& name)
	{
		*this = CEffectRecipe();
		// The reset above keeps values of an earlier recipe from lingering. After a failure the
		// object holds whatever was read up to then.
		m_szName = name;
		bool hasLength = false;
		for (const CSourceText::SLine& line : text.Lines())
		{
			const std::string& key = line.m_Words[0];
			if (key == "layer")
			{
				if (!Count(text, line, 1))
					return false;
				m_Layers.emplace_back();
				// Kept for the checks after the loop, which can find a fault in a layer but have
				// no line at hand.
				m_Layers.back().m_iLine = line.m_iNumber;
				continue;
			}
			// Once a layer is open the remaining lines belong to layers, so head keywords must
			// come first. "length" is the sound's length before this point and a layer's held time
			// after it.
			if (!m_Layers.empty())
			{
				if (!ParseLayerLine(text, line, m_Layers.back()))
					return false;
				continue;
			}
			double v = 0.0;
			if (key == "alias")
			{
				if (!Count(text, line, 2))
					return false;
				m_szAlias = line.m_Words[1];
			}
			else if (key == "variants")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, 1, kMaxVariants, v))
					return false;
				// Number lets 2.5 through, as it lies in range, so the fraction is caught here
				// before the cast would drop it.
				if (v != std::floor(v))
					return text.Fail(line.m_iNumber, "\"variants\" must be a whole number");
				m_iVariants = int(v);
			}
			else if (key == "vary")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, 0.0, 12.0, m_fVarySemitones))
					return false;
			}
			else if (key == "channels")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, 1, 2, v) || v != std::floor(v))
					return text.Fail(line.m_iNumber, "\"channels\" is 1 or 2");
				m_iChannels = int(v);
			}
			else if (key == "length")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, 0.005, kMaxLength, m_fLength))
					return false;
				hasLength = true;
			}
			else if (key == "loop")
			{
				m_bLoop = true;
				if (line.m_Words.size() == 3 && line.m_Words[1] == "crossfade")
				{
					if (!Number(text, line, 2, 0.001, kMaxLength, m_fCrossfade))
						return false;
				}
				else if (line.m_Words.size() != 1)
					return text.Fail(line.m_iNumber, "write \"loop\" or \"loop crossfade SECONDS\"");
			}
			else if (key == "peak")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, -40.0, 0.0, m_fPeakDb))
					return false;
			}
			else if (key == "mindistance")
			{
				if (!Count(text, line, 2) || !Number(text, line, 1, 0.0, 10000.0, m_fMinDistance))
					return false;
				m_bHasMinDistance = true;
			}
			else
				return text.Fail(line.m_iNumber, "unknown keyword \"" + key + "\"");
		}

		if (m_szAlias.empty())
			return text.Fail(0, "the recipe names no \"alias\"");
		if (!hasLength)
			return text.Fail(0, "the recipe gives no \"length\"");
		if (m_Layers.empty())
			return text.Fail(0, "the recipe has no \"layer\"");
		// Checked after the loop because head lines may come in any order. The default crossfade
		// of 0.25 counts too: a plain "loop" with length 0.2 fails here. MakeLoop depends on this
		// limit.
		if (m_bLoop && m_fCrossfade > m_fLength)
			return text.Fail(0, "the loop's crossfade is longer than the loop");
		for (const SLayer& layer : m_Layers)
		{
			if (!layer.m_bHasSource)
				return text.Fail(layer.m_iLine, "the layer has no source (tone, noise or crackle)");
			if (layer.m_fStart >= m_fLength)
				return text.Fail(layer.m_iLine, "the layer starts after the sound's end");
		}
		return true;
	}

	bool CEffectRecipe::ParseLayerLine(const CSourceText& text, const CSourceText::SLine& line, SLayer& layer)
	{
		const std::string& key = line.m_Words[0];
		// Shared by the three source keywords: the first one claims the layer, and a second one in
		// the same layer ends the read.
		const auto source = [&]()
		{
			if (layer.m_bHasSource)
				return text.Fail(line.m_iNumber, "a layer has one source; start a new \"layer\"");
			layer.m_bHasSource = true;
			return true;
		};
		if (key == "tone")
		{
			if (!source() || line.m_Words.size() < 3)
				return text.Fail(line.m_iNumber, "write \"tone WAVE FREQUENCY ...\"");
			const std::string& wave = line.m_Words[1];
			layer.m_eSource = ESource::Tone;
			if (wave == "sine")
				layer.m_eWave = EWave::Sine;
			else if (wave == "triangle")
				layer.m_eWave = EWave::Triangle;
			else if (wave == "square")
				layer.m_eWave = EWave::Square;
			else if (wave == "saw")
				layer.m_eWave = EWave::Saw;
			else
				return text.Fail(line.m_iNumber, "unknown wave \"" + wave + "\" (sine, triangle, square, saw)");
			return Sweep(text, line, 2, layer.m_Pitch, nullptr);
		}
		if (key == "noise")
		{
			if (!source() || !Count(text, line, 2))
				return false;
			const std::string& colour = line.m_Words[1];
			layer.m_eSource = ESource::Noise;
			if (colour == "white")
				layer.m_eNoise = ENoise::White;
			else if (colour == "pink")
				layer.m_eNoise = ENoise::Pink;
			else if (colour == "brown")
				layer.m_eNoise = ENoise::Brown;
			else
				return text.Fail(line.m_iNumber, "unknown noise \"" + colour + "\" (white, pink, brown)");
			return true;
		}
		if (key == "crackle")
		{
			layer.m_eSource = ESource::Crackle;
			return source() && Count(text, line, 2) && Number(text, line, 1, 0.1, 5000.0, layer.m_fCrackleRate);
		}
		if (key == "start")
			return Count(text, line, 2) && Number(text, line, 1, 0.0, kMaxLength, layer.m_fStart);
		// 0 is a real value here, distinct from the default of -1, for which RenderLayer works the
		// held time out from the sound's end.
		if (key == "length")
			return Count(text, line, 2) && Number(text, line, 1, 0.0, kMaxLength, layer.m_fLength);
		if (key == "env")
			return Count(text, line, 5) && Number(text, line, 1, 0.0, kMaxLength, layer.m_fAttack) &&
			       Number(text, line, 2, 0.0, kMaxLength, layer.m_fDecay) &&
			       Number(text, line, 3, 0.0, 1.0, layer.m_fSustain) &&
			       Number(text, line, 4, 0.0, kMaxLength, layer.m_fRelease);
		if (key == "lowpass" || key == "highpass" || key == "bandpass")
		{
			SFilter filter;
			filter.m_eType = key == "lowpass"    ? EFilter::Lowpass
			                 : key == "highpass" ? EFilter::Highpass
			                                     : EFilter::Bandpass;
			if (!Sweep(text, line, 1, filter.m_Frequency, &filter.m_fQ))
				return false;
			// Filters are kept in line order and run in series, so two equal lowpass lines cut
			// more steeply than one.
			layer.m_Filters.push_back(filter);
			return true;
		}
		if (key == "vibrato")
			return Count(text, line, 3) && Number(text, line, 1, 0.0, 200.0, layer.m_fVibratoRate) &&
			       Number(text, line, 2, 0.0, 24.0, layer.m_fVibratoSemitones);
		if (key == "tremolo")
			return Count(text, line, 3) && Number(text, line, 1, 0.0, 200.0, layer.m_fTremoloRate) &&
			       Number(text, line, 2, 0.0, 1.0, layer.m_fTremoloDepth);
		if (key == "gain")
			return Count(text, line, 2) && Number(text, line, 1, -80.0, 24.0, layer.m_fGainDb);
		if (key == "pan")
			return Count(text, line, 2) && Number(text, line, 1, -1.0, 1.0, layer.m_fPan);
		if (key == "drive")
			return Count(text, line, 2) && Number(text, line, 1, 0.0, 20.0, layer.m_fDrive);
		if (key == "wide")
		{
			// Matters in a two-channel recipe; with one channel Render mixes a wide layer like any
			// other.
			layer.m_bWide = true;
			return Count(text, line, 1);
		}
		return text.Fail(line.m_iNumber, "unknown layer keyword \"" + key + "\"");
	}
} // namespace soundgen
