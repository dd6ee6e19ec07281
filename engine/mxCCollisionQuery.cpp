// mxCCollisionQuery.cpp -- segment and sphere queries: world, zone and mesh culling, split tree walks, triangle tests.
#include "engine/mxCCollisionQuery.h"

#include "engine/mxCBox.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCWorld.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
	// What one mesh test carries through its helpers. SegmentQueryMesh and SphereQueryMesh each
	// build a fresh one per mesh, so bRecorded and the stamp never leak from one mesh to the next,
	// while the best hit so far lives in the shared query.
	struct SContext
	{
		mxCCollisionQuery& Query;
		mxCMesh*           pMesh;
		// Set by Record once a hit of this mesh is kept. It becomes the result of the mesh query
		// and lets the tie rule replace only hits made by this same test.
		bool               bRecorded;
		uint32_t           uStamp = 0;  // a tree walk's mark in the tested-triangle stamps
	};

	// A split tree keeps a triangle that crosses a split in both children; a walk that
	// reaches both tests it once. Each walk takes a new stamp and marks the triangles it
	// tested, so the stamps never need clearing (only when the counter wraps).
	std::vector<uint32_t> g_TestedStamps;
	// Shared with g_TestedStamps by the walks of all meshes and queries, with no lock, so two
	// threads must not walk at the same time.
	uint32_t              g_uLastStamp = 0;

	// Has to run before a tree walk: it makes the stamp array long enough for every triangle index
	// of the mesh. Added entries are 0, a value no walk uses as its mark.
	void BeginWalk(SContext& ctx)
	{
		if (g_TestedStamps.size() < ctx.pMesh->m_uTriangleCount)
			g_TestedStamps.resize(ctx.pMesh->m_uTriangleCount, 0);
		// Stamp 0 is reserved for contexts without a walk, so the counter skips it. After a wrap,
		// old marks could equal new stamps and hide untested triangles, hence the clearing before
		// restarting at 1.
		if (++g_uLastStamp == 0)
		{
			std::fill(g_TestedStamps.begin(), g_TestedStamps.end(), 0);
			g_uLastStamp = 1;
		}
		ctx.uStamp = g_uLastStamp;
	}

	// True the first time the walk meets the triangle.
	bool FirstVisit(const SContext& ctx, uint32_t triangle)
	{
		// No walk was begun, so there are no marks to consult and every triangle counts as new.
		if (ctx.uStamp == 0)
			return true;
		uint32_t& stamp = g_TestedStamps[triangle];
		if (stamp == ctx.uStamp)
			return false;
		stamp = ctx.uStamp;
		return true;
	}

	// Keeps the hit if it is nearer than the query's best. With triangle 7 kept at fraction 0.25,
	// triangle 3 of the same mesh at 0.25 replaces it; in the opposite order 7 is only shown to
	// the callback. A tie with a hit from an earlier mesh leaves the earlier one in place.
	void Record(SContext& ctx, float fraction, const mxCVector3& point, const mxCVector3& normal, uint32_t triangle)
	{
		mxCCollisionQuery& q = ctx.Query;
		// Among hits at the same fraction in one mesh the lowest triangle wins, as it does
		// when the triangles are tested in their order, whatever order a tree walk takes.
		if (fraction < q.m_fFraction ||
		    (fraction == q.m_fFraction && ctx.bRecorded && q.m_pHitMesh == ctx.pMesh && triangle < q.m_uTriangle))
		{
			q.m_pHitMesh = ctx.pMesh;
			q.m_vHitPoint = point;
			q.m_vHitNormal = normal;
			q.m_fFraction = fraction;
			q.m_uTriangle = triangle;
			ctx.bRecorded = true;
			// The hit fields are filled in first because the callback reads them from the query.
			// Returning false raises m_bStop, which the triangle, node, mesh and zone loops check
			// before going on.
			if (q.m_pfnCallback && !q.m_pfnCallback(&q, q.m_uUserValue))
				q.m_bStop = true;
		}
		else if (q.m_pfnCallback)
		{
			// The callback sees this hit, but it is not kept and cannot stop the query.
			const mxCCollisionQuery saved = q;
			q.m_pHitMesh = ctx.pMesh;
			q.m_vHitPoint = point;
			q.m_vHitNormal = normal;
			q.m_fFraction = fraction;
			q.m_uTriangle = triangle;
			q.m_pfnCallback(&q, q.m_uUserValue);
			// The whole record is put back, so anything else the callback changed in the query
			// during this call is dropped too.
			q = saved;
		}
	}

	// ---- segments ---------------------------------------------------------------------

	bool SegmentNearSphere(const mxSSegment& s, const mxCSphere& sphere)
	{
		const mxCVector3 d = s.vEnd - s.vStart;
		const float length = d.LengthSquared();
		// A segment of zero length is treated as its start point, which avoids dividing by zero.
		float t = length > 0.0f ? (sphere.m_vCenter - s.vStart).Dot(d) / length : 0.0f;
		// Clamping keeps the nearest point on the segment. From (0,0,0) to (10,0,0) with the
		// centre at (12,1,0), t is 1.2 and becomes 1; the squared distance is then 5, so a radius
		// of 2 misses.
		t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
		const mxCVector3 closest = s.vStart + d * t;
		return (closest - sphere.m_vCenter).LengthSquared() <= sphere.m_fRadius * sphere.m_fRadius;
	}

	bool SegmentTouches(const mxCBox& box, const mxCSphere& sphere, const mxSSegment& s)
	{
		// Clipping moves the end points, so it works on a copy; only its yes or no matters here.
		mxSSegment clipped = s;
		return ClipSegmentToBox(box, clipped) && SegmentNearSphere(s, sphere);
	}

	void SegmentTriangle(SContext& ctx, const mxSSegment& s, uint32_t index)
	{
		mxCCollisionQuery& q = ctx.Query;
		++q.m_uTestCount;
		const mxSCollisionTriangle& tri = ctx.pMesh->m_pTriangles[index];
		const float d = tri.Plane.w;
		const float s0 = tri.Plane.DotNormal(s.vStart);
		const float s1 = tri.Plane.DotNormal(s.vEnd);
		// Past this test s0 >= d > s1, so the divisor below is positive. The negated form also
		// turns away NaN distances.
		if (!(s0 >= d && s1 < d))
			return;  // only a crossing from the front side to the back side counts
		// With d = 2, s0 = 5 and s1 = -1, t is 3 / 6 = 0.5, halfway along the segment.
		const float t = (s0 - d) / (s0 - s1);
		mxCVector3 p;
		p.MultiplyAdd(s.vStart, s.vEnd - s.vStart, t);
		// The point must lie on the inner side of each edge plane. The tolerance accepts points
		// slightly outside, so rounding does not lose a hit on a border.
		for (const mxCVector4& edge : tri.aEdge)
			if (!(edge.DotNormal(p) <= edge.w + mxCCollisionQuery::kEdgeTolerance))
				return;
		Record(ctx, t, p, tri.Plane.GetXYZ(), index);
	}

	void SegmentNodeTriangles(SContext& ctx, const mxSSegment& full, const mxSCollisionNode& node)
	{
		const mxCMesh& mesh = *ctx.pMesh;
		for (uint32_t i = 0; i < node.uRefCount && !ctx.Query.m_bStop; ++i)
		{
			const uint32_t triangle = mesh.m_pReferences[node.uFirstRef + i];
			if (FirstVisit(ctx, triangle))
				SegmentTriangle(ctx, full, triangle);
		}
	}

	// The walk only decides which nodes the (clipped) segment passes through; each
	// triangle there is tested against the whole segment, so the fraction is the one
	// along the query's segment and the hits are exactly those of the brute-force test.
	void SegmentWalk(SContext& ctx, const mxSSegment& full, uint32_t nodeIndex, const mxCVector3& a,
	                 const mxCVector3& b)
	{
		const mxCMesh& mesh = *ctx.pMesh;
		for (;;)
		{
			const mxSCollisionNode& node = mesh.m_pTreeNodes[nodeIndex];
			// Inner nodes may hold references as well, so they are tested before the walk looks at
			// the children.
			SegmentNodeTriangles(ctx, full, node);
			// Index 0 is the root, which is nobody's child, so a first child of 0 can mark a leaf.
			if (ctx.Query.m_bStop || node.uFirstChild == 0)
				return;
			const float da = a[node.uAxis] - node.fSplit;
			const float db = b[node.uAxis] - node.fSplit;
			// The two children are adjacent: first the side at or above the split, then the side
			// below it.
			const uint32_t above = node.uFirstChild, below = node.uFirstChild + 1;
			if ((da >= 0.0f) != (db >= 0.0f))
			{
				mxCVector3 middle;
				// The ends lie on different sides, so da - db is not zero. With da = 3 and db = -1
				// the cut is at 3 / 4 of the way from a to b.
				middle.Lerp(a, b, da / (da - db));
				// The half containing a goes first. A hit found there does not cut the second half
				// short; only m_bStop does.
				SegmentWalk(ctx, full, da >= 0.0f ? above : below, a, middle);
				if (ctx.Query.m_bStop)
					return;
				SegmentWalk(ctx, full, da >= 0.0f ? below : above, middle, b);
				return;
			}
			nodeIndex = da >= 0.0f ? above : below;
		}
	}

	// ---- spheres ----------------------------------------------------------------------

	// The point of the triangle nearest to p.
	mxCVector3 ClosestPoint(const mxSCollisionTriangle& tri, const mxCVector3& p)
	{
		const mxCVector3& a = tri.avCorner[0];
		const mxCVector3& b = tri.avCorner[1];
		const mxCVector3& c = tri.avCorner[2];
		const mxCVector3 ab = b - a, ac = c - a, ap = p - a;
		const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
		// The regions are tried in turn: corners, edges, then the inside. Here p lies behind
		// corner a along both edges that leave it.
		if (d1 <= 0.0f && d2 <= 0.0f)
			return a;
		const mxCVector3 bp = p - b;
		const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
		if (d3 >= 0.0f && d4 <= d3)
			return b;
		// vc is the unscaled weight of corner c; zero or less means p lies on or beyond edge ab.
		// For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,3), d1 = 4, d3 = -12 and vc =
		// -128, giving a + ab * 4/16 = (1,0,0).
		const float vc = d1 * d4 - d3 * d2;
		if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
			return a + ab * (d1 / (d1 - d3));
		const mxCVector3 cp = p - c;
		const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
		if (d6 >= 0.0f && d5 <= d6)
			return c;
		const float vb = d5 * d2 - d1 * d6;
		if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
			return a + ac * (d2 / (d2 - d6));
		const float va = d3 * d6 - d5 * d4;
		if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
			return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
		const float sum = va + vb + vc;
		if (!(sum != 0.0f))
			return a;  // a triangle without area: its first corner stands for it
		// Dividing by the sum turns the weights into shares of b and c; a takes the remainder.
		const float v = vb / sum, w = vc / sum;
		return a + ab * v + ac * w;
	}

	void SphereTriangle(SContext& ctx, const mxCSphere& s, uint32_t index)
	{
		++ctx.Query.m_uTestCount;
		const mxSCollisionTriangle& tri = ctx.pMesh->m_pTriangles[index];
		const mxCVector3 q = ClosestPoint(tri, s.m_vCenter);
		const float distance = (s.m_vCenter - q).Length();
		if (!(distance <= s.m_fRadius))
			return;
		// 0 means the centre lies on the triangle and 1 that the surface just touches it: distance
		// 1.5 with radius 2 gives 0.75. A zero radius only gets here with distance 0.
		const float fraction = s.m_fRadius > 0.0f ? distance / s.m_fRadius : 0.0f;
		Record(ctx, fraction, q, tri.Plane.GetXYZ(), index);
	}

	void SphereWalk(SContext& ctx, const mxCSphere& s, uint32_t nodeIndex)
	{
		const mxCMesh& mesh = *ctx.pMesh;
		for (;;)
		{
			const mxSCollisionNode& node = mesh.m_pTreeNodes[nodeIndex];
			for (uint32_t i = 0; i < node.uRefCount && !ctx.Query.m_bStop; ++i)
			{
				const uint32_t triangle = mesh.m_pReferences[node.uFirstRef + i];
				if (FirstVisit(ctx, triangle))
					SphereTriangle(ctx, s, triangle);
			}
			if (ctx.Query.m_bStop || node.uFirstChild == 0)
				return;
			// Signed distance of the centre from the split. With radius 2, a = 1 visits both
			// children, a = -3 only the one below and a = 5 only the one above. The lower side
			// recurses, the upper one continues in this loop.
			const float a = s.m_vCenter[node.uAxis] - node.fSplit;
			if (a <= s.m_fRadius)
			{
				SphereWalk(ctx, s, node.uFirstChild + 1);
				if (ctx.Query.m_bStop)
					return;
			}
			if (a < -s.m_fRadius)
				return;
			nodeIndex = node.uFirstChild;
		}
	}

	bool MeshCanCollide(const mxCCollisionQuery& q, const mxCMesh* mesh)
	{
		return mesh && (mesh->m_uFlags & mxCMesh::kFlagCollision) && !(q.m_bSkipTransparent && mesh->m_bTransparent);
	}

	// Runs the test on the zone's models, then on its own meshes. Models come with their inverse
	// world matrix; zone meshes get null, meaning the query shape is used as it is.
	template <class FMeshTest>
	bool ForEachZoneMesh(mxCCollisionQuery& query, const mxSZone& zone, FMeshTest&& test)
	{
		bool hit = false;
		if (query.m_uFlags & mxCCollisionQuery::kTestModels)
			for (uint32_t i = 0; i < zone.Models.GetCount() && !query.m_bStop; ++i)
				if (mxCMesh* mesh = zone.Models.GetMesh(i))
				{
					mxCMatrix inverse;
					// The test stands before "|| hit" so that an earlier hit cannot short-circuit
					// it. A model whose matrix has no inverse is skipped.
					if (inverse.Invert(mesh->GetWorldMatrix()))
						hit = test(mesh, &inverse) || hit;
				}
		if (query.m_uFlags & mxCCollisionQuery::kTestWorld)
			for (uint32_t i = 0; i < zone.uMeshCount && !query.m_bStop; ++i)
				hit = test(&zone.pMeshes[i], nullptr) || hit;
		return hit;
	}
}

