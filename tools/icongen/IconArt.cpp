// IconArt.cpp -- the icon and the banner in the game's palette, from shapes only.
#include "tools/icongen/IconArt.h"

#include <algorithm>
#include <cmath>

namespace
{
	using Shape = std::function<float(float, float)>;

	const SColour kInk = SColour::Hex(0x0B1C2E);
	const SColour kBack = SColour::Hex(0x1F3550);
	const SColour kBackLight = SColour::Hex(0x2E4D73);
	const SColour kWhite = SColour::Hex(0xFFFFFF);
	const SColour kOrange = SColour::Hex(0xFF9A1F);
	const SColour kOutline = SColour::Hex(0x0B2A4A);

	// A standing penguin whose feet rest on base, s units to the pixel; lean tilts the head
	// sideways so two of them do not look like copies.
	void DrawPenguin(CCanvas& c, float cx, float base, float s, float lean)
	{
		// y grows downwards, so heights are subtracted from base. Only the head, face, eyes and
		// beak follow headX; the body stays at cx.
		const float headX = cx + lean * s;
		const Shape body = CCanvas::Ellipse(cx, base - 40 * s, 28 * s, 40 * s);
		const Shape head = CCanvas::Circle(headX, base - 86 * s, 22 * s);
		const Shape flipperL = CCanvas::Ellipse(cx - 28 * s, base - 46 * s, 8 * s, 23 * s);
		const Shape flipperR = CCanvas::Ellipse(cx + 30 * s, base - 52 * s, 8 * s, 22 * s);
		const Shape footL = CCanvas::Ellipse(cx - 13 * s, base - 1 * s, 12 * s, 5 * s);
		const Shape footR = CCanvas::Ellipse(cx + 13 * s, base - 1 * s, 12 * s, 5 * s);
		// One joined shape gets one shading, so no edges show where the head and flippers meet the
		// body.
		const Shape dark = CCanvas::Union(CCanvas::Union(body, head), CCanvas::Union(flipperL, flipperR));

		// Drawn first, so that the fills after it cover whatever part of the line falls inside the
		// figure.
		c.Outline(CCanvas::Union(dark, CCanvas::Union(footL, footR)), 3 * s, kInk);
		c.Fill(footL, kOrange);
		c.Fill(footR, kOrange);
		// Runs from kBack at the feet to kBackLight 110 units higher, just above the top of the
		// head at 108; the clamp keeps the mix between the two colours.
		c.FillShaded(dark, [&](float, float y)
		             { return kBack.Lerp(kBackLight, std::clamp((base - y) / (110 * s), 0.0f, 1.0f)); });
		c.Fill(CCanvas::Union(CCanvas::Ellipse(cx, base - 36 * s, 20 * s, 32 * s),
		                      CCanvas::Ellipse(headX, base - 81 * s, 15 * s, 13 * s)),
		       kWhite);
		for (float ex : {-7.0f, 7.0f})
		{
			// Eyes and beak come after the white face, which would hide them otherwise. Both
			// highlights sit up and to the right, as if from one light.
			c.Fill(CCanvas::Circle(headX + ex * s, base - 88 * s, 4.5f * s), kInk);
			c.Fill(CCanvas::Circle(headX + (ex + 1.5f) * s, base - 89.5f * s, 1.5f * s), kWhite);
		}
		const Shape beak =
		    CCanvas::Triangle(headX - 6 * s, base - 80 * s, headX + 6 * s, base - 80 * s, headX, base - 71 * s);
		c.Fill(beak, kOrange);
		c.Outline(beak, 1.0f * s, kInk);
	}
} // namespace

