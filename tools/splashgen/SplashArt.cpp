// SplashArt.cpp -- the splash picture, drawn from shapes so the build can remake it.
#include "tools/splashgen/SplashArt.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Paints a fixed-size picture back to front: a shaded card, the ice, snowflakes, the penguin,
	// the two lines of text and last the card's outline. Shapes are functions of a position,
	// combined by union and intersection and handed to the canvas to be filled or outlined. Later
	// calls cover earlier ones, so the order of the calls is the layering.
	constexpr int kWidth = 512;
	constexpr int kHeight = 256;
	using Shape = std::function<float(float, float)>;

	// cx is the centre line, base the ground line and s the scale. Y grows downwards, so parts sit
	// at base minus a height: the head tops out at 132 + 34 = 166 units, about 174 pixels at a
	// scale of 1.05.
	void DrawPenguin(CCanvas& c, float cx, float base, float s)
	{
		const SColour ink = SColour::Hex(0x0B1C2E);
		const SColour back = SColour::Hex(0x1F3550);
		const SColour belly = SColour::Hex(0xFFFFFF);
		const SColour orange = SColour::Hex(0xFF9A1F);

		const Shape body = CCanvas::Ellipse(cx, base - 62 * s, 44 * s, 62 * s);
		const Shape head = CCanvas::Circle(cx, base - 132 * s, 34 * s);
		const Shape flipperL = CCanvas::Ellipse(cx - 44 * s, base - 70 * s, 12 * s, 36 * s);
		const Shape flipperR = CCanvas::Ellipse(cx + 50 * s, base - 92 * s, 11 * s, 34 * s);
		const Shape footL = CCanvas::Ellipse(cx - 20 * s, base - 2 * s, 18 * s, 7 * s);
		const Shape footR = CCanvas::Ellipse(cx + 20 * s, base - 2 * s, 18 * s, 7 * s);
		const Shape silhouette =
		    CCanvas::Union(CCanvas::Union(CCanvas::Union(body, head), CCanvas::Union(flipperL, flipperR)),
		                   CCanvas::Union(footL, footR));

		// Outlining the union keeps ink lines from appearing where the parts overlap.
		c.Outline(silhouette, 4 * s, ink);
		c.Fill(footL, orange);
		c.Fill(footR, orange);
		c.FillShaded(CCanvas::Union(CCanvas::Union(body, head), CCanvas::Union(flipperL, flipperR)),
		             [&](float, float y) { return back.Lerp(SColour::Hex(0x2E4D73), std::clamp((base - y) / (170 * s), 0.0f, 1.0f)); });
		// Belly and face patch: one white shape, as the characters have it.
		c.Fill(CCanvas::Union(CCanvas::Ellipse(cx, base - 55 * s, 32 * s, 50 * s), CCanvas::Ellipse(cx, base - 125 * s, 24 * s, 20 * s)),
		       belly);
		// The white glint is shifted to the right in both eyes, not mirrored, so they look the
		// same way.
		for (float ex : {-11.0f, 11.0f})
		{
			c.Fill(CCanvas::Circle(cx + ex * s, base - 134 * s, 7 * s), ink);
			c.Fill(CCanvas::Circle(cx + (ex + 2.5f) * s, base - 136.5f * s, 2.4f * s), belly);
		}
		const Shape beak = CCanvas::Triangle(cx - 10 * s, base - 122 * s, cx + 10 * s, base - 122 * s, cx, base - 108 * s);
		c.Fill(beak, orange);
		c.Outline(beak, 1.5f * s, ink);
		// Flushed cheeks make it a friendly face.
		for (float ex : {-19.0f, 19.0f})
			c.Fill(CCanvas::Ellipse(cx + ex * s, base - 121 * s, 6 * s, 3.5f * s), SColour::Hex(0xFF8FA3, 0.7f));
	}
}

CCanvas DrawSplash(const std::string& fontFile)
{
	CCanvas c(kWidth, kHeight);
	const Shape card = CCanvas::RoundRect(6, 6, kWidth - 6, kHeight - 6, 28);
	// Sky to ice, the world's palette.
	c.FillShaded(card, [](float, float y) {
		const float t = std::clamp(y / kHeight, 0.0f, 1.0f);
		return SColour::Hex(0x3E8EDB).Lerp(SColour::Hex(0x9BD2FF), t);
	});
	// The floe: a flat ellipse of ice with a darker rim, clipped to the card.
	const Shape floe = CCanvas::Intersect(card, CCanvas::Ellipse(150, 232, 190, 44));
	// The rim's top, 238 - 46 = 192, lies below the light ice's top at 188, so painting the light
	// ice over it leaves the dark colour at the sides and front only.
	c.Fill(CCanvas::Intersect(card, CCanvas::Ellipse(150, 238, 194, 46)), SColour::Hex(0x1E5A8C));
	c.FillShaded(floe, [](float, float y) { return SColour::Hex(0xDDEFFF).Lerp(SColour::Hex(0xA9D6F5), std::clamp((y - 190) / 60, 0.0f, 1.0f)); });
	// A few snowflakes.
	const float flakes[][3] = {{300, 30, 3}, {470, 52, 2.5f}, {350, 88, 2}, {60, 40, 2.5f}, {420, 210, 3}, {250, 60, 1.8f}};
	for (const auto& f : flakes)
		c.Fill(CCanvas::Circle(f[0], f[1], f[2]), SColour::Hex(0xFFFFFF, 0.9f));

	DrawPenguin(c, 140, 226, 1.05f);

	const SColour white = SColour::Hex(0xFFFFFF);
	const SColour outline = SColour::Hex(0x0B2A4A);
	// The name fills the space right of the penguin whatever the installed face's width.
	const float roomWidth = 262;
	float titleSize = 64;
	// A face measuring 300 at size 64 is shrunk to 64 * 262 / 300, about 55.9; a narrow face stays
	// at 64. The lower bound of 1 avoids dividing by a zero width.
	titleSize = std::min(titleSize, titleSize * roomWidth / std::max(1.0f, CCanvas::MeasureText(fontFile, "Floebrawl", titleSize)));
	// Measured again because the size may have changed; the title is then centred between 238 and
	// 500.
	const float titleWidth = CCanvas::MeasureText(fontFile, "Floebrawl", titleSize);
	const float x = 238 + (roomWidth - titleWidth) * 0.5f;
	c.Text(fontFile, "Floebrawl", x, 142, titleSize, white, 4.0f, outline);
	const float tagWidth = CCanvas::MeasureText(fontFile, "push. steal. splash.", 22);
	c.Text(fontFile, "push. steal. splash.", x + (titleWidth - tagWidth) * 0.5f, 178, 22, SColour::Hex(0xFF9A1F), 2.5f, outline);

	// Drawn last, so nothing that reaches the card's edge covers it.
	c.Outline(card, 5, outline);
	return c;
}