void mxCCollisionQuery::Reset()
{
	// This clears the callback and the flags too. Set m_uFlags afterwards: without kTestModels or
	// kTestWorld the world queries test no mesh.
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
	// Record needs a strictly smaller fraction, so 1 is the limit a first hit has to beat.
	m_fFraction = 1.0f;
}

// Shortens the segment in place, one axis at a time, each axis working on the result of the one
// before. On false the segment may already be partly clipped.
bool ClipSegmentToBox(const mxCBox& box, mxSSegment& segment)
{
	mxCVector3& a = segment.vStart;
	mxCVector3& b = segment.vEnd;
	for (unsigned axis = 0; axis < 3; ++axis)
	{
		float lo = box.m_vMin[axis], hi = box.m_vMax[axis];
		// A box thinner than 1/1024 is widened by 1/2048 on each side, so flat meshes keep some
		// thickness to clip against.
		if (hi - lo < 0.0009765625f)
		{
			lo -= 0.00048828125f;
			hi += 0.00048828125f;
		}
		if ((a[axis] < lo && b[axis] < lo) || (a[axis] > hi && b[axis] > hi))
			return false;
		// NaN fails every comparison above and would otherwise pass as inside.
		if (!(a[axis] == a[axis]) || !(b[axis] == b[axis]))
			return false;
		// Move whichever point lies beyond a face onto it.
		for (const float face : {lo, hi})
		{
			const bool aOut = face == lo ? a[axis] < lo : a[axis] > hi;
			const bool bOut = face == lo ? b[axis] < lo : b[axis] > hi;
			if (aOut == bOut)
				continue;
			// Exactly one end is beyond the face, so the divisor is not zero. For x from -2 to 6
			// and a box of 0 to 4, t = 2/8 moves a to 0, then t = 4/6 moves b to 4.
			const float t = (face - a[axis]) / (b[axis] - a[axis]);
			mxCVector3 p;
			p.Lerp(a, b, t);
			// Set exactly, since interpolation may round to just beside the face.
			p[axis] = face;
			(aOut ? a : b) = p;
		}
	}
	return true;
}

