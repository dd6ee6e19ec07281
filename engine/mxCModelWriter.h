// mxCModelWriter.h -- writes model files ("MFM"): nodes, meshes (mxCMeshWriter), bones.
//
// Used by the content tools and the tests; every model file of the game is made with it.
//
//   mxCModelWriter model;
//   uint32_t root = model.AddNode("body");                       // hangs from the model root
//   uint32_t head = model.AddNode("head", root, headLocal);      // local matrix relative to its parent
//   mxCMeshWriter& mesh = model.AddMesh("body_mesh", root);      // vertices in the node's space
//   ... mesh.AddMaterial / AddVertex / AddTriangle ...
//   model.AddBone(head);                                         // offset: the inverse of the node's bind world
//   std::vector<uint8_t> bytes = model.Write();                  // or model.WriteFile("data/penguin.mfm")
//
// Skinned meshes give each vertex up to four weights (first weight non-zero, unused ones
// 0) and bone indices into the bone list; the vertex positions are in model space then,
// as the bone offsets expect. Nodes must be added parent first. The model's box and sphere
// come from the meshes placed by their nodes' bind pose unless SetBounds is called.
#pragma once

#include "engine/mxCMeshWriter.h"

#include <deque>
#include <string>
#include <vector>

class mxCModelWriter
{
public:
	static constexpr uint32_t kNoParent = 0xFFFFFFFFu;

	struct SNode
	{
		std::string sName;
		uint32_t    uParent = kNoParent;
		uint32_t    auValues[2] = {0, 0};  // carried along by the engine, never read
		mxCMatrix   Local = mxCMatrix::Identity();
	};
	struct SBone
	{
		mxCMatrix Offset;
		uint32_t  uNode;
	};

	// Returns the node's index.
	uint32_t AddNode(const std::string& name, uint32_t parent = kNoParent, const mxCMatrix& local = mxCMatrix::Identity());
	// The mesh stays valid (and editable) until Write.
	mxCMeshWriter& AddMesh(const std::string& name, uint32_t node = 0);
	// A bone following node; the offset defaults to the inverse of the node's bind-pose world.
	uint32_t AddBone(uint32_t node);
	uint32_t AddBone(uint32_t node, const mxCMatrix& offset);
	void SetExtraValues(const std::vector<uint32_t>& values) { m_ExtraValues = values; }
	void SetBounds(const mxCBox& box, const mxCSphere& sphere);

	// The node's world matrix in the bind pose (local × parents' locals).
	mxCMatrix GetBindWorld(uint32_t node) const;
	SNode& GetNode(uint32_t i) { return m_Nodes[i]; }
	uint32_t GetNodeCount() const { return uint32_t(m_Nodes.size()); }
	mxCMeshWriter& GetMesh(uint32_t i) { return m_Meshes[i]; }
	uint32_t GetMeshCount() const { return uint32_t(m_Meshes.size()); }

	std::vector<uint8_t> Write() const;
	bool WriteFile(const char* path) const { return mxWrite::File(path, Write()); }

private:
	std::vector<SNode>        m_Nodes;
	std::deque<mxCMeshWriter> m_Meshes;
	std::vector<SBone>        m_Bones;
	std::vector<uint32_t>     m_ExtraValues;
	bool                      m_bBounds = false;
	mxCBox                    m_Box{};
	mxCSphere                 m_Sphere{};
};
