// CollisionTests.cpp -- segment and sphere queries: triangle rules, callbacks, filters, model meshes, split tree against brute force.
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"
#include "tests/FormatFixtures.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <random>
#include <vector>

namespace
{
	// Builds small worlds in memory and puts segment and sphere queries to them, checking which
	// triangle is hit, how far along, and how much work it took. Floor and Load turn written bytes
	// into a world, and the fixture's managers own the worlds and models until TearDown. A query
	// object carries flags and a callback in and the nearest hit out, so it keeps state from one
	// call to the next. The last argument of a query picks the walk: false tests triangles by
	// brute force, true goes through the split tree. Many tests run both and expect the same
	// answer.
	class CollisionTest : public test::EngineTest
	{
	protected:
		void SetUp() override
		{
			m_Worlds.Init(4);
			m_Models.Init(4);
		}
		void TearDown() override
		{
			m_Models.Shutdown();
			m_Worlds.Shutdown();
		}
		// Callers pass a temporary buffer that is gone once the statement ends, so the returned
		// world is used without those bytes.
		mxCWorld* Load(const std::vector<uint8_t>& bytes, const char* name = "w.mfw")
		{
			return m_Worlds.Create(name, bytes.data(), uint32_t(bytes.size()));
		}
		// One zone, one mesh "floor": a 2 × 2 square at y = 0 facing up, with bounds wide
		// enough that only the triangle rules decide.
		mxCWorld* Floor(uint32_t flags = mxCMesh::kFlagDrawn | mxCMesh::kFlagCollision, uint32_t color = 0xFFFFFFFF)
		{
			mxCWorldWriter writer;
			const uint32_t zone = writer.AddZone("zone");
			writer.SetZoneBounds(zone, mxCBox({-10, -10, -10}, {10, 10, 10}));
			// This is a reference into the writer, so the edits below must come before Write.
			mxCMeshWriter& floor = writer.AddMesh(zone, "floor");
			floor.SetFlags(flags);
			floor.AddMaterial("m").uColor = color;
			fixture::AddFloor(floor, 1.0f);
			// The sphere has to hold the box too: its half diagonal is 5 * sqrt(3), about 8.66,
			// hence a radius of 9.
			floor.SetBounds(mxCBox({-5, -5, -5}, {5, 5, 5}), mxCSphere({0, 0, 0}, 9.0f));
			return Load(writer.Write());
		}
		static mxSSegment Segment(float x0, float y0, float z0, float x1, float y1, float z1)
		{
			return {{x0, y0, z0}, {x1, y1, z1}};
		}
		// Looks at the world's own meshes; meshes of models need kTestModels as well.
		static mxCCollisionQuery WorldQuery()
		{
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld;
			return q;
		}

		mxCWorldManager m_Worlds;
		mxCModelManager m_Models;
	};

	// Shared between a test and the callback Answer. It is global because the callback is a plain
	// function pointer with no room for state, so a test resets it before the query it wants to
	// count.
	struct SCallbackLog
	{
		int  iCalls = 0;
		// What Answer returns: false asks the query to stop, true lets it go on.
		bool bAnswer = true;
		// The query's fraction at the time of the latest call.
		float fSeen = 0.0f;
	};
	SCallbackLog g_Log;
	// While the callback runs, the query shows the hit being offered, even one that will not be
	// kept. That is why the fraction is copied here and not read after the query.
	bool Answer(mxCCollisionQuery* q, uint32_t)
	{
		++g_Log.iCalls;
		g_Log.fSeen = q->m_fFraction;
		return g_Log.bAnswer;
	}
}

