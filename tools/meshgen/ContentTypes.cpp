// ContentTypes.cpp -- bounds, bind poses and part bookkeeping of meshgen's in-memory content.
#include "tools/meshgen/ContentTypes.h"

#include <algorithm>
#include <cmath>

// Gathers what the modelling code builds and derives the figures that depend on it. AddPart
// appends to the mesh's shared lists and shifts the face indices, so face {0, 1, 2} added after 24
// vertices becomes {24, 25, 26}. Bounds feeds both Sphere and FinishBounds, and BindWorld feeds
// BonesForAllNodes; their results are stored or returned as values, so FinishBounds and
// BonesForAllNodes must run again after a later change to meshes or nodes.
void SMesh::AddPart(const SMaterial& material, const std::vector<SVertex>& vertices,
                    const std::vector<std::array<uint32_t, 3>>& faces)
{
	const uint32_t base = uint32_t(Vertices.size());
	Vertices.insert(Vertices.end(), vertices.begin(), vertices.end());
	for (const auto& f : faces)
		Faces.push_back({f[0] + base, f[1] + base, f[2] + base});
	SMaterial m = material;
	m.uVertexCount = uint32_t(vertices.size());
	m.uTriangleCount = uint32_t(faces.size());
	Materials.push_back(m);
}

void SMesh::Bounds(mxCVector3& minimum, mxCVector3& maximum) const
{
	// Starts inside out, so the first vertex sets both corners; a mesh without vertices stays that
	// way and is caught by the test below.
	minimum.Set(1e30f);
	maximum.Set(-1e30f);
	auto grow = [&](const mxCVector3& p) {
		minimum.Set(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
		maximum.Set(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
	};
	for (const SVertex& v : Vertices)
		grow(v.Position);
	if (minimum.x > maximum.x)
	{
		minimum.Set(0);
		maximum.Set(0);
	}
}

void SMesh::Sphere(mxCVector3& centre, float& radius) const
{
	mxCVector3 lo, hi;
	Bounds(lo, hi);
	centre.Set((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
	float r2 = 0;
	auto reach = [&](const mxCVector3& p) {
		const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
		r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
	};
	for (const SVertex& v : Vertices)
		reach(v.Position);
	radius = std::sqrt(r2);
}

mxCMatrix SModelData::BindWorld(uint32_t node) const
{
	mxCMatrix world = Nodes[node].Local;
	// Each parent goes on the right of the product, and the walk ends only at a parent of
	// 0xFFFFFFFF, so the chain must not loop.
	for (uint32_t p = Nodes[node].uParent; p != 0xFFFFFFFF; p = Nodes[p].uParent)
		world = world * Nodes[p].Local;
	return world;
}

uint32_t SModelData::FindNode(const std::string& name) const
{
	for (uint32_t i = 0; i < Nodes.size(); ++i)
		if (Nodes[i].sName == name)
			return i;
	return 0xFFFFFFFF;
}

void SModelData::BonesForAllNodes()
{
	Bones.clear();
	for (uint32_t i = 0; i < Nodes.size(); ++i)
	{
		SBone b;
		b.Offset.Invert(BindWorld(i));
		b.uNode = i;
		Bones.push_back(b);
	}
}

void SWorldData::FinishBounds(float extraHeight)
{
	for (SZone& z : Zones)
	{
		mxCVector3 lo(1e30f), hi(-1e30f);
		for (const SMesh& m : z.Meshes)
		{
			mxCVector3 a, b;
			m.Bounds(a, b);
			lo.Set(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
			hi.Set(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
		}
		if (lo.x > hi.x)
		{
			lo.Set(0);
			hi.Set(0);
		}
		// Raised before the sphere is taken, so the sphere takes in the added height: a box of 3
		// by 0 by 4 raised by 12 has a diagonal of 13 and a radius of 6.5.
		hi.y += extraHeight;
		z.BoxMin = lo;
		z.BoxMax = hi;
		z.SphereCentre.Set((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
		const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
		z.fSphereRadius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
	}
}
