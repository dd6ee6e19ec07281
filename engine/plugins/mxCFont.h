// mxCFont.h -- one named font of the font manager: a device font with its face name, space width and references.
#pragma once

#include <cstdint>

class mxCTextFont;

class mxCFont
{
public:
	// Draws text into the rectangle (x, y, width, height) shifted by the current camera's
	// viewport origin, left and top aligned; wrap breaks words at the width and clips to the
	// rectangle, otherwise nothing is broken or clipped. Returns the text's height in pixels;
	// 0 for a null text.
	int32_t Draw(const char* text, float x, float y, float width, float height, bool wrap, uint32_t color);
	// Pixels; trailing spaces count (one space width each). 0 for a null text.
	int32_t GetTextWidth(const char* text);

	const char* GetName() const { return m_szName; }
	const char* GetFaceName() const { return m_szFaceName; }

	mxCTextFont* m_pFont; // owned
	char m_szName[256];
	char m_szFaceName[256];
	int32_t m_iSpaceWidth;
	int m_iRefCount;
};
