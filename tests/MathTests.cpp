// MathTests.cpp -- vectors, matrices and their builders, planes, spheres and boxes.
#include "engine/mxCBox.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCSphere.h"
#include "engine/mxCVector2.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
	using V2 = mxCVector2;
	using V3 = mxCVector3;
	using V4 = mxCVector4;
	using M = mxCMatrix;

	// Absolute tolerance per component, not relative to size. Tests pass a tighter or looser one
	// where rounding calls for it.
	constexpr float kEps = 1e-5f;

	::testing::AssertionResult Near(const V3& a, const V3& b, float eps = kEps)
	{
		// Each comparison must hold, so a NaN in either vector makes the check fail.
		if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure()
		       << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
	}

	::testing::AssertionResult Near(const M& a, const M& b, float eps = kEps)
	{
		// Stops at the first element that differs and names it. The negated <= also catches NaN,
		// which a plain > would let through.
		for (int i = 0; i < 4; ++i)
			for (int j = 0; j < 4; ++j)
				if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
					return ::testing::AssertionFailure()
					       << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs " << b.m[i][j];
		return ::testing::AssertionSuccess();
	}

	// Builds a matrix from its rows as they are written on paper. Vectors are rows multiplied from
	// the left, so r3 holds the translation.
	M Rows(V4 r0, V4 r1, V4 r2, V4 r3)
	{
		M m;
		m.SetRow4(0, r0);
		m.SetRow4(1, r1);
		m.SetRow4(2, r2);
		m.SetRow4(3, r3);
		return m;
	}

	// This and the next four helpers return a builder's result by value, so that products can be
	// written as one expression. Angles are in degrees, and the leftmost factor is applied first.
	M Rx(float a)
	{
		M m;
		m.RotationX(a);
		return m;
	}
	M Ry(float a)
	{
		M m;
		m.RotationY(a);
		return m;
	}
	M Rz(float a)
	{
		M m;
		m.RotationZ(a);
		return m;
	}
	M T(float x, float y, float z)
	{
		M m;
		m.Translation(x, y, z);
		return m;
	}
	M S(float x, float y, float z)
	{
		M m;
		m.Scaling(x, y, z);
		return m;
	}
	// Works on a copy, so the caller's vector stays as it was. Direction below does the same
	// without the translation.
	V3 Point(V3 p, const M& m)
	{
		p.TransformPoint(m);
		return p;
	}
	V3 Direction(V3 d, const M& m)
	{
		d.TransformDirection(m);
		return d;
	}
} // namespace

// --- vectors -----------------------------------------------------------------------------

TEST(Vector3, ArithmeticOfTwoOperandsAndInPlace)
{
	// The steps up to Negate share v and build on one another, so their order matters: a + b × 2
	// is (−7, 3, 7), adding a gives (−6, 5, 10), and negating that gives (6, −5, −10).
	const V3 a(1, 2, 3), b(-4, 0.5f, 2);
	V3 v;
	v.Add(a, b);
	EXPECT_EQ(v, V3(-3, 2.5f, 5));
	v.Subtract(a, b);
	EXPECT_EQ(v, V3(5, 1.5f, 1));
	v.Scale(a, -2);
	EXPECT_EQ(v, V3(-2, -4, -6));
	v.MultiplyAdd(a, b, 2); // a + b × 2
	EXPECT_EQ(v, V3(-7, 3, 7));
	v.MultiplyAdd(a, 1); // += a
	EXPECT_EQ(v, V3(-6, 5, 10));
	v.Negate();
	EXPECT_EQ(v, V3(6, -5, -10));
	// Adding b to a and taking a away again leaves b, which times 4 is (−16, 2, 8).
	v.Set(a);
	v.Add(b);
	v.Subtract(a);
	v.Scale(4);
	EXPECT_EQ(v, V3(-16, 2, 8));
	v.Set(7);
	EXPECT_EQ(v, V3(7, 7, 7));
	EXPECT_FLOAT_EQ(a.Dot(b), -4 + 1 + 6);
	EXPECT_EQ(a + b * 2, V3(-7, 3, 7));
	EXPECT_EQ(-a, V3(-1, -2, -3));
	EXPECT_EQ(a[0] + a[1] + a[2], 6);
}

TEST(Vector3, CrossFollowsTheLeftHandedAxesAndMayAliasItsOperands)
{
	// Each axis pair gives the third axis, and swapping the operands flips the sign. For the fifth
	// case: 2·6 − 3·5 = −3, 3·4 − 1·6 = 6 and 1·5 − 2·4 = −3.
	const struct
	{
		V3 a, b, r;
	} cases[] = {
	    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
	    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
	    {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}}, {{2, 2, 2}, {1, 1, 1}, {0, 0, 0}}, // parallel
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(mxCross(c.a, c.b), c.r);
		// If Cross wrote x before it had read all of its operands, the later components would be
		// computed from the new x.
		V3 v = c.a;
		v.Cross(v, c.b);
		EXPECT_EQ(v, c.r) << "first operand is the result";
		v = c.b;
		v.Cross(c.a, v);
		EXPECT_EQ(v, c.r) << "second operand is the result";
	}
}

