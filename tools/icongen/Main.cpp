// Main.cpp -- icongen: writes the desktop icon in its sizes and the launcher's banner as a
// C++ source the launcher embeds.
//
//   icongen FONT.ttf ICON_DIR BANNER.cpp [BANNER_PREVIEW.png]
#include "tools/icongen/IconArt.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
	if (argc < 4)
	{
		std::fprintf(stderr, "usage: icongen FONT.ttf ICON_DIR BANNER.cpp [BANNER_PREVIEW.png]\n");
		return 2;
	}
	for (int size : {48, 64, 128, 256})
	{
		const std::string path = std::string(argv[2]) + "/floebrawl-" + std::to_string(size) + ".png";
		if (!DrawIcon(size).WritePng(path))
		{
			std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
			return 1;
		}
	}

	const CCanvas banner = DrawBanner(argv[1]);
	if (argc > 4 && !banner.WritePng(argv[4]))
	{
		std::fprintf(stderr, "icongen: cannot write %s\n", argv[4]);
		return 1;
	}
	FILE* out = std::fopen(argv[3], "wb");
	if (!out)
	{
		std::fprintf(stderr, "icongen: cannot write %s\n", argv[3]);
		return 1;
	}
	// The banner is opaque: three bytes a pixel, alpha dropped.
	const std::vector<uint8_t>& rgba = banner.Pixels();
	std::fprintf(out, "// Made by icongen at build time: the launcher's banner, RGB rows top-down.\n");
	std::fprintf(out, "#include <cstdint>\n\n");
	std::fprintf(out, "extern const uint32_t g_uLauncherBannerWidth = %uu;\n", unsigned(banner.Width()));
	std::fprintf(out, "extern const uint32_t g_uLauncherBannerHeight = %uu;\n", unsigned(banner.Height()));
	std::fprintf(out, "extern const uint8_t g_LauncherBanner[] = {");
	size_t written = 0;
	for (size_t i = 0; i < rgba.size(); ++i)
	{
		if (i % 4 == 3)
			continue;
		std::fprintf(out, "%s%u,", written % 32 == 0 ? "\n" : "", rgba[i]);
		++written;
	}
	std::fprintf(out, "\n};\n");
	return std::fclose(out) == 0 ? 0 : 1;
}
