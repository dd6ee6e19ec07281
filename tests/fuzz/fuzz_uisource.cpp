// fuzz_uisource.cpp -- any bytes as a UI picture description: reading it and painting every small picture it
// describes must hold, whatever the commands, numbers and texts say.
#include "tools/uigen/CUiPainter.h"
#include "tools/uigen/CUiSource.h"

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	char g_Directory[] = "/tmp/fuzz_uisource-XXXXXX";

	void RemoveDirectory()
	{
		std::error_code ignored;
		std::filesystem::remove_all(g_Directory, ignored);
	}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!mkdtemp(g_Directory) || chdir(g_Directory) != 0)
		std::abort();
	std::atexit(RemoveDirectory);
	// fontconfig keeps its configuration, made at its first use, to the end of the process.
	__lsan_disable();
	std::string error;
	CUiPainter::CheckFace("Comfortaa", error);
	__lsan_enable();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::ofstream("ui.txt", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
	CUiSource source;
	std::string error;
	const bool loaded = source.Load("ui.txt", error);
	if (!loaded && error.empty())
		std::abort(); // a refusal always says why
	for (const SUiPicture& picture : source.GetPictures())
	{
		if (picture.PixelWidth() < 1 || picture.PixelHeight() < 1)
			continue; // only a picture still open when the file ended can be like this
		// Large pictures are valid but slow to paint; their commands are the same as a small one's.
		if (int64_t(picture.PixelWidth()) * picture.PixelHeight() > 128 * 128)
			continue;
		CCanvas canvas(picture.PixelWidth(), picture.PixelHeight());
		CUiPainter painter(canvas, picture.fScale, source.GetColours(), "Comfortaa");
		for (const SUiCommand& command : picture.Commands)
		{
			std::string why;
			if (!painter.Execute(command.Words, why) && why.empty())
				std::abort();
		}
	}
	return 0;
}
