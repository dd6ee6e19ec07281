// mxCTextFont.h -- one device font: a rasterised face in an atlas texture, laid out and drawn as Windows draws text
// into a rectangle.
//
// This is what the font manager's records and the console's view font hold. Text is ANSI
// (Windows-1252), zero-terminated or counted; rectangles are render-target pixels.
#pragma once

#include <cstdint>

namespace gfx
{
	struct Texture;
	struct VertexDecl;
} // namespace gfx
namespace plat
{
	class FontRasterizer;
}

struct mxSRect;

class mxCTextFont
{
public:
	// Draw formats (Windows' numbers). Left and top alignment are 0.
	static constexpr uint32_t kWordBreak = 0x10;
	static constexpr uint32_t kSingleLine = 0x20;
	static constexpr uint32_t kExpandTabs = 0x40;
	static constexpr uint32_t kNoClip = 0x100;
	static constexpr uint32_t kCalcRect = 0x400;

	// height < 0: character height in pixels; > 0: cell height. False when no font could be
	// found or its atlas made (the reason is in GetError).
	bool Create(const char* face, int height, uint32_t weight, bool italic);
	void Release();

	// Lays text out in rect (count -1: up to the NUL) and draws it in color (A8R8G8B8), or
	// with kCalcRect only measures: rect's right and bottom then enclose the text (trailing
	// spaces of a line do not count). Returns the height of the text in pixels.
	int DrawText(const char* text, int count, mxSRect& rect, uint32_t format, uint32_t color);

	// The atlas is kept in memory the device keeps across a reset; the vertex declaration is
	// let go and made again.
	void OnLostDevice();
	void OnResetDevice();

	int GetLineHeight() const;
	bool IsCreated() const { return m_pRasterizer != nullptr; }
	gfx::Texture* GetAtlas() const { return m_pAtlas; }
	const plat::FontRasterizer* GetRasterizer() const { return m_pRasterizer; }
	const char* GetError() const { return m_pszError; }

private:
	plat::FontRasterizer* m_pRasterizer = nullptr;
	gfx::Texture* m_pAtlas = nullptr;
	gfx::VertexDecl* m_pDecl = nullptr;
	const char* m_pszError = "";
};
