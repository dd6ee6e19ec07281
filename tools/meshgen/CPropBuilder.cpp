// CPropBuilder.cpp -- modelling and painting of the game's props.
#include "tools/meshgen/CPropBuilder.h"

#include "tools/meshgen/CShapeBuilder.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr float kPi = 3.14159265358979f;
	constexpr float kFishScale = 1.5f;
	constexpr float kFishHalfWidth = 0.2f;
	constexpr float kFishHalfHeight = 0.23f;

	SMaterial Material(const std::string& name, const std::string& colour, const std::string& normal,
	                   const std::string& specular)
	{
		SMaterial m;
		m.sName = name;
		m.sColourMap = colour;
		m.sNormalMap = normal;
		m.sSpecularMap = specular;
		m.uColour = 0xFF000000;  // added to the texture colour by the game's effect
		return m;
	}

	STextureFile Flat(const std::string& name, int size, SRgba colour)
	{
		return {name, CPicture(size, size, colour), false};
	}

	mxCMatrix Place(float rx, float ry, float rz, const mxCVector3& t)
	{
		mxCMatrix m;
		m.RotationXYZTranslation(rx, ry, rz, t);
		return m;
	}

	// Small deterministic generator for the twig layout.
	struct SRandom
	{
		uint32_t s;
		float Next()
		{
			s = s * 1664525u + 1013904223u;
			return (s >> 8) / float(1 << 24);
		}
		float Range(float a, float b) { return a + (b - a) * Next(); }
	};

	SMesh OneMesh(const std::string& name, const SMaterial& m, const SPartGeometry& g, uint32_t node = 0)
	{
		SMesh mesh;
		mesh.sName = name;
		mesh.uNode = node;
		mesh.AddPart(m, g.Vertices, g.Faces);
		return mesh;
	}
}

SBuiltModel CPropBuilder::Egg()
{
	SBuiltModel out;
	std::vector<std::pair<float, float>> profile;
	for (int i = 0; i <= 20; ++i)
	{
		const float a = -kPi * 0.5f + kPi * i / 20;
		const float y = kEggHalfLength * std::sin(a);
		// Fuller below the middle, narrower at the top: an egg, not an ellipsoid.
		const float r = kEggRadius * std::cos(a) * (1.0f - 0.1f * std::sin(a)) / 1.0f;
		profile.push_back({std::max(0.0f, r), y});
	}
	SPartGeometry g = CShapeBuilder::Lathe(profile, 24, {0, 0, 1, 1});
	CShapeBuilder::Unskinned(g);
	out.Model.Nodes.push_back({"Egg", 0xFFFFFFFF, mxCMatrix::Identity()});
	out.Model.Meshes.push_back(OneMesh("egg", Material("egg", "egg_diffuse.tga", "egg_normal.tga", "egg_specular.tga"), g));

	CPicture colour(128, 128), height(128, 128, {0.5f, 0.5f, 0.5f, 1});
	const SRgba cream = SRgba::Hex(0xFFF0D2), speck = SRgba::Hex(0xC9A77A);
	for (int y = 0; y < 128; ++y)
		for (int x = 0; x < 128; ++x)
		{
			const float n = ValueNoise(x / 3.0f, y / 3.0f, 5, 128 / 3);
			const float s = Smoothstep(0.78f, 0.86f, n);
			colour.At(x, y) = cream.Scaled(1.04f - 0.1f * y / 128.0f).Lerp(speck, 0.35f * s);
			height.At(x, y).r = 0.5f - 0.2f * s;
		}
	out.Textures.push_back({"egg_diffuse.tga", colour, false});
	out.Textures.push_back({"egg_normal.tga", height.NormalMap(2.0f, true), false});
	out.Textures.push_back(Flat("egg_specular.tga", 16, {0.55f, 0.55f, 0.55f, 1}));
	return out;
}

