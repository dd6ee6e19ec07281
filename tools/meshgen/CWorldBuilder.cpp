// CWorldBuilder.cpp -- floe geometry, zones, decoration, collision floor and split tree.
#include "tools/meshgen/CWorldBuilder.h"

#include "tools/meshgen/CShapeBuilder.h"
#include "tools/meshgen/CSourceText.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
	constexpr float kPi = 3.14159265358979f;
	constexpr float kDeg = kPi / 180;
	constexpr int kSegmentsPerTurn = 128;

	mxCVector3 Sub(const mxCVector3& a, const mxCVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
	mxCVector3 Cross(const mxCVector3& a, const mxCVector3& b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
	}

	// How the game lights the world: the ambient light at 0x3F and the sun at 0x90 from
	// (-8, 64, 16) towards the origin. Its effect adds the material colour to the texel and
	// scales the sum by ambient + sun × (n · l), so a surface facing up shows 0.79 of it.
	constexpr float kAmbient = 0x3F / 255.0f;
	constexpr float kSun = 0x90 / 255.0f;
	constexpr float kSunUp = 64.0f / 66.4530659f;

	// Each material is painted in the colours a player should see, for a surface lit as
	// `light` says (ambient + sun × the usual n · l). The material colour lifts what a texel
	// alone cannot reach; the texel is what is left.
	struct SLook
	{
		const char* szName;
		float       fLight;
		uint32_t    uLift;  // RRGGBB, added to every texel by the game's effect
	};
	const SLook kLooks[] = {
	    {"floe_ice", kAmbient + kSun * kSunUp, 0x4C6673},
	    {"floe_rim", kAmbient + kSun * 0.75f, 0x4C6673},
	    {"floe_snow", kAmbient + kSun * 0.55f, 0x406699},
	    {"floe_block", kAmbient + kSun * 0.8f, 0x203040},
	    {"sea_bed", kAmbient + kSun * kSunUp, 0x000000},
	};

	const SLook& Look(const std::string& name)
	{
		for (const SLook& l : kLooks)
			if (name == l.szName)
				return l;
		return kLooks[0];
	}

	// The texel that shows as `seen` under the look's light.
	SRgba Texel(const SLook& look, SRgba seen)
	{
		const SRgba lift = SRgba::Hex(look.uLift);
		auto one = [&](float want, float add) { return std::clamp(want / look.fLight - add, 0.0f, 1.0f); };
		return {one(seen.r, lift.r), one(seen.g, lift.g), one(seen.b, lift.b), 1.0f};
	}

	SMaterial Material(const std::string& name)
	{
		SMaterial m;
		m.sName = name;
		m.sColourMap = name + "_diffuse.tga";
		m.sNormalMap = name + "_normal.tga";
		m.sSpecularMap = name + "_specular.tga";
		m.uColour = 0xFF000000 | Look(name).uLift;
		return m;
	}

	// Leans the normals towards the sky: round snow and ice then take the sun on their
	// flanks too and shade softly, instead of going dark under the ambient light alone.
	// Below 1 a normal never turns past its face, so the faces keep their side.
	void LeanUp(SPartGeometry& g, float k)
	{
		for (SVertex& v : g.Vertices)
		{
			mxCVector3 n(v.Normal.x, v.Normal.y + k, v.Normal.z);
			const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
			if (l > 1e-6f)
				v.Normal = {n.x / l, n.y / l, n.z / l};
		}
	}

	// Planar texture coordinates from the world position, so neighbouring zones match.
	void PlanarUv(SPartGeometry& g, float scale)
	{
		for (SVertex& v : g.Vertices)
		{
			v.Uv0[0] = v.Uv1[0] = v.Position.x / scale;
			v.Uv0[1] = v.Uv1[1] = -v.Position.z / scale;
		}
	}

	// A surface sample whose normal comes from the surface's own derivatives, turned to
	// face the side `outside` points to.
	CShapeBuilder::SSample Numeric(const std::function<mxCVector3(float, float)>& at, float u, float v,
	                               const mxCVector3& outside)
	{
		const float e = 1e-3f;
		const mxCVector3 p = at(u, v);
		const mxCVector3 du = Sub(at(u + e, v), at(u - e, v)), dv = Sub(at(u, v + e), at(u, v - e));
		mxCVector3 n = Cross(du, dv);
		if (n.x * outside.x + n.y * outside.y + n.z * outside.z < 0)
			n = {-n.x, -n.y, -n.z};
		return {p, n, du};
	}

	STextureFile Picture(const std::string& name, int size, const std::function<SRgba(float, float)>& fn)
	{
		STextureFile t{name, CPicture(size, size), false};
		t.Picture.Paint(0, 0, size, size, fn);
		return t;
	}

	float Fbm(float u, float v, int base, uint32_t seed)
	{
		float n = 0, w = 1, sum = 0;
		for (int o = 0; o < 4; ++o, w *= 0.5f)
		{
			const int f = base << o;
			n += ValueNoise(u * f, v * f, seed + o, f) * w;
			sum += w;
		}
		return n / sum;
	}
}

