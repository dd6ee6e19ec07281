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

	SMaterial Material(const std::string& name)
	{
		SMaterial m;
		m.sName = name;
		m.sColourMap = name + "_diffuse.tga";
		m.sNormalMap = name + "_normal.tga";
		m.sSpecularMap = name + "_specular.tga";
		m.uColour = 0xFF000000;
		return m;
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
	world.FinishBounds(2.0f);

	// Textures: cold blues and whites, one soft variation each, tiling.
	const int n = 256;
	auto withNormal = [&](STextureFile colour, const std::function<float(float, float)>& height, float strength,
	                      float shine) {
		const std::string base = colour.sName.substr(0, colour.sName.size() - std::string("_diffuse.tga").size());
		textures.push_back(colour);
		CPicture h(n, n);
		h.Paint(0, 0, n, n, [&](float u, float v) { return SRgba{height(u, v), 0, 0, 1}; });
		textures.push_back({base + "_normal.tga", h.NormalMap(strength, true), false});
		textures.push_back({base + "_specular.tga", CPicture(16, 16, {shine, shine, shine, 1}), false});
	};
	withNormal(Picture("floe_ice_diffuse.tga", n, [](float u, float v) {
		           const float f = Fbm(u, v, 4, 100);
		           const float snow = Smoothstep(0.55f, 0.7f, Fbm(u, v, 2, 200));
		           return SRgba::Hex(0xA9D6F5).Lerp(SRgba::Hex(0xDDEFFF), f).Lerp(SRgba::Hex(0xFFFFFF), snow * 0.8f);
	           }),
	           [](float u, float v) { return Fbm(u, v, 8, 300) * 0.5f; }, 3.0f, 0.45f);
	withNormal(Picture("floe_rim_diffuse.tga", n, [](float u, float v) {
		           const float band = 0.5f + 0.5f * std::sin(v * kPi * 10 + 3 * Fbm(u, v, 2, 400));
		           return SRgba::Hex(0x8FC6EE).Lerp(SRgba::Hex(0x5E9FD1), band * 0.6f + 0.4f * v);
	           }),
	           [](float u, float v) { return 0.5f + 0.3f * std::sin(v * kPi * 10 + 3 * Fbm(u, v, 2, 400)); }, 4.0f, 0.5f);
	withNormal(Picture("floe_snow_diffuse.tga", n, [](float u, float v) {
		           return SRgba::Hex(0xFFFFFF).Lerp(SRgba::Hex(0xC9DDF2), 0.6f * Fbm(u, v, 4, 500));
	           }),
	           [](float u, float v) { return Fbm(u, v, 8, 600) * 0.4f; }, 2.0f, 0.2f);
	withNormal(Picture("floe_block_diffuse.tga", n, [](float u, float v) {
		           const float crack = 1 - Smoothstep(0.0f, 0.03f, std::fabs(Fbm(u, v, 2, 700) - 0.5f));
		           return SRgba::Hex(0xBFE4FA).Lerp(SRgba::Hex(0x7DBDE8), 0.5f * Fbm(u, v, 4, 800)).Lerp(SRgba::Hex(0xFFFFFF), crack);
	           }),
	           [](float u, float v) { return 0.5f - 0.3f * (1 - Smoothstep(0.0f, 0.03f, std::fabs(Fbm(u, v, 2, 700) - 0.5f))); },
	           4.0f, 0.8f);
	return world;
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
