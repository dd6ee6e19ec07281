// fuzz_xml.cpp -- the settings document loading arbitrary bytes: no crash, and what it writes reads back the same.
#include "engine/mxLog.h"
#include "game/CXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

	void WriteInput(const uint8_t* data, size_t size)
	{
		FILE* file = std::fopen("Settings.xml", "wb");
		if (!file)
			std::abort();
		if (size)
			std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Every iteration works on files of its own directory, away from the corpus.
	char pattern[] = "/tmp/fuzz_xml-XXXXXX";
	if (!mkdtemp(pattern) || chdir(pattern) != 0)
		std::abort();
	mxLogSetConsole(std::fopen("/dev/null", "w"));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	WriteInput(data, size);

	CXml::Sections first;
	{
		CXml xml("Settings.xml", CXml::kLoad | CXml::kSave);
		int32_t width = 800;
		uint32_t method = 0;
		xml.GetValue("graphics", "width", width);
		xml.GetValue("controlmethod", "player1", method);
		first = xml.GetSections();
	}
	// The destructor replaced the file with its printed form; loading that must give the
	// same content back, or a setting would change on its own from one run to the next.
	// Only for ASCII: the written declaration makes TinyXML read the file as UTF-8, while
	// a file without one is read byte by byte, so malformed UTF-8 reads differently.
	{
		CXml again("Settings.xml", CXml::kLoad);
		if (IsAscii(first) && again.GetSections() != first)
			std::abort();
	}
	std::remove("mxLog.txt");
	std::remove("mxWarning.txt");
	std::remove("mxError.txt");
	return 0;
}
