// Main.cpp -- splashgen: draws the splash picture and writes it as the engine's built-in
// image, a C++ source holding the bitmap packed twice with the engine's LZ scheme.
//
//   splashgen FONT.ttf OUT.cpp [PREVIEW.png]
#include "engine/mxUnpack.h"
#include "tools/splashgen/SplashArt.h"

#include <cstdio>
#include <memory>

namespace
{
	// Draws the splash, packs its BMP file twice and writes the result as C++ source together with
	// the sizes of the bitmap, the first stage and the final blob. PackOnce puts the buffer that
	// Pack returns under a unique_ptr, so every exit frees it. Wrong usage ends with 2, a failed
	// preview, packing or write with 1.
	std::unique_ptr<uint8_t[]> PackOnce(const uint8_t* data, uint32_t size, uint32_t* packedSize)
	{
		return std::unique_ptr<uint8_t[]>(Pack(data, size, packedSize));
	}
}

int main(int argc, char** argv)
{
	if (argc < 3)
	{
		std::fprintf(stderr, "usage: splashgen FONT.ttf OUT.cpp [PREVIEW.png]\n");
		return 2;
	}
	CCanvas splash = DrawSplash(argv[1]);
	if (argc > 3 && !splash.WritePng(argv[3]))
	{
		std::fprintf(stderr, "splashgen: cannot write %s\n", argv[3]);
		return 1;
	}

	const std::vector<uint8_t> bitmap = splash.BmpFile();
	uint32_t stageSize = 0, blobSize = 0;
	auto stage = PackOnce(bitmap.data(), uint32_t(bitmap.size()), &stageSize);
	auto blob = stage ? PackOnce(stage.get(), stageSize, &blobSize) : nullptr;
	// A failed first pass leaves blob null as well, so one test covers both.
	if (!blob)
	{
		std::fprintf(stderr, "splashgen: packing failed\n");
		return 1;
	}

	FILE* out = std::fopen(argv[2], "wb");
	if (!out)
	{
		std::fprintf(stderr, "splashgen: cannot write %s\n", argv[2]);
		return 1;
	}
	std::fprintf(out, "// Made by splashgen at build time: the splash bitmap, packed twice.\n");
	std::fprintf(out, "#include <cstdint>\n\n");
	// A const at namespace scope is private to its file in C++ unless declared extern.
	std::fprintf(out, "extern const uint32_t g_uSplashBitmapSize = %uu;\n", uint32_t(bitmap.size()));
	std::fprintf(out, "extern const uint32_t g_uSplashStageSize = %uu;\n", stageSize);
	std::fprintf(out, "extern const uint32_t g_uSplashBlobSize = %uu;\n", blobSize);
	std::fprintf(out, "extern const uint8_t g_SplashBlob[] = {");
	for (uint32_t i = 0; i < blobSize; ++i)
		std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", blob[i]);
	std::fprintf(out, "\n};\n");
	// Buffered output may fail only when it is flushed, so closing decides the exit code.
	return std::fclose(out) == 0 ? 0 : 1;
}