SBuiltModel CPropBuilder::Nest()
{
	SBuiltModel out;
	SModelData& m = out.Model;
	// The egg pile: seven on the bottom, four in the hollows above, one on top.
	struct SSlot
	{
		float r, angle, y, tilt;
	};
	std::vector<SSlot> slots = {{0, 0, 0.43f, 0}};
	for (int i = 0; i < 6; ++i)
		slots.push_back({0.50f, i * 60.0f, 0.45f, 14});
	for (int i = 0; i < 4; ++i)
		slots.push_back({0.27f, 30 + i * 90.0f, 0.90f, 10});
	slots.push_back({0, 0, 1.33f, 0});
	for (int i = 0; i < kNestEggs; ++i)
	{
		const SSlot& s = slots[i];
		const float a = s.angle * kPi / 180;
		char name[16];
		std::snprintf(name, sizeof name, "Egg%02d", i + 1);
		// Outer eggs lean outwards, as eggs in a heap do.
		m.Nodes.push_back({name, 0xFFFFFFFF,
		                   Place(s.tilt * std::cos(a), 0, -s.tilt * std::sin(a), {s.r * std::sin(a), s.y, s.r * std::cos(a)})});
	}
	m.Nodes.push_back({"Nest", 0xFFFFFFFF, mxCMatrix::Identity()});
	m.BonesForAllNodes();
	const uint8_t nestBone = uint8_t(kNestEggs);

	// A shallow bowl of woven twigs: a lathe for the floor and a ring of rounded sticks.
	SPartGeometry g = CShapeBuilder::Lathe(
	    {{0.0f, 0.06f}, {0.6f, 0.07f}, {0.85f, 0.1f}, {1.0f, 0.2f}, {1.05f, 0.3f}, {0.95f, 0.36f}, {0.8f, 0.3f}, {0.7f, 0.14f}, {0.0f, 0.12f}}, 32,
	    {0, 0, 1, 0.5f});
	SRandom rnd{12345};
	for (int layer = 0; layer < 3; ++layer)
		for (int i = 0; i < 22; ++i)
		{
			const float a = (i + rnd.Range(0, 0.6f)) * 360.0f / 22;
			const float rad = 0.88f + 0.07f * layer + rnd.Range(-0.04f, 0.04f);
			const float ar = a * kPi / 180;
			SPartGeometry twig = CShapeBuilder::Ellipsoid(0.04f, 0.04f, rnd.Range(0.28f, 0.4f), 8, 4, {0, 0.5f, 1, 1});
			CShapeBuilder::Transform(twig, Place(rnd.Range(-12, 12), a + 90 + rnd.Range(-20, 20), 0,
			                                     {rad * std::sin(ar), 0.13f + 0.08f * layer, rad * std::cos(ar)}));
			g.Append(twig);
		}
	CShapeBuilder::Skin(g, CShapeBuilder::Rigid(nestBone));
	m.Meshes.push_back(OneMesh("nest", Material("nest", "nest_diffuse.tga", "nest_normal.tga", "nest_specular.tga"), g,
	                           uint32_t(kNestEggs)));

	CPicture colour(256, 256), height(256, 256);
	for (int y = 0; y < 256; ++y)
		for (int x = 0; x < 256; ++x)
		{
			// Lengthwise grain: the twigs run along u in both halves of the picture.
			const float grain = ValueNoise(x / 24.0f, y / 2.0f, 9, 256 / 24);
			const float knot = ValueNoise(x / 6.0f, y / 6.0f, 3, 256 / 6);
			const float h = 0.6f * grain + 0.4f * knot;
			colour.At(x, y) = SRgba::Hex(0x6B4423).Lerp(SRgba::Hex(0xA97B4F), h).Scaled(y < 128 ? 0.8f : 1.0f);
			height.At(x, y).r = h;
		}
	out.Textures.push_back({"nest_diffuse.tga", colour, false});
	out.Textures.push_back({"nest_normal.tga", height.NormalMap(4.0f, true), false});
	out.Textures.push_back(Flat("nest_specular.tga", 16, {0.12f, 0.12f, 0.12f, 1}));
	return out;
}

