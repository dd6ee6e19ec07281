// mxCVector2.h -- two floats: screen positions and sizes, texture coordinates, 2-D extents.
//
// The same plain value as mxCVector3 on two components (layout of D3DXVECTOR2). The
// transforms by a matrix are defined in engine/mxCMatrix.h: include it to use them.
#pragma once

#include <cmath>

class mxCMatrix;

class mxCVector2
{
public:
	float x, y;

	mxCVector2() = default;
	constexpr mxCVector2(float fx, float fy) : x(fx), y(fy) {}
	constexpr explicit mxCVector2(float s) : x(s), y(s) {}

	void Set(float fx, float fy)
	{
		x = fx;
		y = fy;
	}
	void Set(float s) { x = y = s; }
	void Set(const mxCVector2& a) { *this = a; }

	void Add(const mxCVector2& a)
	{
		x += a.x;
		y += a.y;
	}
	void Add(const mxCVector2& a, const mxCVector2& b) { Set(a.x + b.x, a.y + b.y); }
	void Subtract(const mxCVector2& a)
	{
		x -= a.x;
		y -= a.y;
	}
	void Subtract(const mxCVector2& a, const mxCVector2& b) { Set(a.x - b.x, a.y - b.y); }
	void Scale(float s)
	{
		x *= s;
		y *= s;
	}
	void Scale(const mxCVector2& a, float s) { Set(a.x * s, a.y * s); }
	// this += a × s
	void MultiplyAdd(const mxCVector2& a, float s)
	{
		x += a.x * s;
		y += a.y * s;
	}
	// this := a + b × s
	void MultiplyAdd(const mxCVector2& a, const mxCVector2& b, float s) { Set(a.x + b.x * s, a.y + b.y * s); }
	void Negate() { Set(-x, -y); }
	void Negate(const mxCVector2& a) { Set(-a.x, -a.y); }

	float Dot(const mxCVector2& a) const { return x * a.x + y * a.y; }
	float LengthSquared() const { return x * x + y * y; }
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
	mxCVector2 Normalized() const
	{
		mxCVector2 v = *this;
		v.Normalize();
		return v;
	}
	bool IsZero() const { return x == 0.0f && y == 0.0f; }

	// this := a + (b − a) × t
	void Lerp(const mxCVector2& a, const mxCVector2& b, float t) { Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
	// Each component lies between those of a and b, in either order, bounds included.
	bool IsInRange(const mxCVector2& a, const mxCVector2& b) const
	{
		return Between(x, a.x, b.x) && Between(y, a.y, b.y);
	}

	// Direction: the upper 2×2 part. Point: the 2×2 part plus the translation row's x, y.
	inline void TransformDirection(const mxCMatrix& m);
	inline void TransformDirection(const mxCVector2& v, const mxCMatrix& m);
	inline void TransformPoint(const mxCMatrix& m);
	inline void TransformPoint(const mxCVector2& v, const mxCMatrix& m);

	float& operator[](unsigned axis) { return axis == 0 ? x : y; }
	float operator[](unsigned axis) const { return axis == 0 ? x : y; }

	mxCVector2& operator+=(const mxCVector2& a)
	{
		Add(a);
		return *this;
	}
	mxCVector2& operator-=(const mxCVector2& a)
	{
		Subtract(a);
		return *this;
	}
	mxCVector2& operator*=(float s)
	{
		Scale(s);
		return *this;
	}
	mxCVector2 operator-() const { return {-x, -y}; }
	friend mxCVector2 operator+(const mxCVector2& a, const mxCVector2& b) { return {a.x + b.x, a.y + b.y}; }
	friend mxCVector2 operator-(const mxCVector2& a, const mxCVector2& b) { return {a.x - b.x, a.y - b.y}; }
	friend mxCVector2 operator*(const mxCVector2& a, float s) { return {a.x * s, a.y * s}; }
	friend mxCVector2 operator*(float s, const mxCVector2& a) { return {a.x * s, a.y * s}; }
	friend bool operator==(const mxCVector2& a, const mxCVector2& b) { return a.x == b.x && a.y == b.y; }

private:
	static bool Between(float v, float a, float b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }
};

inline float mxDot(const mxCVector2& a, const mxCVector2& b)
{
	return a.Dot(b);
}
