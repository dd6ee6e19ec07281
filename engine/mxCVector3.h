// mxCVector3.h -- three floats: positions, directions, normals, velocities.
//
// A plain value laid out exactly like D3DXVECTOR3, so arrays of it go to the device and
// to effects unchanged. Default construction leaves the components undefined (as a
// zero-filled record or `mxCVector3 v{}` gives zero); nothing here allocates or logs.
// The transforms by a matrix are defined in engine/mxCMatrix.h: include it to use them.
#pragma once

#include <cmath>

class mxCMatrix;

class mxCVector3
{
public:
	float x, y, z;

	mxCVector3() = default;
	constexpr mxCVector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
	constexpr explicit mxCVector3(float s) : x(s), y(s), z(s) {}

	void Set(float fx, float fy, float fz)
	{
		x = fx;
		y = fy;
		z = fz;
	}
	void Set(float s) { x = y = z = s; }
	void Set(const mxCVector3& a) { *this = a; }

	void Add(const mxCVector3& a)
	{
		x += a.x;
		y += a.y;
		z += a.z;
	}
	void Add(const mxCVector3& a, const mxCVector3& b) { Set(a.x + b.x, a.y + b.y, a.z + b.z); }
	void Subtract(const mxCVector3& a)
	{
		x -= a.x;
		y -= a.y;
		z -= a.z;
	}
	void Subtract(const mxCVector3& a, const mxCVector3& b) { Set(a.x - b.x, a.y - b.y, a.z - b.z); }
	void Scale(float s)
	{
		x *= s;
		y *= s;
		z *= s;
	}
	void Scale(const mxCVector3& a, float s) { Set(a.x * s, a.y * s, a.z * s); }
	// this += a × s
	void MultiplyAdd(const mxCVector3& a, float s)
	{
		x += a.x * s;
		y += a.y * s;
		z += a.z * s;
	}
	// this := a + b × s
	void MultiplyAdd(const mxCVector3& a, const mxCVector3& b, float s)
	{
		Set(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
	}
	void Negate() { Set(-x, -y, -z); }
	void Negate(const mxCVector3& a) { Set(-a.x, -a.y, -a.z); }

	float Dot(const mxCVector3& a) const { return x * a.x + y * a.y + z * a.z; }
	// this := a × b (left-handed space: X × Y = Z). Either operand may be this vector.
	void Cross(const mxCVector3& a, const mxCVector3& b)
	{
		Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
	}

	float LengthSquared() const { return x * x + y * y + z * z; }
	float Length() const
	{
		const float sq = LengthSquared();
		return sq == 0.0f ? 0.0f : std::sqrt(sq);
	}
	// Makes this a unit vector and returns the length it had. A vector whose squared
	// length is 0 (also one so short that the square underflows) stays as it is, so
	// callers test the result rather than getting NaNs.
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
	mxCVector3 Normalized() const
	{
		mxCVector3 v = *this;
		v.Normalize();
		return v;
	}
	bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

	// this := a + (b − a) × t
	void Lerp(const mxCVector3& a, const mxCVector3& b, float t)
	{
		Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
	}
	// Each component lies between those of a and b, whichever of the two is smaller,
	// bounds included.
	bool IsInRange(const mxCVector3& a, const mxCVector3& b) const
	{
		return Between(x, a.x, b.x) && Between(y, a.y, b.y) && Between(z, a.z, b.z);
	}

	// Direction: rows 0–2 only. Point: rows 0–2 plus the translation row (no division by w).
	inline void TransformDirection(const mxCMatrix& m);
	inline void TransformDirection(const mxCVector3& v, const mxCMatrix& m);
	inline void TransformPoint(const mxCMatrix& m);
	inline void TransformPoint(const mxCVector3& v, const mxCMatrix& m);

	// Component by axis index 0, 1, 2 (split trees and slab tests pick the axis at run time).
	float& operator[](unsigned axis) { return axis == 0 ? x : (axis == 1 ? y : z); }
	float operator[](unsigned axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }

	mxCVector3& operator+=(const mxCVector3& a)
	{
		Add(a);
		return *this;
	}
	mxCVector3& operator-=(const mxCVector3& a)
	{
		Subtract(a);
		return *this;
	}
	mxCVector3& operator*=(float s)
	{
		Scale(s);
		return *this;
	}
	mxCVector3 operator-() const { return {-x, -y, -z}; }
	friend mxCVector3 operator+(const mxCVector3& a, const mxCVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
	friend mxCVector3 operator-(const mxCVector3& a, const mxCVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
	friend mxCVector3 operator*(const mxCVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
	friend mxCVector3 operator*(float s, const mxCVector3& a) { return {a.x * s, a.y * s, a.z * s}; }
	// Exact comparison, like IsZero; use a tolerance of your own for computed values.
	friend bool operator==(const mxCVector3& a, const mxCVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

private:
	static bool Between(float v, float a, float b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }
};

inline float mxDot(const mxCVector3& a, const mxCVector3& b)
{
	return a.Dot(b);
}
inline mxCVector3 mxCross(const mxCVector3& a, const mxCVector3& b)
{
	mxCVector3 v;
	v.Cross(a, b);
	return v;
}