bool SegmentQueryMesh(mxCCollisionQuery& query, const mxSSegment& segment, mxCMesh* mesh, bool useTree)
{
	if (!MeshCanCollide(query, mesh) || query.m_bStop)
		return false;
	mxSSegment clipped = segment;
	if (!ClipSegmentToBox(mesh->m_Box, clipped) || !SegmentNearSphere(segment, mesh->m_Sphere))
		return false;
	SContext ctx{query, mesh, false};
	if (useTree && mesh->m_uTreeNodeCount > 0)
	{
		BeginWalk(ctx);
		// The clipped ends steer the walk, while the unclipped segment is what the triangles are
		// tested against.
		SegmentWalk(ctx, segment, 0, clipped.vStart, clipped.vEnd);
	}
	else
		for (uint32_t i = 0; i < mesh->m_uTriangleCount && !query.m_bStop; ++i)
			SegmentTriangle(ctx, segment, i);
	// True only if this mesh supplied a kept hit; one touched farther away than the query's
	// current best returns false.
	return ctx.bRecorded;
}

bool SphereQueryMesh(mxCCollisionQuery& query, const mxCSphere& sphere, mxCMesh* mesh, bool useTree)
{
	if (!MeshCanCollide(query, mesh) || query.m_bStop || !sphere.Intersects(mesh->m_Sphere))
		return false;
	SContext ctx{query, mesh, false};
	if (useTree && mesh->m_uTreeNodeCount > 0)
	{
		BeginWalk(ctx);
		SphereWalk(ctx, sphere, 0);
	}
	else
		for (uint32_t i = 0; i < mesh->m_uTriangleCount && !query.m_bStop; ++i)
			SphereTriangle(ctx, sphere, i);
	return ctx.bRecorded;
}

