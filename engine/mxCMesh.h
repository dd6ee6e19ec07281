// mxCMesh.h -- one mesh of a model or a world: vertex and index data, materials, collision
// triangles with their split tree, the zones it is listed in, and its device objects.
//
// The arrays of a mesh live in its owner's single allocation (a model's shared mesh data,
// or a world); the mesh record only points into it. The same 328-byte record layout is
// used in model and world files, so both loaders read meshes through Scan and Read here.
#pragma once

#include "engine/mxCBox.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCSphere.h"

#include <cstddef>
#include <cstdint>

class mxCArena;
class mxCFormatReader;
class mxCModel;
class mxCWorld;
class mxCMesh;
class mxCTexture;
class mxCShader;
struct mxSZone;
namespace gfx
{
	class Device;
	struct VertexBuffer;
	struct IndexBuffer;
}

// The 88-byte vertex of files and vertex buffers alike.
struct mxSVertex
{
	mxCVector3 vPosition;
	mxCVector3 vNormal;
	mxCVector3 vTangent;
	mxCVector3 vBinormal;
	uint32_t   uColor;  // A8R8G8B8
	float      afUV0[2];
	float      afUV1[2];
	float      afWeights[4];
	uint8_t    auBones[4];
};
static_assert(sizeof(mxSVertex) == 88, "the vertex layout is the file's and the device's");

// A triangle of the index list.
struct mxSFace
{
	uint32_t auIndex[3];
};

// A node of a mesh's collision split tree, as stored.
struct mxSCollisionNode
{
	float    afKept[6];   // carried along, never read
	float    fSplit;      // split position along the axis
	uint32_t uFirstRef;   // this node's triangle references
	uint32_t uRefCount;
	uint32_t uFirstChild; // the coordinate >= split side; the other side is the next node; 0 = leaf
	uint32_t uAxis;       // 0 x, 1 y, 2 z
};
static_assert(sizeof(mxSCollisionNode) == 44);

// A collision triangle as the queries use it: corners, the face plane (unit normal n and
// d = n · p0) and three outward edge planes.
struct mxSCollisionTriangle
{
	mxCVector3 avCorner[3];
	mxCVector4 Plane;
	mxCVector4 aEdge[3];

	// n = normalise((p1 − p2) × (p0 − p1)); edge i runs p(i) − p(i+1), its plane normal is
	// normalise(edge × n) through p(i).
	void Expand(const mxCVector3& p0, const mxCVector3& p1, const mxCVector3& p2);
};

enum mxEMaterialName
{
	mxMAT_NAME = 0,
	mxMAT_COLORMAP,
	mxMAT_LAYERMAP1,
	mxMAT_LAYERMAP2,
	mxMAT_LAYERMAP3,
	mxMAT_NORMALMAP,
	mxMAT_AMBIENTMAP,
	mxMAT_SPECULARMAP,
	mxMAT_REFLECTIONMAP,
	mxMAT_EFFECT,
	mxMAT_NAMECOUNT
};

struct mxSMaterial
{
	char        aszNames[mxMAT_NAMECOUNT][256];  // by mxEMaterialName
	mxCTexture* apTextures[8];  // colour, layer 1-3, normal, ambient, specular, reflection (cube)
	mxCShader*  pEffect;
	float       fReflection;
	uint32_t    uColor;  // A8R8G8B8
	uint32_t    uFirstVertex;
	uint32_t    uFirstIndex;
	uint32_t    uVertexCount;
	uint32_t    uTriangleCount;
	bool        bTransparent;
	mxCMesh*    pMesh;
};

// The six array sizes the meshes of one file add up to.
struct mxSMeshTotals
{
	uint64_t uMaterials = 0, uVertices = 0, uFaces = 0, uTriangles = 0, uReferences = 0, uTreeNodes = 0;
};

// A mesh draw: replaces the engine's drawing for the meshes it is installed for.
using mxFRenderCallback = void (*)(mxCMesh* mesh);

