// FontRasterizer.cpp -- fontconfig face matching and FreeType glyph rendering into the atlas.
#include "platform/FontRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace plat
{
	namespace
	{
		std::string g_LastError;

		// Windows-1252 codes 0x80-0x9F; the rest of the ANSI range is Latin-1.
		const uint16_t kCp1252[32] = {
		    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
		    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
		    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
		};

		// Windows faces that are fixed-pitch: the match must be monospaced as well.
		const char* const kFixedPitch[] = {"Fixedsys",       "Terminal", "Courier", "Courier New",
		                                   "Lucida Console", "Consolas", "System"};

		uint32_t Unicode(unsigned code)
		{
			return code >= 0x80 && code < 0xA0 ? kCp1252[code - 0x80] : code;
		}

		bool Fail(const std::string& why)
		{
			g_LastError = why;
			return false;
		}

		// The installed font closest to the description: file and family.
		bool Match(const SFontDesc& desc, std::string& file, std::string& family, int& index)
		{
			if (!FcInit())
				return Fail("fontconfig could not be initialised");
			FcPattern* pattern = FcPatternCreate();
			if (!desc.face.empty())
				FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(desc.face.c_str()));
			FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
			int weight = std::clamp(desc.weight, 1, 1000);
			FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
			FcPatternAddInteger(pattern, FC_SLANT, desc.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
			for (const char* fixed : kFixedPitch)
				if (strcasecmp(desc.face.c_str(), fixed) == 0)
					FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
			FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
			FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
			FcDefaultSubstitute(pattern);
			FcResult result = FcResultNoMatch;
			FcPattern* match = FcFontMatch(nullptr, pattern, &result);
			FcPatternDestroy(pattern);
			if (!match)
				return Fail("no installed font matches \"" + desc.face + "\"");
			FcChar8* path = nullptr;
			FcChar8* name = nullptr;
			bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
			if (ok)
			{
				file = reinterpret_cast<const char*>(path);
				if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
					family = reinterpret_cast<const char*>(name);
				if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
					index = 0;
			}
			FcPatternDestroy(match);
			return ok || Fail("the font matched for \"" + desc.face + "\" has no file");
		}

		void Metrics(FT_Face face, int& ascent, int& descent)
		{
			ascent = int((face->size->metrics.ascender + 63) >> 6);
			descent = int((-face->size->metrics.descender + 63) >> 6);
		}
	} // namespace

	const std::string& LastFontError()
	{
		return g_LastError;
	}

	FontRasterizer* FontRasterizer::Create(const SFontDesc& desc)
	{
		std::string file, family;
		int index = 0;
		if (!Match(desc, file, family, index))
			return nullptr;
		FT_Library library = nullptr;
		if (FT_Init_FreeType(&library))
		{
			Fail("FreeType could not be initialised");
			return nullptr;
		}
		FT_Face face = nullptr;
		if (FT_New_Face(library, file.c_str(), index, &face))
		{
			FT_Done_FreeType(library);
			Fail("FreeType could not open " + file);
			return nullptr;
		}
		FT_Select_Charmap(face, FT_ENCODING_UNICODE);

		// A negative height is the em height; a positive one the whole cell, reached by
		// scaling the em so that ascent and descent add up to it.
		int em = desc.height < 0 ? -desc.height : desc.height == 0 ? 16 : desc.height;
		FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1, em)));
		int ascent = 0, descent = 0;
		Metrics(face, ascent, descent);
		if (desc.height > 0 && ascent + descent > 0 && ascent + descent != desc.height)
		{
			em = std::max(1, (desc.height * em + (ascent + descent) / 2) / (ascent + descent));
			FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
			Metrics(face, ascent, descent);
		}

		auto* r = new FontRasterizer();
		r->m_File = file;
		r->m_Family = family;
		r->m_iAscent = ascent;
		r->m_iDescent = descent;

		// Render each glyph once, then pack them into rows of the narrowest atlas (256 to
		// 4096 wide) that is no taller than wide, one empty pixel between neighbours so
		// filtering never bleeds.
		struct SBitmap
		{
			std::vector<uint8_t> pixels;
			uint32_t w = 0, h = 0;
		};
		std::vector<SBitmap> bitmaps(256);
		for (unsigned code = 32; code < 256; ++code)
		{
			const uint32_t ch = Unicode(code);
			SGlyph& g = r->m_aGlyphs[code];
			if (!ch || FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
				continue;
			const FT_GlyphSlot slot = face->glyph;
			const FT_Bitmap& bm = slot->bitmap;
			g.advance = int16_t((slot->advance.x + 32) >> 6);
			g.left = int16_t(slot->bitmap_left);
			g.top = int16_t(slot->bitmap_top);
			SBitmap& b = bitmaps[code];
			b.w = std::min<uint32_t>(bm.width, 1024);
			b.h = std::min<uint32_t>(bm.rows, 1024);
			b.pixels.resize(size_t(b.w) * b.h);
			for (uint32_t y = 0; y < b.h; ++y)
			{
				const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
				for (uint32_t x = 0; x < b.w; ++x)
					b.pixels[size_t(y) * b.w + x] =
					    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
			}
		}
		uint32_t atlasWidth = 256, atlasHeight = 1;
		for (;; atlasWidth *= 2)
		{
			uint32_t penX = 1, penY = 1, rowHeight = 0;
			for (unsigned code = 32; code < 256; ++code)
			{
				SGlyph& g = r->m_aGlyphs[code];
				const SBitmap& b = bitmaps[code];
				if (penX + b.w + 1 > atlasWidth)
				{
					penX = 1;
					penY += rowHeight + 1;
					rowHeight = 0;
				}
				g.x = uint16_t(penX);
				g.y = uint16_t(penY);
				g.width = uint16_t(b.w);
				g.height = uint16_t(b.h);
				penX += b.w + 1;
				rowHeight = std::max(rowHeight, b.h);
			}
			atlasHeight = 1;
			while (atlasHeight < penY + rowHeight + 1)
				atlasHeight *= 2;
			if (atlasHeight <= atlasWidth || atlasWidth >= 4096)
				break;
		}
		r->m_uAtlasWidth = atlasWidth;
		r->m_uAtlasHeight = atlasHeight;
		r->m_Atlas.assign(size_t(atlasWidth) * atlasHeight, 0);
		for (unsigned code = 32; code < 256; ++code)
		{
			SGlyph& g = r->m_aGlyphs[code];
			const SBitmap& b = bitmaps[code];
			if (size_t(g.y) + b.h > atlasHeight)
			{
				g.width = g.height = 0; // beyond even the largest atlas: drawn empty
				continue;
			}
			for (uint32_t y = 0; y < b.h; ++y)
				std::memcpy(&r->m_Atlas[size_t(g.y + y) * atlasWidth + g.x], &b.pixels[size_t(y) * b.w], b.w);
		}
		r->m_iAverage = std::max<int>(1, r->m_aGlyphs[unsigned('x')].advance);

		FT_Done_Face(face);
		FT_Done_FreeType(library);
		return r;
	}

	void FontRasterizer::Release()
	{
		delete this;
	}
} // namespace plat
