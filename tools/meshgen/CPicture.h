// CPicture.h -- a float RGBA picture for meshgen's textures: painting per texel, normal maps, TGA and PNG files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SRgba
{
	float r = 0, g = 0, b = 0, a = 1;
	static SRgba Hex(uint32_t rgb, float alpha = 1.0f);
	SRgba Lerp(const SRgba& o, float t) const;
	SRgba Scaled(float s) const { return {r * s, g * s, b * s, a}; }
};

class CPicture
{
public:
	CPicture(int width, int height, SRgba fill = {});

	int Width() const { return m_iWidth; }
	int Height() const { return m_iHeight; }
	SRgba&       At(int x, int y) { return m_Texels[size_t(y) * m_iWidth + x]; }
	const SRgba& At(int x, int y) const { return m_Texels[size_t(y) * m_iWidth + x]; }

	// Paints every texel of the rectangle [x0, x1) × [y0, y1) with fn(u, v), u and v running
	// 0..1 across it at texel centres.
	void Paint(int x0, int y0, int x1, int y1, const std::function<SRgba(float u, float v)>& fn);
	// A tangent-space normal map of a height field held in this picture's red channel:
	// strength scales the slopes; wrapX makes the left and right edges meet, wrapY the top
	// and bottom ones (a picture that repeats both ways needs both).
	CPicture NormalMap(float strength, bool wrapX, bool wrapY = false) const;

	// Rows top-down. withAlpha false writes 24-bit texels, which the engine reads as opaque.
	bool WriteTga(const std::string& path, bool withAlpha) const;
	bool WritePng(const std::string& path) const;
	std::vector<uint8_t> Bytes(int channels) const;

private:
	int                m_iWidth, m_iHeight;
	std::vector<SRgba> m_Texels;
};

// Deterministic value noise in [0, 1] on an integer lattice, smooth between lattice points,
// wrapping with the given period (0 = no wrap).
float ValueNoise(float x, float y, uint32_t seed, int period = 0);
float Smoothstep(float e0, float e1, float x);
