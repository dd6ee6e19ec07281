// mxCMeshWriter.cpp -- builds one mesh record of the model and world formats, with its split tree.
#include "engine/mxCMeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace mxWrite
{
	void Bytes(std::vector<uint8_t>& out, const void* data, size_t size)
	{
		const auto* p = static_cast<const uint8_t*>(data);
		out.insert(out.end(), p, p + size);
	}
	void U16(std::vector<uint8_t>& out, uint16_t v)
	{
		Bytes(out, &v, 2);
	}
	void U32(std::vector<uint8_t>& out, uint32_t v)
	{
		Bytes(out, &v, 4);
	}
	void F32(std::vector<uint8_t>& out, float v)
	{
		Bytes(out, &v, 4);
	}
	void Vector3(std::vector<uint8_t>& out, const mxCVector3& v)
	{
		F32(out, v.x);
		F32(out, v.y);
		F32(out, v.z);
	}
	void Box(std::vector<uint8_t>& out, const mxCBox& b)
	{
		Vector3(out, b.m_vMin);
		Vector3(out, b.m_vMax);
	}
	void Sphere(std::vector<uint8_t>& out, const mxCSphere& s)
	{
		Vector3(out, s.m_vCenter);
		F32(out, s.m_fRadius);
	}
	void Matrix(std::vector<uint8_t>& out, const mxCMatrix& m)
	{
		Bytes(out, m.Data(), 64);
	}
	void Name(std::vector<uint8_t>& out, const std::string& name)
	{
		char field[256] = {};
		std::memcpy(field, name.data(), std::min<size_t>(name.size(), 255));
		Bytes(out, field, 256);
	}
	bool File(const char* path, const std::vector<uint8_t>& bytes)
	{
		FILE* file = std::fopen(path, "wb");
		if (!file)
			return false;
		const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
		return std::fclose(file) == 0 && written;
	}
	mxCSphere SphereOfBox(const mxCBox& box)
	{
		if (box.IsEmpty())
			return mxCSphere(mxCVector3(0.0f), 0.0f);
		return mxCSphere(box.GetCenter(), box.GetSize().Length() * 0.5f);
	}
}

mxCMeshWriter::SMaterial& mxCMeshWriter::AddMaterial(const std::string& name)
{
	m_Materials.emplace_back();
	m_Materials.back().sName = name;
	return m_Materials.back();
}

uint32_t mxCMeshWriter::AddVertex(const mxSVertex& vertex)
{
	m_Vertices.push_back(vertex);
	if (!m_Materials.empty())
		++m_Materials.back().uVertexCount;
	return uint32_t(m_Vertices.size() - 1);
}

uint32_t mxCMeshWriter::AddVertex(const mxCVector3& position, const mxCVector3& normal, float u, float v,
                                  uint32_t color)
{
	mxSVertex vertex;
	std::memset(&vertex, 0, sizeof(vertex));
	vertex.vPosition = position;
	vertex.vNormal = normal;
	vertex.uColor = color;
	vertex.afUV0[0] = vertex.afUV1[0] = u;
	vertex.afUV0[1] = vertex.afUV1[1] = v;
	return AddVertex(vertex);
}

void mxCMeshWriter::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
	m_Faces.push_back({{a, b, c}});
	if (!m_Materials.empty())
		++m_Materials.back().uTriangleCount;
}

void mxCMeshWriter::SetBounds(const mxCBox& box, const mxCSphere& sphere)
{
	m_bBounds = true;
	m_Box = box;
	m_Sphere = sphere;
}

void mxCMeshWriter::SetCollision(const std::vector<Triangle>& triangles, const std::vector<mxSCollisionNode>& tree,
                                 const std::vector<uint32_t>& references)
{
	m_bCollision = true;
	m_Triangles = triangles;
	m_Tree = tree;
	m_References = references;
}

void mxCMeshWriter::GetBounds(mxCBox& box, mxCSphere& sphere) const
{
	if (m_bBounds)
	{
		box = m_Box;
		sphere = m_Sphere;
		return;
	}
	box.SetEmpty();
	for (const mxSVertex& v : m_Vertices)
		box.Include(v.vPosition);
	if (box.IsEmpty())
		box.Set(mxCVector3(0.0f), mxCVector3(0.0f));
	// Around the box's centre, as far as the farthest vertex (tighter than the box's corners).
	sphere.m_vCenter = box.GetCenter();
	float radius = 0.0f;
	for (const mxSVertex& v : m_Vertices)
		radius = std::max(radius, (v.vPosition - sphere.m_vCenter).Length());
	sphere.m_fRadius = radius * 1.0001f + 1e-4f;
}