bool CWorldBuilder::Load(const std::string& path)
{
	CSourceText src;
	if (!src.Load(path))
		return false;
	m_Zones.clear();
	m_Decorations.clear();
	m_Amplitudes.clear();
	m_Phases.clear();
	for (const auto& line : src.Lines())
	{
		const std::string& key = line.Words[0];
		if (key == "edge" && line.IsNumber(1) && line.Words.size() % 2 == 0)
		{
			m_fBase = line.Float(1);
			for (size_t i = 2; i + 1 < line.Words.size(); i += 2)
			{
				m_Amplitudes.push_back(line.Float(i));
				m_Phases.push_back(line.Float(i + 1));
			}
		}
		else if (key == "rim" && line.IsNumber(1) && line.IsNumber(2))
		{
			m_fRimDepth = line.Float(1);
			m_fRimReach = line.Float(2);
		}
		else if (key == "zone" && line.Words.size() == 6)
			m_Zones.push_back({line.Words[1], line.Float(2), line.Float(3), line.Float(4),
			                   line.Words[5] == "edge" ? -1.0f : line.Float(5)});
		else if ((key == "drift" && line.Words.size() == 5) || (key == "block" && line.Words.size() == 6))
			m_Decorations.push_back({key == "block", line.Float(1), line.Float(2), line.Float(3), line.Float(4),
			                         key == "block" ? line.Float(5) : 0.0f});
		else
			src.Fail(line, "unknown or incomplete line: " + key);
	}
	return src.Errors() == 0 && !m_Zones.empty();
}

float CWorldBuilder::EdgeRadius(float degrees) const
{
	float r = m_fBase;
	for (size_t k = 0; k < m_Amplitudes.size(); ++k)
		r += m_Amplitudes[k] * std::sin((float(k + 2) * degrees + m_Phases[k]) * kDeg);
	return r;
}