SBuiltModel CPropBuilder::Fish(const SModelData& skeleton)
{
	SBuiltModel out;
	out.Model = skeleton;
	auto bone = [&](const char* n) { return uint8_t(out.Model.FindNode(n)); };
	const uint8_t head = bone("Head"), body = bone("Body"), tail = bone("Tail"), fin = bone("TailFin");

	// Body: a plump ellipsoid along z, a little squeezed sideways and tapering to the tail.
	SPartGeometry g = CShapeBuilder::Grid(28, 18, [](float u, float v) {
		const float phi = (u - 0.5f) * 2 * kPi, th = v * kPi;
		const float z = 0.36f * std::cos(th);  // v = 0 at the nose
		const float taper = 1.0f - 0.45f * Smoothstep(0.1f, -0.36f, z);
		const float r = std::sin(th) * taper;
		CShapeBuilder::SSample s;
		s.P = {kFishHalfWidth * r * std::sin(phi), 0.22f + kFishHalfHeight * r * std::cos(phi), z + 0.02f};
		s.N = {std::sin(phi) * std::sin(th) / kFishHalfWidth, std::cos(phi) * std::sin(th) / kFishHalfHeight, std::cos(th) / 0.36f};
		s.T = {std::cos(phi), -std::sin(phi), 0};
		return s;
	}, {0, 0, 1, 0.75f});
	SPartGeometry tailFin = CShapeBuilder::Ellipsoid(0.025f, 0.2f, 0.13f, 12, 8, {0.05f, 0.8f, 0.2f, 0.95f});
	CShapeBuilder::Transform(tailFin, Place(0, 0, 0, {0, 0.22f, -0.45f}));
	SPartGeometry dorsal = CShapeBuilder::Ellipsoid(0.018f, 0.08f, 0.14f, 10, 6, {0.05f, 0.8f, 0.2f, 0.95f});
	CShapeBuilder::Transform(dorsal, Place(-10, 0, 0, {0, 0.22f + kFishHalfHeight, -0.02f}));
	SPartGeometry eyes;
	for (int side = -1; side <= 1; side += 2)
	{
		SPartGeometry white = CShapeBuilder::Ellipsoid(0.012f, 0.045f, 0.045f, 10, 8, {0.3f, 0.8f, 0.45f, 0.95f});
		CShapeBuilder::Transform(white, Place(0, 0, 0, {side * (kFishHalfWidth * 0.87f + 0.004f), 0.28f, 0.2f}));
		SPartGeometry pupil = CShapeBuilder::Ellipsoid(0.01f, 0.024f, 0.024f, 8, 6, {0.55f, 0.8f, 0.7f, 0.95f});
		CShapeBuilder::Transform(pupil, Place(0, 0, 0, {side * (kFishHalfWidth * 0.87f + 0.016f), 0.285f, 0.21f}));
		eyes.Append(white);
		eyes.Append(pupil);
	}
	CShapeBuilder::Skin(g, [=](SVertex& v) {
		const float z = v.Position.z;
		const float wHead = Smoothstep(0.05f, 0.2f, z), wTail = Smoothstep(-0.05f, -0.3f, z);
		CShapeBuilder::SetWeights(v, {{head, wHead}, {tail, wTail}, {body, std::max(0.0f, 1 - wHead - wTail)}});
	});
	CShapeBuilder::Skin(tailFin, CShapeBuilder::Rigid(fin));
	CShapeBuilder::Skin(dorsal, CShapeBuilder::Rigid(body));
	CShapeBuilder::Skin(eyes, CShapeBuilder::Rigid(head));
	g.Append(tailFin);
	g.Append(dorsal);
	g.Append(eyes);
	// Chunky: the whole fish at half as large again as it is drawn above (the skeleton in
	// fish_skeleton.txt is given at this size already).
	mxCMatrix grow;
	grow.Scaling(kFishScale, kFishScale, kFishScale);
	CShapeBuilder::Transform(g, grow);
	out.Model.Meshes.push_back(OneMesh("fish", Material("fish", "fish_diffuse.tga", "fish_normal.tga", "fish_specular.tga"), g));

	CPicture colour(256, 256), height(256, 256, {0.5f, 0.5f, 0.5f, 1}), specular(256, 256, {0.6f, 0.6f, 0.6f, 1});
	const SRgba orange = SRgba::Hex(0xFF8A1F), silver = SRgba::Hex(0xDCE4EC), stripe = SRgba::Hex(0xFFFFFF);
	colour.Paint(0, 0, 256, 192, [&](float u, float v) {
		// u goes round the body (0.5 on top), v from nose to tail.
		const float top = std::cos((u - 0.5f) * 2 * kPi);
		// Orange along the back, silver flanks that the steep camera still sees.
		SRgba c = silver.Lerp(orange, Smoothstep(0.25f, 0.6f, top));
		const float band = std::fabs(std::fmod(v * 5.0f + 0.25f, 1.0f) - 0.5f);
		if (v > 0.3f && v < 0.8f && band < 0.06f && top > -0.2f)
			c = stripe;
		// Scales: a faint scallop pattern in the height map, shining on the silver.
		return c;
	});
	for (int y = 0; y < 192; ++y)
		for (int x = 0; x < 256; ++x)
			height.At(x, y).r = 0.5f + 0.2f * std::fabs(std::sin(x * 0.35f + (y / 6 % 2) * 1.5f)) * std::fabs(std::sin(y * 0.5f));
	colour.Paint(0, 192, 256, 256, [&](float u, float) {
		return u < 0.27f ? orange.Scaled(0.9f) : u < 0.5f ? SRgba::Hex(0xFFFFFF) : SRgba::Hex(0x101018);
	});
	out.Textures.push_back({"fish_diffuse.tga", colour, false});
	out.Textures.push_back({"fish_normal.tga", height.NormalMap(2.0f, true), false});
	out.Textures.push_back({"fish_specular.tga", specular, false});
	return out;
}