void mxCMeshWriter::BuildCollision(std::vector<Triangle>& triangles, std::vector<mxSCollisionNode>& tree,
                                   std::vector<uint32_t>& references) const
{
	if (m_bCollision)
	{
		triangles = m_Triangles;
		tree = m_Tree;
		references = m_References;
		return;
	}
	triangles.clear();
	tree.clear();
	references.clear();
	if (!(m_uFlags & mxCMesh::kFlagCollision))
		return;
	// The corners keep the drawn order. The engine's triangle normal, (p1 − p2) × (p0 − p1),
	// then points to the side the face is drawn from: the cameras' projections mirror x,
	// so a face that runs clockwise on the screen runs counter-clockwise in the world as
	// seen from there, and that is the side the normal points to.
	for (const mxSFace& f : m_Faces)
		triangles.push_back({m_Vertices[f.auIndex[0]].vPosition, m_Vertices[f.auIndex[1]].vPosition,
		                     m_Vertices[f.auIndex[2]].vPosition});
	if (triangles.empty() || m_uLeafSize == 0)
		return;

	// Every reference sits in a leaf. A triangle goes to each child whose side it reaches,
	// within a margin: a hit may land up to the edge tolerance outside its triangle, and the
	// walk must still find the triangle on the side it takes. The split of a node is the one
	// of a few candidates per axis with the least surface-area cost, so splits that cut many
	// triangles (which would then sit on both sides) lose.
	const float kMargin = 0.01f;
	const uint32_t kCandidates = 24;
	struct SBounds
	{
		mxCVector3 vLo, vHi;
	};
	std::vector<SBounds> bounds(triangles.size());
	for (size_t t = 0; t < triangles.size(); ++t)
		for (int a = 0; a < 3; ++a)
		{
			bounds[t].vLo[a] = std::min({triangles[t][0][a], triangles[t][1][a], triangles[t][2][a]});
			bounds[t].vHi[a] = std::max({triangles[t][0][a], triangles[t][1][a], triangles[t][2][a]});
		}
	auto area = [](const mxCVector3& lo, const mxCVector3& hi) {
		const mxCVector3 d(std::max(hi.x - lo.x, 0.0f), std::max(hi.y - lo.y, 0.0f), std::max(hi.z - lo.z, 0.0f));
		return d.x * d.y + d.y * d.z + d.z * d.x;
	};
	std::vector<uint32_t> all(triangles.size());
	for (uint32_t i = 0; i < all.size(); ++i)
		all[i] = i;
	tree.push_back({});
	std::function<void(uint32_t, std::vector<uint32_t>&, uint32_t)> build = [&](uint32_t nodeIndex,
	                                                                           std::vector<uint32_t>& list,
	                                                                           uint32_t depth) {
		auto finish = [&]() {
			tree[nodeIndex].uFirstRef = uint32_t(references.size());
			tree[nodeIndex].uRefCount = uint32_t(list.size());
			references.insert(references.end(), list.begin(), list.end());
		};
		if (list.size() <= m_uLeafSize || depth >= 40)
		{
			finish();
			return;
		}
		mxCVector3 lo = bounds[list[0]].vLo, hi = bounds[list[0]].vHi;
		for (uint32_t t : list)
			for (int a = 0; a < 3; ++a)
			{
				lo[a] = std::min(lo[a], bounds[t].vLo[a]);
				hi[a] = std::max(hi[a], bounds[t].vHi[a]);
			}
		// Counts on each side of a candidate come from the sorted low and high bounds.
		float bestCost = 0.0f, bestSplit = 0.0f;
		uint32_t bestAxis = 3;
		size_t bestAbove = 0, bestBelow = 0;
		std::vector<float> lows(list.size()), highs(list.size());
		for (uint32_t axis = 0; axis < 3; ++axis)
		{
			if (!(hi[axis] - lo[axis] > 2.0f * kMargin))
				continue;
			for (size_t i = 0; i < list.size(); ++i)
			{
				lows[i] = bounds[list[i]].vLo[axis];
				highs[i] = bounds[list[i]].vHi[axis];
			}
			std::sort(lows.begin(), lows.end());
			std::sort(highs.begin(), highs.end());
			for (uint32_t c = 1; c < kCandidates; ++c)
			{
				const float split = lo[axis] + (hi[axis] - lo[axis]) * float(c) / float(kCandidates);
				// below: lo < split + margin; above: hi >= split - margin
				const size_t below = size_t(std::lower_bound(lows.begin(), lows.end(), split + kMargin) - lows.begin());
				const size_t above =
				    list.size() - size_t(std::lower_bound(highs.begin(), highs.end(), split - kMargin) - highs.begin());
				if (below == list.size() && above == list.size())
					continue;
				mxCVector3 belowHi = hi, aboveLo = lo;
				belowHi[axis] = split;
				aboveLo[axis] = split;
				const float cost = float(below) * area(lo, belowHi) + float(above) * area(aboveLo, hi);
				if (bestAxis == 3 || cost < bestCost)
				{
					bestCost = cost;
					bestSplit = split;
					bestAxis = axis;
					bestAbove = above;
					bestBelow = below;
				}
			}
		}
		// No candidate separates anything, every one keeps the whole list on both sides, or
		// the best one puts more than a quarter of the list on both sides: triangles that
		// meet at one point (the centre of a floor's fan) reach both sides of every split
		// near it, and splitting them on would double them level after level for almost no
		// fewer tests.
		if (bestAxis == 3 || (bestAbove == list.size() && bestBelow == list.size()) ||
		    bestAbove + bestBelow > list.size() + list.size() / 4)
		{
			finish();
			return;
		}
		std::vector<uint32_t> above, below;
		above.reserve(bestAbove);
		below.reserve(bestBelow);
		for (uint32_t t : list)
		{
			if (bounds[t].vHi[bestAxis] >= bestSplit - kMargin)
				above.push_back(t);
			if (bounds[t].vLo[bestAxis] < bestSplit + kMargin)
				below.push_back(t);
		}
		std::vector<uint32_t>().swap(list);
		tree[nodeIndex].uFirstRef = uint32_t(references.size());
		tree[nodeIndex].uRefCount = 0;
		const uint32_t child = uint32_t(tree.size());
		tree.push_back({});
		tree.push_back({});
		tree[nodeIndex].fSplit = bestSplit;
		tree[nodeIndex].uAxis = bestAxis;
		tree[nodeIndex].uFirstChild = child;
		build(child, above, depth + 1);
		build(child + 1, below, depth + 1);
	};
	build(0, all, 0);
}

