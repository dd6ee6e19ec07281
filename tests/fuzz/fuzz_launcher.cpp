// fuzz_launcher.cpp -- the launcher reading arbitrary bytes, as its action script and as
// "Settings.xml": no crash, every selection inside its list, and a saved file that opens again.
#include "launcher/CDialogScript.h"
#include "launcher/CSetupDlg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
	std::string g_Directory;

	void RemoveDirectory()
	{
		std::error_code ignored;
		std::filesystem::remove_all(g_Directory, ignored);
	}

	void WriteInput(const uint8_t* data, size_t size)
	{
		FILE* file = std::fopen("Settings.xml", "wb");
		if (!file)
			std::abort();
		if (size)
			std::fwrite(data, 1, size, file);
		std::fclose(file);
	}

	void CheckSelections(const CSetupDlg& dialog)
	{
		for (int id : CSetupDlg::kListIds)
		{
			const CSetupDlg::SList* list = dialog.GetList(id);
			if (!list || list->iSelected < -1 || list->iSelected >= int(list->Texts.size()))
				std::abort();
		}
	}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The dialog reads and saves a real file (stat, parse, write, fsync, rename), so it works
	// in memory-backed tmpfs where there is one: the same calls, without waiting for a disk
	// on every run. Elsewhere the system's temporary folder does.
	std::error_code error;
	const bool shm = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
	std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/fuzz_launcher-XXXXXX";
	if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
		std::abort();
	g_Directory = pattern;
	std::atexit(RemoveDirectory);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CDialogScript script;
	std::string error;
	const std::string text(reinterpret_cast<const char*>(data), size);
	if (!script.Parse(text, "fuzz", error) && error.empty())
		std::abort();

	WriteInput(data, size);
	CSetupDlg::SDisplay display;
	display.Modes = {{800, 600, 60, gfx::EFormat::X8R8G8B8}, {1024, 768, 56, gfx::EFormat::X8R8G8B8}};
	display.uMultisampleLevels = 3;
	{
		CSetupDlg dialog("Settings.xml", "/nonexistent/floebrawl");
		dialog.InitControls(display);
		CheckSelections(dialog);
		if (dialog.OnCommand(CSetupDlg::IDC_SAVEANDEXIT) != CSetupDlg::EOutcome::Close)
			std::abort();
	}
	// What the launcher saved is a file it reads without complaint. Only for ASCII input:
	// bytes that are not UTF-8 read differently once the written declaration is there.
	bool ascii = true;
	for (size_t i = 0; i < size; ++i)
		ascii = ascii && data[i] < 0x80;
	CSetupDlg again("Settings.xml", "/nonexistent/floebrawl");
	if (ascii && again.IsFileUnreadable())
		std::abort();
	again.InitControls(display);
	CheckSelections(again);
	return 0;
}
