// mxCTextFont.cpp -- text layout (lines, tabs, word breaks, clipping) and drawing glyph quads from the atlas.
#include "engine/mxCTextFont.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "platform/FontRasterizer.h"
#include "platform/GraphicsDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	// Turns a font face into an atlas texture and draws text from it as coloured, textured
	// triangles. Create builds the rasterizer, copies its coverage into the atlas and calls
	// OnResetDevice for the vertex declaration. DrawText has Layout cut the text into lines, then
	// either measures them or turns their glyphs into quads that go out in one draw call.
	// Measuring needs only the rasterizer; drawing also needs the device and the declaration.
	// Device states are saved before the draw and set back after it.
	struct SVertex
	{
		float x, y, z;
		uint32_t color;
		float u, v;
	};

	// A slice of the caller's text, neither copied nor zero-terminated, so it is valid only as
	// long as that text.
	struct SLine
	{
		const char* p;
		int length;
	};

	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// Pen advance over a run, tabs to the next stop of eight average widths from the line start.
	int Measure(const plat::FontRasterizer& f, const char* p, int n, bool tabs)
	{
		int x = 0;
		const int stop = 8 * f.GetAverageWidth();
		for (int i = 0; i < n; ++i)
		{
			// Taken as unsigned so that characters above 127 do not become negative glyph numbers.
			const unsigned char c = static_cast<unsigned char>(p[i]);
			// A tab always moves on, even from a stop: with an average width of 6 the stops are 48
			// apart, so x = 48 and x = 50 both go to 96.
			if (c == '\t' && tabs)
				x = (x / stop + 1) * stop;
			else
				x += f.GetGlyph(c).advance;
		}
		return x;
	}

	// Width of a line as it is measured: its trailing spaces do not count.
	int LineWidth(const plat::FontRasterizer& f, const SLine& l, bool tabs)
	{
		int n = l.length;
		while (n > 0 && l.p[n - 1] == ' ')
			--n;
		return Measure(f, l.p, n, tabs);
	}

	// Splits at newlines first, then wraps each paragraph if asked. Empty text still gives one
	// empty line, and so does the space after a final newline: "a\n" makes two lines.
	std::vector<SLine> Layout(const plat::FontRasterizer& f, const char* text, int count, int width, uint32_t format)
	{
		const bool tabs = (format & mxCTextFont::kExpandTabs) != 0;
		const bool wrap = (format & mxCTextFont::kWordBreak) != 0 && !(format & mxCTextFont::kSingleLine);
		const bool single = (format & mxCTextFont::kSingleLine) != 0;
		std::vector<SLine> lines;
		int start = 0;
		while (start <= count)
		{
			int end = start;
			// In single-line mode newlines do not end the line, so the whole text becomes one
			// paragraph.
			while (end < count && (single || text[end] != '\n'))
				++end;
			int paragraphEnd = end;
			if (paragraphEnd > start && text[paragraphEnd - 1] == '\r')
				--paragraphEnd;
			// Break the paragraph into lines at spaces while it is wider than the rectangle; a
			// single word wider than that stays whole.
			int lineStart = start;
			while (wrap && lineStart < paragraphEnd)
			{
				int lastBreak = -1;
				int i = lineStart;
				for (; i < paragraphEnd; ++i)
				{
					// Only the first space after a word is a break, so a wrapped line ends with
					// the word's last letter.
					if (text[i] == ' ' && i > lineStart && text[i - 1] != ' ')
						lastBreak = i;
					// Spaces never cause a wrap themselves; they may hang over the right edge.
					// Measuring restarts at the line's start each time because tab widths depend
					// on the position. With characters 10 wide and a width of 50, "one two six"
					// overflows at the "w", goes back to the space and gives "one", "two", "six".
					if (text[i] != ' ' && Measure(f, text + lineStart, i - lineStart + 1, tabs) > width)
						break;
				}
				if (i >= paragraphEnd || lastBreak < 0)
					break;
				lines.push_back({text + lineStart, lastBreak - lineStart});
				lineStart = lastBreak;
				// The spaces at the break belong to neither line, so the next one starts with a
				// word.
				while (lineStart < paragraphEnd && text[lineStart] == ' ')
					++lineStart;
			}
			lines.push_back({text + lineStart, paragraphEnd - lineStart});
			if (end >= count)
				break;
			// Steps over the newline. This may land exactly on count, and the loop then runs once
			// more for the last empty line.
			start = end + 1;
		}
		return lines;
	}
} // namespace