void mxCMeshWriter::Write(std::vector<uint8_t>& out, mxSMeshTotals& totals) const
{
	mxCBox box;
	mxCSphere sphere;
	GetBounds(box, sphere);
	std::vector<Triangle> triangles;
	std::vector<mxSCollisionNode> tree;
	std::vector<uint32_t> references;
	BuildCollision(triangles, tree, references);

	mxWrite::Name(out, m_sName);
	mxWrite::Box(out, box);
	mxWrite::Sphere(out, sphere);
	mxWrite::U32(out, uint32_t(m_Vertices.size()));
	mxWrite::U32(out, uint32_t(m_Faces.size()));
	mxWrite::U32(out, m_uNode);
	mxWrite::U32(out, uint32_t(m_Materials.size()));
	mxWrite::U32(out, m_uFlags);
	mxWrite::U32(out, uint32_t(triangles.size()));
	mxWrite::U32(out, uint32_t(references.size()));
	mxWrite::U32(out, uint32_t(tree.size()));
	mxWrite::Bytes(out, m_Vertices.data(), m_Vertices.size() * sizeof(mxSVertex));
	mxWrite::Bytes(out, m_Faces.data(), m_Faces.size() * sizeof(mxSFace));
	mxWrite::Bytes(out, m_Faces.data(), m_Faces.size() * sizeof(mxSFace));
	mxWrite::Bytes(out, tree.data(), tree.size() * sizeof(mxSCollisionNode));
	for (const Triangle& t : triangles)
		for (const mxCVector3& p : t)
			mxWrite::Vector3(out, p);
	mxWrite::Bytes(out, references.data(), references.size() * sizeof(uint32_t));
	for (const SMaterial& m : m_Materials)
	{
		for (const std::string* name : {&m.sName, &m.sColorMap, &m.asLayerMaps[0], &m.asLayerMaps[1], &m.asLayerMaps[2],
		                                 &m.sNormalMap, &m.sAmbientMap, &m.sSpecularMap, &m.sReflectionMap, &m.sEffect})
			mxWrite::Name(out, *name);
		mxWrite::F32(out, m.fReflection);
		mxWrite::U32(out, m.uColor);
		mxWrite::U32(out, m.uVertexCount);
		mxWrite::U32(out, m.uTriangleCount);
	}
	totals.uMaterials += m_Materials.size();
	totals.uVertices += m_Vertices.size();
	totals.uFaces += m_Faces.size();
	totals.uTriangles += triangles.size();
	totals.uReferences += references.size();
	totals.uTreeNodes += tree.size();
}