// A crossing counts from the front side alone. The start of the segment belongs to it and the end
// does not, so two segments joined end to end on the plane report one hit, not two. Edges are
// slightly generous: 1/2048 outside still hits, 1/512 outside misses.
TEST_F(CollisionTest, OnlyCrossingsFromTheFrontCount)
{
	mxCWorld* world = Floor();
	ASSERT_NE(world, nullptr);
	struct SCase
	{
		const char* pszWhat;
		mxSSegment  Segment;
		bool        bHit;
		// Share of the way from start to end. A miss leaves it at 1. Slanting down goes from y = 1
		// to y = -3 and meets y = 0 after 1/4 of the way, at x = -0.5, which is inside the floor.
		float       fFraction;
	} const kCases[] = {
		{"down through the floor", Segment(0.2f, 1, 0.1f, 0.2f, -1, 0.1f), true, 0.5f},
		{"up through it, from behind", Segment(0.2f, -1, 0.1f, 0.2f, 1, 0.1f), false, 1.0f},
		{"ending on the plane", Segment(0.2f, 1, 0.1f, 0.2f, 0, 0.1f), false, 1.0f},
		{"starting on the plane", Segment(0.2f, 0, 0.1f, 0.2f, -1, 0.1f), true, 0.0f},
		{"1/2048 beyond an edge", Segment(1 + 1.0f / 2048, 1, 0, 1 + 1.0f / 2048, -1, 0), true, 0.5f},
		{"1/512 beyond an edge", Segment(1 + 1.0f / 512, 1, 0, 1 + 1.0f / 512, -1, 0), false, 1.0f},
		{"beside the floor", Segment(3, 1, 0, 3, -1, 0), false, 1.0f},
		{"slanting down", Segment(-1, 1, 0, 1, -3, 0), true, 0.25f},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		for (bool tree : {false, true})
		{
			mxCCollisionQuery q = WorldQuery();
			EXPECT_EQ(SegmentQuery(q, c.Segment, world, tree), c.bHit);
			EXPECT_FLOAT_EQ(q.m_fFraction, c.fFraction);
			if (c.bHit)
			{
				EXPECT_STREQ(q.m_pHitMesh->m_szName, "floor");
				EXPECT_NEAR(q.m_vHitPoint.y, 0.0f, 1e-6f);
				EXPECT_NEAR(q.m_vHitNormal.y, 1.0f, 1e-6f);
				EXPECT_GT(q.m_uTestCount, 0u);
			}
		}
	}
}

// The result tells whether this very call found something nearer, not whether the query holds a
// hit. The third segment does cross the floor, at 1 / 1.5 or about 0.67, but 0.1 is already held.
// The first two calls use brute force and the last two the tree, so the held hit must work across
// both walks.
TEST_F(CollisionTest, OneQueryKeepsTheNearestHitOfSeveralCalls)
{
	mxCWorld* world = Floor();
	mxCCollisionQuery q = WorldQuery();
	EXPECT_TRUE(SegmentQuery(q, Segment(0, 1, 0, 0, -1, 0), world, false));  // 0.5
	EXPECT_TRUE(SegmentQuery(q, Segment(0, 1, 0, 0, -9, 0), world, false));  // 0.1: nearer
	EXPECT_FLOAT_EQ(q.m_fFraction, 0.1f);
	// Farther, and a miss: nothing recorded by these calls, and they say so.
	EXPECT_FALSE(SegmentQuery(q, Segment(0, 1, 0, 0, -0.5f, 0), world, true));
	EXPECT_FALSE(SegmentQuery(q, Segment(5, 1, 0, 5, -1, 0), world, true));
	EXPECT_FLOAT_EQ(q.m_fFraction, 0.1f);
}

