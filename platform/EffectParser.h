// EffectParser.h -- reads the effect text format into a description; no graphics context needed.
//
// The effect format (".fx"). Outside code blocks the text is tokens, "//" and "/* */"
// comments; inside them it is GLSL 3.30, passed on untouched (a "#line" keeps compiler
// messages on the effect's own line numbers).
//
//   shared { ... }                    GLSL put in front of every vertex and fragment block:
//                                     uniforms (the effect's parameters; a float or vector
//                                     one may give its default: "uniform float g_S = 0.5;"),
//                                     helper functions
//   shared vertex { ... }             the same for vertex blocks only (and "shared fragment")
//   vertex   Name { ... }             a vertex program: GLSL with its own main()
//   fragment Name { ... }             a fragment program
//   sampler  g_SamplerColor = g_Colormap;
//                                     the sampler uniform reads the texture parameter named
//                                     on the right (SetTexture works with either name); the
//                                     n-th such line puts its sampler on stage n unless a
//                                     pass says otherwise (others take the lowest free stage)
//   technique Name {
//       pass Name {
//           vertex = Name;  fragment = Name;
//           sampler g_SamplerColor = 0;          sampler uniform -> texture stage 0..15
//           AlphaBlendEnable = true;             render states by name, values by name
//           SrcBlend = SrcAlpha;                 (true/false, numbers, One, SrcAlpha, CCW,
//       }                                         LessEqual, ...; see kEffectStates)
//   }
//
// What a program sees besides its own code: vertex inputs by semantic
//   mx_Position (vec4, w = 1), mx_Normal, mx_Tangent, mx_Binormal (vec3), mx_Color (vec4,
//   A8R8G8B8 as 0..1 in r g b a order), mx_TexCoord0, mx_TexCoord1 (vec2), mx_BlendWeight,
//   mx_BlendIndices (vec4; indices packed as a colour, so D3D's index trick works:
//   ivec4(mx_BlendIndices.zyxw * 255.0019...)),
// and the fragment output mx_FragColor (vec4). A vertex program writes gl_Position in
// Direct3D's clip space (depth 0..1); the device adds the pixel-centre shift and the user
// clip planes, and applies the alpha test to mx_FragColor after the fragment program.
// Names beginning with "mx_" belong to the device.
//
// ".fxo" is the same text behind a header line "MXFXO1 <crc32 hex> <length>\n" that a
// successful compile wrote (MakePrecompiledEffect); both forms load through one path.
#pragma once

#include "platform/GraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx
{
	struct EffectCode
	{
		std::string name;
		std::string text;
		uint32_t    line = 0;  // line of the text's first character
	};

	struct EffectState
	{
		ERenderState state;
		uint32_t     value;
	};

	struct EffectSamplerStage
	{
		std::string sampler;
		uint32_t    stage;
	};

	struct EffectPass
	{
		std::string                     name;
		std::string                     vertex, fragment;
		std::vector<EffectSamplerStage> samplers;
		std::vector<EffectState>        states;
		uint32_t                        line = 0;
	};

	struct EffectTechnique
	{
		std::string             name;
		std::vector<EffectPass> passes;
		uint32_t                line = 0;
	};

	struct EffectSampler
	{
		std::string sampler, texture;
	};

	struct EffectDesc
	{
		std::vector<EffectCode>      shared, sharedVertex, sharedFragment;
		std::vector<EffectCode>      vertex, fragment;
		std::vector<EffectSampler>   samplers;
		std::vector<EffectTechnique> techniques;
	};

	// False with "name(line): error: ..." lines in errors when the text is not a valid effect.
	bool ParseEffect(const char* name, const char* text, size_t size, EffectDesc& out, std::string& errors);

	// Accepts either form; the source comes back in source. A damaged ".fxo" header fails.
	bool UnwrapEffect(const char* name, const void* data, size_t size, std::string& source, std::string& errors);
	std::string MakePrecompiledEffect(const std::string& source);

	struct EffectStateName
	{
		const char*  name;
		ERenderState state;
		uint8_t      kind;  // what its value names mean (see EffectParser.cpp)
	};
	extern const EffectStateName kEffectStates[];
	extern const size_t kEffectStateCount;
}
