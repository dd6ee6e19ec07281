// CUiPainter.cpp -- shapes, outlined text and the small drawings (penguins, eggs, the fish's powers) of the UI pictures.
#include "tools/uigen/CUiPainter.h"

#include "platform/FontRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace
{
	// Carries out drawing commands, each given as a list of words, on a canvas. Execute checks the
	// words, resolves colours and calls the drawing methods, which turn layout values into pixels
	// with X, Y and L and paint through Shade, where a shape's value becomes pixel coverage.
	// Shapes are negative inside and grow outwards like a distance, so subtracting a width
	// enlarges them. Text goes its own way, through the shared face cache and PaintRun. Refused
	// input leaves a message in error and gives false.
	constexpr float kPi = 3.14159265f;

	// Rasterisers are made once per pixel size and shared by every picture; fontconfig and
	// FreeType set-up are not meant to run on several threads at once, so making one is locked.
	// A user holds its own reference, so the cache may forget faces while they are in use.
	using FacePtr = std::shared_ptr<plat::FontRasterizer>;
	// Faces are keyed by family and pixel size, such as "Name/32". A refused face is stored too,
	// as a null pointer with its message in m_Refusals, so a missing font is not looked up again
	// for each text.
	class CFaceCache
	{
	public:
		// Gives null and sets error when the face cannot be used. The lock is held from lookup to
		// insertion, so two threads asking for the same new size share one face.
		FacePtr Get(const std::string& family, int em, std::string& error)
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			const std::string key = family + "/" + std::to_string(em);
			auto it = m_Faces.find(key);
			if (it == m_Faces.end())
			{
				// The pictures use a few dozen sizes; a description asking for many more
				// must not keep them all.
				if (m_Faces.size() >= 64)
					m_Faces.clear();
				plat::SFontDesc desc;
				desc.face = family;
				desc.height = -em;
				desc.weight = 700;
				// The rasteriser is given back through Release, not delete. The test for null is
				// needed because a shared_ptr built from a null pointer with a deleter still calls
				// that deleter.
				FacePtr face(plat::FontRasterizer::Create(desc), [](plat::FontRasterizer* f) {
					if (f)
						f->Release();
				});
				// Fontconfig answers a request for a missing family with a substitute, so getting
				// a face proves nothing; the family and the bold file must both match, or pictures
				// would differ with the fonts installed.
				if (face && (face->GetFamily() != family || face->GetFilePath().find("Bold") == std::string::npos))
				{
					// Built before the reset below, since the message names the file of the face
					// being refused.
					m_Refusals[key] = "the display face \"" + family + "\" bold is not installed (fontconfig offers " +
					                  face->GetFilePath() + ")";
					face.reset();
				}
				else if (!face)
					m_Refusals[key] = "no font for \"" + family + "\": " + plat::LastFontError();
				it = m_Faces.emplace(key, face).first;
			}
			// Reached for cached refusals as well, so every caller gets the reason and not just
			// the first.
			if (!it->second)
				error = m_Refusals.count(key) ? m_Refusals[key] : "the display face \"" + family + "\" cannot be used";
			return it->second;
		}

	private:
		std::mutex m_Mutex;
		std::map<std::string, FacePtr> m_Faces;
		std::map<std::string, std::string> m_Refusals;
	};

	CFaceCache& Faces()
	{
		// Made on first use; the language guarantees a single initialisation even when several
		// threads arrive together.
		static CFaceCache cache;
		return cache;
	}

	// Distance from a point to the segment from a to b. The projection t is clamped, so beyond an
	// end the distance is to that end: for a = (0, 0), b = (10, 0) and the point (13, 4), t = 1.3
	// becomes 1 and the result is hypot(3, 4) = 5. Here len is the squared length; when it is
	// zero, t stays 0 and the distance to a is returned.
	float Segment(float x, float y, float ax, float ay, float bx, float by)
	{
		const float ex = bx - ax, ey = by - ay;
		const float wx = x - ax, wy = y - ay;
		const float len = ex * ex + ey * ey;
		const float t = len > 0 ? std::clamp((wx * ex + wy * ey) / len, 0.0f, 1.0f) : 0.0f;
		return std::hypot(wx - ex * t, wy - ey * t);
	}

	CUiPainter::Shape Capsule(float ax, float ay, float bx, float by, float r)
	{
		// Taking r off the distance thickens the segment to a bar with round ends. The capture is
		// by value because the function outlives this call.
		return [=](float x, float y) { return Segment(x, y, ax, ay, bx, by) - r; };
	}

	// An egg: an ellipse a little narrower towards the top.
	CUiPainter::Shape EggShape(float cx, float cy, float rx, float ry)
	{
		return [=](float x, float y) {
			// t runs from -1 at the bottom to 1 at the top, so the width factor k goes from 1.16
			// down to 0.84. The width depends on the row, hence an ellipse of its own for each
			// sample.
			const float t = std::clamp((cy - y) / ry, -1.0f, 1.0f);
			const float k = 1.0f - 0.16f * t;
			return CCanvas::Ellipse(cx, cy, rx * k, ry)(x, y);
		};
	}

	// Any sensible coordinate or size is far inside this; beyond it only overflows wait.
	constexpr float kMaxValue = 100000.0f;

	// The whole word must be a finite number within the limit, so "12px", "inf" and "100001" are
	// refused. An empty word would pass the end test with 0 and is therefore tested by itself. The
	// value is overwritten even on failure, so callers must go by the result.
	bool Number(const std::string& word, float& value)
	{
		char* end = nullptr;
		value = std::strtof(word.c_str(), &end);
		return !word.empty() && end && *end == '\0' && std::isfinite(value) && std::fabs(value) <= kMaxValue;
	}

	// A pixel bound as an index, kept to the canvas and a margin, whatever the float.
	int Bound(float v, int limit)
	{
		// The clamp comes before the conversion, because converting a float outside the range of
		// int is undefined. With a limit of 100, 1e9 gives 104 and -50 gives -4.
		return int(std::clamp(v, -4.0f, float(limit) + 4.0f));
	}
} // namespace

CUiPainter::CUiPainter(CCanvas& canvas, float scale, const std::map<std::string, SColour>& colours,
                       const std::string& face)
    : m_Canvas(canvas), m_fScale(scale), m_Colours(colours), m_Face(face)
{
	auto it = colours.find("ink");
	// Looked up once here for the outlines and text shadows; a palette without "ink" gets a dark
	// blue.
	m_Ink = it != colours.end() ? it->second : SColour::Hex(0x14233A);
}

// Makes the face at one sample size, so a caller can learn of a missing font before drawing
// anything. The result stays in the cache.
bool CUiPainter::CheckFace(const std::string& face, std::string& error)
{
	return Faces().Get(face, 32, error) != nullptr;
}

