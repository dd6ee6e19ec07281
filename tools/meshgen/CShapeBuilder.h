// CShapeBuilder.h -- parametric surfaces (grids, ellipsoids, lathes, tori, rounded boxes) as mesh parts.
//
// Every shape is sampled on a (u, v) grid in [0, 1]² and carries its own normals and tangents,
// so lighting stays smooth without a normal-averaging pass. Texture coordinates map the grid
// into a rectangle of a texture (a whole atlas region or one colour swatch).
#pragma once

#include "tools/meshgen/ContentTypes.h"

#include <functional>
#include <utility>
#include <vector>

struct SUvRect
{
	float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct SPartGeometry
{
	std::vector<SVertex>                 Vertices;
	std::vector<std::array<uint32_t, 3>> Faces;
	void Append(const SPartGeometry& other);
};

class CShapeBuilder
{
public:
	struct SSample
	{
		mxCVector3 P, N, T;  // position, outward normal, direction of growing u
	};
	using FSample = std::function<SSample(float u, float v)>;
	using FSkin = std::function<void(SVertex& vertex)>;

	// cols × rows quads; degenerate triangles (at poles) are left out.
	static SPartGeometry Grid(int cols, int rows, const FSample& sample, const SUvRect& uv);
	// Radii a (x), b (y), c (z); v runs from the top pole to the bottom one.
	static SPartGeometry Ellipsoid(float a, float b, float c, int cols, int rows, const SUvRect& uv);
	// A superellipsoid: exponent 1 is the ellipsoid, small exponents approach a box.
	static SPartGeometry RoundedBox(float a, float b, float c, float exponent, int cols, int rows, const SUvRect& uv);
	// Revolves the profile (radius, height) about the y axis; the profile runs bottom to top.
	// A point given twice makes a crease there.
	static SPartGeometry Lathe(const std::vector<std::pair<float, float>>& profile, int cols, const SUvRect& uv);
	// In the xz plane around the y axis: major radius R, tube radius r (tube squashed in y by squash).
	static SPartGeometry Torus(float R, float r, int cols, int rows, const SUvRect& uv, float squash = 1.0f);

	// Moves a part by a rigid matrix (positions as points, frame vectors as directions).
	static void Transform(SPartGeometry& part, const mxCMatrix& m);
	static void Skin(SPartGeometry& part, const FSkin& skin);
	static void Colour(SPartGeometry& part, uint32_t colour);
	// Rigid skin to one bone.
	static FSkin Rigid(uint8_t bone);
	// No skin at all (all weights 0): the engine then never skins the mesh.
	static void Unskinned(SPartGeometry& part);
	// Sorts, drops and renormalises up to four (bone, weight) pairs into the vertex.
	static void SetWeights(SVertex& v, std::vector<std::pair<uint8_t, float>> influences);
	// The face normal the engine's collision uses: normalise((p1 − p2) × (p0 − p1)).
	static mxCVector3 EngineFaceNormal(const mxCVector3& p0, const mxCVector3& p1, const mxCVector3& p2);
};