SBuiltModel CPropBuilder::Skydome()
{
	SBuiltModel out;
	out.Model.Nodes.push_back({"Skydome", 0xFFFFFFFF, mxCMatrix::Identity()});
	// Seen from inside: faces turn to the centre. The normals lean down as well, away from
	// the sun high above, so the sun adds nothing and the dome shows its painted colours
	// under the full ambient light it is drawn with. v runs from the top of the band down.
	auto dome = [](float radius, float highest, float lowest) {
		return [=](float u, float v) {
			const float phi = (u - 0.5f) * 2 * kPi;
			const float el = highest - v * (highest - lowest);  // elevation
			CShapeBuilder::SSample s;
			const mxCVector3 d(std::cos(el) * std::sin(phi), std::sin(el), std::cos(el) * std::cos(phi));
			s.P = {d.x * radius, d.y * radius, d.z * radius};
			s.N = {-d.x, -d.y - 1.5f, -d.z};
			s.T = {std::cos(phi), 0, -std::sin(phi)};
			return s;
		};
	};
	// Mesh 0, the one the game scrolls along u: the sky from the zenith to just below the
	// horizon, its gradient and clouds in one opaque picture repeated kSkyRepeats times round.
	SPartGeometry sky = CShapeBuilder::Grid(48, 14, dome(360.0f, kPi * 0.5f, -0.02f), {0, 0, float(kSkyRepeats), 1});
	// Mesh 1 behind it: a band from above the horizon down under it, where the water plane
	// ends short of the dome; it carries the sea on to the horizon.
	SPartGeometry band = CShapeBuilder::Grid(48, 6, dome(380.0f, 0.12f, -0.35f), {0, 0, 1, 1});
	CShapeBuilder::Unskinned(sky);
	CShapeBuilder::Unskinned(band);
	out.Model.Meshes.push_back(OneMesh("sky", Material("sky", "sky_diffuse.tga", "sky_normal.tga", "sky_specular.tga"), sky));
	out.Model.Meshes.push_back(
	    OneMesh("horizon", Material("horizon", "sky_horizon.tga", "sky_normal.tga", "sky_specular.tga"), band));

	const SRgba zenith = SRgba::Hex(kSkyZenith), horizon = SRgba::Hex(kSkyHorizon);
	CPicture skyPic(kSkyWidth, 256);
	skyPic.Paint(0, 0, kSkyWidth, 256, [&](float u, float v) {
		// Deep blue most of the way down, lightening quickly towards the horizon.
		const SRgba air = zenith.Lerp(horizon, std::pow(v, 1.7f));
		// Clouds: value noise whose lattice repeats along u, so the picture wraps without a seam.
		float n = 0;
		for (int o = 0; o < 4; ++o)
		{
			const int f = 6 << o;
			n += ValueNoise(u * f, v * 3.0f * float(1 << o), 21 + o, f) / float(1 << o);
		}
		n /= 1.875f;
		// Few near the zenith (where the dome's columns meet) and thin at the horizon.
		const float band = Smoothstep(0.15f, 0.45f, v) * (1 - Smoothstep(0.85f, 1.0f, v));
		// Soft and thin: the sea mirrors the sky, and dense clouds there would hide its blue.
		const float cover = Smoothstep(0.55f, 0.8f, n) * band;
		// Bright tops, blue-grey undersides.
		const SRgba cloud = SRgba::Hex(0xC9DDF2).Lerp(SRgba::Hex(0xFFFFFF), Smoothstep(0.52f, 0.8f, n));
		return air.Lerp(cloud, 0.7f * cover);
	});
	CPicture bandPic(16, 128);
	bandPic.Paint(0, 0, 16, 128, [&](float, float v) {
		// The horizon lies at 0.12 / 0.47 of the way down; haze there, the sea below it.
		const float h = 0.12f / 0.47f;
		if (v < h)
			return horizon.Lerp(SRgba::Hex(0xC9E6FF), Smoothstep(0.0f, h, v));
		return SRgba::Hex(0x9CC9EA).Lerp(SRgba::Hex(0x1E5A8C), Smoothstep(h, h + 0.25f, v));
	});
	out.Textures.push_back({"sky_diffuse.tga", skyPic, false});
	out.Textures.push_back({"sky_horizon.tga", bandPic, false});
	out.Textures.push_back(Flat("sky_normal.tga", 16, {0.5f, 0.5f, 1.0f, 1}));
	out.Textures.push_back(Flat("sky_specular.tga", 16, {0, 0, 0, 1}));
	return out;
}

