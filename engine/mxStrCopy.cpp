// mxStrCopy.cpp -- bounded copy into zero-filled name fields.
#include "engine/mxStrCopy.h"

#include <cstring>

// Clears the field, then copies at most fieldSize - 1 characters: a field of 4 given "abcdef"
// holds "abc".
void mxStrCopy(char* destination, std::size_t fieldSize, const char* text)
{
	if (!destination || fieldSize == 0)
		return;
	std::memset(destination, 0, fieldSize);
	if (!text)
		return;
	const std::size_t length = strnlen(text, fieldSize - 1);
	std::memcpy(destination, text, length);
}
