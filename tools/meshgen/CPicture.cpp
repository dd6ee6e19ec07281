// CPicture.cpp -- texel painting, height-to-normal conversion and image files for meshgen.
#include "tools/meshgen/CPicture.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

// Texels stay floats while a picture is painted and become bytes only on writing, where both file
// writers go through Bytes. NormalMap reads the red channel as heights and returns a new picture,
// leaving its source unchanged. The noise and Smoothstep functions hold no state, so equal
// arguments give equal results.
SRgba SRgba::Hex(uint32_t rgb, float alpha)
{
	return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

SRgba SRgba::Lerp(const SRgba& o, float t) const
{
	return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
}

CPicture::CPicture(int width, int height, SRgba fill)
    : m_iWidth(width), m_iHeight(height), m_Texels(size_t(width) * height, fill)
{
}

// The loops are clipped to the picture, but u and v are measured over the unclipped rectangle, so
// a pattern hanging over an edge is cut, not squeezed. With x0 = -2 and x1 = 2, the first painted
// texel is x = 0 with u = 2.5 / 4 = 0.625.
void CPicture::Paint(int x0, int y0, int x1, int y1, const std::function<SRgba(float, float)>& fn)
{
	for (int y = std::max(0, y0); y < std::min(y1, m_iHeight); ++y)
		for (int x = std::max(0, x0); x < std::min(x1, m_iWidth); ++x)
			At(x, y) = fn((x - x0 + 0.5f) / float(x1 - x0), (y - y0 + 0.5f) / float(y1 - y0));
}

CPicture CPicture::NormalMap(float strength, bool wrapX, bool wrapY) const
{
	CPicture out(m_iWidth, m_iHeight);
	auto h = [&](int x, int y) {
		// The remainder of a negative number is negative in C++, hence the second modulo: -1 in a
		// width of 512 becomes 511.
		if (wrapX)
			x = (x % m_iWidth + m_iWidth) % m_iWidth;
		else
			x = std::clamp(x, 0, m_iWidth - 1);
		if (wrapY)
			y = (y % m_iHeight + m_iHeight) % m_iHeight;
		else
			y = std::clamp(y, 0, m_iHeight - 1);
		return At(x, y).r;
	};
	for (int y = 0; y < m_iHeight; ++y)
		for (int x = 0; x < m_iWidth; ++x)
		{
			// The two samples lie two texels apart, so 0.5 makes this a slope per texel. Level
			// ground encodes as (0.5, 0.5, 1).
			const float dx = (h(x + 1, y) - h(x - 1, y)) * 0.5f * strength;
			const float dy = (h(x, y + 1) - h(x, y - 1)) * 0.5f * strength;
			const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
			out.At(x, y) = {(-dx / l) * 0.5f + 0.5f, (-dy / l) * 0.5f + 0.5f, (1.0f / l) * 0.5f + 0.5f, 1.0f};
		}
	return out;
}

std::vector<uint8_t> CPicture::Bytes(int channels) const
{
	std::vector<uint8_t> bytes;
	bytes.reserve(m_Texels.size() * channels);
	auto q = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
	for (const SRgba& t : m_Texels)
	{
		bytes.push_back(q(t.r));
		bytes.push_back(q(t.g));
		bytes.push_back(q(t.b));
		if (channels == 4)
			bytes.push_back(q(t.a));
	}
	return bytes;
}

bool CPicture::WriteTga(const std::string& path, bool withAlpha) const
{
	stbi_write_tga_with_rle = 1;  // run-length coded: flat areas cost a packet, not a pixel each
	const int channels = withAlpha ? 4 : 3;
	const std::vector<uint8_t> bytes = Bytes(channels);
	return stbi_write_tga(path.c_str(), m_iWidth, m_iHeight, channels, bytes.data()) != 0;
}

bool CPicture::WritePng(const std::string& path) const
{
	const std::vector<uint8_t> bytes = Bytes(4);
	return stbi_write_png(path.c_str(), m_iWidth, m_iHeight, 4, bytes.data(), m_iWidth * 4) != 0;
}

namespace
{
	float Lattice(int x, int y, uint32_t seed)
	{
		// Unsigned arithmetic wraps by definition, so negative lattice coordinates hash reliably
		// too.
		uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
		h = (h ^ (h >> 13)) * 1274126177u;
		h ^= h >> 16;
		return (h & 0xFFFFFF) / float(0xFFFFFF);
	}
}

float ValueNoise(float x, float y, uint32_t seed, int period)
{
	const int ix = int(std::floor(x)), iy = int(std::floor(y));
	const float fx = x - ix, fy = y - iy;
	auto wrap = [period](int i) { return period > 0 ? ((i % period) + period) % period : i; };
	const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
	// Both corners are wrapped, so the last cell blends into the first: with period 8, cell 7 runs
	// from lattice point 7 to point 0.
	const float a = Lattice(wrap(ix), wrap(iy), seed), b = Lattice(wrap(ix + 1), wrap(iy), seed);
	const float c = Lattice(wrap(ix), wrap(iy + 1), seed), d = Lattice(wrap(ix + 1), wrap(iy + 1), seed);
	return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float Smoothstep(float e0, float e1, float x)
{
	// The edges must differ, as their difference is the divisor. With e0 above e1 the curve falls
	// as x grows.
	const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
	return t * t * (3 - 2 * t);
}
