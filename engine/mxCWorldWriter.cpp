// mxCWorldWriter.cpp -- writes world files ("MFW").
#include "engine/mxCWorldWriter.h"

// Collects zones, meshes and portals in memory and turns them into the bytes of a world file.
// Zones are addressed by the index AddZone returns, which is also what portal targets refer to.
// Write works out bounds and totals on the way, and its field order has to match what
// mxCWorldManager::Load reads.
uint32_t mxCWorldWriter::AddZone(const std::string& name)
{
	m_Zones.emplace_back();
	m_Zones.back().sName = name;
	return uint32_t(m_Zones.size() - 1);
}

void mxCWorldWriter::SetZoneBounds(uint32_t zone, const mxCBox& box)
{
	m_Zones[zone].bBounds = true;
	m_Zones[zone].Box = box;
}

mxCMeshWriter& mxCWorldWriter::AddMesh(uint32_t zone, const std::string& name)
{
	m_Zones[zone].Meshes.emplace_back(name, 0);
	return m_Zones[zone].Meshes.back();
}

// The normal points away from a viewer who sees the corners clockwise: (-1,1,1), (1,1,1), (1,-1,1)
// give (0,0,1) with distance 1. The fourth corner is not consulted, so it should lie in the same
// plane.
mxCVector4 mxCWorldWriter::PortalPlane(const Corners& c)
{
	mxCVector3 n = mxCross(c[2] - c[0], c[1] - c[0]);
	n.Normalize();
	return mxCVector4(n, n.Dot(c[0]));
}

void mxCWorldWriter::AddPortal(uint32_t zone, const Corners& corners, uint32_t target)
{
	AddPortal(zone, corners, PortalPlane(corners), target);
}

void mxCWorldWriter::AddPortal(uint32_t zone, const Corners& corners, const mxCVector4& plane, uint32_t target)
{
	m_Zones[zone].Portals.push_back({corners, plane, target});
}

mxCBox mxCWorldWriter::ZoneBox(const SZone& zone) const
{
	if (zone.bBounds)
		return zone.Box;
	mxCBox box;
	box.SetEmpty();
	for (const mxCMeshWriter& mesh : zone.Meshes)
	{
		mxCBox meshBox;
		mxCSphere sphere;
		mesh.GetBounds(meshBox, sphere);
		// A mesh without vertices has no extent to contribute.
		if (mesh.GetVertexCount())
		{
			box.Include(meshBox.m_vMin);
			box.Include(meshBox.m_vMax);
		}
	}
	for (const SPortal& portal : zone.Portals)
		for (const mxCVector3& c : portal.aCorners)
			box.Include(c);
	// With nothing to enclose, a point at the origin is written instead of the inverted empty box.
	if (box.IsEmpty())
		box.Set(mxCVector3(0.0f), mxCVector3(0.0f));
	return box;
}

std::vector<uint8_t> mxCWorldWriter::Write() const
{
	// Zones are built in their own buffer because the header in front of them holds totals known
	// only after the last mesh is written.
	std::vector<uint8_t> body;
	mxSMeshTotals totals;
	uint32_t portals = 0, meshes = 0;
	mxCBox worldBox;
	worldBox.SetEmpty();
	for (const SZone& zone : m_Zones)
	{
		const mxCBox box = ZoneBox(zone);
		worldBox.Include(box.m_vMin);
		worldBox.Include(box.m_vMax);
		mxWrite::Name(body, zone.sName);
		mxWrite::Box(body, box);
		mxWrite::Sphere(body, mxWrite::SphereOfBox(box));
		mxWrite::U32(body, uint32_t(zone.Portals.size()));
		mxWrite::U32(body, uint32_t(zone.Meshes.size()));
		for (const SPortal& portal : zone.Portals)
		{
			for (const mxCVector3& c : portal.aCorners)
				mxWrite::Vector3(body, c);
			mxWrite::F32(body, portal.Plane.x);
			mxWrite::F32(body, portal.Plane.y);
			mxWrite::F32(body, portal.Plane.z);
			mxWrite::F32(body, portal.Plane.w);
			mxWrite::U32(body, portal.uTarget);
		}
		for (const mxCMeshWriter& mesh : zone.Meshes)
			mesh.Write(body, totals);
		portals += uint32_t(zone.Portals.size());
		meshes += uint32_t(zone.Meshes.size());
	}
	if (worldBox.IsEmpty())
		worldBox.Set(mxCVector3(0.0f), mxCVector3(0.0f));

	std::vector<uint8_t> out;
	// Four bytes, so the string's closing zero is written too.
	mxWrite::Bytes(out, "MFW", 4);
	mxWrite::U16(out, 1);
	mxWrite::Box(out, worldBox);
	mxWrite::Sphere(out, mxWrite::SphereOfBox(worldBox));
	mxWrite::U32(out, portals);
	mxWrite::U32(out, meshes);
	// Load compares these with its own sums by position, so the order is fixed.
	for (uint64_t total : {totals.uMaterials, totals.uVertices, totals.uFaces, totals.uTriangles, totals.uReferences,
	                       totals.uTreeNodes})
		mxWrite::U32(out, uint32_t(total));
	mxWrite::U32(out, uint32_t(m_Zones.size()));
	out.insert(out.end(), body.begin(), body.end());
	return out;
}