TEST_F(CollisionTest, ACallbackStopsOnlyOnTheNearestHit)
{
	// Two floors, the upper one written first.
	mxCWorldWriter writer;
	const uint32_t zone = writer.AddZone("zone");
	mxCMeshWriter& floors = writer.AddMesh(zone, "floors");
	fixture::AddFloor(floors, 1.0f, 0.0f);
	fixture::AddFloor(floors, 1.0f, -1.0f);
	mxCWorld* world = Load(writer.Write());
	ASSERT_NE(world, nullptr);

	g_Log = {0, false, 0};
	mxCCollisionQuery q = WorldQuery();
	q.m_pfnCallback = Answer;
	// The segment meets the upper floor at 0.5 and the lower one at 0.75. The upper is written
	// first, so the nearest hit is also the first one offered, and the refusal ends the query
	// there.
	EXPECT_TRUE(SegmentQuery(q, Segment(0.5f, 2, 0.1f, 0.5f, -2, 0.1f), world, false));
	EXPECT_TRUE(q.m_bStop);
	EXPECT_EQ(g_Log.iCalls, 1);
	EXPECT_FLOAT_EQ(q.m_fFraction, 0.5f);
	EXPECT_LT(q.m_uTestCount, 4u);  // ended after the hit triangle

	// A hit farther than the one held: the callback sees it, but it is not kept and the
	// answer changes nothing.
	g_Log = {0, false, 0};
	mxCCollisionQuery held = WorldQuery();
	// Runs before the callback is set, so it does not count in g_Log. From y = 0.5 to -2 the upper
	// floor lies at 0.5 / 2.5 = 0.2.
	SegmentQuery(held, Segment(0.5f, 0.5f, 0.1f, 0.5f, -2, 0.1f), world, false);  // 0.2 at the upper floor
	held.m_pfnCallback = Answer;
	// This shorter segment crosses just the lower floor, halfway. Hits are compared by fraction,
	// each taken along its own call's segment, so 0.5 loses to the held 0.2.
	EXPECT_FALSE(SegmentQuery(held, Segment(0.5f, -0.5f, 0.1f, 0.5f, -1.5f, 0.1f), world, false));
	EXPECT_EQ(g_Log.iCalls, 1);
	EXPECT_FLOAT_EQ(g_Log.fSeen, 0.5f);
	// A false answer to a hit that is not kept must not stop the query.
	EXPECT_FALSE(held.m_bStop);
	EXPECT_FLOAT_EQ(held.m_fFraction, 0.2f);
	EXPECT_EQ(held.m_uTestCount, 8u);  // every triangle of both calls
}

// A mesh takes part when its collision flag is set and the query asks for its kind. Being drawn
// plays no role, and a transparent material matters just when the query skips such materials.
// Segments and spheres must follow the same rules.
TEST_F(CollisionTest, FlagsAndTransparencyLeaveMeshesOut)
{
	struct SCase
	{
		const char* pszWhat;
		uint32_t    uMeshFlags;
		uint32_t    uColor;
		bool        bSkipTransparent;
		uint32_t    uQueryFlags;
		bool        bHit;
	} const kCases[] = {
		{"collision flag cleared", mxCMesh::kFlagDrawn, 0xFFFFFFFF, false, mxCCollisionQuery::kTestWorld, false},
		{"transparent, skipped", 3, 0x80FFFFFF, true, mxCCollisionQuery::kTestWorld, false},
		{"transparent, not skipped", 3, 0x80FFFFFF, false, mxCCollisionQuery::kTestWorld, true},
		{"world meshes not asked for", 3, 0xFFFFFFFF, false, mxCCollisionQuery::kTestModels, false},
		{"drawn flag cleared still collides", mxCMesh::kFlagCollision, 0xFFFFFFFF, false,
		 mxCCollisionQuery::kTestWorld, true},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		mxCWorld* world = Floor(c.uMeshFlags, c.uColor);
		ASSERT_NE(world, nullptr);
		for (bool tree : {false, true})
		{
			mxCCollisionQuery q;
			q.m_uFlags = c.uQueryFlags;
			q.m_bSkipTransparent = c.bSkipTransparent;
			EXPECT_EQ(SegmentQuery(q, Segment(0, 1, 0, 0, -1, 0), world, tree), c.bHit);
			mxCCollisionQuery s;
			s.m_uFlags = c.uQueryFlags;
			s.m_bSkipTransparent = c.bSkipTransparent;
			// The centre is 0.5 above the floor with radius 1, so it touches unless the mesh is
			// left out.
			EXPECT_EQ(SphereQuery(s, mxCSphere({0, 0.5f, 0}, 1.0f), world, tree), c.bHit);
		}
		// The cases load under one name, so this world goes before the next is created.
		m_Worlds.Destroy(world);
	}
}

