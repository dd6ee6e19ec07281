// mxCWorld.cpp -- model placement in zones and the visibility pass through portals.
#include "engine/mxCWorld.h"

#include "engine/mxCArena.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"

#include <cmath>

// Keeps models registered with a world and works out which meshes one camera can see. AddModel and
// RemoveModel keep the model list, the zone lists and the model's world pointer in step.
// PrepareRender clears the last results, then either walks portals recursively from the zones
// around the camera, narrowing the view at each opening, or tests each zone against the frustum.
// Both routes go through CollectZone and AddVisible, which fill the two lists that are sorted
// last. Visited zones, path marks and portal planes are shared scratch state, so passes on one
// world must not overlap.
void mxCWorld::AddModel(mxCModel* model)
{
	if (!model)
		return;
	// Must run before m_pWorld is overwritten: RemoveModel ignores a model that does not name that
	// world as its own.
	if (model->m_pWorld && model->m_pWorld != this)
		model->m_pWorld->RemoveModel(model);
	model->LeaveZones();
	model->m_pWorld = this;
	for (uint32_t i = 0; i < model->m_uMeshCount; ++i)
		m_Models.Add(&model->m_pMeshes[i]);
	model->PlaceInZones(mxCModel::kMaxZonesPlaced);
}

void mxCWorld::RemoveModel(mxCModel* model)
{
	if (!model || model->m_pWorld != this)
		return;
	model->LeaveZones();
	for (uint32_t i = 0; i < model->m_uMeshCount; ++i)
	{
		mxCMesh* mesh = &model->m_pMeshes[i];
		m_Models.Remove(mesh);
		// The last pass's lists hold plain mesh pointers until the next PrepareRender, so they are
		// purged as well.
		m_Transparent.Remove(mesh);
		m_Opaque.Remove(mesh);
	}
	model->m_pWorld = nullptr;
}

void mxCWorld::AddVisited(uint32_t zone)
{
	for (uint32_t i = 0; i < m_uVisitedCount; ++i)
		if (m_pVisited[i] == zone)
			return;
	if (m_uVisitedCount < m_uZoneCount)
		m_pVisited[m_uVisitedCount++] = zone;
}

void mxCWorld::AddVisible(mxCMesh* mesh, const mxCVector4* planes, uint32_t planeCount, const mxCVector3& camera)
{
	if (!(mesh->m_uFlags & mxCMesh::kFlagDrawn))
		return;
	mxCSphere sphere;
	mesh->GetWorldSphere(sphere);
	if (!sphere.IsInsidePlanes(planes, planeCount))
		return;
	(mesh->m_bTransparent ? m_Transparent : m_Opaque).Add(mesh, &camera);
}

void mxCWorld::CollectZone(const mxSZone& zone, const mxCVector4* planes, uint32_t planeCount,
                           const mxCVector3& camera)
{
	for (uint32_t i = 0; i < zone.uMeshCount; ++i)
		AddVisible(&zone.pMeshes[i], planes, planeCount, camera);
	for (uint32_t i = 0; i < zone.Models.GetCount(); ++i)
		if (mxCMesh* mesh = zone.Models.GetMesh(i))
			AddVisible(mesh, planes, planeCount, camera);
}

void mxCWorld::PrepareRender(bool usePortals, const mxCVector3& cameraPosition, const mxCVector4* frustum)
{
	m_Transparent.Clear();
	m_Opaque.Clear();
	m_uVisitedCount = 0;
	m_uCameraZoneCount = 0;
	if (usePortals && m_uPortalTotal > 0)
		for (uint32_t z = 0; z < m_uZoneCount; ++z)
			if (m_pZones[z].Box.Contains(cameraPosition))
				m_pCameraZones[m_uCameraZoneCount++] = z;
	if (m_uCameraZoneCount > 0)
	{
		// Visit does not record its own start zone, so the camera's zones are entered here, ahead
		// of those found through portals.
		for (uint32_t i = 0; i < m_uCameraZoneCount; ++i)
			AddVisited(m_pCameraZones[i]);
		for (uint32_t i = 0; i < m_uCameraZoneCount; ++i)
			Visit(m_pCameraZones[i], frustum, kFrustumPlanes, cameraPosition, 0);
	}
	else
	{
		// Also the route for a camera outside every zone box, so leaving the zones does not blank
		// the view.
		for (uint32_t z = 0; z < m_uZoneCount; ++z)
		{
			if (!m_pZones[z].Sphere.IsInsidePlanes(frustum, kFrustumPlanes))
				continue;
			AddVisited(z);
			CollectZone(m_pZones[z], frustum, kFrustumPlanes, cameraPosition);
		}
	}
	m_Transparent.SortDescending();
	m_Opaque.SortAscending();
}

void mxCWorld::PrepareRender(bool usePortals)
{
	mxCCore* core = mxCCore::GetInstance();
	const mxCCamera* camera = core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	if (!camera)
	{
		m_Transparent.Clear();
		m_Opaque.Clear();
		m_uVisitedCount = m_uCameraZoneCount = 0;
		return;
	}
	PrepareRender(usePortals, camera->GetPosition(), camera->m_aFrustum);
}

