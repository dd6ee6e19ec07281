// fuzz_uisource.cpp -- any bytes as a UI picture description: reading it and painting every small picture it
// describes must hold, whatever the commands, numbers and texts say.
#include "tools/uigen/CUiPainter.h"
#include "tools/uigen/CUiSource.h"
#include "tests/fuzz/FuzzScratchDirectory.h"

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// Each shape is evaluated at every pixel of the canvas it may touch, through the layers of
	// functions that compose it: a corner of six pixels still holds edges, insides and outsides,
	// at a quarter of the cost of twelve.
	constexpr int kCanvasSide = 6;
	// Every text size is a face of its own, rasterised whole at its first use; up to 64
	// pixels, they all stay in the painter's cache of faces. Larger sizes take the same path
	// and are refused as larger ones are.
	constexpr float kMaxTextSize = 64;

	// Snow of up to 10,000 flakes is valid, and each flake is a shape of its own; a few dozen
	// take every path, while thousands only make the fuzzer favour them (each new count of a
	// loop is new to it) until a run takes a tenth of a second.
	constexpr float kMaxFlakes = 48;

	std::vector<std::string> Bounded(const std::vector<std::string>& words)
	{
		std::vector<std::string> bounded = words;
		if (bounded.size() > 2 && bounded[0] == "snow")
		{
			char* end = nullptr;
			const float count = std::strtof(bounded[2].c_str(), &end);
			if (end && *end == '\0' && count > kMaxFlakes)
				bounded[2] = std::to_string(int(kMaxFlakes));
		}
		return bounded;
	}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	fuzz::EnterScratchDirectory("fuzz_uisource");
	// fontconfig keeps its configuration, made at its first use, to the end of the process.
	__lsan_disable();
	std::string error;
	CUiPainter::CheckFace("Comfortaa", error);
	__lsan_enable();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The description is read from memory, line by line as Load reads a file.
	CUiSource source;
	std::string error;
	const bool loaded = source.LoadText(std::string(reinterpret_cast<const char*>(data), size), "ui.txt", error);
	if (!loaded && error.empty())
		std::abort(); // a refusal always says why
	for (const SUiPicture& picture : source.GetPictures())
	{
		if (picture.PixelWidth() < 1 || picture.PixelHeight() < 1)
			continue; // only a picture still open when the file ended can be like this
		// Large pictures are valid but slow to paint; their commands are the same as a small one's.
		if (int64_t(picture.PixelWidth()) * picture.PixelHeight() > 128 * 128)
			continue;
		// Every command is run in full, at the picture's scale, on a canvas cut to its top-left
		// corner: the painter bounds each shape, text box and pattern by the canvas, so what a
		// run costs is that area, while parsing the words, building the shapes and clipping
		// them take the same paths as on the whole picture.
		CCanvas canvas(std::min(picture.PixelWidth(), kCanvasSide), std::min(picture.PixelHeight(), kCanvasSide));
		CUiPainter painter(canvas, picture.fScale, source.GetColours(), "Comfortaa");
		painter.SetMaxTextSize(kMaxTextSize);
		for (const SUiCommand& command : picture.Commands)
		{
			std::string why;
			if (!painter.Execute(Bounded(command.Words), why) && why.empty())
				std::abort();
		}
	}
	return 0;
}