TEST(Vector3, LengthAndNormaliseIncludingDegenerateVectors)
{
	// 1e−23 squared is 1e−46, less than the smallest float, so the length comes out as 0. Such a
	// vector is then left as it is rather than divided by zero.
	const float tiny = 1e-23f; // its square underflows to 0
	const struct
	{
		V3 v;
		float length;
		V3 normalised;
	} cases[] = {
	    {{3, 4, 0}, 5, {0.6f, 0.8f, 0}},
	    {{0, 0, -2}, 2, {0, 0, -1}},
	    {{0, 0, 0}, 0, {0, 0, 0}},
	    {{1, 0, 0}, 1, {1, 0, 0}},
	    {{tiny, 0, 0}, 0, {tiny, 0, 0}},
	    {{1e-18f, 0, 0}, 1e-18f, {1, 0, 0}}, // small, but its square is still a normal float
	    {{1e18f, 1e18f, 0}, 1.41421356e18f, {0.70710678f, 0.70710678f, 0}},
	};
	// Normalize returns the length from before the division. At the large end, 1e18 squared twice
	// sums to 2e36, which still fits in a float.
	for (const auto& c : cases)
	{
		EXPECT_FLOAT_EQ(c.v.Length(), c.length);
		V3 v = c.v;
		EXPECT_FLOAT_EQ(v.Normalize(), c.length);
		EXPECT_TRUE(Near(v, c.normalised, 1e-6f));
		EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
		EXPECT_EQ(c.v.Normalized(), v);
	}
	V3 unit(0.6f, 0.8f, 0);
	const V3 before = unit;
	unit.Normalize();
	// A unit vector may change only by rounding when it is normalised again.
	EXPECT_TRUE(Near(unit, before, 1e-7f));
	EXPECT_TRUE(V3(0, 0, 0).IsZero());
	// The squared length of this vector would underflow to 0, so IsZero has to look at the
	// components themselves. Negative zero compares equal to zero and does count.
	EXPECT_FALSE(V3(0, -1e-30f, 0).IsZero());
	EXPECT_TRUE(V3(-0.0f, 0, 0).IsZero());
}

TEST(Vector3, LerpAndRangeTestInEitherOrderWithBoundsIncluded)
{
	V3 v;
	// A quarter of the way: 0 + 4 · 0.25 = 1, 10 − 10 · 0.25 = 7.5 and −2 + 4 · 0.25 = −1. The
	// factor is not clamped, as the next call shows.
	v.Lerp(V3(0, 10, -2), V3(4, 0, 2), 0.25f);
	EXPECT_EQ(v, V3(1, 7.5f, -1));
	v.Lerp(V3(0, 10, -2), V3(4, 0, 2), 1.5f); // extrapolates
	EXPECT_EQ(v, V3(6, -5, 4));

	const V3 lo(-1, 0, 2), hi(1, 5, 3);
	const struct
	{
		V3 p;
		bool in;
	} cases[] = {
	    {{0, 1, 2.5f}, true},   {{-1, 0, 2}, true},    {{1, 5, 3}, true},  {{1.0001f, 1, 2.5f}, false},
	    {{0, -0.1f, 2}, false}, {{0, 1, 3.5f}, false}, {{0, 6, 2}, false},
	};
	for (const auto& c : cases)
	{
		// The two bounds are ordered on each axis separately. That is why swapping both corners,
		// or only their y values, must give the same answer.
		EXPECT_EQ(c.p.IsInRange(lo, hi), c.in) << c.p.x << " " << c.p.y << " " << c.p.z;
		EXPECT_EQ(c.p.IsInRange(hi, lo), c.in) << "bounds swapped";
		EXPECT_EQ(c.p.IsInRange(V3(lo.x, hi.y, lo.z), V3(hi.x, lo.y, hi.z)), c.in) << "one axis swapped";
	}
}

TEST(Vector3, DirectionIgnoresTheTranslationRowPointDoesNot)
{
	M m;
	m.RotationZ(90);
	m.Translation(10, 20, 30, mxECombine::PostMultiply);
	// Were this column used for a perspective divide, the point (1, 0, 0) would be divided by a w
	// of 6.
	m.m[0][3] = 5; // the fourth column plays no part in either
	EXPECT_TRUE(Near(Direction(V3(1, 0, 0), m), V3(0, 1, 0)));
	EXPECT_TRUE(Near(Point(V3(1, 0, 0), m), V3(10, 21, 30)));
	V3 v(1, 2, 3);
	// Source and destination are the same object: (1, 2, 3) turns to (−2, 1, 3), and the
	// translation makes it (8, 21, 33). Overwriting x too early would spoil y.
	v.TransformPoint(v, m);
	EXPECT_TRUE(Near(v, V3(8, 21, 33)));
}

