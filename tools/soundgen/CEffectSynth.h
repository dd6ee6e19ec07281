// CEffectSynth.h -- renders a sound effect recipe into samples: one call per variant.
#pragma once

#include "tools/soundgen/CAudio.h"
#include "tools/soundgen/CEffectRecipe.h"

namespace soundgen
{
	class CEffectSynth
	{
	public:
		static constexpr int kRate = 44100;

		// Renders variant (0-based) of the recipe, finished: loops made seamless, the peak
		// normalised to the recipe's level. False (with a message) when it comes out silent.
		static bool Render(const CEffectRecipe& recipe, int variant, CAudio& out);

		// The pitch factor of a variant: variants are spread evenly over +-vary semitones,
		// so no two sound alike, in an order shuffled by the sound's name.
		static double VariantPitch(const CEffectRecipe& recipe, int variant);

	private:
		static void RenderLayer(const CEffectRecipe& recipe, const CEffectRecipe::SLayer& layer, int layerIndex,
		                        int variant, int channel, double pitch, size_t totalFrames, std::vector<float>& out);
	};
} // namespace soundgen
