// mxCMatrix.cpp -- products, inverse, orthonormalisation and the builders of the 4×4 matrix.
#include "engine/mxCMatrix.h"

#include <cmath>
#include <cstring>
#include <type_traits>

static_assert(sizeof(mxCMatrix) == 64 && std::is_trivially_copyable_v<mxCMatrix> &&
                  std::is_standard_layout_v<mxCMatrix>,
              "mxCMatrix must stay a D3DMATRIX: it goes to the device and to effects as it is");

namespace
{
	// sin and cos of an angle in degrees, converted and evaluated in double so that the
	// builders agree with the formulas to float precision.
	void SinCos(float degrees, float& s, float& c)
	{
		const double radians = static_cast<double>(degrees) * mxCMatrix::kDegToRad;
		s = static_cast<float>(std::sin(radians));
		c = static_cast<float>(std::cos(radians));
	}
} // namespace

void mxCMatrix::Transpose(const mxCMatrix& a)
{
	const mxCMatrix src = a;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			m[i][j] = src.m[j][i];
}

void mxCMatrix::Add(const mxCMatrix& a)
{
	for (int i = 0; i < 16; ++i)
		Data()[i] += a.Data()[i];
}

void mxCMatrix::Add(const mxCMatrix& a, const mxCMatrix& b)
{
	for (int i = 0; i < 16; ++i)
		Data()[i] = a.Data()[i] + b.Data()[i];
}

void mxCMatrix::MultiplyScalar(const mxCMatrix& a, float s)
{
	for (int i = 0; i < 16; ++i)
		Data()[i] = a.Data()[i] * s;
}

void mxCMatrix::Lerp(const mxCMatrix& a, const mxCMatrix& b, float t)
{
	for (int i = 0; i < 16; ++i)
		Data()[i] = a.Data()[i] + (b.Data()[i] - a.Data()[i]) * t;
}

void mxCMatrix::Multiply(const mxCMatrix& a, const mxCMatrix& b)
{
	// Long hierarchies multiply many matrices per frame; summing in double keeps the
	// rounding of each product from building up along the chain. Written row by row over
	// whole rows of b so that the compiler can keep four sums in one vector register.
	double rb[4][4];
	for (int k = 0; k < 4; ++k)
		for (int j = 0; j < 4; ++j)
			rb[k][j] = b.m[k][j];
	float r[4][4];
	for (int i = 0; i < 4; ++i)
	{
		const double a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2], a3 = a.m[i][3];
		double sum[4];
		for (int j = 0; j < 4; ++j)
			sum[j] = a0 * rb[0][j];
		for (int j = 0; j < 4; ++j)
			sum[j] += a1 * rb[1][j];
		for (int j = 0; j < 4; ++j)
			sum[j] += a2 * rb[2][j];
		for (int j = 0; j < 4; ++j)
			sum[j] += a3 * rb[3][j];
		for (int j = 0; j < 4; ++j)
			r[i][j] = static_cast<float>(sum[j]);
	}
	std::memcpy(m, r, sizeof(r));
}