// The hit point is the point of the triangle closest to the centre, and with radius 1 the fraction
// equals that distance. Beyond the corner, (1.3, 0.4, 1) is 0.3 and 0.4 away from (1, 0, 1), which
// gives 0.5. Unlike segments, spheres also touch a triangle from behind.
TEST_F(CollisionTest, SpheresTouchTheNearestPointOfATriangle)
{
	mxCWorld* world = Floor();
	struct SCase
	{
		const char* pszWhat;
		mxCSphere   Sphere;
		bool        bHit;
		mxCVector3  vPoint;
		float       fFraction;
	} const kCases[] = {
		{"over the middle", mxCSphere({0.2f, 0.5f, 0.3f}, 1.0f), true, {0.2f, 0, 0.3f}, 0.5f},
		{"under it: both sides count", mxCSphere({0.2f, -0.5f, 0.3f}, 1.0f), true, {0.2f, 0, 0.3f}, 0.5f},
		{"beyond a corner", mxCSphere({1.3f, 0.4f, 1.0f}, 1.0f), true, {1, 0, 1}, 0.5f},
		{"beyond an edge", mxCSphere({1.6f, 0.0f, 0.0f}, 1.0f), true, {1, 0, 0}, 0.6f},
		{"too far", mxCSphere({0.0f, 1.5f, 0.0f}, 1.0f), false, {0, 0, 0}, 1.0f},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		for (bool tree : {false, true})
		{
			mxCCollisionQuery q = WorldQuery();
			EXPECT_EQ(SphereQuery(q, c.Sphere, world, tree), c.bHit);
			EXPECT_NEAR(q.m_fFraction, c.fFraction, 1e-5f);
			if (c.bHit)
			{
				EXPECT_NEAR((q.m_vHitPoint - c.vPoint).Length(), 0.0f, 1e-5f);
				// The normal is the triangle's own, also for the sphere underneath and the one
				// level with the floor; it does not turn towards the sphere.
				EXPECT_NEAR(q.m_vHitNormal.y, 1.0f, 1e-6f);
			}
		}
	}
}

TEST_F(CollisionTest, ModelMeshesAreTestedInTheirNodesSpace)
{
	mxCWorld* world = Floor(mxCMesh::kFlagDrawn);  // the world's own floor does not collide
	const std::vector<uint8_t> bytes = fixture::TwoNodeModel().Write();
	mxCModel* model = m_Models.Create("m.mfm", false, bytes.data(), uint32_t(bytes.size()));
	ASSERT_NE(model, nullptr);
	model->GetRoot().m_Local.Translation(2, 3, 0);
	// The root has just been moved, so the model is updated before it is queried.
	model->Update(true, false);
	world->AddModel(model);

	mxCCollisionQuery q;
	q.m_uFlags = mxCCollisionQuery::kTestModels | mxCCollisionQuery::kTestWorld;
	// The model's "body" floor now lies at y = 3 around x = 2.
	ASSERT_TRUE(SegmentQuery(q, Segment(2.5f, 3.5f, 0.2f, 2.5f, 2.5f, 0.2f), world, true));
	EXPECT_EQ(q.m_pHitMesh, model->GetMesh(0));
	EXPECT_FLOAT_EQ(q.m_fFraction, 0.5f);
	// World x = 2.5 less the node's shift of 2 gives 0.5. A caller that wants a world position has
	// to transform the hit point itself.
	EXPECT_NEAR(q.m_vHitPoint.x, 0.5f, 1e-5f);  // in the node's space
	EXPECT_NEAR(q.m_vHitPoint.y, 0.0f, 1e-5f);

	mxCCollisionQuery s;
	s.m_uFlags = mxCCollisionQuery::kTestModels;
	ASSERT_TRUE(SphereQuery(s, mxCSphere({2.0f, 3.5f, 0.0f}, 1.0f), world, false));
	EXPECT_NEAR(s.m_fFraction, 0.5f, 1e-5f);
	// Taken out of the world before it is destroyed below, so the world does not hold on to a dead
	// model.
	world->RemoveModel(model);
	// A fresh query is needed: q still holds 0.5 from this same segment, so a false from it would
	// not prove the model is gone.
	mxCCollisionQuery none;
	none.m_uFlags = mxCCollisionQuery::kTestModels;
	EXPECT_FALSE(SegmentQuery(none, Segment(2.5f, 3.5f, 0.2f, 2.5f, 2.5f, 0.2f), world, true));
	m_Models.Destroy(model);
}