SWorldData CWorldBuilder::Visual(std::vector<STextureFile>& textures) const
{
	SWorldData world;
	for (const SZoneDef& z : m_Zones)
	{
		SZone zone;
		zone.sName = z.sName;
		const int cols = std::max(4, int(std::lround((z.fTo - z.fFrom) / 360.0f * kSegmentsPerTurn)));
		const bool toEdge = z.fOuter < 0;
		auto floorAt = [&](float u, float v) {
			const float a = z.fFrom + (z.fTo - z.fFrom) * u;
			const float outer = toEdge ? EdgeRadius(a) : z.fOuter;
			const float r = z.fInner + (outer - z.fInner) * v;
			return mxCVector3(r * std::sin(a * kDeg), 0, r * std::cos(a * kDeg));
		};
		SPartGeometry floor = CShapeBuilder::Grid(
		    cols, z.fInner == 0 ? 6 : 8, [&](float u, float v) { return Numeric(floorAt, u, v, {0, 1, 0}); }, {});
		for (SVertex& v : floor.Vertices)
			v.Normal = {0, 1, 0};
		PlanarUv(floor, 6.0f);
		SMesh mesh;
		mesh.sName = z.sName;
		mesh.uFlags = SMesh::kDrawn;
		mesh.AddPart(Material("floe_ice"), floor.Vertices, floor.Faces);

		if (toEdge)
		{
			// The lip: rounded over at the top, then steeply down past the waterline.
			auto rimAt = [&](float u, float v) {
				const float a = z.fFrom + (z.fTo - z.fFrom) * u;
				const float r = EdgeRadius(a) + m_fRimReach * std::sin(v * kPi * 0.5f);
				const float y = -(m_fRimDepth + 0.75f) * std::pow(v, 1.6f);
				return mxCVector3(r * std::sin(a * kDeg), y, r * std::cos(a * kDeg));
			};
			SPartGeometry rim = CShapeBuilder::Grid(cols, 8, [&](float u, float v) {
				const float a = (z.fFrom + (z.fTo - z.fFrom) * u) * kDeg;
				return Numeric(rimAt, u, v, {std::sin(a), 0.3f, std::cos(a)});
			}, {});
			LeanUp(rim, 0.5f);
			for (SVertex& v : rim.Vertices)
			{
				const float a = std::atan2(v.Position.x, v.Position.z);
				v.Uv0[0] = v.Uv1[0] = a * m_fBase / 6.0f;
				v.Uv0[1] = v.Uv1[1] = -v.Position.y / 3.0f;
			}
			mesh.AddPart(Material("floe_rim"), rim.Vertices, rim.Faces);

			SPartGeometry drifts, blocks;
			for (const SDecoration& d : m_Decorations)
			{
				float a = std::fmod(d.fAngle - z.fFrom + 720.0f, 360.0f);
				if (a >= z.fTo - z.fFrom)
					continue;
				const float r = EdgeRadius(d.fAngle) - d.fInset;
				const mxCVector3 at(r * std::sin(d.fAngle * kDeg), 0, r * std::cos(d.fAngle * kDeg));
				mxCMatrix place;
				if (d.bBlock)
				{
					SPartGeometry b = CShapeBuilder::RoundedBox(d.fSize * 0.5f, d.fHeight * 0.5f, d.fSize * 0.45f, 0.35f,
					                                            16, 12, {});
					place.RotationXYZTranslation(4, d.fAngle + d.fTurn, 3,
					                             {at.x, d.fHeight * 0.25f - 0.12f, at.z});
					CShapeBuilder::Transform(b, place);
					LeanUp(b, 0.4f);
					PlanarUv(b, 1.5f);
					for (SVertex& v : b.Vertices)
						v.Uv0[1] = v.Uv1[1] = v.Uv0[1] + v.Position.y / 1.5f;
					blocks.Append(b);
				}
				else
				{
					SPartGeometry s = CShapeBuilder::Ellipsoid(d.fSize * 0.5f, d.fHeight, 0.75f, 20, 10, {});
					place.RotationXYZTranslation(0, d.fAngle, 0, {at.x, -d.fHeight * 0.3f, at.z});
					CShapeBuilder::Transform(s, place);
					LeanUp(s, 0.6f);
					PlanarUv(s, 3.0f);
					drifts.Append(s);
				}
			}
			if (!drifts.Faces.empty())
				mesh.AddPart(Material("floe_snow"), drifts.Vertices, drifts.Faces);
			if (!blocks.Faces.empty())
				mesh.AddPart(Material("floe_block"), blocks.Vertices, blocks.Faces);
		}
		for (SVertex& v : mesh.Vertices)
		{
			v.Weights[0] = 0;  // world meshes are never skinned
			v.Bones[0] = 0;
		}
		zone.Meshes.push_back(mesh);
		world.Zones.push_back(zone);
	}
	world.Zones.push_back(SeaBed());
	world.FinishBounds(2.0f);

	// Textures, painted in the colours seen in the game (see kLooks): the palette's ice,
	// white snow with blue shadows, the lip shading to the sea's blue under the water line.
	const int n = 256;
	auto withNormal = [&](const std::string& name, const std::function<SRgba(float, float)>& seen,
	                      const std::function<float(float, float)>& height, float strength, float shine) {
		const SLook& look = Look(name);
		textures.push_back(Picture(name + "_diffuse.tga", n, [&](float u, float v) { return Texel(look, seen(u, v)); }));
		CPicture h(n, n);
		h.Paint(0, 0, n, n, [&](float u, float v) { return SRgba{height(u, v), 0, 0, 1}; });
		textures.push_back({name + "_normal.tga", h.NormalMap(strength, true, true), false});
		textures.push_back({name + "_specular.tga", CPicture(16, 16, {shine, shine, shine, 1}), false});
	};
	const SRgba iceDeep = SRgba::Hex(kIceDeep), iceLight = SRgba::Hex(kIceLight), snow = SRgba::Hex(0xFFFFFF);
	const SRgba snowShadow = SRgba::Hex(0xC9DDF2), sea = SRgba::Hex(kSeaShallow);
	withNormal("floe_ice", [&](float u, float v) {
		           const float f = Fbm(u, v, 4, 100);
		           const float drift = Smoothstep(0.55f, 0.7f, Fbm(u, v, 2, 200));
		           return iceDeep.Lerp(iceLight, 0.8f * f).Lerp(iceLight, drift * 0.6f);
	           },
	           [](float u, float v) { return Fbm(u, v, 8, 300) * 0.5f; }, 3.0f, 0.1f);
	withNormal("floe_rim", [&](float u, float v) {
		           // v runs down the lip, 0 at the floor's edge, 0.75 at the water line.
		           const float band = 0.5f + 0.5f * std::sin(v * kPi * 10 + 3 * Fbm(u, v, 2, 400));
		           const SRgba ice = iceDeep.Lerp(SRgba::Hex(0x6FAEDD), (0.4f + 0.6f * band) * Smoothstep(0.05f, 0.5f, v));
		           return ice.Lerp(sea, Smoothstep(0.66f, 0.82f, v));
	           },
	           [](float u, float v) { return 0.5f + 0.3f * std::sin(v * kPi * 10 + 3 * Fbm(u, v, 2, 400)); }, 4.0f, 0.3f);
	withNormal("floe_snow", [&](float u, float v) {
		           return snow.Lerp(snowShadow, 0.35f * Fbm(u, v, 4, 500));
	           },
	           [](float u, float v) { return Fbm(u, v, 8, 600) * 0.4f; }, 2.0f, 0.15f);
	withNormal("floe_block", [&](float u, float v) {
		           const float crack = 1 - Smoothstep(0.0f, 0.03f, std::fabs(Fbm(u, v, 2, 700) - 0.5f));
		           // Clear ice, a shade deeper than the floe so the blocks stand out on it.
		           return SRgba::Hex(0x9ACFF3).Lerp(SRgba::Hex(0x6FAEDD), 0.8f * Fbm(u, v, 4, 800)).Lerp(snow, 0.7f * crack);
	           },
	           [](float u, float v) { return 0.5f - 0.3f * (1 - Smoothstep(0.0f, 0.03f, std::fabs(Fbm(u, v, 2, 700) - 0.5f))); },
	           4.0f, 0.3f);
	// The sea bed: one colour per depth, along v.
	const SLook& bed = Look("sea_bed");
	STextureFile bedColour{"sea_bed_diffuse.tga", CPicture(16, 256), false};
	bedColour.Picture.Paint(0, 0, 16, 256, [&](float, float v) {
		const SRgba seen = SRgba::Hex(0x2A6E9E).Lerp(sea, Smoothstep(0.0f, 0.12f, v)).Lerp(SRgba::Hex(kSeaDeep),
		                                                                                Smoothstep(0.08f, 0.8f, v));
		return Texel(bed, seen);
	});
	textures.push_back(bedColour);
	textures.push_back({"sea_bed_normal.tga", CPicture(16, 16, {0.5f, 0.5f, 1.0f, 1}), false});
	textures.push_back({"sea_bed_specular.tga", CPicture(16, 16, {0, 0, 0, 1}), false});
	return world;
}