// The hexadecimal form is tried first. A '#' word with a wrong length or a bad digit falls through
// to the named colours and ends in the error message unless a name matches.
bool CUiPainter::Colour(const std::string& word, SColour& colour, std::string& error) const
{
	if (!word.empty() && word[0] == '#' && (word.size() == 7 || word.size() == 9))
	{
		char* end = nullptr;
		const unsigned long v = std::strtoul(word.c_str() + 1, &end, 16);
		if (end && *end == '\0')
		{
			// With eight digits the last two are the opacity: "#FF800080" splits into the colour
			// FF8000 and 128 / 255, about 0.5.
			colour = word.size() == 7 ? SColour::Hex(uint32_t(v))
			                          : SColour::Hex(uint32_t(v >> 8), float(v & 255) / 255.0f);
			return true;
		}
	}
	auto it = m_Colours.find(word);
	if (it != m_Colours.end())
	{
		colour = it->second;
		return true;
	}
	error = "\"" + word + "\" is not a colour (#RRGGBB, #RRGGBBAA or a name given by \"colour\")";
	return false;
}

// Visits the pixels of the given box, clipped to the canvas, and blends the shade by the shape's
// coverage. The box bounds the work and the result alike: parts of the shape well outside it are
// not painted, so callers must pass one that holds the whole shape.
void CUiPainter::Shade(const Shape& shape, const std::function<SColour(float, float)>& shade, float x0, float y0,
                       float x1, float y1)
{
	const int w = m_Canvas.Width(), h = m_Canvas.Height();
	// Bound limits the values before the margin of 2 is applied, so huge coordinates cannot
	// overflow; the margin leaves room for soft edges.
	const int ix0 = std::max(0, Bound(std::floor(x0), w) - 2), iy0 = std::max(0, Bound(std::floor(y0), h) - 2);
	const int ix1 = std::min(w, Bound(std::ceil(x1), w) + 2);
	const int iy1 = std::min(h, Bound(std::ceil(y1), h) + 2);
	for (int y = iy0; y < iy1; ++y)
		for (int x = ix0; x < ix1; ++x)
		{
			const float px = x + 0.5f, py = y + 0.5f;
			// Sampled at the pixel's centre: a value of -0.5 or less is full coverage, 0 on the
			// edge is half and 0.5 or more is none, which smooths the edge over one pixel.
			const float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
			if (coverage > 0)
				m_Canvas.Blend(x, y, shade(px, py), coverage);
		}
}

void CUiPainter::Fill(const Shape& shape, const SColour& colour, float x0, float y0, float x1, float y1)
{
	Shade(shape, [&](float, float) { return colour; }, x0, y0, x1, y1);
}

// Paints the shape enlarged by w in ink and then the shape itself on top, so a rim of width w
// remains outside the edge and the fill keeps its full size. The ink also lies under the fill, so
// it shows through a translucent colour. A width of zero leaves out the rim.
void CUiPainter::Inked(const Shape& shape, const SColour& fill, float w, float x0, float y0, float x1, float y1)
{
	if (w > 0)
		Fill([&](float x, float y) { return shape(x, y) - w; }, m_Ink, x0 - w, y0 - w, x1 + w, y1 + w);
	Fill(shape, fill, x0, y0, x1, y1);
}

// Places one line of text: lx is its left end, middle or right end depending on align, and ly is
// the middle of its capital letters. It works out the pixel box and leaves the painting to
// PaintRun. Text that misses the canvas counts as success with nothing drawn.
bool CUiPainter::Text(float lx, float ly, float size, const std::string& align, const SColour& fill,
                      const std::string& text, float outlineLayout, std::string& error)
{
	// A bound on what one command can make the rasteriser do.
	if (!(L(size) <= m_fMaxEm))
	{
		error = "text of size " + std::to_string(size) + " is larger than " + std::to_string(int(m_fMaxEm)) + " pixels";
		return false;
	}
	// Rounded to whole pixels, which is what the cache is keyed by, and never below 4.
	const int em = std::max(4, int(std::lround(L(size))));
	const FacePtr face = Faces().Get(m_Face, em, error);
	if (!face)
		return false;
	int width = 0;
	// Each byte is one glyph code; reading it as unsigned keeps bytes above 127 from turning
	// negative.
	for (unsigned char c : text)
		width += face->GetGlyph(c).advance;
	const plat::SGlyph& capital = face->GetGlyph('H');
	// A face whose 'H' has no height above the baseline is taken to have capitals of 0.7 em.
	const float capHeight = capital.top > 0 ? float(capital.top) : em * 0.7f;

	float x = X(lx);
	// Leaves before the rounding to int below, which a far larger value would overflow.
	if (!(std::fabs(x) < 1e6f && std::fabs(Y(ly)) < 1e6f))
		return true; // nowhere near the canvas
	if (align == "center")
		x -= width * 0.5f;
	else if (align == "right")
		x -= float(width);
	else if (align != "left")
	{
		error = "alignment \"" + align + "\" is not left, center or right";
		return false;
	}
	const int penX = int(std::lround(x));
	// The baseline lies half a capital below the middle: capitals 20 pixels high centred on 100
	// stand on 110.
	const int baseline = int(std::lround(Y(ly) + capHeight * 0.5f));

	// The run's coverage in a box padded for the outline and its shadow.
	const float radius = L(outlineLayout);
	const int pad = int(std::ceil(radius)) + 3;
	// The box is cut to the canvas (with room for the outline of letters just beyond it).
	const int fullX0 = penX - pad, fullY0 = baseline - face->GetAscent() - pad;
	const int boxX = std::max(fullX0, -pad), boxY = std::max(fullY0, -pad);
	// The extra half em leaves room for a last letter that reaches past its advance.
	const int boxX1 = std::min(fullX0 + width + 2 * pad + em / 2, m_Canvas.Width() + pad);
	// The added radius at the bottom makes room for the shadow, which falls lower than the
	// outline.
	const int boxY1 = std::min(fullY0 + face->GetLineHeight() + 2 * pad + int(radius), m_Canvas.Height() + pad);
	if (boxX1 <= boxX || boxY1 <= boxY)
		return true;
	const int boxW = boxX1 - boxX, boxH = boxY1 - boxY;
	PaintRun(*face, text, penX, baseline, boxX, boxY, boxW, boxH, radius, fill);
	return true;
}