TEST(Vector2And4, SameArithmeticOnTheirComponents)
{
	V2 a(1, 2), b(3, -1), v;
	v.MultiplyAdd(a, b, 2);
	EXPECT_EQ(v, V2(7, 0));
	v.Lerp(a, b, 0.5f);
	EXPECT_EQ(v, V2(2, 0.5f));
	EXPECT_FLOAT_EQ(V2(3, 4).Length(), 5);
	v.Set(0);
	// A zero vector reports length 0 and stays zero.
	EXPECT_EQ(v.Normalize(), 0);
	EXPECT_TRUE(v.IsZero());
	// The bounds are mixed on purpose: x runs from 1 to 3 and y from 2 to 5, whichever argument
	// holds the smaller value.
	EXPECT_TRUE(V2(2, 2).IsInRange(V2(3, 2), V2(1, 5)));
	EXPECT_FALSE(V2(2, 6).IsInRange(V2(3, 2), V2(1, 5)));
	EXPECT_FLOAT_EQ(a.Dot(b), 1);
	V2 p(1, 0);
	// (1, 0) moves to (2, 2) and then turns to (−2, 2). With the factors swapped it would end at
	// (1, 3).
	p.TransformPoint(T(1, 2, 3) * Rz(90)); // translate, then rotate the result
	EXPECT_NEAR(p.x, -2, kEps);
	EXPECT_NEAR(p.y, 2, kEps);

	V4 c(1, 2, 3, 4), d(-1, 0, 1, 2), w;
	w.Subtract(c, d);
	EXPECT_EQ(w, V4(2, 2, 2, 2));
	EXPECT_FLOAT_EQ(w.Normalize(), 4);
	EXPECT_EQ(w, V4(0.5f, 0.5f, 0.5f, 0.5f));
	EXPECT_FLOAT_EQ(c.Dot(d), -1 + 3 + 8);
	w.Lerp(c, d, 0.5f);
	EXPECT_EQ(w, V4(0, 1, 2, 3));
	// The range test covers w as well: here w may run from 2 to 4, so the 5 in the next check is
	// outside.
	EXPECT_TRUE(V4(0, 1, 2, 3).IsInRange(d, c));
	EXPECT_FALSE(V4(0, 1, 2, 5).IsInRange(d, c));
}

TEST(Vector4, TransformUsesAllFourRows)
{
	// All sixteen elements differ, so a mix-up of rows and columns shows. The first vector picks
	// out row 0; the second gives row 0 + row 1 + 2 × row 3, starting with 1 + 5 + 26 = 32.
	M m = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
	V4 v(1, 0, 0, 0);
	v.Transform(m);
	EXPECT_EQ(v, V4(1, 2, 3, 4));
	v.Set(1, 1, 0, 2);
	v.Transform(m);
	EXPECT_EQ(v, V4(1 + 5 + 26, 2 + 6 + 28, 3 + 7 + 30, 4 + 8 + 32));
	// A point (w = 1) through a translation, a direction (w = 0) unaffected by it.
	V4 p(1, 2, 3, 1), d(1, 2, 3, 0);
	p.Transform(T(10, 20, 30));
	d.Transform(T(10, 20, 30));
	EXPECT_EQ(p, V4(11, 22, 33, 1));
	EXPECT_EQ(d, V4(1, 2, 3, 0));
}

TEST(Vector4, ColourFromAndToA8R8G8B8)
{
	V4 c;
	// The top byte is alpha and goes to w; red, green and blue go to x, y and z.
	c.SetColor(0xFF800040u);
	EXPECT_FLOAT_EQ(c.x, 128.0f / 255.0f);
	EXPECT_FLOAT_EQ(c.y, 0);
	EXPECT_FLOAT_EQ(c.z, 64.0f / 255.0f);
	EXPECT_FLOAT_EQ(c.w, 1);
	EXPECT_EQ(c.GetColor(), 0xFF800040u);
	// Each byte must survive the trip through a fraction of 255 and back, so the conversion may
	// not lose a step to rounding.
	for (uint32_t argb : {0x00000000u, 0xFFFFFFFFu, 0x12345678u, 0xFF0000FFu})
	{
		c.SetColor(argb);
		EXPECT_EQ(c.GetColor(), argb);
	}
	// Out-of-range components are clamped, NaN counts as 0.
	EXPECT_EQ(V4(2.0f, -1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()).GetColor(), 0x00FF0080u);
}

// --- planes ------------------------------------------------------------------------------

TEST(Plane, IntersectionLineLiesOnBothPlanes)
{
	const float r = std::sqrt(0.5f);
	// The expected direction is the cross product of the two normals and is not normalised: in the
	// last case it is (−0.5, −0.5, 0.5), about 0.87 long.
	const struct
	{
		V4 a, b;
		V3 direction;
	} cases[] = {
	    {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1}},   // x = 1 and y = 2
	    {{0, 1, 0, -3}, {0, 0, 1, 4}, {1, 0, 0}},  // y = −3 and z = 4
	    {{r, r, 0, 2}, {0, 0, -1, 1}, {-r, r, 0}}, // oblique
	    {{r, 0, r, 0.5f}, {0, r, r, -1}, {-0.5f, -0.5f, 0.5f}},
	};
	for (const auto& c : cases)
	{
		V3 direction, point;
		ASSERT_TRUE(c.a.IntersectPlane(c.b, direction, point));
		EXPECT_TRUE(Near(direction, c.direction));
		EXPECT_NEAR(c.a.DotNormal(point), c.a.w, kEps);
		EXPECT_NEAR(c.b.DotNormal(point), c.b.w, kEps);
		// Any point along the line stays on both planes.
		const V3 further = point + direction * 7.0f;
		// Seven steps along the line magnify any error in the direction, hence the looser
		// tolerance.
		EXPECT_NEAR(c.a.DotNormal(further), c.a.w, 1e-4f);
		EXPECT_NEAR(c.b.DotNormal(further), c.b.w, 1e-4f);
	}
	V3 direction, point;
	ASSERT_TRUE(V4(1, 0, 0, 1).IntersectPlane(V4(0, 1, 0, 2), direction, point));
	// Any point with x = 1 and y = 2 would be on the line; the one returned here is the one
	// nearest the origin.
	EXPECT_TRUE(Near(point, V3(1, 2, 0)));
}

