// CCanvas.cpp -- distance-field shapes, stb_truetype text and image writing for the tools.
#include "tools/common/CCanvas.h"

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
	// Turns a signed distance in pixels into edge coverage, as a ramp one pixel wide: -0.5 or less
	// gives 1, the edge itself gives 0.5, and 0.5 or more gives 0.
	float Coverage(float d)
	{
		return std::clamp(0.5f - d, 0.0f, 1.0f);
	}

	// Each font file is read once per process. The reference stays valid because map nodes don't
	// move, and stbtt_fontinfo keeps pointing into these bytes while glyphs are drawn. A file that
	// can't be read is cached as an empty vector, so callers test for empty and it isn't tried
	// again.
	const std::vector<uint8_t>& FontBytes(const std::string& file)
	{
		static std::map<std::string, std::vector<uint8_t>> cache;
		auto it = cache.find(file);
		if (it == cache.end())
		{
			std::ifstream in(file, std::ios::binary);
			it = cache.emplace(file, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})).first;
		}
		return it->second;
	}
}

// Takes 0xRRGGBB and ignores the top byte: 0xFF8000 gives r 1, g 128/255 and b 0.
SColour SColour::Hex(uint32_t rgb, float alpha)
{
	return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

SColour SColour::Lerp(const SColour& o, float t) const
{
	return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

// The clear colour is converted without clamping, so its channels must lie in 0..1.
CCanvas::CCanvas(int width, int height, SColour clear) : m_iWidth(width), m_iHeight(height)
{
	m_Pixels.resize(size_t(width) * height * 4);
	for (int i = 0; i < width * height; ++i)
	{
		m_Pixels[i * 4 + 0] = uint8_t(std::lround(clear.r * 255));
		m_Pixels[i * 4 + 1] = uint8_t(std::lround(clear.g * 255));
		m_Pixels[i * 4 + 2] = uint8_t(std::lround(clear.b * 255));
		m_Pixels[i * 4 + 3] = uint8_t(std::lround(clear.a * 255));
	}
}

// Source-over for straight alpha. Pixels off the canvas are dropped here, which lets Text place
// glyphs partly or wholly outside it.
void CCanvas::Blend(int x, int y, const SColour& c, float coverage)
{
	if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight || coverage <= 0)
		return;
	uint8_t* p = &m_Pixels[(size_t(y) * m_iWidth + x) * 4];
	const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
	const float da = p[3] / 255.0f;
	const float oa = sa + da * (1 - sa);
	const float src[3] = {c.r, c.g, c.b};
	for (int i = 0; i < 3; ++i)
	{
		const float d = p[i] / 255.0f;
		// Dividing by the resulting alpha keeps the stored colour straight. White at coverage 0.5
		// over a transparent pixel stays 255 with alpha 128; over opaque black it becomes 128 with
		// alpha 255.
		const float o = oa > 0 ? (src[i] * sa + d * da * (1 - sa)) / oa : 0;
		p[i] = uint8_t(std::lround(std::clamp(o, 0.0f, 1.0f) * 255));
	}
	p[3] = uint8_t(std::lround(oa * 255));
}

// Tests every pixel of the canvas, so the cost follows the canvas area and not the size of the
// shape. shade runs only where there is coverage, which reaches up to half a pixel outside the
// edge.
void CCanvas::FillShaded(const std::function<float(float, float)>& distance,
                         const std::function<SColour(float, float)>& shade)
{
	for (int y = 0; y < m_iHeight; ++y)
		for (int x = 0; x < m_iWidth; ++x)
		{
			const float px = x + 0.5f, py = y + 0.5f;
			const float cov = Coverage(distance(px, py));
			if (cov > 0)
				Blend(x, y, shade(px, py), cov);
		}
}

void CCanvas::Fill(const std::function<float(float, float)>& distance, const SColour& colour)
{
	FillShaded(distance, [&](float, float) { return colour; });
}

void CCanvas::Outline(const std::function<float(float, float)>& distance, float width, const SColour& colour)
{
	// Folds the distance around the middle of the band, leaving it negative only between 0 and
	// width outside the shape. With width 4, distances 0 and 4 map to 0, and 2 maps to -2.
	Fill([&](float x, float y) { return std::fabs(distance(x, y) - width * 0.5f) - width * 0.5f; }, colour);
}

// Adds up advances and kerning exactly as Text does, so the result can be used to align text
// before drawing it. An unusable font measures 0.
float CCanvas::MeasureText(const std::string& fontFile, const std::string& text, float pixelHeight)
{
	const auto& bytes = FontBytes(fontFile);
	stbtt_fontinfo font;
	if (bytes.empty() || !stbtt_InitFont(&font, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
		return 0;
	const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
	float x = 0;
	for (size_t i = 0; i < text.size(); ++i)
	{
		int advance, lsb;
		stbtt_GetCodepointHMetrics(&font, text[i], &advance, &lsb);
		x += advance * scale;
		if (i + 1 < text.size())
			x += scale * stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]);
	}
	return x;
}

float CCanvas::Text(const std::string& fontFile, const std::string& text, float x0, float baseline, float pixelHeight,
                    const SColour& colour, float outlineWidth, const SColour& outline)
{
	const auto& bytes = FontBytes(fontFile);
	stbtt_fontinfo font;
	if (bytes.empty() || !stbtt_InitFont(&font, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
		return 0;
	const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
	// Glyphs come as signed distance fields so that the outline is a true offset curve.
	constexpr int kPad = 12;
	constexpr unsigned char kOnEdge = 128;
	// One pixel of distance is 16 steps from the edge value 128, so the field bottoms out 8 pixels
	// outside the glyph. An outline must stay within 7.5 pixels to fade out before that limit.
	constexpr float kPerPixel = 16.0f;
	auto drawPass = [&](bool outlinePass) {
		float x = x0;
		for (size_t i = 0; i < text.size(); ++i)
		{
			int w, h, xoff, yoff;
			unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, text[i], kPad, kOnEdge, kPerPixel, &w, &h, &xoff, &yoff);
			// A glyph without a shape, such as a space, yields null but still advances the pen
			// below.
			if (sdf)
			{
				const float ox = x + xoff, oy = baseline + yoff;
				for (int gy = 0; gy < h; ++gy)
					for (int gx = 0; gx < w; ++gx)
					{
						// A stored 112 gives d = 1: no fill coverage, but full coverage for an
						// outline 2 pixels wide.
						const float d = (kOnEdge - float(sdf[gy * w + gx])) / kPerPixel;  // >0 outside
						const float cov = outlinePass ? Coverage(d - outlineWidth) : Coverage(d);
						// Glyphs snap to whole pixels, while x keeps its fraction so rounding
						// doesn't build up along the line.
						const int px = int(std::floor(ox + gx)), py = int(std::floor(oy + gy));
						Blend(px, py, outlinePass ? outline : colour, cov);
					}
				stbtt_FreeSDF(sdf, nullptr);
			}
			int advance, lsb;
			stbtt_GetCodepointHMetrics(&font, text[i], &advance, &lsb);
			x += advance * scale;
			if (i + 1 < text.size())
				x += scale * stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]);
		}
		return x - x0;
	};
	// The outline of the whole string goes down first; drawn glyph by glyph, it would cover the
	// fill of the preceding letter.
	if (outlineWidth > 0)
		drawPass(true);
	return drawPass(false);
}

