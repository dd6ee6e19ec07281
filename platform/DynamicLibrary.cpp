// DynamicLibrary.cpp -- dlopen/dlsym behind the engine's run-time library loading.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <cstdlib>

namespace plat
{
	void* OpenLibrary(const char* fileName)
	{
		// Lets tests prove the engine copes without a library that is installed here.
		if (const char* hidden = std::getenv("FLOEBRAWL_HIDE_LIBRARY"); hidden && fileName)
		{
			for (const char* h = hidden; *h;)
			{
				const char* end = h;
				while (*end && *end != ':')
					++end;
				size_t n = static_cast<size_t>(end - h);
				size_t m = 0;
				while (fileName[m])
					++m;
				if (n == m && __builtin_memcmp(h, fileName, n) == 0)
					return nullptr;
				h = *end ? end + 1 : end;
			}
		}
		return fileName ? dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
	}

	void* FindSymbol(void* library, const char* name)
	{
		return library && name ? dlsym(library, name) : nullptr;
	}

	void CloseLibrary(void* library)
	{
		if (library)
			dlclose(library);
	}
}
