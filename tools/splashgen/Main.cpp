// Main.cpp -- splashgen: draws the splash picture and writes it as a PNG for viewing.
#include "tools/splashgen/SplashArt.h"

#include <cstdio>

int main(int argc, char** argv)
{
	if (argc < 3)
	{
		std::fprintf(stderr, "usage: splashgen FONT.ttf OUT.png\n");
		return 2;
	}
	CCanvas splash = DrawSplash(argv[1]);
	if (!splash.WritePng(argv[2]))
	{
		std::fprintf(stderr, "splashgen: cannot write %s\n", argv[2]);
		return 1;
	}
	return 0;
}
