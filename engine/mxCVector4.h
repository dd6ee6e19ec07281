// mxCVector4.h -- four floats: homogeneous points, effect constants, colours and planes.
//
// The same plain value as mxCVector3 on four components (layout of D3DXVECTOR4).
// As a colour the components are r, g, b, a in x, y, z, w (0 to 1).
// As a plane the engine keeps the unit normal in x, y, z and the distance in w, a point p
// lying on the plane when normal · p = w (frustum, portal and collision planes). The
// reflection builder and the water's clip plane use the other form, a·x + b·y + c·z + d = 0,
// i.e. w = −distance; DotNormal leaves the choice of sign to the caller.
// The transform by a matrix is defined in engine/mxCMatrix.h: include it to use it.
#pragma once

#include "engine/mxCVector3.h"

#include <cmath>
#include <cstdint>

class mxCMatrix;

class mxCVector4
{
public:
	float x, y, z, w;

	mxCVector4() = default;
	constexpr mxCVector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
	constexpr explicit mxCVector4(float s) : x(s), y(s), z(s), w(s) {}
	constexpr mxCVector4(const mxCVector3& v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}

	void Set(float fx, float fy, float fz, float fw)
	{
		x = fx;
		y = fy;
		z = fz;
		w = fw;
	}
	void Set(float s) { x = y = z = w = s; }
	void Set(const mxCVector4& a) { *this = a; }
	void Set(const mxCVector3& v, float fw) { Set(v.x, v.y, v.z, fw); }

	void Add(const mxCVector4& a)
	{
		x += a.x;
		y += a.y;
		z += a.z;
		w += a.w;
	}
	void Add(const mxCVector4& a, const mxCVector4& b) { Set(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
	void Subtract(const mxCVector4& a)
	{
		x -= a.x;
		y -= a.y;
		z -= a.z;
		w -= a.w;
	}
	void Subtract(const mxCVector4& a, const mxCVector4& b) { Set(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
	void Scale(float s)
	{
		x *= s;
		y *= s;
		z *= s;
		w *= s;
	}
	void Scale(const mxCVector4& a, float s) { Set(a.x * s, a.y * s, a.z * s, a.w * s); }
	// this += a × s
	void MultiplyAdd(const mxCVector4& a, float s)
	{
		x += a.x * s;
		y += a.y * s;
		z += a.z * s;
		w += a.w * s;
	}
	// this := a + b × s
	void MultiplyAdd(const mxCVector4& a, const mxCVector4& b, float s)
	{
		Set(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s);
	}
	void Negate() { Set(-x, -y, -z, -w); }
	void Negate(const mxCVector4& a) { Set(-a.x, -a.y, -a.z, -a.w); }

	float Dot(const mxCVector4& a) const { return x * a.x + y * a.y + z * a.z + w * a.w; }
	float LengthSquared() const { return x * x + y * y + z * z + w * w; }
	float Length() const
	{
		const float sq = LengthSquared();
		return sq == 0.0f ? 0.0f : std::sqrt(sq);
	}
	// Returns the previous length; a vector whose squared length is 0 stays as it is.
	float Normalize()
	{
		const float sq = LengthSquared();
		if (sq == 0.0f)
			return 0.0f;
		const float length = std::sqrt(sq);
		if (length != 1.0f)
			Scale(1.0f / length);
		return length;
	}
	bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

	// this := a + (b − a) × t
	void Lerp(const mxCVector4& a, const mxCVector4& b, float t)
	{
		Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
	}
	// Each component lies between those of a and b, in either order, bounds included.
	bool IsInRange(const mxCVector4& a, const mxCVector4& b) const
	{
		return Between(x, a.x, b.x) && Between(y, a.y, b.y) && Between(z, a.z, b.z) && Between(w, a.w, b.w);
	}

	// (x, y, z, w) × M with all four rows.
	inline void Transform(const mxCMatrix& m);
	inline void Transform(const mxCVector4& v, const mxCMatrix& m);

	mxCVector3 GetXYZ() const { return {x, y, z}; }

	// --- as a plane ---------------------------------------------------------------------
	// normal · p, without the distance.
	float DotNormal(const mxCVector3& p) const { return x * p.x + y * p.y + z * p.z; }
	// Line where this plane meets another, both as (unit normal, distance) with normal · p =
	// distance. False for planes parallel to 1e−6 in the cosine of their angle (and for
	// normals so short that no line can be found); direction and point are then untouched.
	// The direction is this normal × the other's, not normalised; the point lies on both.
	bool IntersectPlane(const mxCVector4& other, mxCVector3& direction, mxCVector3& point) const;

	// --- as a colour ----------------------------------------------------------------------
	// From an A8R8G8B8 value: r, g, b, a := byte / 255.
	void SetColor(uint32_t argb);
	// To A8R8G8B8: each component clamped to 0…1 and rounded to the nearest byte.
	uint32_t GetColor() const;

	float& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
	float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

	mxCVector4& operator+=(const mxCVector4& a)
	{
		Add(a);
		return *this;
	}
	mxCVector4& operator-=(const mxCVector4& a)
	{
		Subtract(a);
		return *this;
	}
	mxCVector4& operator*=(float s)
	{
		Scale(s);
		return *this;
	}
	mxCVector4 operator-() const { return {-x, -y, -z, -w}; }
	friend mxCVector4 operator+(const mxCVector4& a, const mxCVector4& b)
	{
		return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
	}
	friend mxCVector4 operator-(const mxCVector4& a, const mxCVector4& b)
	{
		return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
	}
	friend mxCVector4 operator*(const mxCVector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
	friend mxCVector4 operator*(float s, const mxCVector4& a) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
	friend bool operator==(const mxCVector4& a, const mxCVector4& b)
	{
		return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
	}

private:
	static bool Between(float v, float a, float b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }
};

inline float mxDot(const mxCVector4& a, const mxCVector4& b)
{
	return a.Dot(b);
}
