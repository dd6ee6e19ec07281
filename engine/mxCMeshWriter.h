// mxCMeshWriter.h -- builds one mesh record of the model and world formats: vertices, triangles, materials, collision.
//
// How to make a mesh (the model and world writers hand these out, see mxCModelWriter.h):
//
//   mxCMeshWriter& mesh = model.AddMesh("body", node);
//   mesh.AddMaterial("ice").sColorMap = "ice.dds";      // later vertices and triangles draw with it
//   uint32_t a = mesh.AddVertex({0, 0, 0}, {0, 1, 0}, 0.0f, 0.0f);
//   ...
//   mesh.AddTriangle(a, b, c);                          // indices of this mesh's vertices
//
// A material draws the vertices and triangles added while it is the last one added, so
// add each material's vertices and triangles together, material by material. Triangles
// facing the viewer run clockwise on the screen (Direct3D's convention; the cameras mirror
// x, so in the world they run counter-clockwise seen from the viewer's side). Collision
// triangles and the split tree are made from the drawn triangles on Write, unless set by
// hand (SetCollision), and only when the collision flag is set; a segment hits a triangle
// only when it comes from the side the triangle is seen from.
// Bounds (box and sphere, in the space of the mesh's node) are computed from the
// vertices unless SetBounds was called.
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCMesh.h"
#include "engine/mxCSphere.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class mxCMeshWriter
{
public:
	struct SMaterial
	{
		std::string sName;
		std::string sColorMap;
		std::string asLayerMaps[3];
		std::string sNormalMap;
		std::string sAmbientMap;
		std::string sSpecularMap;
		std::string sReflectionMap;  // a cube texture
		std::string sEffect;
		float       fReflection = 0.0f;
		uint32_t    uColor = 0xFFFFFFFF;  // A8R8G8B8; alpha below 255 makes the material transparent
		uint32_t    uVertexCount = 0;     // counted by AddVertex and AddTriangle
		uint32_t    uTriangleCount = 0;
	};
	using Triangle = std::array<mxCVector3, 3>;

	explicit mxCMeshWriter(const std::string& name = "", uint32_t node = 0) : m_sName(name), m_uNode(node) {}

	SMaterial& AddMaterial(const std::string& name);
	// Returns the vertex's index. The vertex colour is opaque white unless given.
	uint32_t AddVertex(const mxSVertex& vertex);
	uint32_t AddVertex(const mxCVector3& position, const mxCVector3& normal, float u = 0.0f, float v = 0.0f,
	                   uint32_t color = 0xFFFFFFFF);
	void AddTriangle(uint32_t a, uint32_t b, uint32_t c);

	// Flags: mxCMesh::kFlagDrawn | mxCMesh::kFlagCollision (both by default).
	void SetFlags(uint32_t flags) { m_uFlags = flags; }
	void SetNode(uint32_t node) { m_uNode = node; }
	void SetBounds(const mxCBox& box, const mxCSphere& sphere);
	// Collision data by hand (tests, odd content); an empty tree means none.
	void SetCollision(const std::vector<Triangle>& triangles, const std::vector<mxSCollisionNode>& tree,
	                  const std::vector<uint32_t>& references);
	// Leaves of the split tree hold at most this many triangles (8 by default); 0 builds no tree.
	void SetLeafSize(uint32_t triangles) { m_uLeafSize = triangles; }

	// The bounds Write stores.
	void GetBounds(mxCBox& box, mxCSphere& sphere) const;
	// The collision data Write stores.
	void BuildCollision(std::vector<Triangle>& triangles, std::vector<mxSCollisionNode>& tree,
	                    std::vector<uint32_t>& references) const;

	// Counts of what Write stores, for the file headers' totals.
	uint32_t GetVertexCount() const { return uint32_t(m_Vertices.size()); }
	uint32_t GetFaceCount() const { return uint32_t(m_Faces.size()); }
	uint32_t GetMaterialCount() const { return uint32_t(m_Materials.size()); }
	uint32_t GetNode() const { return m_uNode; }
	const std::string& GetName() const { return m_sName; }
	const std::vector<mxSVertex>& GetVertices() const { return m_Vertices; }
	std::vector<mxSVertex>& GetVertices() { return m_Vertices; }

	// Appends the mesh record; adds its counts to totals (materials, vertices, faces,
	// triangles, references, tree nodes).
	void Write(std::vector<uint8_t>& out, mxSMeshTotals& totals) const;

private:
	std::string            m_sName;
	uint32_t               m_uNode = 0;
	uint32_t               m_uFlags = mxCMesh::kFlagDrawn | mxCMesh::kFlagCollision;
	uint32_t               m_uLeafSize = 8;
	std::vector<mxSVertex> m_Vertices;
	std::vector<mxSFace>   m_Faces;
	std::vector<SMaterial> m_Materials;
	bool                   m_bBounds = false;
	mxCBox                 m_Box{};
	mxCSphere              m_Sphere{};
	bool                   m_bCollision = false;
	std::vector<Triangle>  m_Triangles;
	std::vector<mxSCollisionNode> m_Tree;
	std::vector<uint32_t>  m_References;
};

// Little-endian appenders the writers share.
namespace mxWrite
{
	void U16(std::vector<uint8_t>& out, uint16_t v);
	void U32(std::vector<uint8_t>& out, uint32_t v);
	void F32(std::vector<uint8_t>& out, float v);
	void Vector3(std::vector<uint8_t>& out, const mxCVector3& v);
	void Box(std::vector<uint8_t>& out, const mxCBox& b);
	void Sphere(std::vector<uint8_t>& out, const mxCSphere& s);
	void Matrix(std::vector<uint8_t>& out, const mxCMatrix& m);
	// A 256-byte field; longer names are cut to 255 characters.
	void Name(std::vector<uint8_t>& out, const std::string& name);
	void Bytes(std::vector<uint8_t>& out, const void* data, size_t size);
	// Writes bytes to a file; false when it cannot be written whole.
	bool File(const char* path, const std::vector<uint8_t>& bytes);
	// The smallest sphere around a box's corners.
	mxCSphere SphereOfBox(const mxCBox& box);
}
