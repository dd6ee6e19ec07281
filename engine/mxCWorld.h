// mxCWorld.h -- a loaded world: zones with their meshes and portals, the models placed in it, and what the camera sees.
//
// The record is the world manager's registry slot. One block holds the zones, the zone
// index lists, every portal, every zone mesh and all their arrays.
//
// Portals: the four corners run clockwise as seen from the zone that holds the portal,
// and the plane's normal points into the zone it leads to, so the camera, standing in
// the holding zone, is behind the plane.
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCRenderList.h"
#include "engine/mxCSphere.h"
#include "engine/mxCVector4.h"

#include <cstdint>

class mxCMesh;
class mxCModel;
class mxCWorldManager;

struct mxSPortal
{
	// One plane per corner of the clipped portal, through the camera: the view through it.
	// A clipped portal keeps at most this many corners (more only happens through long
	// chains of portals; the extra corners are dropped, narrowing the view a little).
	static constexpr uint32_t kMaxPlanes = 64;

	mxCVector4 aPlanes[kMaxPlanes];
	mxCVector3 avCorners[4];
	mxCVector4 Plane;         // unit normal into the target zone, distance
	uint32_t   uTarget;       // zone index, below the world's zone count
	uint32_t   uCornerCount;  // left after the last clipping
};

struct mxSZone
{
	mxSPortal*    pPortals;
	mxCMesh*      pMeshes;
	char          szName[256];
	mxCRenderList Models;  // model meshes overlapping the zone now
	mxCBox        Box;     // finds the zones the camera is in
	mxCSphere     Sphere;  // frustum tests and model placement
	uint32_t      uPortalCount;
	uint32_t      uMeshCount;
};

class mxCWorld
{
public:
	static constexpr uint32_t kGrowStep = 32;
	// Portal chains longer than this are not followed (each step keeps its clip buffers on
	// the stack, and no level is seen through so many portals).
	static constexpr uint32_t kMaxPortalDepth = 64;
	static constexpr uint32_t kMaxClipCorners = 256;
	static constexpr uint32_t kFrustumPlanes = 5;

	// Lists every mesh of the model in the world's model list and in the zones it overlaps
	// (at most 8 each). A model placed in another world leaves that one first.
	void AddModel(mxCModel* model);
	// Takes every mesh of the model out of the zones, the model list and the last pass's
	// lists; the model has no world afterwards.
	void RemoveModel(mxCModel* model);
	// Rebuilds the transparent (farthest first) and opaque (nearest first) lists for a
	// camera at cameraPosition with the five frustum planes (inward unit normals, distance).
	// With usePortals and the camera inside zone boxes, only what the portals show is listed.
	void PrepareRender(bool usePortals, const mxCVector3& cameraPosition, const mxCVector4* frustum);
	// The same for the camera manager's current camera (nothing listed without one).
	void PrepareRender(bool usePortals);

	// Clips a convex polygon against a plane (kept: n · p − d ≥ −ε); at most maxOut corners.
	static uint32_t ClipPolygon(const mxCVector3* in, uint32_t count, const mxCVector4& plane, mxCVector3* out,
	                            uint32_t maxOut);

	uint32_t GetZoneCount() const { return m_uZoneCount; }
	mxSZone* GetZone(uint32_t i) const { return i < m_uZoneCount ? &m_pZones[i] : nullptr; }
	const mxCRenderList& GetTransparentList() const { return m_Transparent; }
	const mxCRenderList& GetOpaqueList() const { return m_Opaque; }
	const mxCRenderList& GetModelList() const { return m_Models; }
	uint32_t GetVisitedCount() const { return m_uVisitedCount; }
	uint32_t GetVisited(uint32_t i) const { return m_pVisited[i]; }
	uint32_t GetCameraZoneCount() const { return m_uCameraZoneCount; }
	uint32_t GetCameraZone(uint32_t i) const { return m_pCameraZones[i]; }
	const char* GetName() const { return m_szName; }

	// --- the manager's side --------------------------------------------------------------
	// Models still placed here lose their world; every list and the block are freed.
	void Release();

	char             m_szName[256];
	mxCWorldManager* m_pManager;
	mxSZone*      m_pZones;
	uint32_t*     m_pVisited;
	uint32_t      m_uVisitedCount;
	uint32_t      m_uVisitedCapacity;
	uint32_t*     m_pCameraZones;
	uint32_t      m_uCameraZoneCount;
	uint8_t*      m_pOnPath;  // zones on the portal chain being followed
	mxCRenderList m_Transparent;
	mxCRenderList m_Opaque;
	mxCRenderList m_Models;
	mxCBox        m_Box;
	mxCSphere     m_Sphere;
	uint32_t      m_uPortalTotal;
	uint32_t      m_uMeshTotal;
	uint32_t      m_uZoneCount;
	void*         m_pBlock;

private:
	void Visit(uint32_t zone, const mxCVector4* planes, uint32_t planeCount, const mxCVector3& camera, uint32_t depth);
	void CollectZone(const mxSZone& zone, const mxCVector4* planes, uint32_t planeCount, const mxCVector3& camera);
	void AddVisible(mxCMesh* mesh, const mxCVector4* planes, uint32_t planeCount, const mxCVector3& camera);
	void AddVisited(uint32_t zone);
};