SZone CWorldBuilder::SeaBed() const
{
	// Flat under the whole floe just below the foot of the lip, then from the foot outwards
	// sinking fast and then slowly, to just inside the water plane's edge. Under the floe it
	// closes the ice from below: the refracted view, cut at the water line, looks onto it
	// instead of into the floe's hollow. Its texture's v is the depth below the lip's foot.
	const float top = m_fRimDepth + 0.75f + 0.05f;
	const float kUnder = 0.04f;  // the part of the rows under the floe
	auto at = [&](float u, float v) {
		const float a = 360.0f * u;
		const float r0 = EdgeRadius(a) + m_fRimReach - 0.3f;
		if (v < kUnder)
			return mxCVector3(r0 * v / kUnder * std::sin(a * kDeg), -top, r0 * v / kUnder * std::cos(a * kDeg));
		const float t = (v - kUnder) / (1 - kUnder);
		const float r = r0 + (kSeaBedRadius - r0) * t * t;
		const float depth = top + kSeaBedFall * (1 - std::exp(-(r - r0) / 25.0f));
		return mxCVector3(r * std::sin(a * kDeg), -depth, r * std::cos(a * kDeg));
	};
	SPartGeometry g = CShapeBuilder::Grid(
	    kSegmentsPerTurn, 26, [&](float u, float v) { return Numeric(at, u, v, {0, 1, 0}); }, {});
	for (SVertex& v : g.Vertices)
		if (v.Position.y == -top)
			v.Normal = {0, 1, 0};
	for (SVertex& v : g.Vertices)
	{
		const float a = std::atan2(v.Position.x, v.Position.z);
		v.Uv0[0] = v.Uv1[0] = a * 8 / (2 * kPi);
		v.Uv0[1] = v.Uv1[1] = std::clamp((-v.Position.y - top) / kSeaBedFall, 0.0f, 1.0f);
		v.Weights[0] = 0;
		v.Bones[0] = 0;
	}
	SZone zone;
	zone.sName = "sea_bed";
	SMesh mesh;
	mesh.sName = "sea_bed";
	mesh.uFlags = SMesh::kDrawn;
	mesh.AddPart(Material("sea_bed"), g.Vertices, g.Faces);
	zone.Meshes.push_back(mesh);
	return zone;
}

SWorldData CWorldBuilder::Collision() const
{
	SWorldData world;
	SZone zone;
	zone.sName = "floor";
	auto floorAt = [&](float u, float v) {
		const float a = 360.0f * u;
		const float r = EdgeRadius(a) * v;
		return mxCVector3(r * std::sin(a * kDeg), 0, r * std::cos(a * kDeg));
	};
	SPartGeometry floor = CShapeBuilder::Grid(
	    kSegmentsPerTurn, 8, [&](float u, float v) { return Numeric(floorAt, u, v, {0, 1, 0}); }, {});
	for (SVertex& v : floor.Vertices)
	{
		v.Normal = {0, 1, 0};
		v.Weights[0] = 0;
	}
	SMesh mesh;
	mesh.sName = "floor";
	mesh.uFlags = SMesh::kCollision;
	SMaterial m;
	m.sName = "floor";
	m.uColour = 0xFF000000;
	// The engine's writer makes the collision triangles and the split tree from these faces.
	mesh.AddPart(m, floor.Vertices, floor.Faces);
	zone.Meshes.push_back(mesh);
	world.Zones.push_back(zone);
	world.FinishBounds(1.0f);
	return world;
}