TEST_F(CollisionTest, TheSplitTreeFindsWhatBruteForceFinds)
{
	mxCWorld* world = Load(fixture::FloeWorld(14.0f, 24, 48));
	ASSERT_NE(world, nullptr);
	const mxCMesh& ice = world->GetZone(0)->pMeshes[0];
	// A tree of a few nodes would make the comparison worthless.
	ASSERT_GT(ice.m_uTreeNodeCount, 10u);
	// The fixed seed lets a failure at index i be run again.
	std::mt19937 random(1234);
	std::uniform_real_distribution<float> across(-16.0f, 16.0f), height(-3.0f, 4.0f), radius(0.05f, 2.0f);
	uint64_t treeTests = 0, bruteTests = 0;
	int hits = 0;
	for (int i = 0; i < 3000; ++i)
	{
		const mxSSegment s = {{across(random), height(random), across(random)},
		                      {across(random), height(random), across(random)}};
		mxCCollisionQuery brute = WorldQuery(), tree = WorldQuery();
		const bool bruteHit = SegmentQuery(brute, s, world, false);
		ASSERT_EQ(SegmentQuery(tree, s, world, true), bruteHit) << i;
		// Compared exactly, because the tree may change which triangles are tested and in what
		// order, but not the arithmetic of a test.
		ASSERT_EQ(tree.m_fFraction, brute.m_fFraction) << i;
		// Also covers ties: where two triangles meet at the same fraction, both walks must settle
		// on the same one, whatever order they came in.
		ASSERT_EQ(tree.m_uTriangle, brute.m_uTriangle) << i;
		treeTests += tree.m_uTestCount;
		bruteTests += brute.m_uTestCount;
		hits += bruteHit;

		const mxCSphere sphere({across(random), height(random) * 0.3f, across(random)}, radius(random));
		mxCCollisionQuery bruteSphere = WorldQuery(), treeSphere = WorldQuery();
		ASSERT_EQ(SphereQuery(treeSphere, sphere, world, true), SphereQuery(bruteSphere, sphere, world, false)) << i;
		ASSERT_EQ(treeSphere.m_fFraction, bruteSphere.m_fFraction) << i;
		treeTests += treeSphere.m_uTestCount;
		bruteTests += bruteSphere.m_uTestCount;
		// The answers were used up in the comparison above, so a fraction below 1 stands for a
		// hit.
		hits += bruteSphere.m_fFraction < 1.0f;
	}
	// Guards against random shapes that mostly miss, where agreement would mean little.
	EXPECT_GT(hits, 500);
	// The tree has to get by with under a fifth of the triangle tests.
	EXPECT_LT(treeTests * 5, bruteTests);
}

namespace
{
	std::vector<uint32_t> g_SeenTriangles;
	// Returning true keeps the query going, so farther hits are recorded too.
	bool CollectTriangle(mxCCollisionQuery* q, uint32_t)
	{
		g_SeenTriangles.push_back(q->m_uTriangle);
		return true;
	}
}

// A triangle that crosses a split sits in both children: a walk through both must still
// test it once, so a callback sees the same hits as with brute force, each once.
TEST_F(CollisionTest, TheSplitTreeKeepsReferencesInLeavesAndTestsEachTriangleOnce)
{
	mxCWorld* world = Load(fixture::FloeWorld(14.0f, 24, 48));
	ASSERT_NE(world, nullptr);
	const mxCMesh& ice = world->GetZone(0)->pMeshes[0];
	ASSERT_GT(ice.m_uTreeNodeCount, 10u);
	for (uint32_t n = 0; n < ice.m_uTreeNodeCount; ++n)
	{
		// A first child of 0 marks a leaf. Inner nodes must hold no triangle references of their
		// own.
		if (ice.m_pTreeNodes[n].uFirstChild != 0)
		{
			EXPECT_EQ(ice.m_pTreeNodes[n].uRefCount, 0u) << "inner node " << n;
		}
	}

	struct SCase
	{
		const char* szWhat;
		mxSSegment  Segment;
		mxCSphere   Sphere;
	};
	const SCase cases[] = {
	    {"straight down through the middle", {{0.01f, 3, 0.01f}, {0.01f, -3, 0.01f}}, mxCSphere({0, 0, 0}, 3.0f)},
	    {"a long slant across the floe", {{-15, 2, -13}, {15, -1, 12}}, mxCSphere({5, 0.2f, -4}, 6.0f)},
	    {"along the surface", {{-14, 0.05f, 0.3f}, {14, -0.05f, 0.3f}}, mxCSphere({-9, 0.1f, 7}, 1.5f)},
	};
	for (const SCase& c : cases)
	{
		// Index 0 is brute force, index 1 the tree.
		std::vector<uint32_t> seen[2];
		uint32_t kept[2] = {};
		for (int tree = 0; tree < 2; ++tree)
		{
			g_SeenTriangles.clear();
			mxCCollisionQuery q = WorldQuery();
			q.m_pfnCallback = CollectTriangle;
			SegmentQuery(q, c.Segment, world, tree != 0);
			// A second query, so the segment's hit does not hold back the sphere's; both add to
			// the same list.
			mxCCollisionQuery sq = WorldQuery();
			sq.m_pfnCallback = CollectTriangle;
			SphereQuery(sq, c.Sphere, world, tree != 0);
			kept[tree] = q.m_uTriangle;
			seen[tree] = g_SeenTriangles;
			// The walks meet triangles in different orders. Sorting removes that difference but
			// keeps duplicates, so a triangle offered twice still shows.
			std::sort(seen[tree].begin(), seen[tree].end());
		}
		// Two empty lists would compare equal and prove nothing.
		EXPECT_FALSE(seen[0].empty()) << c.szWhat;
		// With a callback set, the tree may not pass over hits that lie behind the nearest one, or
		// this list comes out shorter.
		EXPECT_EQ(seen[1], seen[0]) << c.szWhat;
		EXPECT_EQ(kept[1], kept[0]) << c.szWhat;
	}
}