class mxCMesh
{
public:
	enum EOwner : uint32_t
	{
		kOwnerModel = 1,
		kOwnerWorld = 2,
	};
	enum EFlags : uint32_t
	{
		kFlagDrawn = 1,
		kFlagCollision = 2,
	};
	static constexpr uint32_t kMaxZones = 16;
	static constexpr uint32_t kRecordSize = 328;
	static constexpr uint32_t kVertexSize = 88, kFaceSize = 12, kTreeNodeSize = 44, kTriangleSize = 36,
	                          kReferenceSize = 4, kMaterialSize = 2576;
	// Split trees deeper than this are refused: no sensible mesh needs it and the walks recurse.
	static constexpr uint32_t kMaxTreeDepth = 1024;
	static constexpr uint32_t kNoNodeCheck = 0xFFFFFFFFu;

	// First pass of a loader: checks the mesh record at the reader's position against the
	// bytes left and against itself (face indices, tree links, references, material ranges,
	// and the node index when nodeCount is not kNoNodeCheck), adds its counts to totals and
	// its arrays to arena's reservation, and moves past it. On failure writes why and the
	// reader has failed.
	static bool Scan(mxCFormatReader& reader, uint32_t nodeCount, mxSMeshTotals& totals, mxCArena& arena, char* why,
	                 size_t whySize);
	// Second pass, over a record that Scan accepted: fills this (zero-filled) mesh, carving
	// its arrays from arena in the order Scan reserved them.
	void Read(mxCFormatReader& reader, mxCArena& arena, EOwner ownerType, void* owner);

	// Blends each source vertex by up to four bone matrices (stopping at the first zero
	// weight; bone indices at or beyond boneCount are left out) into dst: position as a
	// point, normal, tangent and binormal as directions (not renormalised).
	static void Skin(const mxSVertex* src, uint32_t count, const mxCMatrix* bones, uint32_t boneCount, mxSVertex* dst);

	// Identity for world meshes, the node's world matrix for model meshes.
	const mxCMatrix& GetWorldMatrix() const;
	// Draws one material that has no effect with the device's fixed-function path: its first
	// texture, a model mesh placed by its world matrix, and stage 0 and the world transform
	// left cleared for the next draw. The vertex and index streams must be set.
	void DrawMaterialWithoutEffect(gfx::Device* device, const mxSMaterial& material) const;
	// The bounding sphere moved (and its radius scaled) by the world matrix.
	void GetWorldSphere(mxCSphere& out) const;
	mxCModel* GetModel() const { return m_uOwnerType == kOwnerModel ? static_cast<mxCModel*>(m_pOwner) : nullptr; }
	mxCWorld* GetWorld() const { return m_uOwnerType == kOwnerWorld ? static_cast<mxCWorld*>(m_pOwner) : nullptr; }
	bool IsSkinned() const { return m_uVertexCount > 0 && m_pVertices[0].afWeights[0] != 0.0f; }

	// Device objects: the buffers from the vertices and faces, the textures and effects
	// of the materials. Release gives all of them back.
	bool CreateDeviceObjects();
	void ReleaseDeviceObjects();
	// The whole vertex buffer for writing (CPU skinning), or null without one.
	mxSVertex* LockVertexBuffer();
	void UnlockVertexBuffer();

	// Draws through the first callback installed: the manager's override, the mesh's own,
	// the manager's default, the engine's default.
	void Render();

	char                  m_szName[256];
	mxFRenderCallback     m_pfnRenderCallback;
	mxSZone*              m_apZones[kMaxZones];
	uint32_t              m_uZoneCount;
	gfx::VertexBuffer*    m_pVertexBuffer;
	gfx::IndexBuffer*     m_pIndexBuffer;
	void*                 m_pOwner;  // mxCModel or mxCWorld, by m_uOwnerType
	mxSMaterial*          m_pMaterials;
	mxSVertex*            m_pVertices;
	mxSFace*              m_pFaces;
	mxSFace*              m_pSecondFaces;  // carried along, never read
	mxSCollisionNode*     m_pTreeNodes;
	mxSCollisionTriangle* m_pTriangles;
	uint32_t*             m_pReferences;
	uint32_t              m_uTriangleCount, m_uReferenceCount, m_uTreeNodeCount, m_uVertexCount, m_uFaceCount,
	                      m_uMaterialCount;
	mxCBox                m_Box;
	mxCSphere             m_Sphere;  // in the space of the node; never changed
	uint32_t              m_uNode;
	uint32_t              m_uFlags;
	uint32_t              m_uOwnerType;
	bool                  m_bTransparent;
};

// The engine's own drawing of a mesh for the current light.
void DefaultRenderCallback(mxCMesh* mesh);