CCanvas DrawIcon(int size)
{
	CCanvas c(size, size);
	// The picture is laid out for 256 pixels and scaled from there: at 48, s is 0.1875 and the
	// tile starts at 1.5 pixels.
	const float s = float(size) / 256.0f;
	const Shape tile = CCanvas::RoundRect(8 * s, 8 * s, 248 * s, 248 * s, 52 * s);
	c.FillShaded(
	    tile, [&](float, float y)
	    { return SColour::Hex(0x3E8EDB).Lerp(SColour::Hex(0x9BD2FF), std::clamp(y / float(size), 0.0f, 1.0f)); });
	// The floe under the penguin, cut by the tile's edge.
	c.FillShaded(CCanvas::Intersect(tile, CCanvas::Ellipse(128 * s, 232 * s, 150 * s, 46 * s)),
	             [&](float, float y) {
		             return SColour::Hex(0xDDEFFF).Lerp(SColour::Hex(0xA9D6F5),
		                                                std::clamp((y - 190 * s) / (60 * s), 0.0f, 1.0f));
	             });
	// At size 256 the figure is drawn at twice its units, so its head reaches up to 226 - 216 =
	// 10, just inside the tile that starts at 8.
	DrawPenguin(c, 128 * s, 226 * s, 2.0f * s, 0);
	// Comes last so the frame lies over the floe's cut edge. Small icons keep a visible line: at
	// 48 pixels 6 * s is 1.125, so 1.5 is used.
	c.Outline(tile, std::max(1.5f, 6 * s), kOutline);
	return c;
}

CCanvas DrawBanner(const std::string& fontFile)
{
	constexpr int kWidth = 438;
	constexpr int kHeight = 135;
	CCanvas c(kWidth, kHeight, SColour::Hex(0x3E8EDB));
	// Reaches ten pixels past the canvas on each side, so the soft edge of the shape stays out of
	// the picture.
	const Shape all = CCanvas::RoundRect(-10, -10, kWidth + 10, kHeight + 10, 0);
	c.FillShaded(all, [](float, float y)
	             { return SColour::Hex(0x3E8EDB).Lerp(SColour::Hex(0x9BD2FF), std::clamp(y / 100.0f, 0.0f, 1.0f)); });
	// Sea to the bottom edge, deepening, and the floe on it.
	c.FillShaded(
	    CCanvas::RoundRect(-10, 104, kWidth + 10, kHeight + 10, 0), [](float, float y)
	    { return SColour::Hex(0x1E5A8C).Lerp(SColour::Hex(0x0B2A4A), std::clamp((y - 104) / 31.0f, 0.0f, 1.0f)); });
	// The ellipse reaches down to 138, so the canvas edge at 135 cuts it off.
	c.FillShaded(
	    CCanvas::Ellipse(110, 118, 120, 20), [](float, float y)
	    { return SColour::Hex(0xDDEFFF).Lerp(SColour::Hex(0xA9D6F5), std::clamp((y - 100) / 36.0f, 0.0f, 1.0f)); });
	const float flakes[][3] = {{230, 18, 2.5f}, {405, 24, 2}, {300, 92, 1.8f}, {30, 22, 2.2f}, {190, 60, 1.6f}};
	for (const auto& f : flakes)
		c.Fill(CCanvas::Circle(f[0], f[1], f[2]), SColour::Hex(0xFFFFFF, 0.9f));

	// The two differ in size and lean to opposite sides.
	DrawPenguin(c, 72, 120, 0.95f, -2);
	DrawPenguin(c, 148, 122, 0.8f, 3);

	const float roomLeft = 200, roomWidth = 226;
	float titleSize = 54;
	// Shrinks the title to the room, taking its width as proportional to its size: 300 pixels at
	// size 54 give 54 * 226 / 300 = 40.7. A title that fits keeps 54. The lower bound of 1 avoids
	// a division by zero when the text measures nothing.
	titleSize = std::min(titleSize, titleSize * roomWidth /
	                                    std::max(1.0f, CCanvas::MeasureText(fontFile, "Floebrawl", titleSize)));
	// Measured again, as the centring needs the width at the final size.
	const float titleWidth = CCanvas::MeasureText(fontFile, "Floebrawl", titleSize);
	const float x = roomLeft + (roomWidth - titleWidth) * 0.5f;
	c.Text(fontFile, "Floebrawl", x, 70, titleSize, kWhite, 3.5f, kOutline);
	// The second line is centred under the title, not in the room.
	const float tagWidth = CCanvas::MeasureText(fontFile, "settings", 20);
	c.Text(fontFile, "settings", x + (titleWidth - tagWidth) * 0.5f, 98, 20, kOrange, 2.5f, kOutline);
	return c;
}
