// mxCMatrix.h -- the 4×4 float matrix of the engine, in Direct3D's conventions.
//
// Row-major, row vectors: a point transforms as p × M, rows 0–2 are the rotated and scaled
// x, y, z axes and row 3 is the translation; space is left-handed. The memory is exactly
// that of D3DMATRIX, so a matrix goes to the device and to effects unchanged. A chain of
// transforms composes left to right: local × parent's world.
//
// The builders (scaling, translation, rotations, reflection) take a combine mode:
//   Set          this := built
//   PreMultiply  this := built × this   the change happens along this matrix's own axes
//   PostMultiply this := this × built   the change happens along the parent's axes
// Angles are in degrees everywhere.
#pragma once

#include "engine/mxCVector2.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"

#include <cstdint>

enum class mxECombine : uint32_t
{
	Set = 0,
	PreMultiply = 1,
	PostMultiply = 2,
};

class mxCMatrix
{
public:
	float m[4][4]; // m[row][column]

	static constexpr double kDegToRad = 0.017453292519943295;

	mxCMatrix() = default;
	constexpr mxCMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
	                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
	    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
	{
	}
	static constexpr mxCMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

	void SetIdentity() { *this = Identity(); }
	bool IsIdentity() const { return *this == Identity(); }
	void Set(const mxCMatrix& a) { *this = a; }

	float* Data() { return &m[0][0]; }
	const float* Data() const { return &m[0][0]; }

	// Rows as axes: 0 x, 1 y, 2 z, 3 translation.
	mxCVector3 GetRow(unsigned row) const { return {m[row][0], m[row][1], m[row][2]}; }
	void SetRow(unsigned row, const mxCVector3& v)
	{
		m[row][0] = v.x;
		m[row][1] = v.y;
		m[row][2] = v.z;
	}
	mxCVector4 GetRow4(unsigned row) const { return {m[row][0], m[row][1], m[row][2], m[row][3]}; }
	void SetRow4(unsigned row, const mxCVector4& v)
	{
		m[row][0] = v.x;
		m[row][1] = v.y;
		m[row][2] = v.z;
		m[row][3] = v.w;
	}
	// The four elements m[0][column]…m[3][column] (frustum planes are sums of columns).
	mxCVector4 GetColumn(unsigned column) const { return {m[0][column], m[1][column], m[2][column], m[3][column]}; }
	mxCVector3 GetTranslation() const { return GetRow(3); }
	void SetTranslation(const mxCVector3& t) { SetRow(3, t); }

	// this := transpose(a); a may be this matrix.
	void Transpose(const mxCMatrix& a);
	void Transpose() { Transpose(*this); }

	// Element by element.
	void Add(const mxCMatrix& a);
	void Add(const mxCMatrix& a, const mxCMatrix& b);
	void MultiplyScalar(float s) { MultiplyScalar(*this, s); }
	void MultiplyScalar(const mxCMatrix& a, float s);
	// this := a + (b − a) × t, element by element (blends animation poses; the result is
	// not a rotation any more, Orthonormalize it when one is needed).
	void Lerp(const mxCMatrix& a, const mxCMatrix& b, float t);

	// this := a × b. Each element's sum of four products is accumulated in double precision
	// and stored as a float. Either operand may be this matrix.
	void Multiply(const mxCMatrix& a, const mxCMatrix& b);
	// this := a × this
	void PreMultiply(const mxCMatrix& a) { Multiply(a, *this); }
	// this := this × b
	void PostMultiply(const mxCMatrix& b) { Multiply(*this, b); }

	// this := inverse(a) by cofactors and determinant. False when the determinant is
	// exactly zero; this matrix is then left as it was. a may be this matrix.
	bool Invert(const mxCMatrix& a);
	bool Invert() { return Invert(*this); }
	float Determinant() const;

	// Square root of the largest squared length of rows 0–2: what a radius grows by.
	float GetLargestAxisScale() const;

	// Makes rows 0–2 a rotation again, keeping the direction of the z axis:
	// z := normalise(z), x := normalise(y × z), y := normalise(z × x), x := normalise(y × z).
	// Then the fourth column is zeroed and [3][3] set to 1; the translation row is kept.
	// Rows that are parallel or zero end up zero (normalising a zero vector leaves it zero).
	void Orthonormalize();

