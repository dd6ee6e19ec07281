// fuzz_effect.cpp -- the effect text parser and the ".fxo" header check on arbitrary bytes (no graphics context).
#include "platform/EffectParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string source, errors;
	if (!gfx::UnwrapEffect("fuzz", data, size, source, errors))
		return 0;
	gfx::EffectDesc desc;
	if (gfx::ParseEffect("fuzz", source.data(), source.size(), desc, errors))
	{
		// A parsed effect names only programs it has.
		for (const auto& t : desc.techniques)
			for (const auto& p : t.passes)
				if (p.vertex.empty() || p.fragment.empty())
					__builtin_trap();
	}
	return 0;
}
