// mxStrCopy.h -- the bounded copy used for every fixed-size name field.
#pragma once

#include <cstddef>

// Zero-fills the whole field, then copies text into it, cut to size - 1 characters so the
// field always ends with a NUL. A null text leaves the field empty.
void mxStrCopy(char* destination, std::size_t fieldSize, const char* text);

template <std::size_t N>
inline void mxStrCopy(char (&destination)[N], const char* text)
{
	mxStrCopy(destination, N, text);
}