TEST(Plane, ParallelPlanesHaveNoLineAndLeaveTheOutputsAlone)
{
	// cos 0.1° ≈ 1 − 1.5e−6: just past the tolerance; cos 0.05° ≈ 1 − 3.8e−7: within it.
	const float a1 = 0.1f * 0.017453292f, a2 = 0.05f * 0.017453292f;
	const struct
	{
		V4 a, b;
		bool line;
	} cases[] = {
	    {{0, 1, 0, 0}, {0, 1, 0, 5}, false},
	    {{0, 1, 0, 0}, {0, -1, 0, 5}, false}, // facing away
	    {{0, 0, 1, 1}, {0, 0, 1, 1}, false},  // the same plane
	    {{0, 1, 0, 0}, {std::sin(a2), std::cos(a2), 0, 1}, false},
	    {{0, 1, 0, 0}, {std::sin(a1), std::cos(a1), 0, 1}, true},
	    {{0.5f, 0, 0, 1}, {0.5f, 0, 0, 2}, false}, // short normals: parallel although |m · k| < 1
	    {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}, {0, 1, 0, 0}, false},
	};
	for (const auto& c : cases)
	{
		// Recognisable values, so that a refused intersection can be shown to have written
		// nothing.
		V3 direction(9, 9, 9), point(8, 8, 8);
		EXPECT_EQ(c.a.IntersectPlane(c.b, direction, point), c.line) << c.b.x << " " << c.b.y;
		if (!c.line)
		{
			EXPECT_EQ(direction, V3(9, 9, 9));
			EXPECT_EQ(point, V3(8, 8, 8));
		}
		else
		{
			// Just past the tolerance the division is by a very small number, but the point must
			// still be finite.
			EXPECT_FALSE(std::isnan(point.x) || std::isinf(point.x));
		}
	}
}

// --- matrices ----------------------------------------------------------------------------

TEST(Matrix, MultiplyIsRowTimesColumnInThatOrder)
{
	// b doubles x and then moves by (1, 2, 3), so the two orders give clearly different results.
	// The first element of a · b is 1·2 + 4·1 = 6; the first row of b · a is just row 0 of a
	// doubled.
	const M a = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
	const M b = Rows({2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1});
	EXPECT_EQ(a * b, Rows({6, 10, 15, 4}, {18, 22, 31, 8}, {30, 34, 47, 12}, {42, 46, 63, 16}));
	EXPECT_EQ(b * a, Rows({2, 4, 6, 8}, {5, 6, 7, 8}, {9, 10, 11, 12}, {51, 58, 65, 72}));

	// Operands may be the result.
	M r = a;
	// The product must be complete before it is stored, since storing it element by element would
	// change an operand still being read. The three cases alias the left, the right and both
	// operands.
	r.Multiply(r, b);
	EXPECT_EQ(r, a * b);
	r = b;
	r.Multiply(a, r);
	EXPECT_EQ(r, a * b);
	r = a;
	r.Multiply(r, r);
	EXPECT_EQ(r, Rows({90, 100, 110, 120}, {202, 228, 254, 280}, {314, 356, 398, 440}, {426, 484, 542, 600}));
	r = a;
	// PreMultiply puts its argument on the left, PostMultiply on the right.
	r.PreMultiply(b);
	EXPECT_EQ(r, b * a);
	r = a;
	r.PostMultiply(b);
	EXPECT_EQ(r, a * b);
	EXPECT_EQ(a * M::Identity(), a);
	EXPECT_EQ(M::Identity() * a, a);
}

