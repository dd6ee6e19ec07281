// CCanvas.h -- a small anti-aliased 2D painter for the content tools (splash, menus, HUD).
//
// Shapes are signed-distance functions filled with one-pixel-wide edge coverage, so
// outlines stay crisp at any size and the same source always gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SColour
{
	float r, g, b, a;  // 0..1, straight (not premultiplied) alpha
	static SColour Hex(uint32_t rgb, float alpha = 1.0f);
	SColour Lerp(const SColour& o, float t) const;
};

class CCanvas
{
public:
	CCanvas(int width, int height, SColour clear = {0, 0, 0, 0});

	int Width() const { return m_iWidth; }
	int Height() const { return m_iHeight; }

	// Fills where distance(x, y) < 0 (pixel centres at +0.5), blending over what is there.
	void Fill(const std::function<float(float, float)>& distance, const SColour& colour);
	// Fills with a colour chosen per pixel.
	void FillShaded(const std::function<float(float, float)>& distance,
	                const std::function<SColour(float, float)>& shade);
	// Fills the shape's outline band of the given width (centred on its edge, outside).
	void Outline(const std::function<float(float, float)>& distance, float width, const SColour& colour);

	// Text from a TrueType file: left edge x, baseline y, pixel height; returns the advance.
	float Text(const std::string& fontFile, const std::string& text, float x, float baseline, float pixelHeight,
	           const SColour& colour, float outlineWidth = 0, const SColour& outline = {0, 0, 0, 1});
	static float MeasureText(const std::string& fontFile, const std::string& text, float pixelHeight);

	// Rows top-down, 4 bytes a pixel in R, G, B, A order.
	const std::vector<uint8_t>& Pixels() const { return m_Pixels; }
	// B, G, R, A order with rows bottom-up: the layout of a 32-bit BMP.
	std::vector<uint8_t> BmpFile() const;
	bool WritePng(const std::string& path) const;
	bool WriteTga(const std::string& path) const;

	// Distance functions of the basic shapes.
	static std::function<float(float, float)> Circle(float cx, float cy, float r);
	static std::function<float(float, float)> Ellipse(float cx, float cy, float rx, float ry);
	static std::function<float(float, float)> RoundRect(float x0, float y0, float x1, float y1, float radius);
	static std::function<float(float, float)> Triangle(float ax, float ay, float bx, float by, float cx, float cy);
	static std::function<float(float, float)> Union(std::function<float(float, float)> a, std::function<float(float, float)> b);
	static std::function<float(float, float)> Intersect(std::function<float(float, float)> a, std::function<float(float, float)> b);

	void Blend(int x, int y, const SColour& colour, float coverage);

private:
	int m_iWidth, m_iHeight;
	std::vector<uint8_t> m_Pixels;
};