// Clipping changes the segment in place: x from -1 to 2 becomes 0 to 1. A box with no height is
// widened a little, by an amount between 0.0004 and 0.001, so a segment running along a flat mesh
// is still let in.
TEST(CollisionClip, SegmentsAreClippedToBoxesAndThinBoxesWidened)
{
	const mxCBox box({0, 0, 0}, {1, 1, 1});
	mxSSegment s = {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}};
	ASSERT_TRUE(ClipSegmentToBox(box, s));
	EXPECT_FLOAT_EQ(s.vStart.x, 0.0f);
	EXPECT_FLOAT_EQ(s.vEnd.x, 1.0f);
	mxSSegment beside = {{2, 0, 0}, {3, 1, 1}};
	EXPECT_FALSE(ClipSegmentToBox(box, beside));
	const mxCBox flat({0, 0, 0}, {1, 0, 1});
	mxSSegment grazing = {{0.5f, 0.0004f, 0}, {0.5f, 0.0004f, 1}};
	EXPECT_TRUE(ClipSegmentToBox(flat, grazing));
	mxSSegment above = {{0.5f, 0.001f, 0}, {0.5f, 0.001f, 1}};
	EXPECT_FALSE(ClipSegmentToBox(flat, above));
}

// A floor whose inner triangles all meet at its centre: every split near the centre
// leaves them on both sides. The tree must stay a small multiple of the triangles (it
// once grew to over a thousand references per triangle) and still find what brute force
// finds there.
TEST_F(CollisionTest, TrianglesMeetingAtOnePointDoNotMultiplyTheTree)
{
	mxCWorld* world = Load(fixture::FloeWorld(14.0f, 8, 128));
	ASSERT_NE(world, nullptr);
	const mxCMesh& ice = world->GetZone(0)->pMeshes[0];
	ASSERT_GT(ice.m_uTreeNodeCount, 10u);
	EXPECT_LT(ice.m_uReferenceCount, 64u * ice.m_uTriangleCount);
	EXPECT_LT(ice.m_uTreeNodeCount, 32u * ice.m_uTriangleCount);
	// From the shared centre point itself to well away from it. At x = 0 many triangles tie, and
	// both walks must still name the same one.
	for (float x : {0.0f, 0.003f, -0.02f, 0.5f})
	{
		const mxSSegment down = {{x, 2, x * 0.5f}, {x, -2, x * 0.5f}};
		mxCCollisionQuery brute = WorldQuery(), tree = WorldQuery();
		ASSERT_TRUE(SegmentQuery(brute, down, world, false)) << x;
		ASSERT_TRUE(SegmentQuery(tree, down, world, true)) << x;
		EXPECT_EQ(tree.m_uTriangle, brute.m_uTriangle) << x;
		EXPECT_EQ(tree.m_fFraction, brute.m_fFraction) << x;
		// Even in the crowded middle the tree needs less than a quarter of the tests.
		EXPECT_LT(tree.m_uTestCount * 4, brute.m_uTestCount) << x;
	}
}