TEST(Matrix, ProductsAreSummedInDoublePrecision)
{
	// 1e8 + 1 − 1e8 is 0 when summed in float (1 is below 1e8's spacing of 8) and 1 in double.
	const M a = Rows({1e8f, 1, -1e8f, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
	// The first column of 1s makes element [0][0] the sum of the first row of a.
	const M b = Rows({1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 1});
	EXPECT_EQ((a * b).m[0][0], 1.0f);
}

TEST(Matrix, TransposeAddScaleAndLerpElementByElement)
{
	const M a = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
	M t;
	t.Transpose(a);
	EXPECT_EQ(t, Rows({1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}));
	t.Transpose();
	EXPECT_EQ(t, a);
	M s;
	s.MultiplyScalar(a, 0.5f);
	EXPECT_EQ(s.m[3][2], 7.5f);
	// Doubling the halved matrix in place restores a exactly, as halves of small integers have no
	// rounding error.
	s.Add(s, s);
	EXPECT_EQ(s, a);
	s.Add(M::Identity());
	// Adding the identity touches only the diagonal: 11 becomes 12, while its neighbour was 12
	// already.
	EXPECT_EQ(s.m[2][2], 12);
	EXPECT_EQ(s.m[2][3], 12);
	M l;
	l.Lerp(M::Identity(), a, 0);
	EXPECT_EQ(l, M::Identity());
	l.Lerp(M::Identity(), a, 1);
	EXPECT_EQ(l, a);
	// Halfway between the identity and a: (1 + 16) / 2 = 8.5 in the last corner and (0 + 2) / 2 =
	// 1 off the diagonal.
	l.Lerp(M::Identity(), a, 0.5f);
	EXPECT_EQ(l.m[0][0], 1);
	EXPECT_EQ(l.m[0][1], 1);
	EXPECT_EQ(l.m[3][3], 8.5f);
}

TEST(Matrix, InverseUndoesTheMatrix)
{
	// Scale then translate: the inverse is known exactly.
	M st = S(2, 4, 8);
	st.Translation(1, 2, 3, mxECombine::PostMultiply);
	M inv;
	ASSERT_TRUE(inv.Invert(st));
	// The translation is undone before the scale, so each part is divided by its axis scale: −1/2,
	// −2/4 and −3/8. The determinant is 2 · 4 · 8 = 64, whatever the translation.
	EXPECT_EQ(inv, Rows({0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-0.5f, -0.5f, -0.375f, 1}));
	EXPECT_FLOAT_EQ(st.Determinant(), 64);

	M general;
	general.RotationXYZTranslation(30, -70, 145, V3(4, -5, 6));
	// Pre-multiplied, so the uneven scale acts before the rotation and the rows keep different
	// lengths. The inverse is then more than a transpose.
	general.Scaling(1.5f, 0.5f, 3, mxECombine::PreMultiply);
	const M samples[] = {
	    M::Identity(),
	    T(-3, 7, 2),
	    Rx(33),
	    general,
	    Rows({2, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 4, 1}, {1, 0, 1, 5}), // not affine at all
	};
	for (const M& m : samples)
	{
		ASSERT_TRUE(inv.Invert(m));
		EXPECT_TRUE(Near(m * inv, M::Identity()));
		EXPECT_TRUE(Near(inv * m, M::Identity()));
		M inPlace = m;
		ASSERT_TRUE(inPlace.Invert());
		// The in-place form must match the two-matrix form exactly, not just closely.
		EXPECT_EQ(inPlace, inv);
	}
}

TEST(Matrix, SingularMatricesAreRefusedAndLeaveTheResultAlone)
{
	M general;
	general.RotationXYZTranslation(10, 20, 30, V3(1, 2, 3));
	// One matrix for each zeroed row, so that the defect is found wherever it sits, plus two that
	// are singular in other ways.
	M singular[6];
	for (int row = 0; row < 4; ++row)
	{
		singular[row] = general;
		singular[row].SetRow4(row, V4(0)); // a zero row
	}
	singular[4] = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}); // rank 2
	singular[5] = S(1, 0, 1);                                                          // flattened onto a plane
	const M marker = T(9, 9, 9);
	for (const M& m : singular)
	{
		M inv = marker;
		EXPECT_FALSE(inv.Invert(m));
		// A failed Invert may not leave a half-written result, and in place it must keep the
		// original.
		EXPECT_EQ(inv, marker);
		EXPECT_EQ(m.Determinant(), 0.0f);
		M inPlace = m;
		EXPECT_FALSE(inPlace.Invert());
		EXPECT_EQ(inPlace, m);
	}
	// Tiny but not singular: still inverted.
	M inv;
	// The determinant is only 1e−9, so a coarse cut-off on its size would wrongly refuse this
	// matrix.
	EXPECT_TRUE(inv.Invert(S(1e-3f, 1e-3f, 1e-3f)));
	EXPECT_NEAR(inv.m[0][0], 1000, 1e-2f);
}

TEST(Matrix, LargestAxisScaleIsTheLongestOfTheFirstThreeRows)
{
	// A rotation after the scale keeps each row's length, so the fourth case still gives 0.5. The
	// sign is lost in the length: −5 counts as 5.
	const struct
	{
		M m;
		float scale;
	} cases[] = {
	    {M::Identity(), 1},
	    {S(2, 3, -5), 5},
	    {T(100, 0, 0), 1}, // translation does not count
	    {S(0.5f, 0.25f, 0.1f) * Ry(40), 0.5f},
	    {Rows({1, 1, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}, {9, 9, 9, 9}), std::sqrt(2.0f)}, // nor does column 3
	    {S(0, 0, 0), 0},
	};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(c.m.GetLargestAxisScale(), c.scale);
}

