// fuzz_variables.cpp -- tuning variables loading arbitrary bytes into console commands, and saving them again.
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "game/Variables.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	std::unique_ptr<mxCPluginConsole> g_pConsole;

	bool SameFloat(float a, float b)
	{
		return (std::isnan(a) && std::isnan(b)) || a == b;
	}

	bool AsciiNames()
	{
		for (const auto& entry : g_Variables)
			for (unsigned char c : entry.first)
				if (c >= 0x80)
					return false;
		return true;
	}

	std::set<std::string> Names()
	{
		std::set<std::string> names;
		for (const auto& entry : g_Variables)
			names.insert(entry.first);
		return names;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	char pattern[] = "/tmp/fuzz_variables-XXXXXX";
	if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("data", 0755) != 0)
		std::abort();
	mxLogSetConsole(std::fopen("/dev/null", "w"));
	g_pConsole = std::make_unique<mxCPluginConsole>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FILE* file = std::fopen(kVariablesFile, "wb");
	if (!file)
		std::abort();
	if (size)
		std::fwrite(data, 1, size, file);
	std::fclose(file);

	g_pConsole->Init(16, false);
	CreateConsoleCommands(*g_pConsole);
	// Every variable is readable through the console with the value read from the file.
	for (const auto& [name, value] : g_Variables)
	{
		const mxCPluginConsole::CCommand* command = g_pConsole->FindCommand(name.c_str());
		if (!command || command->m_pAction)
			std::abort();
		// Long names share a cut command; only an uncut one must hold this very value.
		if (name.size() < mxCPluginConsole::kNameSize && !SameFloat(command->m_fValue, value))
			std::abort();
	}

	// Saving and reading back keeps every name. Only for ASCII names: the saved file's
	// declaration makes TinyXML read it as UTF-8, where the original without one was read
	// byte by byte, so malformed UTF-8 reads differently.
	if (const auto* save = g_pConsole->FindCommand("save"))
	{
		const bool ascii = AsciiNames();
		const std::set<std::string> before = Names();
		if (!save->m_pAction || !save->m_pAction())
			std::abort();
		g_pConsole->Shutdown();
		g_pConsole->Init(16, false);
		CreateConsoleCommands(*g_pConsole);
		if (ascii && Names() != before)
			std::abort();
	}
	g_pConsole->Shutdown();
	g_Variables.clear();
	std::remove("mxLog.txt");
	std::remove("mxWarning.txt");
	std::remove("mxError.txt");
	return 0;
}