// Collects the letters' coverage in a mask the size of the box, then blends shadow, outline and
// fill in that order. All letters share one mask, so the outline surrounds the run as a whole and
// no letter's rim covers its neighbour. Mask pixel (mx, my) belongs to canvas pixel (boxX + mx,
// boxY + my). The box must not be empty, which Text has checked, and a radius of 0 paints the fill
// alone.
void CUiPainter::PaintRun(const plat::FontRasterizer& face, const std::string& text, int penX, int baseline,
                          int boxX, int boxY, int boxW, int boxH, float radius, const SColour& fill)
{
	const uint8_t* atlas = face.GetAtlas();
	const uint32_t atlasWidth = face.GetAtlasWidth();
	std::vector<float> mask(size_t(boxW) * boxH, 0.0f);
	int pen = penX;
	for (unsigned char c : text)
	{
		const plat::SGlyph& g = face.GetGlyph(c);
		// A letter beside the box is skipped, but the pen still has to move on or the following
		// letters would shift.
		if (pen + g.left + g.width < boxX || pen + g.left > boxX + boxW)
		{
			pen += g.advance;
			continue;
		}
		// Only the glyph's rows and columns inside the box: a large letter mostly off the
		// canvas costs what it covers there, not its whole bitmap.
		const int originX = pen + g.left - boxX, originY = baseline - g.top - boxY;
		const int gx0 = std::max(0, -originX), gx1 = std::min(int(g.width), boxW - originX);
		const int gy0 = std::max(0, -originY), gy1 = std::min(int(g.height), boxH - originY);
		for (int gy = gy0; gy < gy1; ++gy)
			for (int gx = gx0; gx < gx1; ++gx)
			{
				const int mx = originX + gx, my = originY + gy;
				float& m = mask[size_t(my) * boxW + mx];
				// Coverage of touching letters adds up to at most 1, so two half-covered edges
				// close without a seam.
				m = std::min(1.0f, m + atlas[size_t(g.y + gy) * atlasWidth + g.x + gx] / 255.0f);
			}
		pen += g.advance;
	}

	// The box's part on the canvas: the margin beyond it only feeds the outline.
	const int canvasX0 = std::max(0, -boxX), canvasX1 = std::min(boxW, m_Canvas.Width() - boxX);
	const int canvasY0 = std::max(0, -boxY), canvasY1 = std::min(boxH, m_Canvas.Height() - boxY);
	if (radius > 0)
	{
		// The outline is the coverage grown by a disc; only edge pixels need to spread it.
		const int k = int(std::ceil(radius + 0.5f));
		// A table of disc weights with a soft edge one pixel wide. For a radius of 3, k is 4, and
		// distances of 2.5, 3 and 3.5 weigh 1, 0.5 and 0.
		std::vector<float> kernel(size_t(2 * k + 1) * (2 * k + 1));
		for (int dy = -k; dy <= k; ++dy)
			for (int dx = -k; dx <= k; ++dx)
				kernel[size_t(dy + k) * (2 * k + 1) + dx + k] =
				    std::clamp(radius + 0.5f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
		// A soft drop shadow under the outline gives the letters some weight on light ground.
		const int drop = std::max(1, int(std::lround(radius * 0.45f)));
		// The outline is only read where it is blended: the box's part on the canvas, and for
		// the shadow the rows drop above it. Only those pixels are grown, from the edge pixels
		// within the disc's reach of them; a large outline mostly off the canvas so costs
		// what lands on it.
		const int needX0 = canvasX0, needX1 = canvasX1;
		const int needY0 = std::max(0, canvasY0 - drop), needY1 = canvasY1;
		// Starts as a copy of the mask, so the inner pixels skipped below keep their full
		// coverage.
		std::vector<float> outline(mask);
		// Sources are taken from up to k pixels outside the wanted area, because their discs still
		// reach into it.
		for (int my = std::max(0, needY0 - k); my < std::min(boxH, needY1 + k); ++my)
			for (int mx = std::max(0, needX0 - k); mx < std::min(boxW, needX1 + k); ++mx)
			{
				const float m = mask[size_t(my) * boxW + mx];
				if (m <= 0)
					continue;
				// A full pixel with full neighbours on all four sides can be skipped, since the
				// edge pixels around it reach further out. Pixels on the box's border count as
				// edge; testing that first also keeps the neighbour reads inside the mask.
				const bool inner = m >= 1.0f && mx > 0 && my > 0 && mx + 1 < boxW && my + 1 < boxH &&
				                   mask[size_t(my) * boxW + mx - 1] >= 1.0f && mask[size_t(my) * boxW + mx + 1] >= 1.0f &&
				                   mask[size_t(my - 1) * boxW + mx] >= 1.0f && mask[size_t(my + 1) * boxW + mx] >= 1.0f;
				if (inner)
					continue;
				// Limiting the disc to the wanted area also keeps the writes inside the outline
				// buffer.
				for (int oy = std::max(my - k, needY0); oy < std::min(my + k + 1, needY1); ++oy)
					for (int ox = std::max(mx - k, needX0); ox < std::min(mx + k + 1, needX1); ++ox)
					{
						float& o = outline[size_t(oy) * boxW + ox];
						// The larger value is kept, not the sum, or overlapping discs would harden
						// and widen the soft edge.
						o = std::max(o, m * kernel[size_t(oy - my + k) * (2 * k + 1) + ox - mx + k]);
					}
			}
		SColour shadow = m_Ink;
		shadow.a *= 0.4f;
		for (int my = canvasY0; my < canvasY1; ++my)
			for (int mx = canvasX0; mx < canvasX1; ++mx)
			{
				// Reading the outline from drop rows higher moves the shadow down by that much;
				// above the box there is nothing to read.
				const int sy = my - drop;
				if (sy >= 0)
					m_Canvas.Blend(boxX + mx, boxY + my, shadow, outline[size_t(sy) * boxW + mx]);
			}
		for (int my = canvasY0; my < canvasY1; ++my)
			for (int mx = canvasX0; mx < canvasX1; ++mx)
				m_Canvas.Blend(boxX + mx, boxY + my, m_Ink, outline[size_t(my) * boxW + mx]);
	}
	// The fill comes last so that it covers the ink beneath the letters.
	for (int my = canvasY0; my < canvasY1; ++my)
		for (int mx = canvasX0; mx < canvasX1; ++mx)
			m_Canvas.Blend(boxX + mx, boxY + my, fill, mask[size_t(my) * boxW + mx]);
}

// The figure is laid out in units with a height of 170, and s converts them to pixels. The centre
// is given, so base, the ground line, lies half the height below it. At 340 pixels s is 2, and the
// head ends 2 * 166 = 332 above base.
void CUiPainter::Penguin(float lcx, float lcy, float h, const SColour& backColour)
{
	const float s = L(h) / 170.0f, cx = X(lcx), base = Y(lcy) + L(h) * 0.5f;
	const SColour belly = SColour::Hex(0xFFFFFF), orange = SColour::Hex(0xFF9A1F);
	const Shape body = CCanvas::Ellipse(cx, base - 62 * s, 44 * s, 62 * s);
	const Shape head = CCanvas::Circle(cx, base - 132 * s, 34 * s);
	const Shape flippers = CCanvas::Union(CCanvas::Ellipse(cx - 44 * s, base - 70 * s, 12 * s, 36 * s),
	                                      CCanvas::Ellipse(cx + 46 * s, base - 70 * s, 12 * s, 36 * s));
	const Shape feet = CCanvas::Union(CCanvas::Ellipse(cx - 20 * s, base - 2 * s, 18 * s, 7 * s),
	                                  CCanvas::Ellipse(cx + 20 * s, base - 2 * s, 18 * s, 7 * s));
	const Shape dark = CCanvas::Union(CCanvas::Union(body, head), flippers);
	// One box serves every part: the flippers reach 46 + 12 = 58 units to the side and the ink 4.5
	// more, within the 70 allowed.
	const float x0 = cx - 70 * s, x1 = cx + 70 * s, y0 = base - 170 * s, y1 = base + 10 * s;
	// The ink goes under the whole figure at once, so no lines appear between its parts.
	Fill([&](float x, float y) { return std::min(dark(x, y), feet(x, y)) - 4.5f * s; }, m_Ink, x0, y0, x1, y1);
	// Painted before the body, which then covers the tops of the feet.
	Fill(feet, orange, x0, y0, x1, y1);
	// The back fades from the given colour at the ground line to a quarter of the way to white at
	// the full height.
	const SColour lighter = backColour.Lerp(SColour::Hex(0xFFFFFF), 0.25f);
	Shade(dark, [&](float, float y) { return backColour.Lerp(lighter, std::clamp((base - y) / (170 * s), 0.0f, 1.0f)); },
	      x0, y0, x1, y1);
	Fill(CCanvas::Union(CCanvas::Ellipse(cx, base - 55 * s, 32 * s, 50 * s), CCanvas::Ellipse(cx, base - 125 * s, 24 * s, 20 * s)),
	     belly, x0, y0, x1, y1);
	for (float ex : {-11.0f, 11.0f})
	{
		Fill(CCanvas::Circle(cx + ex * s, base - 134 * s, 7 * s), m_Ink, x0, y0, x1, y1);
		Fill(CCanvas::Circle(cx + (ex + 2.5f) * s, base - 136.5f * s, 2.4f * s), belly, x0, y0, x1, y1);
	}
	const Shape beak = CCanvas::Triangle(cx - 10 * s, base - 122 * s, cx + 10 * s, base - 122 * s, cx, base - 108 * s);
	Inked(beak, orange, 1.5f * s, x0, y0, x1, y1);
	for (float ex : {-19.0f, 19.0f})
		Fill(CCanvas::Ellipse(cx + ex * s, base - 121 * s, 6 * s, 3.5f * s), SColour::Hex(0xFF8FA3, 0.7f), x0, y0, x1, y1);
}

// h is the full height, and the width follows from it: rx is 0.76 of ry. The ink lies outside that
// size.
void CUiPainter::Egg(float lcx, float lcy, float h)
{
	const float cx = X(lcx), cy = Y(lcy), ry = L(h) * 0.5f, rx = ry * 0.76f;
	const float x0 = cx - rx * 1.3f, x1 = cx + rx * 1.3f, y0 = cy - ry * 1.2f, y1 = cy + ry * 1.2f;
	const Shape egg = EggShape(cx, cy, rx, ry);
	// The rim scales with the egg, but below a half height of 12.5 pixels the minimum of 1.5 takes
	// over, so small eggs keep a visible outline.
	const float w = std::max(1.5f, ry * 0.12f);
	Fill([&](float x, float y) { return egg(x, y) - w; }, m_Ink, x0, y0, x1, y1);
	Shade(egg,
	      [&](float x, float y) {
		      // The light centre sits up and to the left of the middle, and the colour darkens
		      // with the distance from it until 1.6 half heights away.
		      const float t = std::clamp(std::hypot(x - (cx - rx * 0.35f), y - (cy - ry * 0.4f)) / (ry * 1.6f), 0.0f, 1.0f);
		      return SColour::Hex(0xFFFBEE).Lerp(SColour::Hex(0xE9D7B0), t);
	      },
	      x0, y0, x1, y1);
	// Faint speckles, placed the same way every time.
	const float spots[5][3] = {{0.3f, 0.2f, 0.09f}, {-0.35f, 0.35f, 0.07f}, {0.1f, -0.45f, 0.06f},
	                           {-0.15f, 0.05f, 0.05f}, {0.45f, -0.1f, 0.05f}};
	for (const auto& p : spots)
		Fill(CCanvas::Circle(cx + p[0] * rx, cy + p[1] * ry, p[2] * ry), SColour::Hex(0xC9A877, 0.7f), x0, y0, x1, y1);
	Fill(CCanvas::Ellipse(cx - rx * 0.35f, cy - ry * 0.45f, rx * 0.22f, ry * 0.15f), SColour::Hex(0xE8F4FF, 0.75f), x0,
	     y0, x1, y1);
}

// Draws the bowl, its dark hollow, the twigs and then up to three eggs, whose size follows the
// nest's width. A larger count still draws three.
void CUiPainter::Nest(float lcx, float lcy, float lw, int eggs)
{
	const float cx = X(lcx), cy = Y(lcy), rx = L(lw) * 0.5f, ry = rx * 0.45f;
	const float x0 = cx - rx * 1.2f, x1 = cx + rx * 1.2f, y0 = cy - ry * 3.0f, y1 = cy + ry * 1.4f;
	const float w = std::max(1.5f, rx * 0.06f);
	Inked(CCanvas::Ellipse(cx, cy, rx, ry), SColour::Hex(0x9A6633), w, x0, y0, x1, y1);
	Fill(CCanvas::Ellipse(cx, cy - ry * 0.12f, rx * 0.72f, ry * 0.6f), SColour::Hex(0x5C3817), x0, y0, x1, y1);
	// Twigs round the rim.
	for (int i = 0; i < 9; ++i)
	{
		// Nine angles from 0.1 to 0.9 pi. The sine is positive there and y grows downwards, so the
		// twigs lie along the front rim.
		const float a = kPi * (0.1f + 0.8f * i / 8.0f);
		const float px = cx + std::cos(a) * rx * 0.86f, py = cy + std::sin(a) * ry * 0.8f;
		// The sign flips with the index, so neighbouring twigs lean opposite ways.
		Fill(Capsule(px - rx * 0.16f, py - ry * 0.08f * (i % 2 ? 1 : -1), px + rx * 0.16f, py + ry * 0.08f * (i % 2 ? 1 : -1),
		             rx * 0.028f),
		     SColour::Hex(0xC48A4E), x0, y0, x1, y1);
	}
	const float eh = rx * 0.62f;
	// The outer places are filled first, so a single egg sits on the left; the third goes in the
	// middle, a little higher and over the other two.
	const float places[3] = {-0.36f, 0.36f, 0.0f};
	// Egg takes layout units, so the pixel positions are converted back by removing the origin and
	// dividing by the scale.
	for (int i = 0; i < std::min(eggs, 3); ++i)
		Egg((cx + places[i] * rx - m_fOriginX) / m_fScale, (cy - ry * (i == 2 ? 0.55f : 0.3f) - m_fOriginY) / m_fScale,
		    eh / m_fScale);
}

// The position given is the centre of the body, not of the whole figure. The fish runs from 1.6 rx
// left of it, the tail, to 1 rx right of it, the nose: 2.6 * 0.34, about 0.88 of lw.
void CUiPainter::Fish(float lcx, float lcy, float lw)
{
	const float cx = X(lcx), cy = Y(lcy), rx = L(lw) * 0.34f, ry = rx * 0.55f;
	const float x0 = cx - rx * 1.8f, x1 = cx + rx * 1.3f, y0 = cy - ry * 1.6f, y1 = cy + ry * 1.6f;
	const float w = std::max(1.5f, rx * 0.08f);
	const Shape body = CCanvas::Ellipse(cx, cy, rx, ry);
	const Shape tail = CCanvas::Triangle(cx - rx * 0.8f, cy, cx - rx * 1.6f, cy - ry * 0.95f, cx - rx * 1.6f, cy + ry * 0.95f);
	const Shape fin = CCanvas::Triangle(cx - rx * 0.2f, cy - ry * 0.8f, cx + rx * 0.3f, cy - ry * 0.8f, cx - rx * 0.25f, cy - ry * 1.35f);
	const Shape all = CCanvas::Union(CCanvas::Union(body, tail), fin);
	Fill([&](float x, float y) { return all(x, y) - w; }, m_Ink, x0, y0, x1, y1);
	Fill(CCanvas::Union(tail, fin), SColour::Hex(0xF07A12), x0, y0, x1, y1);
	// The colour changes at a hard line just below the middle, which makes the pale belly.
	Shade(body, [&](float, float y) { return y > cy + ry * 0.15f ? SColour::Hex(0xDCE6EF) : SColour::Hex(0xFF9A1F); }, x0,
	      y0, x1, y1);
	Fill(CCanvas::Circle(cx + rx * 0.55f, cy - ry * 0.2f, ry * 0.22f), SColour::Hex(0xFFFFFF), x0, y0, x1, y1);
	Fill(CCanvas::Circle(cx + rx * 0.6f, cy - ry * 0.2f, ry * 0.12f), m_Ink, x0, y0, x1, y1);
}

// Three overlapping rounds form one outline, and a single shade runs across them all, so no seams
// show between them.
void CUiPainter::Stone(float lcx, float lcy, float h)
{
	const float cx = X(lcx), cy = Y(lcy), r = L(h) * 0.5f;
	const float x0 = cx - r * 1.3f, x1 = cx + r * 1.3f, y0 = cy - r * 1.3f, y1 = cy + r * 1.3f;
	const Shape rock = CCanvas::Union(CCanvas::Union(CCanvas::Ellipse(cx, cy + r * 0.15f, r * 0.95f, r * 0.7f),
	                                                 CCanvas::Circle(cx - r * 0.25f, cy - r * 0.25f, r * 0.55f)),
	                                  CCanvas::Circle(cx + r * 0.35f, cy - r * 0.1f, r * 0.5f));
	const float w = std::max(1.5f, r * 0.1f);
	Fill([&](float x, float y) { return rock(x, y) - w; }, m_Ink, x0, y0, x1, y1);
	Shade(rock,
	      [&](float x, float y) {
		      const float t = std::clamp(std::hypot(x - (cx - r * 0.4f), y - (cy - r * 0.5f)) / (r * 1.8f), 0.0f, 1.0f);
		      return SColour::Hex(0xC3CCD6).Lerp(SColour::Hex(0x6B7788), t);
	      },
	      x0, y0, x1, y1);
	// A jagged crack down the front.
	const float crack[4][2] = {{0.15f, -0.42f}, {0.3f, -0.12f}, {0.14f, 0.12f}, {0.32f, 0.42f}};
	// Four points give three strokes; each starts where the last ended, and the round ends close
	// the joints.
	for (int i = 0; i < 3; ++i)
		Fill(Capsule(cx + crack[i][0] * r, cy + crack[i][1] * r, cx + crack[i + 1][0] * r, cy + crack[i + 1][1] * r,
		             r * 0.045f),
		     SColour::Hex(0x4A5566), x0, y0, x1, y1);
	Fill(CCanvas::Ellipse(cx - r * 0.35f, cy - r * 0.45f, r * 0.22f, r * 0.12f), SColour::Hex(0xFFFFFF, 0.7f), x0, y0, x1, y1);
}

void CUiPainter::Flame(float lcx, float lcy, float h)
{
	const float cx = X(lcx), cy = Y(lcy), r = L(h) * 0.5f;
	const float x0 = cx - r * 1.2f, x1 = cx + r * 1.2f, y0 = cy - r * 1.3f, y1 = cy + r * 1.2f;
	// Builds a flame from a circle and a triangle whose tip leans slightly right. The scale
	// shrinks it and a positive dy moves it down, so the inner flame at 0.55 sits low in the outer
	// one.
	auto drop = [&](float scale, float dy) {
		return CCanvas::Union(CCanvas::Circle(cx, cy + r * 0.35f + dy, r * 0.6f * scale),
		                      CCanvas::Triangle(cx - r * 0.58f * scale, cy + r * 0.3f + dy, cx + r * 0.58f * scale,
		                                        cy + r * 0.3f + dy, cx + r * 0.1f, cy - r * (1.05f * scale) + dy));
	};
	const Shape outer = drop(1.0f, 0), inner = drop(0.55f, r * 0.3f);
	const float w = std::max(1.5f, r * 0.1f);
	Fill([&](float x, float y) { return outer(x, y) - w; }, m_Ink, x0, y0, x1, y1);
	Shade(outer, [&](float, float y) { return SColour::Hex(0xFF3B1F).Lerp(SColour::Hex(0xFF8A1F), std::clamp((y - (cy - r)) / (2 * r), 0.0f, 1.0f)); },
	      x0, y0, x1, y1);
	Fill(inner, SColour::Hex(0xFFD23F), x0, y0, x1, y1);
}

void CUiPainter::Swap(float lcx, float lcy, float h)
{
	const float cx = X(lcx), cy = Y(lcy), r = L(h) * 0.36f, t = r * 0.22f;
	const float x0 = cx - r * 1.6f, x1 = cx + r * 1.6f, y0 = cy - r * 1.6f, y1 = cy + r * 1.6f;
	const float w = std::max(1.5f, r * 0.1f);
	// Two half rings chasing each other, each ending in its arrow head.
	auto half = [&](bool top) -> Shape {
		// The distance from the circle of radius r, less t, is negative in a band 2t wide.
		const Shape ring = [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - t; };
		// Negative on one side of the centre line, so the intersection keeps only the upper or
		// lower half of the band.
		const Shape side = [=](float, float y) { return top ? y - cy : cy - y; };
		const float hx = top ? cx + r : cx - r;
		const float dir = top ? 1.0f : -1.0f;
		// The head sits where the half ring ends: at the right pointing down for the top half, at
		// the left pointing up for the other.
		const Shape head = CCanvas::Triangle(hx - dir * t * 2.6f, cy - dir * 0.0f, hx + dir * t * 2.6f, cy, hx, cy + dir * t * 3.2f);
		return CCanvas::Union(CCanvas::Intersect(ring, side), head);
	};
	const Shape a = half(true), b = half(false);
	// Both halves are inked before either is filled, so the rim of one cannot cut across the
	// other.
	Fill([&](float x, float y) { return std::min(a(x, y), b(x, y)) - w; }, m_Ink, x0, y0, x1, y1);
	Fill(a, SColour::Hex(0xFFB020), x0, y0, x1, y1);
	Fill(b, SColour::Hex(0x59C3FF), x0, y0, x1, y1);
}

void CUiPainter::Arrow(float ax, float ay, float bx, float by, float lw, const SColour& fill)
{
	const float x0p = X(ax), y0p = Y(ay), x1p = X(bx), y1p = Y(by), r = L(lw) * 0.5f;
	// The lower bound avoids a division by zero when both points coincide.
	const float len = std::max(1e-3f, std::hypot(x1p - x0p, y1p - y0p));
	const float ux = (x1p - x0p) / len, uy = (y1p - y0p) / len;
	const float hl = r * 3.2f, hw = r * 2.6f;
	const float bxp = x1p - ux * hl, byp = y1p - uy * hl;
	const Shape shaft = Capsule(x0p, y0p, bxp, byp, r);
	// (-uy, ux) is the arrow's direction turned by a quarter, which places the corners of the head
	// on either side of the shaft.
	const Shape head = CCanvas::Triangle(bxp - uy * hw, byp + ux * hw, bxp + uy * hw, byp - ux * hw, x1p, y1p);
	const Shape all = CCanvas::Union(shaft, head);
	// Wide enough for the head's half width in any direction, since the box is spanned only by the
	// two end points.
	const float pad = hw + r * 2;
	const float bx0 = std::min(x0p, x1p) - pad, bx1 = std::max(x0p, x1p) + pad;
	const float by0 = std::min(y0p, y1p) - pad, by1 = std::max(y0p, y1p) + pad;
	Inked(all, fill, std::max(1.5f, r * 0.45f), bx0, by0, bx1, by1);
}

void CUiPainter::Splash(float lcx, float lcy, float lw)
{
	const float cx = X(lcx), cy = Y(lcy), r = L(lw) * 0.5f;
	const float x0 = cx - r * 1.3f, x1 = cx + r * 1.3f, y0 = cy - r * 1.3f, y1 = cy + r * 0.6f;
	const float w = std::max(1.5f, r * 0.05f);
	Inked(CCanvas::Ellipse(cx, cy, r, r * 0.28f), SColour::Hex(0x7FC4F0), w, x0, y0, x1, y1);
	for (int i = 0; i < 5; ++i)
	{
		// Angles from 1.15 to 1.85 pi have a negative sine, so the five jets point up; the middle
		// one, at 1.5 pi, is vertical.
		const float a = kPi * (1.15f + 0.7f * i / 4.0f);
		const float dx = std::cos(a), dy = std::sin(a);
		Inked(Capsule(cx + dx * r * 0.3f, cy - r * 0.05f, cx + dx * r * 0.8f, cy + dy * r * 0.95f, r * 0.09f),
		      SColour::Hex(0xDDEFFF), w, x0, y0, x1, y1);
		Inked(CCanvas::Circle(cx + dx * r * 1.0f, cy + dy * r * 1.15f, r * 0.1f), SColour::Hex(0xFFFFFF), w, x0, y0, x1, y1);
	}
}

// The two strokes share their corner point and their thickness, so the round ends merge into a
// smooth bend.
void CUiPainter::Check(float lcx, float lcy, float h, const SColour& fill)
{
	const float cx = X(lcx), cy = Y(lcy), r = L(h) * 0.5f, t = r * 0.16f;
	const Shape tick = CCanvas::Union(Capsule(cx - r * 0.55f, cy, cx - r * 0.15f, cy + r * 0.45f, t),
	                                  Capsule(cx - r * 0.15f, cy + r * 0.45f, cx + r * 0.6f, cy - r * 0.5f, t));
	Inked(tick, fill, std::max(1.5f, t * 0.7f), cx - r * 1.2f, cy - r * 1.2f, cx + r * 1.2f, cy + r * 1.2f);
}

// Paints from the outside in: the accent ring when highlighted, the ink, the shaded pill, the
// gloss and the label. Each layer covers the middle of the one before, so of the ring only the
// part beyond the ink stays visible. A label that fails is reported through error alone.
void CUiPainter::Button(float lx0, float ly0, float lx1, float ly1, float size, const std::string& text,
                        std::string& error)
{
	const float x0 = X(lx0), y0 = Y(ly0), x1 = X(lx1), y1 = Y(ly1);
	// Half the height as corner radius makes the ends full half circles.
	const float radius = (y1 - y0) * 0.5f;
	const Shape pill = CCanvas::RoundRect(x0, y0, x1, y1, radius);
	const float ink = L(5);
	if (m_bHighlight)
	{
		// The accent ring sits round the ink outline, so the chosen entry reads at a glance.
		const float ring = L(6);
		Fill([&](float x, float y) { return pill(x, y) - ink - ring; }, m_Colours.count("accent") ? m_Colours.at("accent") : SColour::Hex(0xFFB020),
		     x0 - ink - ring, y0 - ink - ring, x1 + ink + ring, y1 + ink + ring);
	}
	Fill([&](float x, float y) { return pill(x, y) - ink; }, m_Ink, x0 - ink, y0 - ink, x1 + ink, y1 + ink);
	const SColour top = m_bHighlight ? SColour::Hex(0x8CD8FF) : SColour::Hex(0x5E8FC2);
	const SColour bottom = m_bHighlight ? SColour::Hex(0x2F8DEB) : SColour::Hex(0x2F5887);
	Shade(pill, [&](float, float y) { return top.Lerp(bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); }, x0, y0, x1,
	      y1);
	// A soft gloss on the upper half.
	const Shape gloss = CCanvas::RoundRect(x0 + radius * 0.5f, y0 + (y1 - y0) * 0.1f, x1 - radius * 0.5f,
	                                       y0 + (y1 - y0) * 0.45f, (y1 - y0) * 0.17f);
	Fill(gloss, SColour::Hex(0xFFFFFF, m_bHighlight ? 0.35f : 0.18f), x0, y0, x1, y1);
	const float mid = (ly0 + ly1) * 0.5f;
	// The label of a highlighted button grows by 6 percent: 50 becomes 53.
	Text((lx0 + lx1) * 0.5f, mid, m_bHighlight ? size * 1.06f : size, "center", SColour::Hex(0xFFFFFF), text, size * 0.1f,
	     error);
}

// Runs one command: the first word names it and the rest are its values. An empty list succeeds
// without drawing, and words beyond those a command reads are ignored. Buttons, keys and pad
// buttons paint their body before the label, so a label that fails leaves the body on the canvas.
bool CUiPainter::Execute(const std::vector<std::string>& words, std::string& error)
{
	if (words.empty())
		return true;
	const std::string& cmd = words[0];
	// Shared by all commands; each call of numbers resizes and refills it.
	std::vector<float> n;
	// Reads the numbers at [from, from + count) of the words.
	auto numbers = [&](size_t from, size_t count) {
		n.assign(count, 0.0f);
		if (words.size() < from + count)
		{
			error = "\"" + cmd + "\" needs " + std::to_string(from + count - 1) + " values";
			return false;
		}
		for (size_t i = 0; i < count; ++i)
			if (!Number(words[from + i], n[i]))
			{
				error = "\"" + words[from + i] + "\" is not a number";
				return false;
			}
		return true;
	};
	auto word = [&](size_t i, std::string& out) {
		if (i >= words.size())
		{
			error = "\"" + cmd + "\" needs " + std::to_string(i) + " values";
			return false;
		}
		out = words[i];
		return true;
	};
	SColour a{}, b{};
	std::string s, t;

	if (cmd == "gradient") // X0 Y0 X1 Y1 TOP BOTTOM
	{
		// The chain stops at the first failure, so error describes the first bad word.
		if (!numbers(1, 4) || !word(5, s) || !Colour(s, a, error) || !word(6, t) || !Colour(t, b, error))
			return false;
		const float x0 = X(n[0]), y0 = Y(n[1]), x1 = X(n[2]), y1 = Y(n[3]);
		// The lower bound of 1 on the height avoids dividing by zero for a flat box.
		Shade(CCanvas::RoundRect(x0, y0, x1, y1, 0.0f),
		      [&](float, float y) { return a.Lerp(b, std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f)); }, x0, y0, x1, y1);
		return true;
	}
	if (cmd == "rect" || cmd == "ellipse") // X0 Y0 X1 Y1 R FILL [INKWIDTH] | CX CY RX RY FILL [INKWIDTH]
	{
		// The position of the fill word: a rectangle has five numbers before it, an ellipse four.
		const size_t fillAt = cmd == "rect" ? 6 : 5;
		if (!numbers(1, fillAt - 1) || !word(fillAt, s))
			return false;
		const bool none = s == "none";
		if (!none && !Colour(s, a, error))
			return false;
		float w = 0;
		if (words.size() > fillAt + 1 && !Number(words[fillAt + 1], w))
		{
			error = "\"" + words[fillAt + 1] + "\" is not a number";
			return false;
		}
		Shape shape;
		float x0, y0, x1, y1;
		if (cmd == "rect")
		{
			x0 = X(n[0]), y0 = Y(n[1]), x1 = X(n[2]), y1 = Y(n[3]);
			// The radius is limited to half the shorter side: a box of 100 by 40 pixels asked for
			// 30 gets 20.
			shape = CCanvas::RoundRect(x0, y0, x1, y1, std::min(L(n[4]), std::min(x1 - x0, y1 - y0) * 0.5f));
		}
		else
		{
			x0 = X(n[0] - n[2]), y0 = Y(n[1] - n[3]), x1 = X(n[0] + n[2]), y1 = Y(n[1] + n[3]);
			shape = CCanvas::Ellipse(X(n[0]), Y(n[1]), L(n[2]), L(n[3]));
		}
		const float ink = L(w);
		// Without a fill only a band of ink is drawn, and it lies inside the edge: the expression
		// is negative where the shape's value is between -ink and 0.
		if (none)
			Fill([&](float x, float y) { return std::fabs(shape(x, y) + ink * 0.5f) - ink * 0.5f; }, m_Ink, x0, y0, x1, y1);
		else
			Inked(shape, a, ink, x0, y0, x1, y1);
		return true;
	}
	if (cmd == "ring" || cmd == "border") // CX CY R W FILL | X0 Y0 X1 Y1 R W FILL: a band with inked edges
	{
		const size_t fillAt = cmd == "ring" ? 5 : 7;
		if (!numbers(1, fillAt - 1) || !word(fillAt, s) || !Colour(s, a, error))
			return false;
		Shape edge;
		float x0, y0, x1, y1, half;
		if (cmd == "ring")
		{
			half = L(n[3]) * 0.5f;
			edge = CCanvas::Circle(X(n[0]), Y(n[1]), L(n[2]));
			x0 = X(n[0] - n[2]) - half, y0 = Y(n[1] - n[2]) - half, x1 = X(n[0] + n[2]) + half, y1 = Y(n[1] + n[2]) + half;
		}
		else
		{
			half = L(n[5]) * 0.5f;
			edge = CCanvas::RoundRect(X(n[0]), Y(n[1]), X(n[2]), Y(n[3]), L(n[4]));
			x0 = X(n[0]) - half, y0 = Y(n[1]) - half, x1 = X(n[2]) + half, y1 = Y(n[3]) + half;
		}
		// The edge is the middle line of the band. The absolute value makes both sides count
		// alike, so the band reaches half its width inwards and outwards, and both borders get
		// ink.
		Inked([&](float x, float y) { return std::fabs(edge(x, y)) - half; }, a, L(3), x0, y0, x1, y1);
		return true;
	}
	if (cmd == "text" || cmd == "label") // X Y SIZE ALIGN FILL "TEXT"
	{
		if (!numbers(1, 3) || !word(4, s) || !word(5, t) || !Colour(t, a, error))
			return false;
		std::string text;
		if (!word(6, text))
			return false;
		// Only "text" gets an outline, a tenth of its size; without one, "label" has no shadow
		// either.
		return Text(n[0], n[1], n[2], s, a, text, cmd == "text" ? n[2] * 0.1f : 0.0f, error);
	}
	if (cmd == "button") // X0 Y0 X1 Y1 SIZE "TEXT"
	{
		if (!numbers(1, 5) || !word(6, s))
			return false;
		Button(n[0], n[1], n[2], n[3], n[4], s, error);
		// The outcome is read from error, so the caller must pass it in empty: an old message
		// would count as a failure.
		return error.empty();
	}
	if (cmd == "penguin") // CX CY H BODY
	{
		if (!numbers(1, 3) || !word(4, s) || !Colour(s, a, error))
			return false;
		Penguin(n[0], n[1], n[2], a);
		return true;
	}
	// These share a centre and one size, which fish and splash take as a width and the others as a
	// height.
	if (cmd == "egg" || cmd == "fish" || cmd == "stone" || cmd == "flame" || cmd == "swap" || cmd == "splash")
	{
		if (!numbers(1, 3))
			return false;
		if (cmd == "egg")
			Egg(n[0], n[1], n[2]);
		else if (cmd == "fish")
			Fish(n[0], n[1], n[2]);
		else if (cmd == "stone")
			Stone(n[0], n[1], n[2]);
		else if (cmd == "flame")
			Flame(n[0], n[1], n[2]);
		else if (cmd == "swap")
			Swap(n[0], n[1], n[2]);
		else
			Splash(n[0], n[1], n[2]);
		return true;
	}
	if (cmd == "nest") // CX CY W EGGS
	{
		if (!numbers(1, 4))
			return false;
		// Clamped before the conversion to int, which cuts off fractions: 2.7 gives two eggs.
		Nest(n[0], n[1], n[2], int(std::clamp(n[3], 0.0f, 3.0f)));
		return true;
	}
	if (cmd == "check") // CX CY H FILL
	{
		if (!numbers(1, 3) || !word(4, s) || !Colour(s, a, error))
			return false;
		Check(n[0], n[1], n[2], a);
		return true;
	}
	if (cmd == "arrow") // X0 Y0 X1 Y1 WIDTH FILL
	{
		if (!numbers(1, 5) || !word(6, s) || !Colour(s, a, error))
			return false;
		Arrow(n[0], n[1], n[2], n[3], n[4], a);
		return true;
	}
	if (cmd == "key") // CX CY W H "LABEL": a key cap with its label
	{
		if (!numbers(1, 4) || !word(5, s))
			return false;
		const float x0 = X(n[0] - n[2] * 0.5f), y0 = Y(n[1] - n[3] * 0.5f), x1 = X(n[0] + n[2] * 0.5f), y1 = Y(n[1] + n[3] * 0.5f);
		const float r = (y1 - y0) * 0.2f, ink = L(3);
		const Shape cap = CCanvas::RoundRect(x0, y0, x1, y1, r);
		Inked(cap, SColour::Hex(0xB9CCE2), ink, x0, y0, x1, y1);
		// The light face ends 18 percent of the height above the bottom, and the darker cap left
		// there looks like the key's front.
		Fill(CCanvas::RoundRect(x0 + ink * 0.7f, y0 + ink * 0.7f, x1 - ink * 0.7f, y1 - (y1 - y0) * 0.18f, r * 0.8f),
		     SColour::Hex(0xF6FAFF), x0, y0, x1, y1);
		// Long labels shrink to fit: on a 60 by 60 key "A" gets min(30, 78) = 30, while "Space"
		// gets 60 * 1.3 / 5 = 15.6. The lower bound of 1 covers an empty label.
		const float size = std::min(n[3] * 0.5f, n[2] * 1.3f / std::max<size_t>(1, s.size()));
		// Moved up a little because the light face sits above the middle of the key.
		return Text(n[0], n[1] - n[3] * 0.07f, size, "center", m_Ink, s, 0.0f, error);
	}
	if (cmd == "padbutton") // CX CY R FILL "LABEL"
	{
		if (!numbers(1, 3) || !word(4, s) || !Colour(s, a, error) || !word(5, t))
			return false;
		const float cx = X(n[0]), cy = Y(n[1]), r = L(n[2]);
		Inked(CCanvas::Circle(cx, cy, r), a, L(3), cx - r, cy - r, cx + r, cy + r);
		Fill(CCanvas::Ellipse(cx, cy - r * 0.45f, r * 0.55f, r * 0.3f), SColour::Hex(0xFFFFFF, 0.3f), cx - r, cy - r, cx + r, cy + r);
		return Text(n[0], n[1], n[2] * 1.15f, "center", SColour::Hex(0xFFFFFF), t, n[2] * 0.12f, error);
	}
	if (cmd == "stick") // CX CY R: a thumbstick seen from above
	{
		if (!numbers(1, 3))
			return false;
		const float cx = X(n[0]), cy = Y(n[1]), r = L(n[2]);
		Inked(CCanvas::Circle(cx, cy, r), SColour::Hex(0x3B4A60), L(3), cx - r, cy - r, cx + r, cy + r);
		Inked(CCanvas::Circle(cx, cy, r * 0.62f), SColour::Hex(0x6F8199), L(2), cx - r, cy - r, cx + r, cy + r);
		Fill(CCanvas::Circle(cx, cy, r * 0.42f), SColour::Hex(0x8A9BB2), cx - r, cy - r, cx + r, cy + r);
		return true;
	}
	if (cmd == "snow") // SEED COUNT X0 Y0 X1 Y1 RMIN RMAX ALPHA: flakes scattered the same way every time
	{
		if (!numbers(1, 9))
			return false;
		// The sign is dropped first, since converting a negative float to an unsigned type is
		// undefined.
		uint32_t state = uint32_t(std::fabs(n[0])) * 2654435761u + 1u;
		auto next = [&]() {
			// Unsigned arithmetic wraps the same way everywhere, so a seed repeats its flakes. The
			// upper 24 bits fit a float exactly, which keeps the result at 0 or above and below 1.
			state = state * 1664525u + 1013904223u;
			return float(state >> 8) / float(1u << 24);
		};
		for (int i = 0; i < std::min(int(std::clamp(n[1], 0.0f, 10000.0f)), 10000); ++i)
		{
			// Each flake takes four values in a fixed order: x, y, radius and opacity. One more or
			// one fewer call would move all the flakes after it.
			const float x = n[2] + (n[4] - n[2]) * next(), y = n[3] + (n[5] - n[3]) * next();
			const float r = n[6] + (n[7] - n[6]) * next();
			Fill(CCanvas::Circle(X(x), Y(y), L(r)), SColour::Hex(0xFFFFFF, n[8] * (0.5f + 0.5f * next())), X(x - r), Y(y - r),
			     X(x + r), Y(y + r));
		}
		return true;
	}
	if (cmd == "waves") // X0 Y0 X1 Y1 GAP WIDTH COLOUR: gentle wave lines on the sea
	{
		if (!numbers(1, 6) || !word(7, s) || !Colour(s, a, error))
			return false;
		// The wave follows the spacing: a gap of 20 gives an amplitude of 2.4 and a wavelength of
		// 50. The minimum gap of 4 limits the number of lines and rules out a division by zero.
		const float gap = std::max(4.0f, n[4]), amp = gap * 0.12f, k = 2 * kPi / (gap * 2.5f);
		// Lines end at the bottom of the area or one gap below the canvas, whichever comes first.
		const float last = std::min(n[3], (m_Canvas.Height() - m_fOriginY) / m_fScale + gap);
		float first = n[1] + gap * 0.5f;
		const float above = -m_fOriginY / m_fScale - gap;
		// Skips whole gaps so the remaining lines keep their places: with a gap of 20, a first
		// line at 10 and a limit of 75, it moves by ceil(65 / 20) = 4 gaps to 90.
		if (first < above)
			first += std::ceil((above - first) / gap) * gap; // the same lines, only those on the canvas
		const int lines = int(std::clamp((last - first) / gap + 1.0f, 0.0f, 100000.0f));
		for (int line = 0; line < lines; ++line)
		{
			// Computed from the index, not by repeated adding, so rounding errors do not build up
			// from line to line.
			const float yy = first + gap * float(line);
			if (yy >= last)
				break;
			// The phase depends on the height, so neighbouring lines are shifted against each
			// other.
			const float y = Y(yy), half = L(n[5]) * 0.5f, phase = yy * 0.37f;
			Fill(
			    [&](float x, float py) {
				    const float lx = (x - m_fOriginX) / m_fScale;
				    const float f = y + L(amp) * std::sin(lx * k + phase);
				    const float d = L(amp) * k * std::cos(lx * k + phase);
				    return std::fabs(py - f) / std::sqrt(1 + d * d) - half;
			    },
			    a, X(n[0]), y - L(amp) - half - 2, X(n[2]), y + L(amp) + half + 2);
		}
		return true;
	}
	// Every branch above returns, so only an unmatched name gets here.
	error = "unknown command \"" + cmd + "\"";
	return false;
}