TEST(Matrix, OrthonormaliseKeepsTheZAxisAndTheTranslation)
{
	// The rows are skewed and unequally long, and the fourth column holds values that must be
	// reset to 0, 0, 0, 1.
	M m = Rows({2, 0.3f, 0, 7}, {0.2f, 3, 0.1f, 7}, {0, 0, 4, 7}, {5, 6, 7, 3});
	m.Orthonormalize();
	for (unsigned i = 0; i < 3; ++i)
	{
		EXPECT_NEAR(m.GetRow(i).Length(), 1, 1e-6f);
		// The modulo pairs rows 0-1, 1-2 and 2-0, so each pair is checked for a right angle.
		EXPECT_NEAR(m.GetRow(i).Dot(m.GetRow((i + 1) % 3)), 0, 1e-6f);
		EXPECT_EQ(m.m[i][3], 0);
	}
	EXPECT_TRUE(Near(m.GetRow(2), V3(0, 0, 1)));
	// Lengths and right angles alone would also pass for a mirrored set of axes.
	EXPECT_TRUE(Near(mxCross(m.GetRow(0), m.GetRow(1)), m.GetRow(2))); // still left-handed
	EXPECT_EQ(m.GetTranslation(), V3(5, 6, 7));
	EXPECT_EQ(m.m[3][3], 1);

	// A pure rotation comes back unchanged.
	M r;
	r.RotationXYZ(20, 40, 60);
	M o = r;
	o.Orthonormalize();
	EXPECT_TRUE(Near(o, r, 1e-6f));

	// A z axis along the y axis leaves no x or y axis: both come out zero, never NaN.
	M up = Rows({0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {1, 2, 3, 1});
	up.Orthonormalize();
	EXPECT_EQ(up.GetRow(0), V3(0, 0, 0));
	EXPECT_EQ(up.GetRow(1), V3(0, 0, 0));
	EXPECT_EQ(up.GetRow(2), V3(0, 1, 0));
}

TEST(MatrixBuilders, SingleAxisRotationsAreTheDirect3DLeftHandedOnes)
{
	// 0.017453292 turns degrees into radians. Row i of a rotation is the place where axis i ends
	// up.
	const float c = std::cos(30 * 0.017453292f), s = std::sin(30 * 0.017453292f);
	EXPECT_TRUE(Near(Rx(30), Rows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}), 1e-6f));
	EXPECT_TRUE(Near(Ry(30), Rows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}), 1e-6f));
	EXPECT_TRUE(Near(Rz(30), Rows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}), 1e-6f));

	const struct
	{
		M m;
		V3 in, out;
	} cases[] = {
	    {Rx(90), {0, 1, 0}, {0, 0, 1}},
	    {Rx(90), {0, 0, 1}, {0, -1, 0}},
	    {Ry(90), {0, 0, 1}, {1, 0, 0}},
	    {Ry(90), {1, 0, 0}, {0, 0, -1}},
	    {Rz(90), {1, 0, 0}, {0, 1, 0}},
	    {Rz(-90), {1, 0, 0}, {0, -1, 0}},
	    {Rz(180), {1, 2, 3}, {-1, -2, 3}},
	    {Ry(360), {1, 2, 3}, {1, 2, 3}},
	    {Rx(45), {0, 1, 0}, {0, 0.70710678f, 0.70710678f}},
	};
	for (const auto& cs : cases)
		EXPECT_TRUE(Near(Direction(cs.in, cs.m), cs.out));
}

TEST(MatrixBuilders, AxisRotationMatchesTheSingleAxisOnes)
{
	// The axis need not have unit length, as (0, 5, 0) shows, and turning about −z by 37° is the
	// same as turning about z by −37°.
	const struct
	{
		V3 axis;
		M single;
	} cases[] = {
	    {{1, 0, 0}, Rx(37)}, {{0, 1, 0}, Ry(37)}, {{0, 0, 1}, Rz(37)}, {{0, 5, 0}, Ry(37)}, {{0, 0, -1}, Rz(-37)},
	};
	for (const auto& c : cases)
	{
		M m;
		m.RotationAxis(c.axis, 37);
		EXPECT_TRUE(Near(m, c.single, 1e-6f));
	}
	// A third of a turn about the diagonal cycles the axes x → y → z → x.
	M m;
	m.RotationAxis(V3(1, 1, 1), 120);
	EXPECT_TRUE(Near(Direction(V3(1, 0, 0), m), V3(0, 1, 0)));
	EXPECT_TRUE(Near(Direction(V3(0, 1, 0), m), V3(0, 0, 1)));
	EXPECT_TRUE(Near(Direction(V3(0, 0, 1), m), V3(1, 0, 0)));
	// No axis, no rotation (rather than a matrix of NaNs or a scaled one).
	m.RotationAxis(V3(0, 0, 0), 120);
	EXPECT_EQ(m, M::Identity());
}

TEST(MatrixBuilders, ThreeAnglesApplyXThenYThenZ)
{
	const struct
	{
		float x, y, z;
	} cases[] = {{90, 0, 0}, {0, 90, 0}, {10, 20, 30}, {-45, 170, 95}, {0, 0, 0}};
	// The products read left to right in the order of application. The translation comes last and
	// is not rotated.
	for (const auto& c : cases)
	{
		M m;
		m.RotationXYZ(c.x, c.y, c.z);
		EXPECT_TRUE(Near(m, Rx(c.x) * Ry(c.y) * Rz(c.z), 1e-6f));
		m.RotationXYZTranslation(c.x, c.y, c.z, V3(1, 2, 3));
		EXPECT_TRUE(Near(m, Rx(c.x) * Ry(c.y) * Rz(c.z) * T(1, 2, 3), 1e-6f));
	}
	// x first: (0, 1, 0) goes to (0, 0, 1) about x, then to (1, 0, 0) about y.
	M m;
	m.RotationXYZ(90, 90, 0);
	EXPECT_TRUE(Near(Direction(V3(0, 1, 0), m), V3(1, 0, 0)));
	m.RotationXYZTranslation(90, 0, 0, V3(1, 2, 3));
	EXPECT_TRUE(Near(Point(V3(0, 1, 0), m), V3(1, 2, 4)));
}

