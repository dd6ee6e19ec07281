// FontRasterizer.h -- the whole text contract of the platform layer: a face name resolved to an installed font, its
// glyphs rendered into one atlas.
//
// fontconfig picks the closest installed font for a Windows face name ("Verdana",
// "Fixedsys"; the fixed-pitch Windows faces ask for a monospaced font), FreeType renders
// the 224 glyphs of the ANSI (Windows-1252) codes 32-255 into a coverage atlas once, at
// creation. Metrics are whole pixels: pens advance by whole pixels and every glyph's
// bitmap sits at a whole-pixel offset from the pen and the baseline. As with Windows' own
// text drawing, pairs are not kerned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat
{
	struct SFontDesc
	{
		std::string face; // Windows face name; empty picks the default sans-serif font
		int height = 0;   // < 0: character (em) height in pixels; > 0: cell height (ascent + descent); 0: 16
		int weight = 400; // 100-900, 400 normal, 700 bold
		bool italic = false;
	};

	// Where a glyph's picture is in the atlas and how it sits on the line.
	struct SGlyph
	{
		uint16_t x, y, width, height; // atlas rectangle
		int16_t left;                 // from the pen to the picture's left edge
		int16_t top;                  // from the baseline up to the picture's top edge
		int16_t advance;              // pen movement
	};

	class FontRasterizer
	{
	public:
		// Null when no font can be found or rendered (LastFontError says why).
		static FontRasterizer* Create(const SFontDesc& desc);
		void Release();

		const std::string& GetFilePath() const { return m_File; }
		const std::string& GetFamily() const { return m_Family; }
		int GetAscent() const { return m_iAscent; }
		int GetDescent() const { return m_iDescent; }
		int GetLineHeight() const { return m_iAscent + m_iDescent; }
		// Average character width (of "x"), for tab stops.
		int GetAverageWidth() const { return m_iAverage; }

		// Every byte has a glyph; codes below 32 are empty and do not advance.
		const SGlyph& GetGlyph(unsigned char code) const { return m_aGlyphs[code]; }

		// Coverage bytes, 0 empty to 255 covered, top row first.
		uint32_t GetAtlasWidth() const { return m_uAtlasWidth; }
		uint32_t GetAtlasHeight() const { return m_uAtlasHeight; }
		const uint8_t* GetAtlas() const { return m_Atlas.data(); }

	private:
		FontRasterizer() = default;
		~FontRasterizer() = default;

		std::string m_File, m_Family;
		SGlyph m_aGlyphs[256] = {};
		std::vector<uint8_t> m_Atlas;
		uint32_t m_uAtlasWidth = 0, m_uAtlasHeight = 0;
		int m_iAscent = 0, m_iDescent = 0, m_iAverage = 0;
	};

	const std::string& LastFontError();
} // namespace plat