std::vector<uint8_t> CCanvas::BmpFile() const
{
	const uint32_t pixelBytes = uint32_t(m_iWidth) * m_iHeight * 4;
	// 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay zero,
	// including compression, which means uncompressed. Rows of 4-byte pixels need no padding.
	std::vector<uint8_t> file(54 + pixelBytes, 0);
	auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; ++i)
			file[at + i] = uint8_t(v >> (8 * i));
	};
	file[0] = 'B';
	file[1] = 'M';
	put32(2, uint32_t(file.size()));
	put32(10, 54);
	put32(14, 40);
	put32(18, uint32_t(m_iWidth));
	put32(22, uint32_t(m_iHeight));
	file[26] = 1;
	file[28] = 32;
	put32(34, pixelBytes);
	for (int y = 0; y < m_iHeight; ++y)
	{
		// A positive height in the header means bottom-up rows, so file row 0 takes the last
		// canvas row.
		const uint8_t* src = &m_Pixels[size_t(m_iHeight - 1 - y) * m_iWidth * 4];
		uint8_t* dst = &file[54 + size_t(y) * m_iWidth * 4];
		for (int x = 0; x < m_iWidth; ++x)
		{
			dst[x * 4 + 0] = src[x * 4 + 2];
			dst[x * 4 + 1] = src[x * 4 + 1];
			dst[x * 4 + 2] = src[x * 4 + 0];
			dst[x * 4 + 3] = src[x * 4 + 3];
		}
	}
	return file;
}

