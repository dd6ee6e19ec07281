// mxCWorldWriter.h -- writes world files ("MFW"): zones with their meshes (mxCMeshWriter) and portals.
//
//   mxCWorldWriter world;
//   uint32_t floe = world.AddZone("floe");
//   mxCMeshWriter& ice = world.AddMesh(floe, "ice");   // vertices in world space
//   ... ice.AddMaterial / AddVertex / AddTriangle ...
//   world.AddPortal(floe, {a, b, c, d}, cave);         // corners clockwise seen from the floe
//   world.WriteFile("data/floe.mfw");
//
// A portal's plane is made from its corners so that its normal points into the zone it
// leads to (the viewer, in the zone holding the portal, stands behind it). Zone boxes
// find the zones the camera stands in, so make them cover the zone's open space, not
// just its meshes: SetZoneBounds. Without it a zone's box holds its meshes and portals.
// The world's box and sphere hold every zone's.
#pragma once

#include "engine/mxCMeshWriter.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

class mxCWorldWriter
{
public:
	using Corners = std::array<mxCVector3, 4>;

	uint32_t AddZone(const std::string& name);
	void SetZoneBounds(uint32_t zone, const mxCBox& box);
	// The mesh stays valid (and editable) until Write.
	mxCMeshWriter& AddMesh(uint32_t zone, const std::string& name);
	void AddPortal(uint32_t zone, const Corners& corners, uint32_t target);
	// A portal with a plane of its own (normal · p = distance on it), for odd content and tests.
	void AddPortal(uint32_t zone, const Corners& corners, const mxCVector4& plane, uint32_t target);
	uint32_t GetZoneCount() const { return uint32_t(m_Zones.size()); }

	std::vector<uint8_t> Write() const;
	bool WriteFile(const char* path) const { return mxWrite::File(path, Write()); }

	// normal := normalise((c2 − c0) × (c1 − c0)), distance := normal · c0.
	static mxCVector4 PortalPlane(const Corners& corners);

private:
	struct SPortal
	{
		Corners    aCorners;
		mxCVector4 Plane;
		uint32_t   uTarget;
	};
	struct SZone
	{
		std::string               sName;
		bool                      bBounds = false;
		mxCBox                    Box{};
		std::vector<SPortal>      Portals;
		std::deque<mxCMeshWriter> Meshes;
	};
	mxCBox ZoneBox(const SZone& zone) const;

	std::deque<SZone> m_Zones;
};
