// CPenguinBuilder.cpp -- modelling, skinning and painting of the penguin characters.
//
// Index:
//   sources         skeleton and character list
//   body            the signed-distance body, sampled on a (u, v) grid that is also its atlas
//   parts           tail, flippers, feet, beak, eyes
//   accessories     the eight head and neck pieces
//   textures        the atlas: body region on top, colour swatches below
#include "tools/meshgen/CPenguinBuilder.h"

#include "tools/meshgen/CSourceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
	constexpr float kPi = 3.14159265358979f;

	// Swatches of the atlas, each a 64-texel square below the body region.
	enum ESwatch
	{
		// The order is shared with the paints table in Textures, and Swatch turns the number into
		// a place, eight to a row. A new swatch needs its paint at the same position.
		kOrange,
		kEyeWhite,
		kPupil,
		kBack,
		kFlipper,
		kAcc1,
		kAcc2,
		kAcc3,
		kAccStripes,  // C1 and C2 stripes across u
		kAccDots,     // C1 with C2 dots
		kAccBand,     // C1 with a C2 stripe along v
		kLens,
		kSwatchCount
	};

	// An estimate of the signed distance: negative inside, zero on the surface. With radii (2, 1,
	// 1) and a point 4 along x, k0 is 2 and k1 is 1, which gives 2. At the centre k1 is zero, so
	// the smallest radius is returned as a negative depth instead.
	float EllipsoidDistance(const mxCVector3& p, const mxCVector3& c, const mxCVector3& r)
	{
		const float x = (p.x - c.x) / r.x, y = (p.y - c.y) / r.y, z = (p.z - c.z) / r.z;
		const float k0 = std::sqrt(x * x + y * y + z * z);
		const float x2 = x / r.x, y2 = y / r.y, z2 = z / r.z;
		const float k1 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
		return k1 > 1e-9f ? k0 * (k0 - 1.0f) / k1 : -std::min({r.x, r.y, r.z});
	}

	// The smaller of two distances with a rounded joint. When they differ by k or more it is the
	// plain minimum; when they are equal it lies k / 4 lower, which swells the surface where two
	// bodies meet.
	float SmoothMin(float a, float b, float k)
	{
		const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
		return b + (a - b) * h - k * h * (1.0f - h);
	}

	mxCVector3 Sub(const mxCVector3& a, const mxCVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
	mxCVector3 Add(const mxCVector3& a, const mxCVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
	mxCVector3 Mul(const mxCVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
	float Dot(const mxCVector3& a, const mxCVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
	mxCVector3 Cross(const mxCVector3& a, const mxCVector3& b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
	}
	// A vector with no length has no direction, so it gives straight up instead of dividing by
	// zero.
	mxCVector3 Norm(const mxCVector3& a)
	{
		const float l = std::sqrt(Dot(a, a));
		return l > 1e-9f ? Mul(a, 1.0f / l) : mxCVector3(0, 1, 0);
	}

	// A rigid frame whose z axis looks along dir, y as close to up as it can be, at pos.
	mxCMatrix LookFrame(const mxCVector3& pos, const mxCVector3& dir, const mxCVector3& up = {0, 1, 0})
	{
		const mxCVector3 z = Norm(dir);
		mxCVector3 x = Cross(up, z);
		// When dir runs along up the cross product vanishes, so the side axis is taken from the x
		// axis instead.
		if (Dot(x, x) < 1e-8f)
			x = Cross({1, 0, 0}, z);
		x = Norm(x);
		// Already of unit length, because z and x are unit vectors at right angles.
		const mxCVector3 y = Cross(z, x);
		mxCMatrix m = mxCMatrix::Identity();
		// The axes are the rows, so in a product of matrices the left one acts first. The
		// placements in AddAccessory depend on this.
		m.SetRow(0, x);
		m.SetRow(1, y);
		m.SetRow(2, z);
		m.SetTranslation(pos);
		return m;
	}

	// Angles are in degrees; the rotation acts about the part's own origin, and then t moves it
	// into place.
	mxCMatrix Place(float rx, float ry, float rz, const mxCVector3& t)
	{
		mxCMatrix m;
		m.RotationXYZTranslation(rx, ry, rz, t);
		return m;
	}

	// BodyDistance shapes the head from these, and Build and AddAccessory aim the eyes and the
	// glasses with them. The eye positions themselves come from the skeleton, so a change here has
	// to be matched there.
	const mxCVector3 kHeadCentre(0, 0.93f, 0.02f);
	const mxCVector3 kHeadRadii(0.255f, 0.245f, 0.25f);
	const mxCVector3 kBellyCentre(0, 0.44f, 0.0f);
	const mxCVector3 kBellyRadii(0.40f, 0.41f, 0.37f);
}

// --- sources ------------------------------------------------------------------------------------

bool CPenguinBuilder::LoadSkeleton(const std::string& path)
{
	CSourceText src;
	if (!src.Load(path))
		return false;
	// The old skeleton is dropped only once the file could be read.
	m_Skeleton = {};
	// Bind frames in model space, one for each accepted node and with the same index as in Nodes.
	// A rejected line adds to neither list, so the two stay in step.
	std::vector<mxCMatrix> worlds;
	for (const auto& line : src.Lines())
	{
		if (line.Words[0] != "node" || line.Words.size() < 6 || !line.IsNumber(3) || !line.IsNumber(5))
		{
			// Counts the error and goes on, so one run reports all the bad lines; the count makes
			// the result false at the end.
			src.Fail(line, "expected: node NAME PARENT X Y Z [ROLL]");
			continue;
		}
		SNode node;
		node.sName = line.Words[1];
		if (line.Words[2] != "-")
		{
			// Searches only nodes accepted so far, so a parent always has a lower index than its
			// child and its bind frame is already in worlds.
			node.uParent = m_Skeleton.FindNode(line.Words[2]);
			if (node.uParent == 0xFFFFFFFF)
			{
				src.Fail(line, "parent " + line.Words[2] + " is not defined above");
				continue;
			}
		}
		mxCMatrix world;
		world.RotationZ(line.Float(6));
		world.SetTranslation({line.Float(3), line.Float(4), line.Float(5)});
		if (node.uParent == 0xFFFFFFFF)
			node.Local = world;
		else
		{
			// The file gives positions in model space, while a node stores its frame relative to
			// its parent, so that Local times the parent's frame gives world again. Without roll,
			// a child at height 0.9 under a parent at 0.5 gets 0.4.
			mxCMatrix inverseParent;
			inverseParent.Invert(worlds[node.uParent]);
			node.Local = world * inverseParent;
		}
		worlds.push_back(world);
		m_Skeleton.Nodes.push_back(node);
	}
	m_Skeleton.BonesForAllNodes();
	return src.Errors() == 0 && !m_Skeleton.Nodes.empty();
}

bool CPenguinBuilder::LoadCharacters(const std::string& path, std::vector<SCharacterDef>& out)
{
	CSourceText src;
	if (!src.Load(path))
		return false;
	out.clear();
	auto hex = [&](const CSourceText::SLine& line, size_t i) {
		char* end = nullptr;
		// A missing word leaves end null, and the test below then stops before it touches the
		// word. Too short a number or trailing characters are reported as well.
		const unsigned long v = i < line.Words.size() ? std::strtoul(line.Words[i].c_str(), &end, 16) : 0;
		if (!end || *end || line.Words[i].size() != 6)
			src.Fail(line, "expected a colour RRGGBB");
		return uint32_t(v);
	};
	// Has to match the names that AddAccessory compares with; a kind without a branch there would
	// give a character with no accessory.
	static const char* kinds[] = {"tophat", "scarf", "crown", "headband", "glasses", "bowtie", "viking", "flower"};
	for (const auto& line : src.Lines())
	{
		const std::string& key = line.Words[0];
		if (key == "character" && line.Words.size() == 2)
		{
			out.push_back({});
			out.back().sFolder = line.Words[1];
			continue;
		}
		// The keys below fill the last character, so there must be one before out.back() is used.
		if (out.empty())
		{
			src.Fail(line, "a character line must come first");
			continue;
		}
		// Taken anew for each line, because adding a character can move the others in memory.
		SCharacterDef& d = out.back();
		if (key == "name" && line.Words.size() >= 2)
			d.sName = line.Words[1];
		else if (key == "back")
			d.uBack = hex(line, 1);
		else if (key == "belly")
			d.uBelly = hex(line, 1);
		else if (key == "dance" && line.Words.size() == 2)
			d.sDance = line.Words[1];
		else if (key == "accessory" && line.Words.size() >= 4)
		{
			d.sAccessory = line.Words[1];
			if (std::find(std::begin(kinds), std::end(kinds), d.sAccessory) == std::end(kinds))
				src.Fail(line, "unknown accessory " + d.sAccessory);
			// The line needs at least two colours. The last one is repeated up to three, as
			// Textures reads three: FF0000 00FF00 gives 00FF00 as the third.
			for (size_t i = 2; i < line.Words.size(); ++i)
				d.AccessoryColours.push_back(hex(line, i));
			while (d.AccessoryColours.size() < 3)
				d.AccessoryColours.push_back(d.AccessoryColours.back());
		}
		else
			src.Fail(line, "unknown or incomplete line: " + key);
	}
	// Checked after the whole file, since the keys may come in any order. The back and belly
	// colours are not required; without a line they keep their initial value.
	for (const SCharacterDef& d : out)
		if (d.sName.empty() || d.sAccessory.empty() || d.sDance.empty())
		{
			std::fprintf(stderr, "%s: character %s needs a name, an accessory and a dance\n", path.c_str(),
			             d.sFolder.c_str());
			return false;
		}
	return src.Errors() == 0 && !out.empty();
}

// Build puts these names into the material, so the pictures have to be saved under the same ones:
// folder ice and kind normal give ice_normal.tga.
std::string CPenguinBuilder::TextureName(const SCharacterDef& def, const char* kind)
{
	return def.sFolder + "_" + kind + ".tga";
}

// Gives the node's index for use as a bone number in the weights, so bones have to be numbered
// like nodes. A missing name ends the program, as no penguin can be built without it. The result
// has 8 bits and AddAccessory uses 0xFF as a mark, so the skeleton must stay below 256 nodes.
uint8_t CPenguinBuilder::Bone(const char* name) const
{
	const uint32_t i = m_Skeleton.FindNode(name);
	if (i == 0xFFFFFFFF)
	{
		std::fprintf(stderr, "meshgen: the skeleton has no node %s\n", name);
		std::exit(1);
	}
	return uint8_t(i);
}

// Returns the inner 52 texels of the 64-texel square, leaving a border of 6 on each side that
// Textures fills with the edge colour. Swatch 8 starts the second row: its used part begins at x =
// 6, y = kBodyRows + 70.
SUvRect CPenguinBuilder::Swatch(int index) const
{
	const int col = index % 8, row = index / 8;
	const float x0 = col * 64 + 6, y0 = kBodyRows + row * 64 + 6;
	return {x0 / kAtlas, y0 / kAtlas, (x0 + 52) / kAtlas, (y0 + 52) / kAtlas};
}

// --- body ------------------------------------------------------------------------------------

float CPenguinBuilder::BodyDistance(const mxCVector3& p)
{
	// Belly and head melt into each other over 0.12, which forms the neck. Negative inside the
	// body.
	return SmoothMin(EllipsoidDistance(p, kBellyCentre, kBellyRadii), EllipsoidDistance(p, kHeadCentre, kHeadRadii),
	                 0.12f);
}

// Maps a grid point to the body's surface by following a ray from a point inside it. Build uses it
// for the mesh and Textures for the paint, so a texel's colour always fits the place where it
// shows. v runs from the top to the bottom, and u = 0.5 looks along +z, the front.
CShapeBuilder::SSample CPenguinBuilder::BodySample(float u, float v)
{
	const mxCVector3 c(0, 0.60f, 0.02f);
	const float theta = v * kPi, phi = (u - 0.5f) * 2 * kPi;
	const mxCVector3 d(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
	float lo = 0, hi = 1.2f;
	// Halves the interval between a point inside and one outside. This needs the surface to lie
	// within 1.2 of c and each ray to cross it once; 48 halvings go beyond what a float can
	// resolve.
	for (int i = 0; i < 48; ++i)
	{
		const float mid = 0.5f * (lo + hi);
		(BodyDistance(Add(c, Mul(d, mid))) < 0 ? lo : hi) = mid;
	}
	CShapeBuilder::SSample s;
	s.P = Add(c, Mul(d, 0.5f * (lo + hi)));
	const float e = 1e-3f;
	// The distance grows outwards, so its differences along the three axes give the outward
	// normal. Norm removes the length, so dividing by the step is not needed.
	s.N = Norm({BodyDistance(Add(s.P, {e, 0, 0})) - BodyDistance(Sub(s.P, {e, 0, 0})),
	            BodyDistance(Add(s.P, {0, e, 0})) - BodyDistance(Sub(s.P, {0, e, 0})),
	            BodyDistance(Add(s.P, {0, 0, e})) - BodyDistance(Sub(s.P, {0, 0, e}))});
	// The direction in which the surface point moves as u grows. It depends on phi alone, so it is
	// also defined at the poles, where the ring shrinks to a point.
	s.T = {std::cos(phi), 0, -std::sin(phi)};
	return s;
}

SModelData CPenguinBuilder::Build(const SCharacterDef& def) const
{
	// Starts as a copy of the skeleton, so nodes and bones keep the numbers that Bone returns. All
	// parts are gathered in one geometry and end up as one mesh with one material.
	SModelData model = m_Skeleton;
	SPartGeometry all;
	const uint8_t pelvis = Bone("Pelvis"), spine = Bone("Spine"), head = Bone("Head");

	SPartGeometry body = CShapeBuilder::Grid(48, 36, BodySample, {0, 0, 1, float(kBodyRows) / kAtlas});
	CShapeBuilder::Skin(body, [=](SVertex& v) {
		const float y = v.Position.y;
		// The two blends do not overlap, so the three weights add up to 1: up to 0.26 the pelvis
		// has it all, at 0.42 it shares half with the spine, from 0.58 to 0.72 the spine is alone,
		// and above 0.88 the head is. The max only catches rounding.
		const float wHead = Smoothstep(0.72f, 0.88f, y);
		const float wPelvis = 1.0f - Smoothstep(0.26f, 0.58f, y);
		CShapeBuilder::SetWeights(v, {{pelvis, wPelvis}, {head, wHead}, {spine, std::max(0.0f, 1 - wHead - wPelvis)}});
	});
	all.Append(body);

	// --- parts ---
	SPartGeometry tail = CShapeBuilder::Ellipsoid(0.10f, 0.035f, 0.10f, 12, 6, Swatch(kBack));
	CShapeBuilder::Transform(tail, Place(-20, 0, 0, {0, 0.12f, -0.31f}));
	CShapeBuilder::Skin(tail, CShapeBuilder::Rigid(Bone("Tail")));
	all.Append(tail);

	// Side -1 is the right half, at negative x; offsets and turns are multiplied by side to mirror
	// them.
	for (int side = -1; side <= 1; side += 2)
	{
		const bool right = side < 0;
		const uint8_t shoulder = Bone(right ? "R_Shoulder" : "L_Shoulder"), hand = Bone(right ? "R_Hand" : "L_Hand");
		const mxCVector3 top = m_Skeleton.BindWorld(shoulder).GetTranslation();
		const mxCVector3 tip = m_Skeleton.BindWorld(hand).GetTranslation();
		SPartGeometry flipper = CShapeBuilder::Ellipsoid(0.05f, 0.21f, 0.105f, 16, 12, Swatch(kFlipper));
		// Placed before it is skinned, because the weights below are worked out from positions in
		// model space.
		CShapeBuilder::Transform(flipper, Place(0, 0, side * 22.0f, {side * 0.40f, 0.52f, 0.0f}));
		CShapeBuilder::Skin(flipper, [=](SVertex& v) {
			const mxCVector3 axis = Sub(tip, top);
			// How far the vertex lies along the line from shoulder to hand, 0 to 1. The skeleton
			// must not put both at one point, as the length of that line is the divisor.
			const float t = std::clamp(Dot(Sub(v.Position, top), axis) / Dot(axis, axis), 0.0f, 1.0f);
			// At the shoulder end the spine holds half, so the flipper does not tear off the body;
			// at t = 0.1 it is down to a quarter. From 0.5 on the hand takes over. The ranges do
			// not meet, so the shoulder's remainder never goes negative.
			const float wHand = Smoothstep(0.5f, 1.0f, t), wSpine = 0.5f * (1 - Smoothstep(0.0f, 0.2f, t));
			CShapeBuilder::SetWeights(v, {{hand, wHand}, {spine, wSpine}, {shoulder, 1 - wHand - wSpine}});
		});
		all.Append(flipper);

		SPartGeometry foot = CShapeBuilder::Ellipsoid(0.10f, 0.035f, 0.16f, 16, 8, Swatch(kOrange));
		// The centre is as high as the foot's half height, 0.035, so the sole touches y = 0.
		CShapeBuilder::Transform(foot, Place(0, side * 12.0f, 0, {side * 0.15f, 0.035f, 0.16f}));
		CShapeBuilder::Skin(foot, CShapeBuilder::Rigid(Bone(right ? "R_Foot" : "L_Foot")));
		all.Append(foot);

		// Eyes face a little upward so that they read from the steep game camera.
		const uint32_t eyeNode = Bone(right ? "R_Eye" : "L_Eye");
		const mxCVector3 eye = m_Skeleton.BindWorld(eyeNode).GetTranslation();
		// The eye looks straight away from the head's centre, which follows the curve of the head
		// wherever the skeleton puts the eye.
		const mxCVector3 look = Norm(Sub(eye, kHeadCentre));
		SPartGeometry white = CShapeBuilder::Ellipsoid(0.078f, 0.092f, 0.04f, 14, 10, Swatch(kEyeWhite));
		CShapeBuilder::Transform(white, LookFrame(Sub(eye, Mul(look, 0.008f)), look));
		SPartGeometry pupil = CShapeBuilder::Ellipsoid(0.04f, 0.05f, 0.02f, 10, 8, Swatch(kPupil));
		// The pupil is turned a little towards the middle, down and forward, and set 0.03 out
		// along that line so that it stands out from the white.
		const mxCVector3 inward = Norm(Add(look, {-side * 0.25f, -0.05f, 0.25f}));
		CShapeBuilder::Transform(pupil, LookFrame(Add(eye, Mul(inward, 0.03f)), inward));
		// Joined before skinning, so white and pupil both hang on the eye's node and move as one.
		white.Append(pupil);
		CShapeBuilder::Skin(white, CShapeBuilder::Rigid(uint8_t(eyeNode)));
		all.Append(white);
	}

	SPartGeometry beak = CShapeBuilder::Ellipsoid(0.075f, 0.05f, 0.125f, 14, 10, Swatch(kOrange));
	CShapeBuilder::Transform(beak, Place(8, 0, 0, {0, 0.905f, 0.265f}));
	CShapeBuilder::Skin(beak, CShapeBuilder::Rigid(head));
	all.Append(beak);

	// Added to the same geometry as the body, so the accessory shares its atlas and material.
	AddAccessory(def, all);

	SMesh mesh;
	mesh.sName = def.sFolder;
	mesh.uNode = 0;
	mesh.uFlags = SMesh::kDrawn;
	SMaterial mat;
	mat.sName = def.sFolder + "_skin";
	// Must name the same three pictures that Textures paints, since all the coordinates above
	// point into that atlas.
	mat.sColourMap = TextureName(def, "diffuse");
	mat.sNormalMap = TextureName(def, "normal");
	mat.sSpecularMap = TextureName(def, "specular");
	mat.uColour = 0xFF000000;  // the effect adds the material colour to the texture's
	mesh.AddPart(mat, all.Vertices, all.Faces);
	model.Meshes.push_back(mesh);
	return model;
}

// --- accessories ------------------------------------------------------------------------------------

void CPenguinBuilder::AddAccessory(const SCharacterDef& def, SPartGeometry& out) const
{
	const uint8_t gear = Bone("Headgear"), head = Bone("Head"), spine = Bone("Spine");
	const std::string& kind = def.sAccessory;
	SPartGeometry acc;
	// Moves a finished part into place and adds it to the accessory. The part is passed by value,
	// so the caller's shape is not changed.
	auto add = [&](SPartGeometry part, const mxCMatrix& where) {
		CShapeBuilder::Transform(part, where);
		acc.Append(part);
	};
	// The one bone that carries the whole piece, unless a branch below picks another or sets 0xFF.
	uint8_t rigid = gear;

	if (kind == "tophat")
	{
		// The profile is a list of radius and height pairs, turned about the upright axis.
		add(CShapeBuilder::Lathe({{0.0f, -0.004f}, {0.30f, 0.0f}, {0.31f, 0.012f}, {0.31f, 0.012f}, {0.30f, 0.026f},
		                          {0.30f, 0.026f}, {0.17f, 0.03f}, {0.17f, 0.03f}, {0.165f, 0.30f}, {0.165f, 0.30f},
		                          {0.0f, 0.31f}},
		                         28, Swatch(kAcc1)),
		    Place(-10, 0, 8, {0.0f, 1.105f, 0.0f}));
		// The ribbon's radius of 0.176 is just larger than the hat's 0.17, so it lies outside it,
		// and the same placement keeps the two aligned.
		add(CShapeBuilder::Lathe({{0.176f, 0.035f}, {0.176f, 0.035f}, {0.174f, 0.10f}, {0.174f, 0.10f}}, 28,
		                         Swatch(kAcc2)),
		    Place(-10, 0, 8, {0.0f, 1.105f, 0.0f}));
	}
	else if (kind == "scarf")
	{
		add(CShapeBuilder::Torus(0.235f, 0.07f, 32, 10, Swatch(kAccStripes), 0.85f), Place(-6, 0, 0, {0, 0.775f, 0.0f}));
		add(CShapeBuilder::Ellipsoid(0.075f, 0.19f, 0.035f, 12, 10, Swatch(kAccStripes)),
		    Place(-15, 20, -12, {-0.13f, 0.60f, -0.30f}));
		add(CShapeBuilder::Ellipsoid(0.07f, 0.15f, 0.03f, 12, 10, Swatch(kAccStripes)),
		    Place(-20, -15, 18, {-0.02f, 0.63f, -0.33f}));
		rigid = 0xFF;  // blended below
	}
	else if (kind == "crown")
	{
		// Pieces are first placed relative to the crown's own origin, and this frame then carries
		// them all to the head together.
		const mxCMatrix at = Place(-8, 0, -6, {0.0f, 1.10f, 0.0f});
		add(CShapeBuilder::Lathe({{0.135f, 0.0f}, {0.165f, 0.0f}, {0.165f, 0.0f}, {0.18f, 0.12f}, {0.18f, 0.12f},
		                          {0.15f, 0.12f}, {0.15f, 0.12f}, {0.135f, 0.0f}},
		                         30, Swatch(kAcc1)),
		    at);
		for (int i = 0; i < 5; ++i)
		{
			// Five points evenly around the ring: i = 1 is at 72 degrees, x = 0.157 and z = 0.051.
			const float a = (i / 5.0f) * 2 * kPi;
			const mxCVector3 base(0.165f * std::sin(a), 0.11f, 0.165f * std::cos(a));
			// The spike starts at 0.11, a little below the rim at 0.12, so no gap shows. Its tip
			// ends at 0.22, where the bead below is set.
			add(CShapeBuilder::Lathe({{0.05f, 0.0f}, {0.05f, 0.0f}, {0.0f, 0.11f}}, 10, Swatch(kAcc1)),
			    Place(0, 0, 0, base) * at);
			add(CShapeBuilder::Ellipsoid(0.028f, 0.028f, 0.028f, 8, 6, Swatch(kAcc2)),
			    Place(0, 0, 0, {base.x, 0.225f, base.z}) * at);
			add(CShapeBuilder::Ellipsoid(0.03f, 0.03f, 0.018f, 8, 6, Swatch(kAcc2)),
			    LookFrame({0.178f * std::sin(a), 0.06f, 0.178f * std::cos(a)}, {std::sin(a), 0, std::cos(a)}) * at);
		}
	}
	else if (kind == "headband")
	{
		add(CShapeBuilder::Torus(0.238f, 0.042f, 32, 10, Swatch(kAccBand), 1.4f), Place(14, 0, 0, {0, 1.03f, 0.0f}));
		// The knot and its two loose ends at the back of the head.
		add(CShapeBuilder::Ellipsoid(0.05f, 0.04f, 0.04f, 10, 8, Swatch(kAcc1)), Place(0, 0, 0, {0.0f, 1.08f, -0.23f}));
		add(CShapeBuilder::Ellipsoid(0.03f, 0.11f, 0.015f, 8, 8, Swatch(kAcc1)),
		    Place(30, 0, 25, {-0.06f, 0.98f, -0.27f}));
		add(CShapeBuilder::Ellipsoid(0.03f, 0.10f, 0.015f, 8, 8, Swatch(kAcc1)),
		    Place(30, 0, -30, {0.06f, 0.99f, -0.27f}));
		rigid = head;
	}
	else if (kind == "glasses")
	{
		// Big round glasses pushed up on the head, where the steep game camera sees them;
		// on the eyes the brow hides them from above.
		for (int side = -1; side <= 1; side += 2)
		{
			const mxCVector3 look = Norm({side * 0.42f, 1.0f, 0.62f});
			// 0.262 is slightly more than the head's largest radius, which keeps the glasses
			// outside its surface.
			const mxCVector3 at = Add(kHeadCentre, Mul(look, 0.262f));
			// A torus lies flat around the y axis, so it is first turned by 90 degrees to make its
			// opening face along z, the axis that LookFrame points outwards.
			add(CShapeBuilder::Torus(0.1f, 0.022f, 28, 8, Swatch(kAcc1)), Place(90, 0, 0, {0, 0, 0}) * LookFrame(at, look));
			add(CShapeBuilder::Ellipsoid(0.095f, 0.095f, 0.008f, 16, 6, Swatch(kLens)), LookFrame(at, look));
			// The arm from the rim back over the side of the head.
			const mxCVector3 ear(side * 0.25f, 1.0f, -0.08f);
			const mxCVector3 rim = Add(at, {side * 0.085f, -0.03f, -0.03f});
			// A thin ellipsoid centred between both ends, with half their distance as its long
			// radius, so that it reaches exactly from the rim to the ear.
			add(CShapeBuilder::Ellipsoid(0.014f, 0.014f, 0.5f * std::sqrt(Dot(Sub(ear, rim), Sub(ear, rim))), 8, 6,
			                             Swatch(kAcc1)),
			    LookFrame(Mul(Add(ear, rim), 0.5f), Sub(ear, rim)));
		}
		// The bridge between the two rims.
		const mxCVector3 bridge = Add(kHeadCentre, Mul(Norm({0, 1.0f, 0.62f}), 0.262f));
		add(CShapeBuilder::Ellipsoid(0.04f, 0.016f, 0.016f, 8, 6, Swatch(kAcc1)), Place(0, 0, 0, bridge));
		rigid = head;
	}
	else if (kind == "bowtie")
	{
		// A big bow tie worn on top of the head, tilted towards the camera: on the chest the
		// head hides it from above.
		const mxCMatrix at = Place(-25, 0, -12, {0.03f, 1.155f, -0.02f});
		// The two wings are mirrored, and the shared frame then tilts the whole bow.
		for (int side = -1; side <= 1; side += 2)
			add(CShapeBuilder::Ellipsoid(0.15f, 0.05f, 0.095f, 16, 10, Swatch(kAccDots)),
			    Place(0, side * 14.0f, side * 8.0f, {side * 0.135f, 0, 0}) * at);
		add(CShapeBuilder::Ellipsoid(0.055f, 0.06f, 0.06f, 10, 8, Swatch(kAcc1)), at);
		rigid = gear;
	}
	else if (kind == "viking")
	{
		const mxCMatrix at = Place(-6, 0, 0, {0.0f, 0.99f, 0.0f});
		std::vector<std::pair<float, float>> dome;
		for (int i = 0; i <= 10; ++i)
		{
			// A quarter of an ellipse, from the rim (0.285, 0) to the top (0, 0.22).
			const float a = i / 10.0f * kPi * 0.5f;
			dome.push_back({0.285f * std::cos(a), 0.22f * std::sin(a)});
		}
		// Put in front because the profile runs upwards: it closes the lower edge slightly inside
		// the rim.
		dome.insert(dome.begin(), {0.27f, -0.01f});
		add(CShapeBuilder::Lathe(dome, 30, Swatch(kAcc1)), at);
		add(CShapeBuilder::Torus(0.283f, 0.028f, 30, 8, Swatch(kAcc3)), Place(0, 0, 0, {0, 0.01f, 0}) * at);
		add(CShapeBuilder::Torus(0.012f, 0.02f, 8, 6, Swatch(kAcc1)), at);
		add(CShapeBuilder::Ellipsoid(0.04f, 0.04f, 0.04f, 10, 8, Swatch(kAcc1)), Place(0, 0, 0, {0, 0.225f, 0}) * at);
		for (int side = -1; side <= 1; side += 2)
		{
			// A horn: tapering beads along a curve that leaves the side and bends up.
			for (int k = 0; k < 6; ++k)
			{
				// Runs from 0 at the root to 1 at the tip. The squared term bends the horn
				// upwards: the last bead is 0.39 to the side and 0.30 up, with a radius of about
				// 0.016.
				const float t = k / 5.0f;
				const mxCVector3 p(side * (0.25f + 0.14f * t), 0.10f + 0.04f * t + 0.16f * t * t, 0.02f);
				const float r = 0.065f * (1.0f - 0.75f * t);
				add(CShapeBuilder::Ellipsoid(r, r * 1.1f, r, 10, 8, Swatch(kAcc2)), Place(0, 0, 0, p) * at);
			}
		}
	}
	else if (kind == "flower")
	{
		const mxCMatrix at = Place(-10, 0, -35, {0.14f, 1.12f, 0.0f});
		for (int i = 0; i < 7; ++i)
		{
			// In degrees for Place and turned into radians for the sines. Each petal is turned by
			// the same angle as its offset, so its long side points away from the centre.
			const float a = i * 360.0f / 7;
			add(CShapeBuilder::Ellipsoid(0.045f, 0.016f, 0.095f, 10, 6, Swatch(kAcc1)),
			    Place(0, a, 0, {0.09f * std::sin(a * kPi / 180), 0.0f, 0.09f * std::cos(a * kPi / 180)}) * at);
		}
		add(CShapeBuilder::Ellipsoid(0.055f, 0.035f, 0.055f, 12, 8, Swatch(kAcc2)), Place(0, 0, 0, {0, 0.015f, 0}) * at);
		add(CShapeBuilder::Ellipsoid(0.04f, 0.01f, 0.09f, 10, 6, Swatch(kAcc3)),
		    Place(10, 200, 0, {-0.03f, -0.02f, -0.12f}) * at);
	}

	// The scarf bridges head and body, so it is blended by height: below 0.7 it follows the spine,
	// above 0.85 the head, and at the ring's height of 0.775 both share it equally. This needs the
	// final positions, which add has already applied.
	if (rigid == 0xFF)
		CShapeBuilder::Skin(acc, [=](SVertex& v) {
			const float w = Smoothstep(0.7f, 0.85f, v.Position.y);
			CShapeBuilder::SetWeights(v, {{head, w}, {spine, 1 - w}});
		});
	else
		CShapeBuilder::Skin(acc, CShapeBuilder::Rigid(rigid));
	out.Append(acc);
}

// --- textures ------------------------------------------------------------------------------------

void CPenguinBuilder::Textures(const SCharacterDef& def, CPicture& colour, CPicture& normal, CPicture& specular) const
{
	colour = CPicture(kAtlas, kAtlas, SRgba::Hex(def.uBack));
	// Collects the relief that becomes the normal map at the end; 0.5 is the flat level.
	CPicture height(kAtlas, kAtlas, {0.5f, 0.5f, 0.5f, 1});
	specular = CPicture(kAtlas, kAtlas, {0.2f, 0.2f, 0.2f, 1});

	const SRgba back = SRgba::Hex(def.uBack), belly = SRgba::Hex(def.uBelly), shadow = SRgba::Hex(0xC9DDF2);
	const mxCVector3 eyeR = m_Skeleton.BindWorld(Bone("R_Eye")).GetTranslation();
	const mxCVector3 eyeL = m_Skeleton.BindWorld(Bone("L_Eye")).GetTranslation();

	// Body: each texel is coloured by where it lands on the body.
	for (int y = 0; y < kBodyRows; ++y)
		for (int x = 0; x < kAtlas; ++x)
		{
			// Samples at texel centres, with u over the full width and v over the body rows alone,
			// the same region of the atlas that Build gives to the body grid.
			const CShapeBuilder::SSample s = BodySample((x + 0.5f) / kAtlas, (y + 0.5f) / kBodyRows);
			const mxCVector3& p = s.P;
			// Equals 1 on the outline of an ellipse centred at height 0.40, 0.285 to each side and
			// 0.37 up and down. Depth plays no part in it, so the next line uses z to keep the
			// patch off the back.
			const float bellyEdge = std::sqrt((p.x / 0.285f) * (p.x / 0.285f) + ((p.y - 0.40f) / 0.37f) * ((p.y - 0.40f) / 0.37f));
			float white = (1 - Smoothstep(0.97f, 1.0f, bellyEdge)) * Smoothstep(-0.02f, 0.06f, p.z);
			for (const mxCVector3& e : {eyeR, eyeL})
			{
				// A round white patch about each eye. Taking the larger value joins it to the
				// belly without adding up where patches overlap.
				const float d = std::sqrt(Dot(Sub(p, e), Sub(p, e)));
				white = std::max(white, (1 - Smoothstep(0.12f, 0.135f, d)) * Smoothstep(0.05f, 0.1f, p.z));
			}
			// A vertical strip in front that links the belly to the two eye patches; the product
			// is full only where all four limits are met.
			const float bridge = (1 - Smoothstep(0.11f, 0.125f, std::fabs(p.x))) * Smoothstep(0.70f, 0.72f, p.y) *
			                     (1 - Smoothstep(0.94f, 0.96f, p.y)) * Smoothstep(0.12f, 0.16f, p.z);
			white = std::max(white, bridge);
			// The back is darkest at the feet, 0.72 of its colour, and reaches 1.10 at the top.
			const SRgba dark = back.Scaled(0.72f + 0.38f * Smoothstep(0.0f, 1.2f, p.y));
			// The belly takes on the shadow colour where it turns away from the front and towards
			// the feet. The cap of 0.7 keeps some of the belly's own colour everywhere.
			const SRgba light = belly.Lerp(shadow, std::clamp((1 - s.N.z) * 0.5f + (0.35f - p.y) * 0.8f, 0.0f, 0.7f));
			colour.At(x, y) = dark.Lerp(light, white);
			specular.At(x, y) = SRgba{0.25f, 0.25f, 0.25f, 1}.Lerp({0.12f, 0.12f, 0.12f, 1}, white);
			// Soft feather rows on the dark back; the belly stays smooth.
			const float feathers = ValueNoise(x / 10.0f, y / 7.0f, 11, kAtlas / 10) * (1 - white);
			// The relief is kept in the red channel. Feathers fade out with the same mask as the
			// colour, and the white parts settle at an even 0.56.
			height.At(x, y).r = 0.5f + 0.12f * feathers + 0.06f * white;
		}

	// Reads three entries without a check; LoadCharacters makes sure that they are there.
	const SRgba c1 = SRgba::Hex(def.AccessoryColours[0]), c2 = SRgba::Hex(def.AccessoryColours[1]);
	const SRgba c3 = SRgba::Hex(def.AccessoryColours[2]);
	const bool metal = def.sAccessory == "crown" || def.sAccessory == "viking";
	struct SSwatchPaint
	{
		// Takes coordinates from 0 to 1 across the used part of a swatch, not across the atlas.
		std::function<SRgba(float, float)> Colour;
		float                              fSpecular;
	};
	// One soft gradient each: a little lighter towards the top of the swatch.
	auto grad = [](SRgba c) { return [c](float, float v) { return c.Scaled(1.12f - 0.24f * v); }; };
	// One entry for each ESwatch value in the same order, since the loop below uses the value as
	// the index.
	const SSwatchPaint paints[kSwatchCount] = {
	    {grad(SRgba::Hex(0xFF9A1F)), 0.55f},
	    {grad(SRgba::Hex(0xFFFFFF)), 0.7f},
	    {grad(SRgba::Hex(0x101018)), 1.0f},
	    {grad(back), 0.25f},
	    {[=](float, float v) { return back.Scaled(1.0f).Lerp(back.Scaled(0.6f), v); }, 0.25f},
	    {grad(c1), metal ? 0.9f : 0.35f},
	    {grad(c2), metal ? 0.9f : 0.35f},
	    {grad(c3), 0.3f},
	    {[=](float u, float) { return std::fmod(u * 8.0f, 1.0f) < 0.5f ? c1 : c2; }, 0.2f},
	    {[=](float u, float v) {
		     // The distance from the middle of the cell, in a pattern of 6 by 4 cells; a dot's
		     // radius is about a quarter of a cell.
		     const float fu = std::fmod(u * 6, 1.0f) - 0.5f, fv = std::fmod(v * 4, 1.0f) - 0.5f;
		     return fu * fu + fv * fv < 0.06f ? c2 : c1;
	     },
	     0.4f},
	    {[=](float, float v) { return std::fabs(v - 0.25f) < 0.07f || std::fabs(v - 0.75f) < 0.07f ? c2 : c1; }, 0.2f},
	    {[=](float, float v) { return c2.Scaled(1.05f - 0.2f * v); }, 1.0f},
	};
	for (int k = 0; k < kSwatchCount; ++k)
	{
		// The same layout of eight to a row as in Swatch; the two have to change together, as do
		// the border of 6 and the width of 52 used below.
		const int x0 = (k % 8) * 64, y0 = kBodyRows + (k / 8) * 64;
		colour.Paint(x0, y0, x0 + 64, y0 + 64, [&](float u, float v) {
			// The texels outside the used square repeat its edge, so filtering never bleeds.
			const float uu = std::clamp((u * 64 - 6) / 52, 0.0f, 1.0f), vv = std::clamp((v * 64 - 6) / 52, 0.0f, 1.0f);
			SRgba c = paints[k].Colour(uu, vv);
			c.a = 1;
			return c;
		});
		// The highlight strength is one flat value over the whole square, so it needs no border
		// handling.
		specular.Paint(x0, y0, x0 + 64, y0 + 64, [&](float, float) {
			const float s = paints[k].fSpecular;
			return SRgba{s, s, s, 1};
		});
	}
	// Has to wait until the body's heights are in. The swatches still hold the flat 0.5 there, so
	// parts other than the body get no relief.
	normal = height.NormalMap(3.0f, true);
}