bool mxCTextFont::Create(const char* face, int height, uint32_t weight, bool italic)
{
	// Frees an earlier face first, so Create can be called again on the same object; if it then
	// fails, the font is left empty.
	Release();
	gfx::Device* d = CurrentDevice();
	if (!d)
	{
		m_pszError = "there is no device";
		return false;
	}
	plat::SFontDesc desc;
	desc.face = face ? face : "";
	desc.height = height;
	// A weight of 0 asks for the normal weight, 400.
	desc.weight = weight ? int(weight) : 400;
	desc.italic = italic;
	m_pRasterizer = plat::FontRasterizer::Create(desc);
	if (!m_pRasterizer)
	{
		m_pszError = plat::LastFontError().c_str();
		return false;
	}
	// White texels whose alpha is the coverage: the vertex colour tints them.
	const uint32_t w = m_pRasterizer->GetAtlasWidth(), h = m_pRasterizer->GetAtlasHeight();
	std::vector<uint8_t> bgra(size_t(w) * h * 4, 255);
	const uint8_t* coverage = m_pRasterizer->GetAtlas();
	// Byte 3 of each texel is alpha, because A8R8G8B8 lies in memory as B, G, R, A.
	for (size_t i = 0; i < size_t(w) * h; ++i)
		bgra[i * 4 + 3] = coverage[i];
	gfx::Device::ImageData img{gfx::EFormat::A8R8G8B8, w, h, 1, 1, bgra.data(), bgra.size()};
	m_pAtlas = d->CreateTexture(gfx::ETextureType::Texture2D, img, w, h, 1);
	if (!m_pAtlas)
	{
		m_pszError = gfx::LastError().c_str();
		// Undone so that IsCreated does not report a font without an atlas.
		m_pRasterizer->Release();
		m_pRasterizer = nullptr;
		return false;
	}
	OnResetDevice();
	return true;
}

void mxCTextFont::Release()
{
	// Used here to let go of the vertex declaration.
	OnLostDevice();
	if (gfx::Device* d = CurrentDevice())
		d->ReleaseTexture(m_pAtlas);
	m_pAtlas = nullptr;
	if (m_pRasterizer)
		m_pRasterizer->Release();
	m_pRasterizer = nullptr;
}

void mxCTextFont::OnLostDevice()
{
	if (gfx::Device* d = CurrentDevice())
		d->ReleaseVertexDecl(m_pDecl);
	m_pDecl = nullptr;
}

void mxCTextFont::OnResetDevice()
{
	gfx::Device* d = CurrentDevice();
	// An existing declaration is kept, so repeated calls do not make a second one. The three
	// elements have to match SVertex: position, colour and texture coordinates.
	if (d && !m_pDecl && m_pRasterizer)
		m_pDecl = d->CreateVertexDecl(gfx::kScreenVertex, 3);
}

int mxCTextFont::GetLineHeight() const
{
	return m_pRasterizer ? m_pRasterizer->GetLineHeight() : 0;
}

