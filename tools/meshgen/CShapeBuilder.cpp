// CShapeBuilder.cpp -- sampling of meshgen's parametric shapes into vertices and faces.
#include "tools/meshgen/CShapeBuilder.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Turns parametric surfaces into vertices with full tangent frames and consistently facing
	// triangles. Grid does the sampling for every shape: the others hand it a function from (u, v)
	// to position, normal and tangent, and the sampled normals decide which side is the front. The
	// resulting parts are then moved, weighted to bones and joined by the remaining methods. Bone
	// weights go through SetWeights, which keeps them normalised and sorted.
	constexpr float kPi = 3.14159265358979f;

	mxCVector3 Sub(const mxCVector3& a, const mxCVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
	mxCVector3 Cross(const mxCVector3& a, const mxCVector3& b)
	{
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
	}
	float Dot(const mxCVector3& a, const mxCVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
	float Length(const mxCVector3& a) { return std::sqrt(Dot(a, a)); }
	mxCVector3 Normalised(const mxCVector3& a, const mxCVector3& fallback)
	{
		const float l = Length(a);
		return l > 1e-9f ? mxCVector3(a.x / l, a.y / l, a.z / l) : fallback;
	}
	// pow gives NaN for a negative base with a fractional exponent, so the sign is set aside:
	// -0.25 to the power 0.5 becomes -0.5.
	float SignedPow(float x, float e) { return std::copysign(std::pow(std::fabs(x), e), x); }

	// Completes a vertex frame: tangent orthogonal to the normal, binormal across both.
	void Frame(SVertex& v, const mxCVector3& n, const mxCVector3& t)
	{
		v.Normal = Normalised(n, {0, 1, 0});
		// Takes away the part of t along the normal, which must already have unit length for this
		// to work.
		mxCVector3 tt = Sub(t, mxCVector3(v.Normal.x * Dot(t, v.Normal), v.Normal.y * Dot(t, v.Normal),
		                                  v.Normal.z * Dot(t, v.Normal)));
		// t was zero or parallel to the normal, so any perpendicular will do; the test on x avoids
		// crossing with an axis almost parallel to the normal.
		if (Length(tt) < 1e-6f)
			tt = std::fabs(v.Normal.x) < 0.9f ? Cross({1, 0, 0}, v.Normal) : Cross({0, 1, 0}, v.Normal);
		v.Tangent = Normalised(tt, {1, 0, 0});
		v.Binormal = Normalised(Cross(v.Normal, v.Tangent), {0, 0, 1});
	}
}

void SPartGeometry::Append(const SPartGeometry& other)
{
	// Taken before the insert, so the other part's indices land on its own vertices: after 10
	// vertices, face 0 1 2 becomes 10 11 12. A part must not be appended to itself.
	const uint32_t base = uint32_t(Vertices.size());
	Vertices.insert(Vertices.end(), other.Vertices.begin(), other.Vertices.end());
	for (const auto& f : other.Faces)
		Faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

// Points opposite to the usual counter-clockwise normal: (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
// A triangle without area gives the zero vector.
mxCVector3 CShapeBuilder::EngineFaceNormal(const mxCVector3& p0, const mxCVector3& p1, const mxCVector3& p2)
{
	return Normalised(Cross(Sub(p1, p2), Sub(p0, p1)), {0, 0, 0});
}

// Makes (cols + 1) * (rows + 1) vertices, row by row, so both counts must be at least 1. The first
// and last columns of a closed shape coincide but stay separate, letting the texture run its full
// width up to the seam.
SPartGeometry CShapeBuilder::Grid(int cols, int rows, const FSample& sample, const SUvRect& uv)
{
	SPartGeometry part;
	for (int r = 0; r <= rows; ++r)
		for (int c = 0; c <= cols; ++c)
		{
			const float u = float(c) / cols, v = float(r) / rows;
			const SSample s = sample(u, v);
			SVertex vx;
			vx.Position = s.P;
			Frame(vx, s.N, s.T);
			vx.Uv0[0] = uv.u0 + (uv.u1 - uv.u0) * u;
			vx.Uv0[1] = uv.v0 + (uv.v1 - uv.v0) * v;
			vx.Uv1[0] = vx.Uv0[0];
			vx.Uv1[1] = vx.Uv0[1];
			part.Vertices.push_back(vx);
		}
	auto index = [&](int c, int r) { return uint32_t(r * (cols + 1) + c); };
	auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
		const mxCVector3& p0 = part.Vertices[a].Position;
		const mxCVector3& p1 = part.Vertices[b].Position;
		const mxCVector3& p2 = part.Vertices[c].Position;
		const mxCVector3 n = Cross(Sub(p1, p2), Sub(p0, p1));
		// Where a row shrinks to a point, as at a lathe's axis, half of each quad has no area and
		// is left out. Its vertices remain, so the index formula still holds.
		if (Length(n) < 1e-10f)
			return;
		// Front faces are those whose engine normal points the way the vertex normals do:
		// the engine's cameras mirror x, so these run clockwise on the screen (Direct3D's
		// front) seen from that side, and the collision front is the same side.
		const mxCVector3& vn0 = part.Vertices[a].Normal;
		const mxCVector3& vn1 = part.Vertices[b].Normal;
		const mxCVector3& vn2 = part.Vertices[c].Normal;
		// Only the sign of the dot product matters, so the sum need not be averaged. A sampler
		// whose normals point inwards, like the sky dome's, gets faces seen from inside.
		const mxCVector3 avg(vn0.x + vn1.x + vn2.x, vn0.y + vn1.y + vn2.y, vn0.z + vn1.z + vn2.z);
		if (Dot(n, avg) >= 0)
			part.Faces.push_back({a, b, c});
		else
			part.Faces.push_back({a, c, b});
	};
	for (int r = 0; r < rows; ++r)
		for (int c = 0; c < cols; ++c)
		{
			emit(index(c, r), index(c + 1, r), index(c + 1, r + 1));
			emit(index(c, r), index(c + 1, r + 1), index(c, r + 1));
		}
	return part;
}

// With exponent 1 the rounded box is a plain ellipsoid with half-axes a, b and c, none of which
// may be zero because the normals divide by them.
SPartGeometry CShapeBuilder::Ellipsoid(float a, float b, float c, int cols, int rows, const SUvRect& uv)
{
	return RoundedBox(a, b, c, 1.0f, cols, rows, uv);
}

// Smaller e makes the shape squarer: on the diagonal, 0.707 becomes 0.841 at e = 0.5. Keep e above
// 0 and at most 2, or the normal's exponent turns negative and zero sines give infinity.
SPartGeometry CShapeBuilder::RoundedBox(float a, float b, float c, float e, int cols, int rows, const SUvRect& uv)
{
	return Grid(cols, rows,
	            [=](float u, float v) {
		            const float phi = (u - 0.5f) * 2 * kPi, theta = v * kPi;
		            const float st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
		            SSample s;
		            s.P = {a * SignedPow(st, e) * SignedPow(sp, e), b * SignedPow(ct, e), c * SignedPow(st, e) * SignedPow(cp, e)};
		            // The superellipsoid's normal: the gradient of its implicit function.
		            const float ne = 2.0f - e;
		            s.N = {SignedPow(st, ne) * SignedPow(sp, ne) / a, SignedPow(ct, ne) / b,
		                   SignedPow(st, ne) * SignedPow(cp, ne) / c};
		            s.T = {cp * a, 0, -sp * c};
		            return s;
	            },
	            uv);
}

// The profile is (radius, y) and needs at least two points. Going up it, normals point away from
// the axis, so an outer wall is listed from bottom to top.
SPartGeometry CShapeBuilder::Lathe(const std::vector<std::pair<float, float>>& profile, int cols, const SUvRect& uv)
{
	const int n = int(profile.size());
	std::vector<std::pair<float, float>> normals(n);
	auto segNormal = [&](int i, int j) {
		const float dr = profile[j].first - profile[i].first, dy = profile[j].second - profile[i].second;
		const float l = std::sqrt(dr * dr + dy * dy);
		return l > 1e-9f ? std::make_pair(dy / l, -dr / l) : std::make_pair(0.0f, 0.0f);
	};
	for (int i = 0; i < n; ++i)
	{
		// A point given twice makes a hard edge, each copy taking the normal of its own side. In
		// (1,0), (1,1), (1,1), (0,1) the first copy faces outwards and the second up; a single
		// point blends both.
		const bool dupPrev = i > 0 && profile[i] == profile[i - 1];
		const bool dupNext = i + 1 < n && profile[i] == profile[i + 1];
		std::pair<float, float> nn{0, 0};
		if (i + 1 < n && !dupNext)
			nn = segNormal(i, i + 1);
		if (i > 0 && !dupPrev)
		{
			const auto p = segNormal(i - 1, i);
			if (i + 1 < n && !dupNext)
				nn = {nn.first + p.first, nn.second + p.second};
			else
				nn = p;
		}
		if (dupNext && i > 0 && !dupPrev)
			nn = segNormal(i - 1, i);
		if (dupPrev && i + 1 < n)
			nn = segNormal(i, i + 1);
		normals[i] = nn;
	}
	return Grid(cols, n - 1,
	            [&](float u, float v) {
		            // Rounding recovers the exact row, as the float product may fall just short of
		            // it. The profile is read backwards, so v = 0 is its last point.
		            const int i = std::clamp(int(std::lround(v * (n - 1))), 0, n - 1);
		            const float phi = (u - 0.5f) * 2 * kPi, sp = std::sin(phi), cp = std::cos(phi);
		            const auto [r, y] = profile[n - 1 - i];
		            const auto [nr, ny] = normals[n - 1 - i];
		            SSample s;
		            s.P = {r * sp, y, r * cp};
		            s.N = {nr * sp, ny, nr * cp};
		            s.T = {cp, 0, -sp};
		            return s;
	            },
	            uv);
}

SPartGeometry CShapeBuilder::Torus(float R, float r, int cols, int rows, const SUvRect& uv, float squash)
{
	return Grid(cols, rows,
	            [=](float u, float v) {
		            const float phi = (u - 0.5f) * 2 * kPi, th = v * 2 * kPi;
		            const float sp = std::sin(phi), cp = std::cos(phi), st = std::sin(th), ct = std::cos(th);
		            SSample s;
		            s.P = {(R + r * ct) * sp, r * squash * st, (R + r * ct) * cp};
		            // The normal of a squashed ring section, multiplied through by squash to avoid
		            // dividing by it.
		            s.N = {ct * sp * squash, st, ct * cp * squash};
		            s.T = {cp, 0, -sp};
		            return s;
	            },
	            uv);
}

void CShapeBuilder::Transform(SPartGeometry& part, const mxCMatrix& m)
{
	for (SVertex& v : part.Vertices)
	{
		// Directions use the same matrix as positions, which keeps normals perpendicular to the
		// surface under rotation and even scaling.
		v.Position.TransformPoint(m);
		v.Normal.TransformDirection(m);
		v.Tangent.TransformDirection(m);
		v.Binormal.TransformDirection(m);
		v.Normal = Normalised(v.Normal, {0, 1, 0});
		v.Tangent = Normalised(v.Tangent, {1, 0, 0});
		v.Binormal = Normalised(v.Binormal, {0, 0, 1});
	}
	// A mirroring matrix turns the faces inside out; turn them back.
	if (m.Determinant() < 0)
		for (auto& f : part.Faces)
			std::swap(f[1], f[2]);
}

// The function sees each vertex as it stands now, so weights that depend on position depend on the
// transforms already applied; the fish is weighted before it is enlarged.
void CShapeBuilder::Skin(SPartGeometry& part, const FSkin& skin)
{
	for (SVertex& v : part.Vertices)
		skin(v);
}

void CShapeBuilder::Colour(SPartGeometry& part, uint32_t colour)
{
	for (SVertex& v : part.Vertices)
		v.uColour = colour;
}

void CShapeBuilder::Unskinned(SPartGeometry& part)
{
	for (SVertex& v : part.Vertices)
		for (int k = 0; k < 4; ++k)
		{
			v.Weights[k] = 0;
			v.Bones[k] = 0;
		}
}

CShapeBuilder::FSkin CShapeBuilder::Rigid(uint8_t bone)
{
	return [bone](SVertex& v) { SetWeights(v, {{bone, 1.0f}}); };
}

void CShapeBuilder::SetWeights(SVertex& v, std::vector<std::pair<uint8_t, float>> in)
{
	// Merge repeated bones, keep the four strongest, renormalise.
	std::vector<std::pair<uint8_t, float>> merged;
	for (const auto& [b, w] : in)
	{
		if (w <= 0)
			continue;
		auto it = std::find_if(merged.begin(), merged.end(), [b = b](const auto& m) { return m.first == b; });
		if (it == merged.end())
			merged.push_back({b, w});
		else
			it->second += w;
	}
	// Stable, so equal weights keep the order given and the same ones are dropped on every run.
	std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
	if (merged.size() > 4)
		merged.resize(4);
	// Weights of 3 and 1 become 0.75 and 0.25; the sum is taken after the cut to four, so dropped
	// bones are shared out among the rest.
	float sum = 0;
	for (const auto& m : merged)
		sum += m.second;
	float given = 0;
	for (int k = 0; k < 4; ++k)
	{
		v.Bones[k] = k < int(merged.size()) ? merged[k].first : 0;
		v.Weights[k] = k < int(merged.size()) ? merged[k].second / sum : 0.0f;
		if (k + 1 == int(merged.size()))
			v.Weights[k] = 1.0f - given;  // the last one takes the rounding, so they sum to 1
		given += v.Weights[k];
	}
	// With no positive weight given, the vertex follows bone 0 entirely.
	if (merged.empty())
	{
		v.Bones[0] = 0;
		v.Weights[0] = 1;
	}
}
