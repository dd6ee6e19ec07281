// mxCModelWriter.cpp -- writes model files ("MFM").
#include "engine/mxCModelWriter.h"

#include <algorithm>

uint32_t mxCModelWriter::AddNode(const std::string& name, uint32_t parent, const mxCMatrix& local)
{
	// The parent is stored as given. Load refuses a file whose parent index is outside the node
	// list or whose nodes form a loop.
	SNode node;
	node.sName = name;
	node.uParent = parent;
	node.Local = local;
	m_Nodes.push_back(node);
	return uint32_t(m_Nodes.size() - 1);
}

mxCMeshWriter& mxCModelWriter::AddMesh(const std::string& name, uint32_t node)
{
	// The deque keeps references to its elements valid while it grows at the end, so meshes
	// returned earlier can still be edited.
	m_Meshes.emplace_back(name, node);
	return m_Meshes.back();
}

uint32_t mxCModelWriter::AddBone(uint32_t node)
{
	// Computed from the nodes as they are now; changing a node's matrix later does not update the
	// offset. For a node at x = 5 the offset moves by -5, so a vertex there lands on the bone's
	// origin. A matrix without an inverse gives identity.
	mxCMatrix offset = GetBindWorld(node);
	if (!offset.Invert())
		offset.SetIdentity();
	return AddBone(node, offset);
}

uint32_t mxCModelWriter::AddBone(uint32_t node, const mxCMatrix& offset)
{
	m_Bones.push_back({offset, node});
	return uint32_t(m_Bones.size() - 1);
}

void mxCModelWriter::SetBounds(const mxCBox& box, const mxCSphere& sphere)
{
	m_bBounds = true;
	m_Box = box;
	m_Sphere = sphere;
}

mxCMatrix mxCModelWriter::GetBindWorld(uint32_t node) const
{
	// Climbs from the node to its root, multiplying each parent's matrix on the right. A node
	// moved by (0, 2, 0) under one moved by (1, 0, 0) ends at (1, 2, 0). kNoParent is beyond any
	// node index and ends the loop.
	mxCMatrix world = mxCMatrix::Identity();
	// Bounded by the node count, so a parent loop written by mistake cannot hang the tool.
	for (size_t steps = 0; node < m_Nodes.size() && steps <= m_Nodes.size(); ++steps)
	{
		world.PostMultiply(m_Nodes[node].Local);
		node = m_Nodes[node].uParent;
	}
	return world;
}

std::vector<uint8_t> mxCModelWriter::Write() const
{
	// The body is built first because the header in front of it needs the totals and bounds
	// gathered on the way.
	std::vector<uint8_t> body;
	for (const SNode& node : m_Nodes)
	{
		mxWrite::Name(body, node.sName);
		mxWrite::U32(body, node.uParent);
		mxWrite::U32(body, node.auValues[0]);
		mxWrite::U32(body, node.auValues[1]);
		mxWrite::Matrix(body, node.Local);
	}
	for (uint32_t v : m_ExtraValues)
		mxWrite::U32(body, v);
	mxSMeshTotals totals;
	mxCBox box;
	box.SetEmpty();
	for (const mxCMeshWriter& mesh : m_Meshes)
	{
		mesh.Write(body, totals);
		mxCBox meshBox;
		mxCSphere meshSphere;
		mesh.GetBounds(meshBox, meshSphere);
		const mxCMatrix world = GetBindWorld(mesh.GetNode());
		// The bits of corner choose minimum or maximum per axis: 5 takes maximum x, minimum y and
		// maximum z. All eight corners are needed, since under a rotation the two extreme ones
		// alone would not span the box.
		for (int corner = 0; corner < 8; ++corner)
		{
			mxCVector3 p((corner & 1) ? meshBox.m_vMax.x : meshBox.m_vMin.x,
			             (corner & 2) ? meshBox.m_vMax.y : meshBox.m_vMin.y,
			             (corner & 4) ? meshBox.m_vMax.z : meshBox.m_vMin.z);
			p.TransformPoint(world);
			box.Include(p);
		}
	}
	for (const SBone& bone : m_Bones)
	{
		mxWrite::Matrix(body, bone.Offset);
		mxWrite::U32(body, bone.uNode);
	}
	// Without meshes the box is still inverted, so a single point at the origin is written
	// instead.
	if (box.IsEmpty())
		box.Set(mxCVector3(0.0f), mxCVector3(0.0f));
	const mxCBox& headerBox = m_bBounds ? m_Box : box;
	const mxCSphere headerSphere = m_bBounds ? m_Sphere : mxWrite::SphereOfBox(box);

	std::vector<uint8_t> out;
	// Four bytes: the three letters and the closing NUL.
	mxWrite::Bytes(out, "MFM", 4);
	mxWrite::U16(out, 1);
	mxWrite::Box(out, headerBox);
	mxWrite::Sphere(out, headerSphere);
	// Load compares these six with its own sums and refuses the file on a difference, so their
	// order must match its header array.
	for (uint64_t total : {totals.uMaterials, totals.uVertices, totals.uFaces, totals.uTriangles, totals.uReferences,
	                       totals.uTreeNodes})
		mxWrite::U32(out, uint32_t(total));
	mxWrite::U32(out, uint32_t(m_Nodes.size()));
	mxWrite::U32(out, uint32_t(m_ExtraValues.size()));
	mxWrite::U32(out, uint32_t(m_Meshes.size()));
	mxWrite::U32(out, uint32_t(m_Bones.size()));
	out.insert(out.end(), body.begin(), body.end());
	return out;
}