int mxCTextFont::DrawText(const char* text, int count, mxSRect& rect, uint32_t format, uint32_t color)
{
	if (!text || !m_pRasterizer)
		return 0;
	if (count < 0)
		count = int(std::strlen(text));
	const plat::FontRasterizer& f = *m_pRasterizer;
	const bool tabs = (format & kExpandTabs) != 0;
	const std::vector<SLine> lines = Layout(f, text, count, rect.right - rect.left, format);
	const int lineHeight = f.GetLineHeight();
	const int height = int(lines.size()) * lineHeight;
	// Returns before anything is drawn, so measuring works without a device. Empty text gives a
	// width of 0 and the height of one line.
	if (format & kCalcRect)
	{
		int widest = 0;
		for (const SLine& l : lines)
			widest = std::max(widest, LineWidth(f, l, tabs));
		rect.right = rect.left + widest;
		rect.bottom = rect.top + height;
		return height;
	}

	// Glyph quads as two triangles each, corners half a pixel up and left so that texels
	// meet pixels; clipped to the rectangle unless asked not to.
	const bool clip = !(format & kNoClip);
	const float atlasW = float(f.GetAtlasWidth()), atlasH = float(f.GetAtlasHeight());
	std::vector<SVertex> v;
	// Six vertices for each character is the upper limit, so the vector does not reallocate while
	// it fills.
	v.reserve(size_t(count) * 6);
	for (size_t li = 0; li < lines.size(); ++li)
	{
		const SLine& l = lines[li];
		const int baseline = rect.top + int(li) * lineHeight + f.GetAscent();
		int pen = 0;
		// The same tab rule as in Measure; if the two differed, text would be drawn at other
		// widths than it was measured and wrapped with.
		const int stop = 8 * f.GetAverageWidth();
		for (int i = 0; i < l.length; ++i)
		{
			const unsigned char c = static_cast<unsigned char>(l.p[i]);
			if (c == '\t' && tabs)
			{
				pen = (pen / stop + 1) * stop;
				continue;
			}
			const plat::SGlyph& g = f.GetGlyph(c);
			// The glyph's left is an offset from the pen and its top a height above the baseline;
			// y grows downwards, hence the subtraction.
			float x0 = float(rect.left + pen + g.left), y0 = float(baseline - g.top);
			float x1 = x0 + g.width, y1 = y0 + g.height;
			float u0 = g.x / atlasW, v0 = g.y / atlasH, u1 = (g.x + g.width) / atlasW, v1 = (g.y + g.height) / atlasH;
			pen += g.advance;
			// Tested after the pen has moved, so a blank glyph still takes up its width. It also
			// keeps the divisions by width and height below away from zero.
			if (g.width == 0 || g.height == 0)
				continue;
			if (clip)
			{
				const float cl = float(rect.left), ct = float(rect.top), cr = float(rect.right),
				            cb = float(rect.bottom);
				if (x1 <= cl || x0 >= cr || y1 <= ct || y0 >= cb)
					continue;
				// Texture distance per pixel, taken before any edge moves, so that cutting a glyph
				// does not squeeze it. For a glyph 10 pixels wide with u from 0.20 to 0.30, du is
				// 0.01; cutting 4 pixels from the left moves u0 to 0.24.
				const float du = (u1 - u0) / (x1 - x0), dv = (v1 - v0) / (y1 - y0);
				if (x0 < cl)
					u0 += (cl - x0) * du, x0 = cl;
				if (x1 > cr)
					u1 -= (x1 - cr) * du, x1 = cr;
				if (y0 < ct)
					v0 += (ct - y0) * dv, y0 = ct;
				if (y1 > cb)
					v1 -= (y1 - cb) * dv, y1 = cb;
			}
			x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
			const SVertex q[6] = {{x0, y0, 0, color, u0, v0}, {x1, y0, 0, color, u1, v0}, {x0, y1, 0, color, u0, v1},
			                      {x0, y1, 0, color, u0, v1}, {x1, y0, 0, color, u1, v0}, {x1, y1, 0, color, u1, v1}};
			v.insert(v.end(), q, q + 6);
		}
	}

	// The height is returned even when nothing can be drawn or everything was clipped.
	gfx::Device* d = CurrentDevice();
	if (!d || !m_pDecl || v.empty())
		return height;

	using gfx::ERenderState;
	using gfx::ESamplerState;
	using gfx::ETextureStageState;
	// Everything the text pass changes is put back afterwards.
	const ERenderState states[] = {
	    ERenderState::AlphaBlendEnable, ERenderState::SrcBlend,        ERenderState::DestBlend,
	    ERenderState::BlendOp,          ERenderState::ZEnable,         ERenderState::ZWriteEnable,
	    ERenderState::CullMode,         ERenderState::AlphaTestEnable, ERenderState::AlphaFunc,
	    ERenderState::AlphaRef,         ERenderState::FillMode};
	// Matched to states by index, so both lists must change together. The alpha test drops texels
	// with no coverage at all.
	const uint32_t values[] = {
	    1, gfx::BlendSrcAlpha, gfx::BlendInvSrcAlpha, gfx::BlendOpAdd, 0, 0, gfx::CullNone, 1, gfx::CmpGreater,
	    0, gfx::FillSolid};
	uint32_t saved[std::size(states)];
	for (size_t i = 0; i < std::size(states); ++i)
	{
		saved[i] = d->GetRenderState(states[i]);
		d->SetRenderState(states[i], values[i]);
	}
	const ESamplerState samplers[] = {ESamplerState::MinFilter, ESamplerState::MagFilter, ESamplerState::MipFilter,
	                                  ESamplerState::AddressU, ESamplerState::AddressV};
	// Quads are drawn at the size of their glyphs, one texel to a pixel, so point sampling keeps
	// them sharp.
	const uint32_t samplerValues[] = {gfx::FilterPoint, gfx::FilterPoint, gfx::FilterNone, gfx::AddressClamp,
	                                  gfx::AddressClamp};
	uint32_t savedSamplers[std::size(samplers)];
	for (size_t i = 0; i < std::size(samplers); ++i)
	{
		savedSamplers[i] = d->GetSamplerState(0, samplers[i]);
		d->SetSamplerState(0, samplers[i], samplerValues[i]);
	}
	const ETextureStageState stages[] = {ETextureStageState::ColorOp,   ETextureStageState::ColorArg1,
	                                     ETextureStageState::ColorArg2, ETextureStageState::AlphaOp,
	                                     ETextureStageState::AlphaArg1, ETextureStageState::AlphaArg2};
	// Texture times vertex colour: the white texels pass the colour through, and the alpha becomes
	// coverage times the colour's own alpha.
	const uint32_t stageValues[] = {gfx::OpModulate, gfx::ArgTexture, gfx::ArgDiffuse,
	                                gfx::OpModulate, gfx::ArgTexture, gfx::ArgDiffuse};
	uint32_t savedStages[std::size(stages)];
	for (size_t i = 0; i < std::size(stages); ++i)
	{
		savedStages[i] = d->GetTextureStageState(0, stages[i]);
		d->SetTextureStageState(0, stages[i], stageValues[i]);
	}
	// Disabling stage 1 ends the texture stages after stage 0, so a second texture left set by
	// earlier drawing cannot mix in.
	const uint32_t savedStage1 = d->GetTextureStageState(1, ETextureStageState::ColorOp);
	d->SetTextureStageState(1, ETextureStageState::ColorOp, gfx::OpDisable);
	float world[16], view[16], projection[16];
	d->GetTransform(gfx::ETransform::World, world);
	d->GetTransform(gfx::ETransform::View, view);
	d->GetTransform(gfx::ETransform::Projection, projection);

	// Render-target pixels into the clip space of the current viewport.
	const gfx::Viewport vp = d->GetViewport();
	// At least 1, so an empty viewport does not divide by zero.
	const float vw = float(std::max(1u, vp.width)), vh = float(std::max(1u, vp.height));
	// Laid out for row vectors, with the offset in the last row. In an 800 by 600 viewport at 0,
	// 0, x = 400 gives 0 and y = 600 gives -1, the bottom edge. With the viewport at x = 100,
	// pixel 100 gives -1, its left edge.
	const float pixels[16] = {2.0f / vw,
	                          0,
	                          0,
	                          0,
	                          0,
	                          -2.0f / vh,
	                          0,
	                          0,
	                          0,
	                          0,
	                          1,
	                          0,
	                          -1.0f - 2.0f * float(vp.x) / vw,
	                          1.0f + 2.0f * float(vp.y) / vh,
	                          0,
	                          1};
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	d->SetTransform(gfx::ETransform::World, identity);
	d->SetTransform(gfx::ETransform::View, identity);
	d->SetTransform(gfx::ETransform::Projection, pixels);
	d->SetTexture(0, m_pAtlas);
	d->SetVertexDecl(m_pDecl);
	d->DrawPrimitiveUP(gfx::EPrimitive::TriangleList, uint32_t(v.size() / 3), v.data(), sizeof(SVertex));

	// Slot 0 ends up empty and does not get its former texture back, so a later draw that needs
	// one must set it.
	d->SetTexture(0, nullptr);
	d->SetTransform(gfx::ETransform::World, world);
	d->SetTransform(gfx::ETransform::View, view);
	d->SetTransform(gfx::ETransform::Projection, projection);
	d->SetTextureStageState(1, ETextureStageState::ColorOp, savedStage1);
	for (size_t i = 0; i < std::size(stages); ++i)
		d->SetTextureStageState(0, stages[i], savedStages[i]);
	for (size_t i = 0; i < std::size(samplers); ++i)
		d->SetSamplerState(0, samplers[i], savedSamplers[i]);
	for (size_t i = 0; i < std::size(states); ++i)
		d->SetRenderState(states[i], saved[i]);
	return height;
}