namespace
{
	// The adjugate (transposed cofactor matrix) of a, in double, and the determinant formed
	// from a's first row and its cofactors.
	double Adjugate(const mxCMatrix& A, double inv[4][4])
	{
		double a[4][4];
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				a[i][j] = A.m[i][j];

		// 2×2 determinants of the first two rows (s) and of the last two rows (c).
		const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
		const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
		const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
		const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
		const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
		const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
		const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
		const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
		const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
		const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
		const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
		const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

		inv[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
		inv[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
		inv[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
		inv[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
		inv[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
		inv[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
		inv[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
		inv[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
		inv[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
		inv[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
		inv[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
		inv[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
		inv[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
		inv[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
		inv[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
		inv[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;

		// Column 0 of the adjugate holds the cofactors of row 0.
		return a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0] + a[0][3] * inv[3][0];
	}
} // namespace

float mxCMatrix::Determinant() const
{
	double inv[4][4];
	return static_cast<float>(Adjugate(*this, inv));
}

bool mxCMatrix::Invert(const mxCMatrix& a)
{
	double inv[4][4];
	const double det = Adjugate(a, inv);
	if (det == 0.0)
		return false;
	// The reciprocal is a float before it scales the cofactors, as it always has been:
	// inverses then match those of earlier builds bit for bit where it matters.
	const double recip = static_cast<float>(1.0 / det);
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			m[i][j] = static_cast<float>(inv[i][j] * recip);
	return true;
}

float mxCMatrix::GetLargestAxisScale() const
{
	float largest = 0.0f;
	for (unsigned row = 0; row < 3; ++row)
	{
		const float sq = GetRow(row).LengthSquared();
		if (sq > largest)
			largest = sq;
	}
	return std::sqrt(largest);
}

void mxCMatrix::Orthonormalize()
{
	mxCVector3 ax, ay = GetRow(1), az = GetRow(2);
	az.Normalize();
	ax.Cross(ay, az);
	ax.Normalize();
	ay.Cross(az, ax);
	ay.Normalize();
	ax.Cross(ay, az);
	ax.Normalize();
	SetRow(0, ax);
	SetRow(1, ay);
	SetRow(2, az);
	m[0][3] = m[1][3] = m[2][3] = 0.0f;
	m[3][3] = 1.0f;
}

void mxCMatrix::Combine(const mxCMatrix& built, mxECombine mode)
{
	switch (mode)
	{
	case mxECombine::PreMultiply:
		Multiply(built, *this);
		break;
	case mxECombine::PostMultiply:
		Multiply(*this, built);
		break;
	case mxECombine::Set:
	default:
		*this = built;
		break;
	}
}

void mxCMatrix::Scaling(float sx, float sy, float sz, mxECombine mode)
{
	mxCMatrix b = Identity();
	b.m[0][0] = sx;
	b.m[1][1] = sy;
	b.m[2][2] = sz;
	Combine(b, mode);
}

void mxCMatrix::Translation(float tx, float ty, float tz, mxECombine mode)
{
	mxCMatrix b = Identity();
	b.m[3][0] = tx;
	b.m[3][1] = ty;
	b.m[3][2] = tz;
	Combine(b, mode);
}

void mxCMatrix::RotationX(float degrees, mxECombine mode)
{
	float s, c;
	SinCos(degrees, s, c);
	mxCMatrix b = Identity();
	b.m[1][1] = c;
	b.m[1][2] = s;
	b.m[2][1] = -s;
	b.m[2][2] = c;
	Combine(b, mode);
}

void mxCMatrix::RotationY(float degrees, mxECombine mode)
{
	float s, c;
	SinCos(degrees, s, c);
	mxCMatrix b = Identity();
	b.m[0][0] = c;
	b.m[0][2] = -s;
	b.m[2][0] = s;
	b.m[2][2] = c;
	Combine(b, mode);
}

void mxCMatrix::RotationZ(float degrees, mxECombine mode)
{
	float s, c;
	SinCos(degrees, s, c);
	mxCMatrix b = Identity();
	b.m[0][0] = c;
	b.m[0][1] = s;
	b.m[1][0] = -s;
	b.m[1][1] = c;
	Combine(b, mode);
}

void mxCMatrix::RotationAxis(const mxCVector3& axis, float degrees, mxECombine mode)
{
	mxCMatrix b = Identity();
	const mxCVector3 v = axis.Normalized();
	if (!v.IsZero())
	{
		float s, c;
		SinCos(degrees, s, c);
		const float t = 1.0f - c;
		b.m[0][0] = t * v.x * v.x + c;
		b.m[0][1] = t * v.x * v.y + s * v.z;
		b.m[0][2] = t * v.x * v.z - s * v.y;
		b.m[1][0] = t * v.x * v.y - s * v.z;
		b.m[1][1] = t * v.y * v.y + c;
		b.m[1][2] = t * v.y * v.z + s * v.x;
		b.m[2][0] = t * v.x * v.z + s * v.y;
		b.m[2][1] = t * v.y * v.z - s * v.x;
		b.m[2][2] = t * v.z * v.z + c;
	}
	Combine(b, mode);
}

void mxCMatrix::RotationXYZ(float ax, float ay, float az, mxECombine mode)
{
	RotationXYZTranslation(ax, ay, az, mxCVector3(0.0f), mode);
}

void mxCMatrix::RotationXYZTranslation(float ax, float ay, float az, const mxCVector3& t, mxECombine mode)
{
	mxCMatrix b;
	b.RotationX(ax);
	b.RotationY(ay, mxECombine::PostMultiply);
	b.RotationZ(az, mxECombine::PostMultiply);
	b.SetTranslation(t);
	Combine(b, mode);
}

void mxCMatrix::Reflection(const mxCVector4& plane, mxECombine mode)
{
	mxCVector4 p = plane;
	const float length = p.GetXYZ().Length();
	if (length != 0.0f)
		p.Scale(1.0f / length);
	const float n[4] = {p.x, p.y, p.z, p.w};
	mxCMatrix b = Identity();
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 3; ++j)
			b.m[i][j] -= 2.0f * n[i] * n[j];
	Combine(b, mode);
}
