// InspectUnpack.cpp -- mxinspect's "unpack" command: decodes a stream of the built-in pictures' scheme.
#include "tools/mxinspect/Inspect.h"

#include "engine/mxUnpack.h"

#include <cstdio>

namespace
{
	using namespace inspect;

	int UnpackFile(char** args)
	{
		std::vector<uint8_t> input;
		// ReadFile has already printed a message when it fails.
		if (!ReadFile(args[0], input))
			return kExitMissing;
		uint32_t size = 0;
		// The length is passed as 32 bits, so a longer input becomes a null result instead of a
		// truncated size, and ends in the same message as a stream Unpack rejects.
		uint8_t* out = input.size() <= UINT32_MAX
		                   ? Unpack(input.data(), static_cast<uint32_t>(input.size()), &size)
		                   : nullptr;
		if (!out)
		{
			std::fprintf(stderr, "mxinspect: %s is no valid packed stream\n", args[0]);
			return kExitMissing;
		}
		const bool written = WriteFile(args[1], out, size);
		// This buffer is released with delete[], unlike the one in fs cat, which takes std::free.
		delete[] out;
		return written ? kExitOk : kExitMissing;
	}

	const SCommand kCommands[] = {
		{"unpack", "IN OUT", 2, UnpackFile, "unpacks the stream in IN and writes the result to OUT"},
	};
}

const inspect::SCommandGroup inspect::g_UnpackCommands = {kCommands, sizeof(kCommands) / sizeof(kCommands[0])};