SBuiltModel CPropBuilder::Water()
{
	SBuiltModel out;
	out.Model.Nodes.push_back({"Water", 0xFFFFFFFF, mxCMatrix::Identity()});
	const float half = 340.0f;
	SPartGeometry g = CShapeBuilder::Grid(32, 32, [=](float u, float v) {
		CShapeBuilder::SSample s;
		s.P = {(u - 0.5f) * 2 * half, 0, (0.5f - v) * 2 * half};
		s.N = {0, 1, 0};
		s.T = {1, 0, 0};
		return s;
	}, {0, 0, 1, 1});
	CShapeBuilder::Unskinned(g);
	SMaterial m = Material("water", "water_diffuse.tga", "water_normal.tga", "water_specular.tga");
	out.Model.Meshes.push_back(OneMesh("water", m, g));

	// The water's effect repeats this normal map fifty times across the plane, in two
	// layers, the second with u and v swapped: it must tile both ways. Every term repeats a
	// whole number of times across the picture.
	CPicture height(kWaterNormalSize, kWaterNormalSize);
	height.Paint(0, 0, kWaterNormalSize, kWaterNormalSize, [](float u, float v) {
		float h = 0;
		for (int o = 0; o < 3; ++o)
		{
			const int f = 4 << o;
			h += ValueNoise(u * f, v * f, 40 + o, f) / float(1 << o);
		}
		// Long, soft swells across the noise.
		h += 0.3f * std::sin((u * 3 + v * 2) * 2 * kPi) + 0.15f * std::sin((u * -2 + v * 5) * 2 * kPi);
		return SRgba{h * 0.5f, 0, 0, 1};
	});
	out.Textures.push_back({"water_normal.tga", height.NormalMap(kWaterRipple, true, true), false});
	CPicture sea(64, 64);
	sea.Paint(0, 0, 64, 64, [](float, float v) { return SRgba::Hex(0x1E5A8C).Lerp(SRgba::Hex(0x0B2A4A), v); });
	out.Textures.push_back({"water_diffuse.tga", sea, false});
	out.Textures.push_back(Flat("water_specular.tga", 16, {0.8f, 0.8f, 0.8f, 1}));
	return out;
}

