// fuzz_variables.cpp -- tuning variables read from arbitrary bytes into console commands, and what saving them would write read back.
#include "engine/mxLog.h"
#include "engine/plugins/mxCPluginConsole.h"
#include "game/Variables.h"
#include "tests/fuzz/FuzzLog.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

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
	// Read from memory and printed into memory: no file is touched.
	fuzz::SilenceLog();
	g_pConsole = std::make_unique<mxCPluginConsole>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	g_pConsole->Init(16, false);
	CreateConsoleCommandsFromText(*g_pConsole, reinterpret_cast<const char*>(data), size);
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

	// What "save" writes reads back with every name. Only for ASCII names: the saved file's
	// declaration makes TinyXML read it as UTF-8, where the original without one was read
	// byte by byte, so malformed UTF-8 reads differently.
	if (const auto* save = g_pConsole->FindCommand("save"))
	{
		if (!save->m_pAction)
			std::abort();
		const bool ascii = AsciiNames();
		const std::set<std::string> before = Names();
		const std::string printed = VariablesText();
		g_pConsole->Shutdown();
		g_pConsole->Init(16, false);
		CreateConsoleCommandsFromText(*g_pConsole, printed.data(), printed.size());
		if (ascii && Names() != before)
			std::abort();
	}
	g_pConsole->Shutdown();
	g_Variables.clear();
	return 0;
}