bool SegmentQuery(mxCCollisionQuery& query, const mxSSegment& segment, const mxCWorld* world, bool useTree)
{
	if (!world || world->m_uZoneCount == 0 || query.m_bStop || !SegmentTouches(world->m_Box, world->m_Sphere, segment))
		return false;
	bool hit = false;
	for (uint32_t z = 0; z < world->m_uZoneCount && !query.m_bStop; ++z)
	{
		const mxSZone& zone = world->m_pZones[z];
		if (!SegmentTouches(zone.Box, zone.Sphere, segment))
			continue;
		hit = ForEachZoneMesh(query, zone, [&](mxCMesh* mesh, const mxCMatrix* inverse) {
			      if (!inverse)
				      return SegmentQueryMesh(query, segment, mesh, useTree);
			      // The segment is moved into the model's space instead of moving its triangles.
			      // The fraction stays comparable between meshes, but the recorded point and
			      // normal are in model space.
			      mxSSegment local;
			      local.vStart.TransformPoint(segment.vStart, *inverse);
			      local.vEnd.TransformPoint(segment.vEnd, *inverse);
			      return SegmentQueryMesh(query, local, mesh, useTree);
		      }) ||
		      hit;
	}
	return hit;
}

bool SphereQuery(mxCCollisionQuery& query, const mxCSphere& sphere, const mxCWorld* world, bool useTree)
{
	if (!world || world->m_uZoneCount == 0 || query.m_bStop || !sphere.Intersects(world->m_Sphere))
		return false;
	bool hit = false;
	for (uint32_t z = 0; z < world->m_uZoneCount && !query.m_bStop; ++z)
	{
		const mxSZone& zone = world->m_pZones[z];
		if (!sphere.Intersects(zone.Sphere))
			continue;
		hit = ForEachZoneMesh(query, zone, [&](mxCMesh* mesh, const mxCMatrix* inverse) {
			      if (!inverse)
				      return SphereQueryMesh(query, sphere, mesh, useTree);
			      // As with segments, a hit on a model is recorded with its point and normal in
			      // the model's space.
			      mxCSphere local;
			      local.Transform(sphere, *inverse);
			      return SphereQueryMesh(query, local, mesh, useTree);
		      }) ||
		      hit;
	}
	return hit;
}