bool CCanvas::WritePng(const std::string& path) const
{
	return stbi_write_png(path.c_str(), m_iWidth, m_iHeight, 4, m_Pixels.data(), m_iWidth * 4) != 0;
}

bool CCanvas::WriteTga(const std::string& path) const
{
	// Run-length coded true colour: flat areas, most of every picture, cost a packet instead
	// of a pixel each, so the game reads and inflates far fewer bytes at start-up.
	stbi_write_tga_with_rle = 1;
	return stbi_write_tga(path.c_str(), m_iWidth, m_iHeight, 4, m_Pixels.data()) != 0;
}

std::function<float(float, float)> CCanvas::Circle(float cx, float cy, float r)
{
	return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

std::function<float(float, float)> CCanvas::Ellipse(float cx, float cy, float rx, float ry)
{
	// A scaled circle's distance, corrected by the local stretch: close enough near the
	// edge, which is all the coverage needs.
	return [=](float x, float y) {
		const float nx = (x - cx) / rx, ny = (y - cy) / ry;
		const float k = std::hypot(nx, ny);
		// At the centre the gradient below would be 0/0; the shorter radius is the true depth
		// there.
		if (k < 1e-6f)
			return -std::min(rx, ry);
		const float gx = nx / rx, gy = ny / ry;
		// g is the gradient length of k, which converts k - 1 into pixels. With radii 10 and 5, a
		// point 12 to the right has k = 1.2 and g = 0.1, giving 2.
		const float g = std::hypot(gx, gy) / k;
		return (k - 1.0f) / std::max(g, 1e-6f);
	};
}

std::function<float(float, float)> CCanvas::RoundRect(float x0, float y0, float x1, float y1, float radius)
{
	return [=](float x, float y) {
		const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
		// Half extents of the inner box whose corners are the arc centres; radius must not exceed
		// half the shorter side, or they turn negative.
		const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
		const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
		return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
	};
}

std::function<float(float, float)> CCanvas::Triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
	return [=](float x, float y) {
		auto edge = [&](float x0, float y0, float x1, float y1) {
			const float ex = x1 - x0, ey = y1 - y0;
			const float wx = x - x0, wy = y - y0;
			// Clamping t measures to the segment and not its infinite line. The squared edge
			// length is the divisor, so the corners must be distinct.
			const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
			return std::hypot(wx - ex * t, wy - ey * t);
		};
		const float d = std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
		auto side = [&](float x0, float y0, float x1, float y1) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
		const float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
		// Accepting all signs positive or all negative makes either winding order work.
		const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
		return inside ? -d : d;
	};
}

std::function<float(float, float)> CCanvas::Union(std::function<float(float, float)> a, std::function<float(float, float)> b)
{
	// The operands are captured by value, so the combined shape can outlive the arguments.
	return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

std::function<float(float, float)> CCanvas::Intersect(std::function<float(float, float)> a, std::function<float(float, float)> b)
{
	// A point is inside only if both distances are negative, hence the larger one decides.
	return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