TEST(MatrixBuilders, CombineModesWorkInLocalOrParentAxes)
{
	// Pre-multiplying moves along the matrix's own (rotated) z axis, post-multiplying along
	// the parent's.
	M m = Ry(90);
	m.Translation(0, 0, 1, mxECombine::PreMultiply);
	EXPECT_TRUE(Near(m.GetTranslation(), V3(1, 0, 0)));
	m = Ry(90);
	m.Translation(0, 0, 1, mxECombine::PostMultiply);
	EXPECT_TRUE(Near(m.GetTranslation(), V3(0, 0, 1)));

	// Every builder honours the three modes the same way.
	const M base = Rows({1, 2, 0, 0}, {0, 1, 3, 0}, {4, 0, 1, 0}, {5, 6, 7, 1});
	using Build = void (*)(M&, mxECombine);
	// Lambdas without captures convert to plain function pointers, so builders with different
	// parameters fit one table. A new builder with a mode needs only one more entry.
	const Build builders[] = {
	    [](M& r, mxECombine mode) { r.Scaling(2, -3, 0.5f, mode); },
	    [](M& r, mxECombine mode) { r.Translation(V3(2, -3, 0.5f), mode); },
	    [](M& r, mxECombine mode) { r.RotationX(25, mode); },
	    [](M& r, mxECombine mode) { r.RotationY(-60, mode); },
	    [](M& r, mxECombine mode) { r.RotationZ(200, mode); },
	    [](M& r, mxECombine mode) { r.RotationAxis(V3(1, 2, 3), 50, mode); },
	    [](M& r, mxECombine mode) { r.RotationXYZ(10, 20, 30, mode); },
	    [](M& r, mxECombine mode) { r.RotationXYZTranslation(10, 20, 30, V3(1, 1, 1), mode); },
	    [](M& r, mxECombine mode) { r.Reflection(V4(0, 1, 0, -2), mode); },
	};
	for (Build build : builders)
	{
		M built = T(99, 99, 99); // Set overwrites whatever was there
		build(built, mxECombine::Set);
		M pre = base, post = base;
		build(pre, mxECombine::PreMultiply);
		build(post, mxECombine::PostMultiply);
		// The Set result serves as the reference: pre-multiplying must equal built · base, and
		// post-multiplying base · built.
		EXPECT_TRUE(Near(pre, built * base, 1e-5f));
		EXPECT_TRUE(Near(post, base * built, 1e-5f));
	}
	M scaled;
	scaled.Scaling(2, 3, 4);
	EXPECT_EQ(Point(V3(1, 1, 1), scaled), V3(2, 3, 4));
}

TEST(MatrixBuilders, ReflectionMirrorsPointsAboutThePlane)
{
	// The plane's fourth component has the opposite sign to the one IntersectPlane uses: here (0,
	// 1, 0, −1) means y = 1. Since (0, 2, 0, −2) must give the same mirror, the builder has to
	// divide by the normal's length.
	const struct
	{
		V4 plane;
		V3 in, out;
	} cases[] = {
	    {{0, 1, 0, 0}, {1, 2, 3}, {1, -2, 3}},  // y = 0
	    {{0, 1, 0, -1}, {1, 3, 3}, {1, -1, 3}}, // y = 1 in the form a·x + b·y + c·z + d = 0
	    {{0, 2, 0, -2}, {1, 3, 3}, {1, -1, 3}}, // the same plane, not normalised
	    {{1, 0, 0, 0}, {4, 5, 6}, {-4, 5, 6}},  {{0.70710678f, 0.70710678f, 0, 0}, {1, 0, 0}, {0, -1, 0}}, // x = −y
	};
	for (const auto& c : cases)
	{
		M r;
		r.Reflection(c.plane);
		EXPECT_TRUE(Near(Point(c.in, r), c.out));
		EXPECT_TRUE(Near(r * r, M::Identity())); // mirroring twice changes nothing
	}
	// Rows as the water pass describes them: r − 2 ((n, d) · r) (n, 0).
	M r;
	r.Reflection(V4(0, 1, 0, -1));
	M world = Ry(30) * T(2, 5, 1);
	const M mirrored = world * r;
	for (unsigned i = 0; i < 4; ++i)
	{
		// For the translation row (2, 5, 1, 1) the dot product is 5 − 1 = 4, so y becomes 5 − 8 =
		// −3. The axis rows have w = 0, so the plane's offset does not affect them.
		const V4 row = world.GetRow4(i);
		const V4 expect = row - V4(0, 1, 0, 0) * (2 * row.Dot(V4(0, 1, 0, -1)));
		EXPECT_NEAR(mirrored.m[i][1], expect.y, kEps);
		EXPECT_NEAR(mirrored.m[i][0], expect.x, kEps);
	}
}

TEST(Matrix, RowsColumnsAndLayout)
{
	M m = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
	EXPECT_EQ(m.GetRow(1), V3(5, 6, 7));
	EXPECT_EQ(m.GetColumn(2), V4(3, 7, 11, 15));
	EXPECT_EQ(m.GetTranslation(), V3(13, 14, 15));
	// Only x, y and z of the last row are replaced; its w of 16 stays.
	m.SetTranslation(V3(0, 0, 0));
	EXPECT_EQ(m.GetRow4(3), V4(0, 0, 0, 16));
	// Row-major: element [3][0] is the thirteenth float, as the device expects.
	EXPECT_EQ(T(7, 8, 9).Data()[12], 7);
	EXPECT_TRUE(M::Identity().IsIdentity());
	// A zero-filled record holds zero vectors and matrices.
	struct SRecord
	{
		mxCMatrix m;
		mxCSphere s;
		mxCBox b;
		mxCVector4 plane[6];
	} record;
	std::memset(&record, 0, sizeof(record));
	// All bits zero means 0.0f, so the rows have length 0 and the scale is 0, not NaN.
	EXPECT_EQ(record.m.GetLargestAxisScale(), 0);
	EXPECT_TRUE(record.plane[5].IsZero());
}

