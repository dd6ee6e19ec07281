// mxLoadBytes.cpp -- the bytes a loader's Create parses: a copy of the data it was given, or the named file.
#include "engine/mxLoadBytes.h"

#include "engine/mxCFileSystem.h"

#include <cstdlib>
#include <cstring>

uint8_t* mxLoadBytes(mxCFileSystem* fileSystem, const char* name, const void* data, uint32_t size, uint32_t* length)
{
	*length = 0;
	if (data)
	{
		auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
		if (bytes)
		{
			std::memcpy(bytes, data, size);
			*length = size;
		}
		return bytes;
	}
	return fileSystem ? fileSystem->FileLoad(name, length) : nullptr;
}
