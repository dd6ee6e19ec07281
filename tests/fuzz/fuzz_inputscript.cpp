// fuzz_inputscript.cpp -- the input script parser on arbitrary text: it must accept or reject
// without crashing, and a rejection must name a line inside the text.
#include "engine/mxLog.h"
#include "game/CInputScript.h"
#include "tests/fuzz/FuzzLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	fuzz::SilenceLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CInputScript script;
	const char*  text = reinterpret_cast<const char*>(data);
	if (script.Parse(text, size, "fuzz"))
	{
		uint32_t previous = 0;
		for (const CInputScript::SEvent& e : script.GetEvents())
		{
			if (e.m_uFrame < previous)
				std::abort(); // events must come out in frame order
			previous = e.m_uFrame;
		}
	}
	else
	{
		size_t lines = 1;
		for (size_t i = 0; i < size; ++i)
			lines += data[i] == '\n';
		unsigned long line = std::strtoul(script.GetError().c_str() + 5, nullptr, 10);
		if (script.GetError().rfind("fuzz:", 0) != 0 || line == 0 || line > lines || !script.GetEvents().empty())
			std::abort();
	}
	return 0;
}
