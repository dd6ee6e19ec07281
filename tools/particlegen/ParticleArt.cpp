// ParticleArt.cpp -- painting the particle textures: puff, spark, star, snowflake, drop, flame, ring.
#include "tools/particlegen/ParticleArt.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr int kSize = 64;
	constexpr float kCentre = kSize * 0.5f;
	constexpr float kPi = 3.14159265358979f;

	float Smooth(float edge0, float edge1, float x)
	{
		const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
		return t * t * (3.0f - 2.0f * t);
	}

	// The whole square, shaded per pixel: alpha carries the shape, colour stays white so the
	// effect's own colours come through unchanged.
	CCanvas Shaded(float (*alpha)(float x, float y))
	{
		CCanvas c(kSize, kSize);
		c.FillShaded([](float, float) { return -1.0f; },
		             [alpha](float x, float y) {
			             return SColour{1, 1, 1, std::clamp(alpha(x, y), 0.0f, 1.0f)};
		             });
		return c;
	}

	float Radius(float x, float y)
	{
		return std::hypot(x - kCentre, y - kCentre) / kCentre; // 0 centre, 1 at the edge
	}

	// A soft round puff: dense in the middle, no hard edge anywhere.
	CCanvas Puff()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float r = Radius(x, y);
			    const float base = 1.0f - Smooth(0.0f, 1.0f, r);
			    // A gentle lumpiness so stacked puffs do not look like discs.
			    const float a = std::atan2(y - kCentre, x - kCentre);
			    const float lumps = 1.0f + 0.12f * std::sin(a * 5.0f) * r;
			    return base * base * lumps;
		    });
	}

	// A bright point with a short glow: sparks and trails.
	CCanvas Spark()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float r = Radius(x, y);
			    return std::exp(-r * r * 18.0f) + 0.35f * (1.0f - Smooth(0.0f, 0.9f, r));
		    });
	}

	// A four-pointed twinkle: kick impacts, pickups, sparkles.
	CCanvas Star()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float dx = std::fabs(x - kCentre) / kCentre, dy = std::fabs(y - kCentre) / kCentre;
			    const float arms = std::max(std::exp(-dy * 14.0f) * (1.0f - dx), std::exp(-dx * 14.0f) * (1.0f - dy));
			    const float core = std::exp(-(dx * dx + dy * dy) * 20.0f);
			    return std::max(arms, core);
		    });
	}

	// A six-armed snowflake with side branches, drawn as thick anti-aliased strokes.
	CCanvas Snowflake()
	{
		CCanvas c(kSize, kSize);
		auto segment = [](float ax, float ay, float bx, float by, float width)
		{
			return [=](float x, float y)
			{
				const float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
				const float t = std::clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
				return std::hypot(px - vx * t, py - vy * t) - width;
			};
		};
		for (int arm = 0; arm < 6; ++arm)
		{
			const float a = arm * kPi / 3.0f;
			const float ux = std::cos(a), uy = std::sin(a);
			const float len = kCentre * 0.9f;
			c.Fill(segment(kCentre, kCentre, kCentre + ux * len, kCentre + uy * len, 2.2f), {1, 1, 1, 1});
			for (float along : {0.45f, 0.7f})
			{
				const float bx = kCentre + ux * len * along, by = kCentre + uy * len * along;
				for (float side : {-1.0f, 1.0f})
				{
					const float b = a + side * kPi / 4.0f;
					const float blen = len * 0.28f * (along < 0.5f ? 1.0f : 0.75f);
					c.Fill(segment(bx, by, bx + std::cos(b) * blen, by + std::sin(b) * blen, 1.6f), {1, 1, 1, 1});
				}
			}
		}
		c.Fill(CCanvas::Circle(kCentre, kCentre, 4.0f), {1, 1, 1, 1});
		return c;
	}

	// A water drop, round at the bottom and pointed at the top, with a soft edge.
	CCanvas Drop()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float nx = (x - kCentre) / kCentre, ny = (y - kCentre) / kCentre; // y grows downwards
			    const float widthAt =
			        ny > 0.1f ? std::sqrt(std::max(0.0f, 1.0f - ((ny - 0.1f) / 0.8f) * ((ny - 0.1f) / 0.8f)))
			                  : std::max(0.0f, (ny + 0.9f) / 1.0f);
			    const float inside = widthAt * 0.6f - std::fabs(nx);
			    const float body = Smooth(-0.06f, 0.08f, inside) * (ny > -0.9f && ny < 0.9f ? 1.0f : 0.0f);
			    // A highlight keeps it reading as water, not as a blob.
			    const float shine = std::exp(-((nx + 0.15f) * (nx + 0.15f) + (ny - 0.35f) * (ny - 0.35f)) * 60.0f);
			    return body * (0.75f + 0.25f * shine);
		    });
	}

	// A flame tongue: wide and dense at the base, flickering to a point at the top.
	CCanvas Flame()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float nx = (x - kCentre) / kCentre, ny = (y - kCentre) / kCentre;
			    const float h = (1.0f - ny) * 0.5f; // 0 at the bottom edge, 1 at the top
			    const float half =
			        0.55f * std::sqrt(std::max(0.0f, 1.0f - h)) * Smooth(0.0f, 0.25f, h) + 0.04f * std::sin(h * 9.0f);
			    const float inside = half - std::fabs(nx);
			    return Smooth(-0.05f, 0.2f, inside) * (1.0f - Smooth(0.6f, 1.0f, h) * 0.6f);
		    });
	}

	// A soft ring: ripples and teleport bursts.
	CCanvas Ring()
	{
		return Shaded(
		    [](float x, float y)
		    {
			    const float r = Radius(x, y);
			    const float d = (r - 0.72f) / 0.14f;
			    return std::exp(-d * d);
		    });
	}
} // namespace

const std::vector<SParticleArt>& ParticleArt()
{
	static const std::vector<SParticleArt> art = {
	    {"particle_puff", Puff}, {"particle_spark", Spark}, {"particle_star", Star}, {"particle_snow", Snowflake},
	    {"particle_drop", Drop}, {"particle_flame", Flame}, {"particle_ring", Ring},
	};
	return art;
}
