// mxLoadBytes.h -- the bytes a loader's Create parses: a copy of the data it was given, or the named file.
#pragma once

#include <cstdint>

class mxCFileSystem;

// With data, a copy of its size bytes (a size of 0 still gives a buffer); otherwise the
// file name read through fileSystem. Null when there is nothing to parse (no data and no
// such file, or no file system); logs nothing, so each caller refuses in its own words.
// The caller frees the bytes with std::free.
uint8_t* mxLoadBytes(mxCFileSystem* fileSystem, const char* name, const void* data, uint32_t size, uint32_t* length);