void mxCWorld::Visit(uint32_t zoneIndex, const mxCVector4* planes, uint32_t planeCount, const mxCVector3& camera,
                     uint32_t depth)
{
	mxSZone& zone = m_pZones[zoneIndex];
	CollectZone(zone, planes, planeCount, camera);
	if (depth >= kMaxPortalDepth)
		return;
	// A zone already on the chain being followed is never entered again: in a sound world
	// the view cannot come back to it, and in a broken one the walk would never end.
	m_pOnPath[zoneIndex] = 1;
	for (uint32_t p = 0; p < zone.uPortalCount; ++p)
	{
		mxSPortal& portal = zone.pPortals[p];
		// Only a camera strictly behind the plane looks through: with w = 10, a normal distance of
		// 4 gives -6 and passes, while 10 gives 0 and is skipped. The negated test skips NaN too.
		if (!(portal.Plane.DotNormal(camera) - portal.Plane.w < 0.0f))
			continue;
		if (m_pOnPath[portal.uTarget])
			continue;
		// Each plane adds at most one corner to a convex polygon, so five frustum planes leave at
		// most 9 and the 64 planes of a full portal at most 68, well within the buffers.
		mxCVector3 buffers[2][kMaxClipCorners];
		uint32_t count = 4;
		for (uint32_t i = 0; i < 4; ++i)
			buffers[0][i] = portal.avCorners[i];
		unsigned current = 0;
		for (uint32_t i = 0; i < planeCount && count > 0; ++i)
		{
			count = ClipPolygon(buffers[current], count, planes[i], buffers[current ^ 1], kMaxClipCorners);
			current ^= 1;
		}
		if (count > mxSPortal::kMaxPlanes)
			count = mxSPortal::kMaxPlanes;
		portal.uCornerCount = count;
		if (count == 0)
			continue;
		AddVisited(portal.uTarget);
		const mxCVector3* corners = buffers[current];
		for (uint32_t i = 0; i < count; ++i)
		{
			const uint32_t j = (i + 1) % count;
			// Taking the next corner first makes clockwise corners give inward normals: seen from
			// the origin, (-1,1,1) and (1,1,1) give (0,-2,2), which points down into the opening.
			mxCVector3 n = mxCross(corners[j] - camera, corners[i] - camera);
			n.Normalize();
			portal.aPlanes[i].Set(n, n.Dot(camera));
		}
		// The callee reads planes stored in the portal itself. They stay intact during the
		// recursion because this zone is marked as on the path and cannot be entered again to
		// rewrite them.
		Visit(portal.uTarget, portal.aPlanes, count, camera, depth + 1);
	}
	// Cleared on the way out so that another chain may still reach this zone with a different
	// view.
	m_pOnPath[zoneIndex] = 0;
}

uint32_t mxCWorld::ClipPolygon(const mxCVector3* in, uint32_t count, const mxCVector4& plane, mxCVector3* out,
                               uint32_t maxOut)
{
	// The tolerance grows with the plane's distance from the origin; taken as a size, so a
	// plane on the negative side does not turn it round.
	const float epsilon = std::fabs(plane.w) * 1.1920929e-7f;
	uint32_t n = 0;
	for (uint32_t i = 0; i < count; ++i)
	{
		const mxCVector3& c = in[i];
		const mxCVector3& next = in[(i + 1) % count];
		const float s = plane.DotNormal(c) - plane.w;
		const float sNext = plane.DotNormal(next) - plane.w;
		if (s >= -epsilon && n < maxOut)
			out[n++] = c;
		// A crossing is added only when the ends lie beyond the tolerance on opposite sides, so a
		// corner on the plane is not doubled and the divisor cannot be zero. Distances 3 and -1
		// put the new corner at 3/4 of the edge.
		if (((s > epsilon && sNext < -epsilon) || (s < -epsilon && sNext > epsilon)) && n < maxOut)
		{
			mxCVector3 p;
			p.MultiplyAdd(c, next - c, s / (s - sNext));
			out[n++] = p;
		}
	}
	return n;
}

void mxCWorld::Release()
{
	// Models still placed here would keep pointers into the zones.
	for (uint32_t i = 0; i < m_Models.GetCount(); ++i)
	{
		mxCMesh* mesh = m_Models.GetMesh(i);
		mxCModel* model = mesh ? mesh->GetModel() : nullptr;
		// The model's first listed mesh clears its world pointer, so its remaining meshes skip
		// this step.
		if (model && model->m_pWorld == this)
		{
			model->LeaveZones();
			model->m_pWorld = nullptr;
		}
	}
	for (uint32_t z = 0; z < m_uZoneCount; ++z)
	{
		for (uint32_t i = 0; i < m_pZones[z].uMeshCount; ++i)
			m_pZones[z].pMeshes[i].ReleaseDeviceObjects();
		m_pZones[z].Models.Free();
	}
	m_Transparent.Free();
	m_Opaque.Free();
	m_Models.Free();
	// Zones, their meshes and the zone lists' records lie inside this block, so it is freed after
	// the calls that work on them.
	mxCArena::FreeBlock(m_pBlock);
	m_pBlock = nullptr;
	m_pZones = nullptr;
	m_uZoneCount = 0;
}
