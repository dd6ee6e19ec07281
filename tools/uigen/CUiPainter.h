// CUiPainter.h -- the drawing commands of the menu and HUD pictures, painted onto one canvas in layout units.
//
// A picture is described in layout units (the units its quad is laid out in); the painter
// multiplies by the picture's scale, so one description gives the same shapes at any
// resolution. Text is set by the platform's FreeType rasteriser from the one display face
// and outlined here, so it reads on any background.
#pragma once

#include "tools/common/CCanvas.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat
{
	class FontRasterizer;
}

class CUiPainter
{
public:
	using Shape = std::function<float(float, float)>;

	// colours: the source's named colours; face: the fontconfig family of the display face.
	CUiPainter(CCanvas& canvas, float scale, const std::map<std::string, SColour>& colours, const std::string& face);

	// Where layout (0, 0) is on the canvas, in pixels (the cell or half being painted), and
	// whether the highlighted look of an item is painted.
	void SetOrigin(float x, float y) { m_fOriginX = x, m_fOriginY = y; }
	void SetHighlight(bool highlight) { m_bHighlight = highlight; }
	// The largest text, in pixels, a command may ask for; larger is refused with a reason.
	// Every text size is set from a face made for it, so a caller painting untrusted
	// descriptions by the thousand (the fuzzer) keeps this to the few sizes the pictures use.
	void SetMaxTextSize(float pixels) { m_fMaxEm = pixels; }
	static constexpr float kMaxTextSize = 512; // far beyond any menu text

	// One command of the description: its words, the first being the command's name.
	// False with a reason when a word is missing or wrong.
	bool Execute(const std::vector<std::string>& words, std::string& error);

	// Whether the bold of the display face is installed, or why not: a missing font package
	// stops the build instead of quietly painting another face.
	static bool CheckFace(const std::string& face, std::string& error);

private:
	float X(float layout) const { return m_fOriginX + layout * m_fScale; }
	float Y(float layout) const { return m_fOriginY + layout * m_fScale; }
	float L(float layout) const { return layout * m_fScale; }

	// Fills the shape inside the pixel box only: most shapes are small beside the canvas.
	void Fill(const Shape& shape, const SColour& colour, float x0, float y0, float x1, float y1);
	void Shade(const Shape& shape, const std::function<SColour(float, float)>& shade, float x0, float y0, float x1,
	           float y1);
	// Outlined shape: ink band of width w (pixels) outside the edge, then the fill.
	void Inked(const Shape& shape, const SColour& fill, float w, float x0, float y0, float x1, float y1);

	// Text in layout units; y is the middle of the capitals. outline 0 draws it plain.
	bool Text(float x, float y, float size, const std::string& align, const SColour& fill, const std::string& text,
	          float outline, std::string& error);

	// The pixels of one run of text: its coverage in the box (canvas pixels boxX, boxY on),
	// the outline of that radius with its shadow, then the fill.
	void PaintRun(const plat::FontRasterizer& face, const std::string& text, int penX, int baseline, int boxX, int boxY,
	              int boxW, int boxH, float radius, const SColour& fill);

	void Penguin(float cx, float cy, float h, const SColour& body);
	void Egg(float cx, float cy, float h);
	void Nest(float cx, float cy, float w, int eggs);
	void Fish(float cx, float cy, float w);
	void Stone(float cx, float cy, float h);
	void Flame(float cx, float cy, float h);
	void Swap(float cx, float cy, float h);
	void Arrow(float x0, float y0, float x1, float y1, float w, const SColour& fill);
	void Splash(float cx, float cy, float w);
	void Check(float cx, float cy, float h, const SColour& fill);
	void Button(float x0, float y0, float x1, float y1, float size, const std::string& text, std::string& error);

	bool Colour(const std::string& word, SColour& colour, std::string& error) const;
	const SColour& Ink() const { return m_Ink; }

	CCanvas& m_Canvas;
	float m_fScale;
	float m_fOriginX = 0, m_fOriginY = 0;
	bool m_bHighlight = false;
	float m_fMaxEm = kMaxTextSize;
	const std::map<std::string, SColour>& m_Colours;
	std::string m_Face;
	SColour m_Ink;
};