	// Builders. Each makes its matrix and combines it with this one by mode.
	void Scaling(float sx, float sy, float sz, mxECombine mode = mxECombine::Set);
	void Translation(float tx, float ty, float tz, mxECombine mode = mxECombine::Set);
	void Translation(const mxCVector3& t, mxECombine mode = mxECombine::Set) { Translation(t.x, t.y, t.z, mode); }
	// Direct3D's left-handed rotations; for x: [1][1] = cos a, [1][2] = sin a,
	// [2][1] = −sin a, [2][2] = cos a.
	void RotationX(float degrees, mxECombine mode = mxECombine::Set);
	void RotationY(float degrees, mxECombine mode = mxECombine::Set);
	void RotationZ(float degrees, mxECombine mode = mxECombine::Set);
	// About an axis through the origin (normalised here); a zero axis builds the identity.
	void RotationAxis(const mxCVector3& axis, float degrees, mxECombine mode = mxECombine::Set);
	// Rx(ax) × Ry(ay) × Rz(az): the x rotation is applied first.
	void RotationXYZ(float ax, float ay, float az, mxECombine mode = mxECombine::Set);
	// The same rotation with t in row 3, combined as one matrix.
	void RotationXYZTranslation(float ax, float ay, float az, const mxCVector3& t, mxECombine mode = mxECombine::Set);
	// Mirror about the plane a·x + b·y + c·z + d = 0 (normalised here by the length of
	// (a, b, c)); each row r becomes r − 2 ((n, d) · r) (n, 0), as D3DXMatrixReflect.
	void Reflection(const mxCVector4& plane, mxECombine mode = mxECombine::Set);

	friend mxCMatrix operator*(const mxCMatrix& a, const mxCMatrix& b)
	{
		mxCMatrix r;
		r.Multiply(a, b);
		return r;
	}
	friend bool operator==(const mxCMatrix& a, const mxCMatrix& b)
	{
		for (int i = 0; i < 16; ++i)
			if (a.Data()[i] != b.Data()[i])
				return false;
		return true;
	}

private:
	void Combine(const mxCMatrix& built, mxECombine mode);
};

// --- vector transforms (declared in the vector headers) -------------------------------------

inline void mxCVector2::TransformDirection(const mxCVector2& v, const mxCMatrix& M)
{
	Set(v.x * M.m[0][0] + v.y * M.m[1][0], v.x * M.m[0][1] + v.y * M.m[1][1]);
}
inline void mxCVector2::TransformDirection(const mxCMatrix& M)
{
	TransformDirection(*this, M);
}
inline void mxCVector2::TransformPoint(const mxCVector2& v, const mxCMatrix& M)
{
	Set(v.x * M.m[0][0] + v.y * M.m[1][0] + M.m[3][0], v.x * M.m[0][1] + v.y * M.m[1][1] + M.m[3][1]);
}
inline void mxCVector2::TransformPoint(const mxCMatrix& M)
{
	TransformPoint(*this, M);
}

inline void mxCVector3::TransformDirection(const mxCVector3& v, const mxCMatrix& M)
{
	Set(v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0], v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1],
	    v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2]);
}
inline void mxCVector3::TransformDirection(const mxCMatrix& M)
{
	TransformDirection(*this, M);
}
inline void mxCVector3::TransformPoint(const mxCVector3& v, const mxCMatrix& M)
{
	Set(v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0] + M.m[3][0],
	    v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1] + M.m[3][1],
	    v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2] + M.m[3][2]);
}
inline void mxCVector3::TransformPoint(const mxCMatrix& M)
{
	TransformPoint(*this, M);
}

inline void mxCVector4::Transform(const mxCVector4& v, const mxCMatrix& M)
{
	Set(v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0] + v.w * M.m[3][0],
	    v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1] + v.w * M.m[3][1],
	    v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2] + v.w * M.m[3][2],
	    v.x * M.m[0][3] + v.y * M.m[1][3] + v.z * M.m[2][3] + v.w * M.m[3][3]);
}
inline void mxCVector4::Transform(const mxCMatrix& M)
{
	Transform(*this, M);
}
