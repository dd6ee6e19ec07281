// DynamicLibrary.h -- libraries opened at run time (the engine opens zlib this way, so the
// game still starts where it is missing).
#pragma once

namespace plat
{
	// Opens a shared library by file name ("libz.so.1"); null when it is not installed.
	void* OpenLibrary(const char* fileName);
	// Looks a symbol up in an opened library; null when it lacks it.
	void* FindSymbol(void* library, const char* name);
	void  CloseLibrary(void* library);
}