std::vector<STextureFile> CPropBuilder::PlayerTextures()
{
	std::vector<STextureFile> out;
	const uint32_t tints[4] = {0xFF0000, 0x0000FF, 0xFFFF00, 0x00FF00};
	for (int n = 1; n <= 4; ++n)
	{
		CPicture colour(256, 256), specular(256, 256);
		const SRgba tint = SRgba::Hex(tints[n - 1]);
		colour.Paint(0, 0, 256, 256, [&](float u, float v) {
			// Grey granite with a wash of the player's colour, tiling in both directions.
			float g = 0;
			for (int o = 0; o < 4; ++o)
				g += ValueNoise(u * (8 << o), v * (8 << o), 60 + o, 8 << o) / float(1 << o);
			g /= 1.875f;
			const float crack = Smoothstep(0.47f, 0.5f, ValueNoise(u * 12, v * 12, 77, 12)) *
			                    (1 - Smoothstep(0.5f, 0.53f, ValueNoise(u * 12, v * 12, 77, 12)));
			return SRgba::Hex(0x6E7378).Lerp(SRgba::Hex(0xA7ADB2), g).Lerp(tint, 0.18f).Scaled(1 - 0.35f * crack);
		});
		specular.Paint(0, 0, 256, 256, [](float u, float v) {
			const float s = 0.1f + 0.25f * ValueNoise(u * 32, v * 32, 88, 32);
			return SRgba{s, s, s, 1};
		});
		out.push_back({"Pickup_rock" + std::to_string(n) + "_diffuse.tga", colour, false});
		out.push_back({"Pickup_rock" + std::to_string(n) + "_specular.tga", specular, false});
	}
	// The ground marker: a white ring the game tints per player, clear in the middle.
	CPicture marker(128, 128);
	marker.Paint(0, 0, 128, 128, [](float u, float v) {
		const float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
		const float ring = Smoothstep(0.62f, 0.68f, r) * (1 - Smoothstep(0.9f, 0.96f, r));
		return SRgba{1, 1, 1, ring + 0.25f * (1 - Smoothstep(0.6f, 0.66f, r))};
	});
	out.push_back({"playermarker.tga", marker, true});
	// Each player's own ring: the same ring broken by as many gaps as the player's number,
	// so that players are told apart without telling their colours apart.
	for (int n = 1; n <= 4; ++n)
	{
		CPicture numbered(128, 128);
		numbered.Paint(0, 0, 128, 128, [n](float u, float v) {
			const float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
			const float ring = Smoothstep(0.62f, 0.68f, r) * (1 - Smoothstep(0.9f, 0.96f, r));
			// Angle from the top, in turns; gaps centred on n evenly spaced directions.
			float turn = std::atan2(u - 0.5f, 0.5f - v) / 6.2831853f;
			if (turn < 0)
				turn += 1;
			const float slot = turn * float(n);
			const float fromGap = std::fabs(slot - std::round(slot)) / float(n);  // turns to the nearest gap
			const float open = Smoothstep(0.045f, 0.06f, fromGap);
			return SRgba{1, 1, 1, ring * open + 0.25f * (1 - Smoothstep(0.6f, 0.66f, r))};
		});
		out.push_back({"playermarker" + std::to_string(n) + ".tga", numbered, true});
	}
	return out;
}
