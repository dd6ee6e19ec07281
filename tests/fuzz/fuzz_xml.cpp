// fuzz_xml.cpp -- the settings document reading arbitrary bytes: no crash, and what it would write reads back the same.
#include "engine/mxLog.h"
#include "game/CXml.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
	bool IsAscii(const std::string& text)
	{
		for (unsigned char c : text)
			if (c >= 0x80)
				return false;
		return true;
	}

	bool IsAscii(const CXml::Sections& sections)
	{
		for (const auto& [name, keys] : sections)
		{
			if (!IsAscii(name))
				return false;
			for (const auto& [key, text] : keys)
				if (!IsAscii(key) || !IsAscii(text))
					return false;
		}
		return true;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The bytes are read from memory and the printed form is made in memory: no file is
	// touched, so each run costs only the parse.
	fuzz::SilenceLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CXml::Sections first;
	std::string printed;
	{
		CXml xml("Settings.xml", 0);
		xml.LoadText(reinterpret_cast<const char*>(data), size);
		int32_t width = 800;
		uint32_t method = 0;
		xml.GetValue("graphics", "width", width);
		xml.GetValue("controlmethod", "player1", method);
		first = xml.GetSections();
		printed = xml.ToText();
	}
	// What a save would write must load back to the same content, or a setting would
	// change on its own from one run to the next. Only for ASCII: the written declaration
	// makes TinyXML read the file as UTF-8, while a file without one is read byte by byte,
	// so malformed UTF-8 reads differently.
	CXml again("Settings.xml", 0);
	again.LoadText(printed.data(), printed.size());
	if (IsAscii(first) && again.GetSections() != first)
		std::abort();
	return 0;
}
