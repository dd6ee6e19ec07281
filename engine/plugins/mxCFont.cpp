// mxCFont.cpp -- drawing and measuring text with a named font.
#include "engine/plugins/mxCFont.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCTextFont.h"

#include <cstring>

// Passes text on to the device font, and gives 0 when either the text or the font is missing.
// Drawing turns position and size into whole-pixel edges and moves them by the current camera's
// viewport, if there is a camera; measuring draws into an empty rectangle with kCalcRect and reads
// its width back.
int32_t mxCFont::Draw(const char* text, float x, float y, float width, float height, bool wrap, uint32_t color)
{
	if (!text || !m_pFont)
		return 0;
	mxSRect rect{int32_t(x), int32_t(y), int32_t(x + width), int32_t(y + height)};
	mxCCore* core = mxCCore::GetInstance();
	const mxCCamera* camera = core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	if (camera)
	{
		rect.left += int32_t(camera->m_Viewport.x);
		rect.right += int32_t(camera->m_Viewport.x);
		rect.top += int32_t(camera->m_Viewport.y);
		rect.bottom += int32_t(camera->m_Viewport.y);
	}
	const uint32_t format =
	    wrap ? mxCTextFont::kWordBreak | mxCTextFont::kExpandTabs : mxCTextFont::kNoClip | mxCTextFont::kExpandTabs;
	return m_pFont->DrawText(text, -1, rect, format, color);
}

int32_t mxCFont::GetTextWidth(const char* text)
{
	if (!text || !m_pFont)
		return 0;
	// Trailing spaces are counted apart and added after measuring: two of them at a space width of
	// 5 add 10 pixels.
	int32_t trailing = 0;
	for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n)
		++trailing;
	mxSRect rect{0, 0, 0, 0};
	m_pFont->DrawText(text, -1, rect, mxCTextFont::kCalcRect, 0);
	return rect.right - rect.left + trailing * m_iSpaceWidth;
}
