// mxCCollisionQuery.h -- segment and sphere queries against a world's meshes and the models placed in it.
//
// The query object keeps the nearest hit over every call it is passed to, and can hand
// each hit to a callback. Hit point and normal are in the space the mesh was tested in:
// world space for world meshes, the node's space for model meshes (transform them with
// the node's world matrix for a world position).
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCSphere.h"
#include "engine/mxCVector3.h"

#include <cstdint>

class mxCCollisionQuery;
class mxCMesh;
class mxCWorld;

// Called for every hit; false stops the query (only for a hit that became the nearest).
using mxFCollisionCallback = bool (*)(mxCCollisionQuery* query, uint32_t userValue);

struct mxSSegment
{
	mxCVector3 vStart;
	mxCVector3 vEnd;
};

class mxCCollisionQuery
{
public:
	enum EFlags : uint32_t
	{
		kTestModels = 1,  // model meshes listed in the zones
		kTestWorld = 2,   // the zones' own meshes
	};
	// A hit point may lie this far outside a triangle's edges.
	static constexpr float kEdgeTolerance = 0.0009765625f;

	mxCCollisionQuery() { Reset(); }
	// Zero-fills and sets the fraction to 1 (nothing hit).
	void Reset();

	mxFCollisionCallback m_pfnCallback;
	uint32_t             m_uUserValue;
	mxCMesh*             m_pHitMesh;
	mxCVector3           m_vHitPoint;
	mxCVector3           m_vHitNormal;
	float                m_fFraction;  // segments: along the segment; spheres: distance / radius
	uint32_t             m_uTriangle;
	uint32_t             m_uFlags;
	uint32_t             m_uTestCount;
	bool                 m_bSkipTransparent;
	bool                 m_bStop;
};

// Where the segment first crosses a surface from its front. True when this call recorded
// a hit nearer than the query held; with useTree the meshes' split trees pick the
// triangles to test, otherwise every triangle is tested.
bool SegmentQuery(mxCCollisionQuery& query, const mxSSegment& segment, const mxCWorld* world, bool useTree);
// Where the sphere touches a surface (the nearest point to its centre).
bool SphereQuery(mxCCollisionQuery& query, const mxCSphere& sphere, const mxCWorld* world, bool useTree);

// The same against one mesh, in the mesh's own space (no zone or world tests).
bool SegmentQueryMesh(mxCCollisionQuery& query, const mxSSegment& segment, mxCMesh* mesh, bool useTree);
bool SphereQueryMesh(mxCCollisionQuery& query, const mxCSphere& sphere, mxCMesh* mesh, bool useTree);

// Clips the segment to the box (axes thinner than 1/1024 widened by 1/2048 on each
// side first); false when nothing of it is inside.
bool ClipSegmentToBox(const mxCBox& box, mxSSegment& segment);