// --- spheres and boxes -------------------------------------------------------------------

TEST(Sphere, OverlapNeedsTheCentresCloserThanTheSummedRadii)
{
	// The comparison is strict, so a distance equal to the sum of the radii is no overlap. In the
	// last case the distance is about 1.697 against a sum of 1.75.
	const struct
	{
		mxCSphere a, b;
		bool overlap;
	} cases[] = {
	    {{{0, 0, 0}, 1}, {{1.5f, 0, 0}, 1}, true},
	    {{{0, 0, 0}, 1}, {{2, 0, 0}, 1}, false}, // touching only
	    {{{0, 0, 0}, 1}, {{0, 2.5f, 0}, 1}, false},
	    {{{0, 0, 0}, 5}, {{1, 1, 1}, 0.5f}, true}, // one inside the other
	    {{{1, 2, 3}, 0}, {{1, 2, 3}, 0}, false},   // two points never overlap
	    {{{0, 0, 0}, 1}, {{1.2f, 1.2f, 0}, 0.75f}, true},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.a.Intersects(c.b), c.overlap);
		EXPECT_EQ(c.b.Intersects(c.a), c.overlap);
	}
}

TEST(Sphere, TransformMovesTheCentreAndGrowsTheRadiusByTheLargestScale)
{
	// The centre goes through the whole matrix: (1, 1, 1) scales to (1, 2, 3) and moves to (11, 2,
	// 3). The radius takes the largest scale, 2 · 3 = 6, so the sphere still encloses what it held
	// under an uneven scale.
	M m = S(1, 2, 3);
	m.Translation(10, 0, 0, mxECombine::PostMultiply);
	const mxCSphere s(V3(1, 1, 1), 2);
	mxCSphere t;
	t.Transform(s, m);
	EXPECT_EQ(t.m_vCenter, V3(11, 2, 3));
	EXPECT_EQ(t.m_fRadius, 6);
	t = s;
	t.Transform(Rz(90));
	EXPECT_TRUE(Near(t.m_vCenter, V3(-1, 1, 1)));
	EXPECT_FLOAT_EQ(t.m_fRadius, 2);
}

TEST(Sphere, InsidePlanesUnlessWhollyOutsideOne)
{
	// The box −1 ≤ x ≤ 1 as two inward planes: x ≥ −1 and −x ≥ −1.
	const V4 planes[2] = {{1, 0, 0, -1}, {-1, 0, 0, -1}};
	// A sphere is outside once its centre lies a full radius or more behind a plane. At x = −1.5
	// it is 0.5 behind with radius 1, so part of it is still inside; at x = −2 it is exactly 1
	// behind and counts as outside.
	const struct
	{
		mxCSphere s;
		bool inside;
	} cases[] = {
	    {{{0, 0, 0}, 0.5f}, true}, {{{-1.5f, 0, 0}, 1}, true}, {{{-2, 0, 0}, 1}, false}, // touching from outside
	    {{{3, 0, 0}, 1}, false},   {{{0, 100, 0}, 0}, true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.s.IsInsidePlanes(planes, 2), c.inside) << c.s.m_vCenter.x;
	// With no planes there is nothing to be outside of.
	EXPECT_TRUE(mxCSphere(V3(50, 0, 0), 1).IsInsidePlanes(planes, 0));
}

TEST(Box, ContainsIntersectsAndGrows)
{
	// Boxes include their boundary, so a shared corner counts as an intersection, unlike two
	// spheres that only touch.
	mxCBox b(V3(-1, 0, 2), V3(1, 5, 3));
	EXPECT_TRUE(b.Contains(V3(1, 5, 3)));
	EXPECT_TRUE(b.Contains(V3(0, 2, 2.5f)));
	EXPECT_FALSE(b.Contains(V3(0, 2, 3.1f)));
	EXPECT_EQ(b.GetCenter(), V3(0, 2.5f, 2.5f));
	EXPECT_EQ(b.GetSize(), V3(2, 5, 1));
	EXPECT_TRUE(b.Intersects(mxCBox(V3(1, 5, 3), V3(4, 6, 7)))); // a shared corner
	EXPECT_FALSE(b.Intersects(mxCBox(V3(1.1f, 0, 2), V3(4, 6, 7))));
	EXPECT_TRUE(b.Intersects(mxCBox(V3(-0.5f, 1, 2.2f), V3(0.5f, 2, 2.8f)))); // inside

	mxCBox g;
	// SetEmpty must come before the first Include, which then sets both corners to its point. A
	// box of a single point has no size but is not empty.
	g.SetEmpty();
	EXPECT_TRUE(g.IsEmpty());
	g.Include(V3(1, -2, 3));
	EXPECT_FALSE(g.IsEmpty());
	EXPECT_EQ(g.m_vMin, V3(1, -2, 3));
	EXPECT_EQ(g.m_vMax, V3(1, -2, 3));
	// Each axis grows on its own: x extends the minimum, y the maximum, and z stays flat at 3.
	g.Include(V3(-1, 4, 3));
	EXPECT_EQ(g.m_vMin, V3(-1, -2, 3));
	EXPECT_EQ(g.m_vMax, V3(1, 4, 3));
}
