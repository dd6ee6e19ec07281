// mxCMesh.cpp -- reading mesh records, collision triangles, CPU skinning, device objects and the mesh dispatcher.
#include "engine/mxCMesh.h"

#include "engine/mxCArena.h"
#include "engine/mxCFormatReader.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCamera.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCShader.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTexture.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxLog.h"
#include "platform/GraphicsDevice.h"
#include "engine/mxStrCopy.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
	// Material colour or vertex colour: transparent when the alpha byte is not 255.
	bool HasAlpha(uint32_t argb)
	{
		return (argb >> 24) != 0xFF;
	}

	// Formats the reason in two steps, so the caller's text needs no mesh name in it, and returns
	// false so a check can return or assign the result directly. Both numbers are passed even when
	// the format uses fewer, because printf ignores surplus arguments; a format may hold at most
	// two conversions, and both must be %llu.
	bool Refuse(char* why, size_t whySize, mxCFormatReader& reader, const char* format, const char* name,
	            uint64_t a = 0, uint64_t b = 0)
	{
		char text[160];
		std::snprintf(text, sizeof(text), format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
		std::snprintf(why, whySize, "mesh \"%.64s\" %s", name, text);
		reader.Fail();
		return false;
	}

	// Checks the links of a split tree: child pairs inside the array and only ever after
	// their parent (so every walk ends), each node the child of one parent only (so it is
	// a tree and a walk visits each node once), references inside the reference array.
	bool ScanTree(const uint8_t* data, uint32_t count, uint32_t referenceCount, char* why, size_t whySize,
	              mxCFormatReader& reader, const char* name)
	{
		// An empty tree has no root to mark, so it passes before anything is allocated or read.
		if (count == 0)
			return true;
		uint16_t* depth = static_cast<uint16_t*>(std::calloc(count, sizeof(uint16_t)));
		if (!depth)
			return Refuse(why, whySize, reader, "has a split tree of %llu nodes that does not fit in memory", name,
			              count);
		// depth 0 = no parent yet; the root counts as depth 1.
		depth[0] = 1;
		bool ok = true;
		for (uint32_t i = 0; i < count && ok; ++i)
		{
			// The node is copied out because the file data carries no promise of alignment.
			mxSCollisionNode node;
			std::memcpy(&node, data + size_t(i) * mxCMesh::kTreeNodeSize, sizeof(node));
			// Children come after their parent, so whatever leads to node i has been handled by
			// now, and a depth still at 0 means nothing does.
			if (depth[i] == 0)
				ok = Refuse(why, whySize, reader, "has split tree node %llu that no node leads to", name, i);
			else if (node.uAxis > 2)
				ok = Refuse(why, whySize, reader, "has split tree node %llu with split axis %llu", name, i, node.uAxis);
			else if (uint64_t(node.uFirstRef) + node.uRefCount > referenceCount)
				ok = Refuse(why, whySize, reader, "has split tree node %llu whose references run past the %llu there are",
				            name, i, referenceCount);
			else if (node.uFirstChild != 0)
			{
				// Children are stored as a pair, child and child + 1, and 0 means a leaf because
				// the root can be nobody's child. The 64-bit type keeps child + 1 from wrapping at
				// 0xFFFFFFFF. With 5 nodes, node 1 may lead to 3 (the pair 3 and 4) but not to 4,
				// since 5 is outside.
				const uint64_t child = node.uFirstChild;
				if (child <= i || child + 1 >= count)
					ok = Refuse(why, whySize, reader, "has split tree node %llu leading to node %llu", name, i, child);
				else if (depth[child] != 0 || depth[child + 1] != 0)
					ok = Refuse(why, whySize, reader, "has split tree node %llu sharing child %llu", name, i, child);
				else if (depth[i] >= mxCMesh::kMaxTreeDepth)
					ok = Refuse(why, whySize, reader, "has a split tree deeper than %llu", name, mxCMesh::kMaxTreeDepth);
				else
					depth[child] = depth[child + 1] = static_cast<uint16_t>(depth[i] + 1);
			}
		}
		// A refusal ends the loop through ok instead of returning, so the depth table is freed on
		// that path too.
		std::free(depth);
		return ok;
	}
}

// Precomputes the planes for collision tests from three corners. A plane is kept as a unit normal
// and the distance n · p, so a point lies on it when n · point equals that distance. Collinear or
// equal corners give a zero cross product, which stays zero when normalised, so the plane and the
// edges are then all zeros.
void mxSCollisionTriangle::Expand(const mxCVector3& p0, const mxCVector3& p1, const mxCVector3& p2)
{
	avCorner[0] = p0;
	avCorner[1] = p1;
	avCorner[2] = p2;
	mxCVector3 n = mxCross(p1 - p2, p0 - p1);
	n.Normalize();
	Plane.Set(n, n.Dot(p0));
	for (unsigned i = 0; i < 3; ++i)
	{
		// Each edge plane stands upright on the triangle with its normal pointing outwards: a
		// point over the triangle has e · point no greater than the stored distance for all three.
		// For corners (0,0,0), (1,0,0), (0,1,0) the first edge gets (0,-1,0) with distance 0, and
		// the inner point (0.25,0.25,0) gives -0.25.
		mxCVector3 e = mxCross(avCorner[i] - avCorner[(i + 1) % 3], n);
		e.Normalize();
		aEdge[i].Set(e, e.Dot(avCorner[i]));
	}
}

// First of two passes over a mesh record: it checks the record and reserves its memory, and Read
// later fills that memory without checking anything again. Whatever Read or a tree walk relies on
// has to be established here. The totals and the arena are touched only after the last check, so a
// refused record adds nothing to either.
bool mxCMesh::Scan(mxCFormatReader& reader, uint32_t nodeCount, mxSMeshTotals& totals, mxCArena& arena, char* why,
                   size_t whySize)
{
	char name[256];
	reader.Name(name);
	// Steps over the box (six floats) and the sphere (four floats), which Read takes at this
	// point.
	reader.Skip(1, 24 + 16);
	const uint32_t V = reader.U32();
	const uint32_t F = reader.U32();
	const uint32_t node = reader.U32();
	const uint32_t K = reader.U32();
	reader.U32();  // flags
	const uint32_t T = reader.U32();
	const uint32_t R = reader.U32();
	const uint32_t D = reader.U32();
	if (!reader.Ok())
		return Refuse(why, whySize, reader, "is cut short in its header", name);
	// kNoNodeCheck is for callers with no node array to compare with; GetWorldMatrix tests the
	// node index again for that reason.
	if (nodeCount != kNoNodeCheck && node >= nodeCount)
		return Refuse(why, whySize, reader, "hangs from node %llu of %llu", name, node, nodeCount);

	const uint8_t* vertices = reader.GetCurrent();
	if (!reader.Skip(V, kVertexSize))
		return Refuse(why, whySize, reader, "has %llu vertices running past the end of the file", name, V);
	const uint8_t* faces = reader.GetCurrent();
	// The record holds two face lists of F entries each, one directly after the other.
	if (!reader.Skip(F, kFaceSize) || !reader.Skip(F, kFaceSize))
		return Refuse(why, whySize, reader, "has %llu faces running past the end of the file", name, F);
	// The counter is 64-bit because three indices per face can pass 32 bits: 1,500,000,000 faces
	// make 4,500,000,000 indices.
	for (uint64_t i = 0; i < uint64_t(F) * 3; ++i)
	{
		uint32_t index;
		std::memcpy(&index, faces + i * 4, 4);
		if (index >= V)
			return Refuse(why, whySize, reader, "has a face using vertex %llu of %llu", name, index, V);
	}
	const uint8_t* tree = reader.GetCurrent();
	if (!reader.Skip(D, kTreeNodeSize))
		return Refuse(why, whySize, reader, "has %llu split tree nodes running past the end of the file", name, D);
	// On file a triangle is just its three corners, so this steps by kTriangleSize, while the
	// reservation below uses the larger expanded struct.
	if (!reader.Skip(T, kTriangleSize))
		return Refuse(why, whySize, reader, "has %llu collision triangles running past the end of the file", name, T);
	const uint8_t* references = reader.GetCurrent();
	if (!reader.Skip(R, kReferenceSize))
		return Refuse(why, whySize, reader, "has %llu triangle references running past the end of the file", name, R);
	// With each reference below T, a tree walk can index the triangle array without a test of its
	// own.
	for (uint32_t i = 0; i < R; ++i)
	{
		uint32_t ref;
		std::memcpy(&ref, references + size_t(i) * 4, 4);
		if (ref >= T)
			return Refuse(why, whySize, reader, "refers to collision triangle %llu of %llu", name, ref, T);
	}
	// The tree is checked after the references because its nodes are measured against R; ScanTree
	// has already written the reason when it fails.
	if (!ScanTree(tree, D, R, why, whySize, reader, name))
		return false;
	const uint8_t* materials = reader.GetCurrent();
	if (!reader.Skip(K, kMaterialSize))
		return Refuse(why, whySize, reader, "has %llu materials running past the end of the file", name, K);
	uint64_t vertexSum = 0, triangleSum = 0;
	for (uint32_t k = 0; k < K; ++k)
	{
		uint32_t counts[2];
		// The two counts sit behind 2568 bytes: ten names of 256 bytes, then the reflection factor
		// and the colour at 4 bytes each. This offset must follow the field order in which Read
		// takes a material.
		std::memcpy(counts, materials + size_t(k) * kMaterialSize + 2568, 8);
		vertexSum += counts[0];
		triangleSum += counts[1];
	}
	// Read gives the materials consecutive ranges, so bounding the sums bounds each range. Drawing
	// less than the mesh has is accepted. The message reports the excess: 120 vertices drawn out
	// of 100 gives 20, and a sum that fits is shown as 0.
	if (vertexSum > V || triangleSum > F)
		return Refuse(why, whySize, reader, "has materials drawing %llu vertices or %llu triangles more than it has",
		              name, vertexSum > V ? vertexSum - V : 0, triangleSum > F ? triangleSum - F : 0);
	(void)vertices;

	totals.uMaterials += K;
	totals.uVertices += V;
	totals.uFaces += F;
	totals.uTriangles += T;
	totals.uReferences += R;
	totals.uTreeNodes += D;
	// These calls mirror the Carve calls in Read, in type, count and order, with sizes in memory
	// and not on file. An array added to one needs its counterpart in the other.
	arena.Reserve(K, sizeof(mxSMaterial));
	arena.Reserve(V, sizeof(mxSVertex));
	arena.Reserve(F, sizeof(mxSFace));
	arena.Reserve(F, sizeof(mxSFace));
	arena.Reserve(D, sizeof(mxSCollisionNode));
	arena.Reserve(T, sizeof(mxSCollisionTriangle));
	arena.Reserve(R, sizeof(uint32_t));
	return true;
}

// Second pass: fills the mesh from a record that Scan has accepted, in exactly the order of the
// file. The arrays live in the arena, and the mesh keeps plain pointers into it, so the arena must
// outlive the mesh.
void mxCMesh::Read(mxCFormatReader& reader, mxCArena& arena, EOwner ownerType, void* owner)
{
	reader.Name(m_szName);
	reader.Box(m_Box);
	reader.Sphere(m_Sphere);
	m_uVertexCount = reader.U32();
	m_uFaceCount = reader.U32();
	m_uNode = reader.U32();
	m_uMaterialCount = reader.U32();
	m_uFlags = reader.U32();
	m_uTriangleCount = reader.U32();
	m_uReferenceCount = reader.U32();
	m_uTreeNodeCount = reader.U32();
	m_uOwnerType = ownerType;
	m_pOwner = owner;

	m_pMaterials = arena.Carve<mxSMaterial>(m_uMaterialCount);
	m_pVertices = arena.Carve<mxSVertex>(m_uVertexCount);
	m_pFaces = arena.Carve<mxSFace>(m_uFaceCount);
	m_pSecondFaces = arena.Carve<mxSFace>(m_uFaceCount);
	m_pTreeNodes = arena.Carve<mxSCollisionNode>(m_uTreeNodeCount);
	m_pTriangles = arena.Carve<mxSCollisionTriangle>(m_uTriangleCount);
	m_pReferences = arena.Carve<uint32_t>(m_uReferenceCount);

	// Vertices, faces, tree nodes and references are read as raw bytes, so their structs must keep
	// the layout and size they have on file.
	if (m_uVertexCount)
		reader.Read(m_pVertices, size_t(m_uVertexCount) * kVertexSize);
	if (m_uFaceCount)
	{
		reader.Read(m_pFaces, size_t(m_uFaceCount) * kFaceSize);
		reader.Read(m_pSecondFaces, size_t(m_uFaceCount) * kFaceSize);
	}
	if (m_uTreeNodeCount)
		reader.Read(m_pTreeNodes, size_t(m_uTreeNodeCount) * kTreeNodeSize);
	for (uint32_t i = 0; i < m_uTriangleCount; ++i)
	{
		mxCVector3 p[3];
		for (mxCVector3& c : p)
			reader.Vector3(c);
		// The file holds corners only; the planes are worked out once here, not at each collision
		// test.
		m_pTriangles[i].Expand(p[0], p[1], p[2]);
	}
	if (m_uReferenceCount)
		reader.Read(m_pReferences, size_t(m_uReferenceCount) * kReferenceSize);

	// Ranges follow the file order of the materials. Colour and vertex alpha are known now;
	// the colour map's alpha joins in when the textures are made.
	uint32_t firstVertex = 0, firstIndex = 0;
	m_bTransparent = false;
	for (uint32_t k = 0; k < m_uMaterialCount; ++k)
	{
		mxSMaterial& m = m_pMaterials[k];
		for (char(&n)[256] : m.aszNames)
			reader.Name(n);
		m.fReflection = reader.F32();
		m.uColor = reader.U32();
		m.uVertexCount = reader.U32();
		m.uTriangleCount = reader.U32();
		// The running sums become the start of this material's range. If the first material has 24
		// vertices and 12 triangles, the second starts at vertex 24 and index 36, three indices
		// per triangle.
		m.uFirstVertex = firstVertex;
		m.uFirstIndex = firstIndex;
		// The material points back to its mesh, so the mesh object must stay at this address once
		// it has been read.
		m.pMesh = this;
		m.bTransparent = HasAlpha(m.uColor);
		// Vertices are searched only while the material still counts as opaque, and the first one
		// with alpha settles it.
		for (uint32_t v = 0; v < m.uVertexCount && !m.bTransparent; ++v)
			m.bTransparent = HasAlpha(m_pVertices[firstVertex + v].uColor);
		m_bTransparent = m_bTransparent || m.bTransparent;
		firstVertex += m.uVertexCount;
		firstIndex += 3 * m.uTriangleCount;
	}
}

// Linear blend skinning: the bone matrices are summed by weight into one matrix, and each vertex
// is transformed once with it. Weights 0.75 and 0.25 on bones translated by 4 and 8 along x give a
// blend translated by 5. The normal, tangent and binormal ignore the translation and are not
// normalised afterwards. src and dst may be the same array, but must not partly overlap.
void mxCMesh::Skin(const mxSVertex* src, uint32_t count, const mxCMatrix* bones, uint32_t boneCount, mxSVertex* dst)
{
	for (uint32_t v = 0; v < count; ++v)
	{
		const mxSVertex& in = src[v];
		mxCMatrix blend;
		// The default constructor leaves the elements unset, and the sum has to start from zero.
		std::memset(&blend, 0, sizeof(blend));
		// The first zero weight ends the list, so used weights must be packed at the front: 0.5,
		// 0, 0.5, 0 takes the first bone alone.
		for (unsigned k = 0; k < 4 && in.afWeights[k] != 0.0f; ++k)
		{
			// A bone outside the palette contributes nothing, and the remaining weights are not
			// scaled up to make good for it.
			if (in.auBones[k] >= boneCount)
				continue;
			const mxCMatrix& bone = bones[in.auBones[k]];
			for (int e = 0; e < 16; ++e)
				blend.Data()[e] += in.afWeights[k] * bone.Data()[e];
		}
		mxSVertex& out = dst[v];
		// Carries over the fields that skinning leaves alone, such as the colour and the weights;
		// in place they are already there.
		if (&out != &in)
			out = in;
		out.vPosition.TransformPoint(in.vPosition, blend);
		out.vNormal.TransformDirection(in.vNormal, blend);
		out.vTangent.TransformDirection(in.vTangent, blend);
		out.vBinormal.TransformDirection(in.vBinormal, blend);
	}
}

// Returns a reference to the node's own matrix, so it follows later updates of the node and lasts
// only as long as the model's nodes. A mesh without a model, or with a node index out of range,
// gets a shared identity.
const mxCMatrix& mxCMesh::GetWorldMatrix() const
{
	static const mxCMatrix kIdentity = mxCMatrix::Identity();
	const mxCModel* model = GetModel();
	if (!model || m_uNode >= model->m_uNodeCount)
		return kIdentity;
	return model->m_pNodes[m_uNode].Transform.m_World;
}

// Draws with the device's own transform and first texture stage instead of an effect. The whole
// vertex range is passed because face indices count from the start of the mesh's buffer, not from
// the material's first vertex.
void mxCMesh::DrawMaterialWithoutEffect(gfx::Device* device, const mxSMaterial& material) const
{
	const bool placed = GetModel() != nullptr;
	if (placed)
		device->SetTransform(gfx::ETransform::World, GetWorldMatrix().Data());
	if (material.apTextures[0])
		device->SetTexture(0, material.apTextures[0]->GetTexture());
	if (material.uTriangleCount)
		device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, m_uVertexCount, material.uFirstIndex,
		                             material.uTriangleCount);
	// Stage 0 is emptied so that a following material without a colour map doesn't show this
	// one's, and the world transform goes back to identity because meshes without a model don't
	// set it.
	device->SetTexture(0, nullptr);
	if (placed)
		device->SetTransform(gfx::ETransform::World, mxCMatrix::Identity().Data());
}

// A model's sphere is in node space and moves with the node; for other owners it is taken as it
// stands, already in world space.
void mxCMesh::GetWorldSphere(mxCSphere& out) const
{
	if (m_uOwnerType == kOwnerModel)
		out.Transform(m_Sphere, GetWorldMatrix());
	else
		out = m_Sphere;
}

// ---- device objects and drawing --------------------------------------------------------

namespace
{
	// Null until the core, its Direct3D object and the device all exist, so each caller has to
	// test the result.
	gfx::Device* Device()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	mxCShaderManager* Shaders()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetShaderManager() : nullptr;
	}

	mxCTextureManager* Textures()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetTextureManager() : nullptr;
	}

	// The reflection map is sampled as a cube: without a name of its own it gets the black
	// cube, not the flat black texture an empty name gives.
	constexpr uint32_t kReflectionSlot = 7;

	// Unpacks 0xAARRGGBB into x red, y green, z blue, w alpha, scaled by 1/255: 0x80FF0000 becomes
	// about (1, 0, 0, 0.502).
	void SetColor(mxCVector4& v, uint32_t argb)
	{
		v.Set(float((argb >> 16) & 0xFF) * 0.003921569f, float((argb >> 8) & 0xFF) * 0.003921569f,
		      float(argb & 0xFF) * 0.003921569f, float(argb >> 24) * 0.003921569f);
	}

	// Indexed by texture slot, so the order must match apTextures and the names from
	// mxMAT_COLORMAP onwards, with the reflection map at kReflectionSlot.
	const char* const kTextureParameters[8] = {"g_Colormap",   "g_Layermap1",   "g_Layermap2",   "g_Layermap3",
	                                           "g_Normalmap",  "g_Ambientmap",  "g_Specularmap", "g_Reflectionmap"};
}

// Creates whatever is still missing, so it can be called again after a partial failure or after
// ReleaseDeviceObjects. The result covers the two buffers only: a texture or effect that could not
// be made doesn't turn it false, and without a device it returns true.
bool mxCMesh::CreateDeviceObjects()
{
	bool ok = true;
	if (gfx::Device* device = Device())
	{
		if (m_uVertexCount && !m_pVertexBuffer)
		{
			m_pVertexBuffer = device->CreateVertexBuffer(m_uVertexCount * kVertexSize, false);
			if (void* p = m_pVertexBuffer ? device->Lock(m_pVertexBuffer, 0, 0) : nullptr)
			{
				std::memcpy(p, m_pVertices, size_t(m_uVertexCount) * kVertexSize);
				device->Unlock(m_pVertexBuffer);
			}
			ok = ok && m_pVertexBuffer;
		}
		if (m_uFaceCount && !m_pIndexBuffer)
		{
			m_pIndexBuffer = device->CreateIndexBuffer(m_uFaceCount * kFaceSize, true);
			if (void* p = m_pIndexBuffer ? device->Lock(m_pIndexBuffer, 0, 0) : nullptr)
			{
				// The index buffer is filled from the first face list; the second one is not part
				// of drawing.
				std::memcpy(p, m_pFaces, size_t(m_uFaceCount) * kFaceSize);
				device->Unlock(m_pIndexBuffer);
			}
			ok = ok && m_pIndexBuffer;
		}
	}
	// Textures are found now, with the texture paths in force while the mesh is loaded (a
	// character's own folder, for one). Without a device there is nothing to make them on.
	mxCTextureManager* textures = Textures();
	if (textures && Device())
		for (uint32_t k = 0; k < m_uMaterialCount; ++k)
		{
			mxSMaterial& m = m_pMaterials[k];
			for (uint32_t t = 0; t < 8; ++t)
			{
				// A filled slot is kept, so a repeated call makes no second request for a texture
				// that ReleaseDeviceObjects gives back just once.
				if (m.apTextures[t])
					continue;
				const char* name = m.aszNames[mxMAT_COLORMAP + t];
				if (t == kReflectionSlot)
					m.apTextures[t] = textures->Create(*name ? name : "mx_embedded_cubeblack", mxCTextureManager::TYPE_CUBE);
				else
					m.apTextures[t] = textures->Create(name, mxCTextureManager::TYPE_2D);
			}
			// A colour map with alpha makes the material (and its mesh) transparent.
			if (m.apTextures[0] && m.apTextures[0]->HasAlpha())
			{
				// Transparency is only ever switched on here: an opaque colour of 0xFFFFFFFF still
				// becomes transparent through its colour map, and releasing the texture doesn't
				// undo it.
				m.bTransparent = true;
				m_bTransparent = true;
			}
		}
	if (mxCShaderManager* shaders = Shaders())
		for (uint32_t k = 0; k < m_uMaterialCount; ++k)
			if (!m_pMaterials[k].pEffect)
				m_pMaterials[k].pEffect = shaders->Create(m_pMaterials[k].aszNames[mxMAT_EFFECT]);
	if (!ok)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create the vertex or index buffer of mesh: %s\n", m_szName);
	}
	return ok;
}

// Gives back the effects, textures and buffers and nulls each pointer, which is what lets
// CreateDeviceObjects build them again. The arrays in the arena stay, so the buffers can be
// refilled from them.
void mxCMesh::ReleaseDeviceObjects()
{
	mxCShaderManager* shaders = Shaders();
	mxCTextureManager* textures = Textures();
	for (uint32_t k = 0; k < m_uMaterialCount; ++k)
	{
		if (shaders)
			shaders->Destroy(m_pMaterials[k].pEffect);
		m_pMaterials[k].pEffect = nullptr;
		for (mxCTexture*& texture : m_pMaterials[k].apTextures)
		{
			if (texture && textures)
				textures->Destroy(texture);
			texture = nullptr;
		}
	}
	// Without a device the buffers went with it.
	if (gfx::Device* device = Device())
	{
		if (m_pVertexBuffer)
			device->ReleaseVertexBuffer(m_pVertexBuffer);
		if (m_pIndexBuffer)
			device->ReleaseIndexBuffer(m_pIndexBuffer);
	}
	m_pVertexBuffer = nullptr;
	m_pIndexBuffer = nullptr;
}

// Gives access to the m_uVertexCount vertices of the device buffer, or null when there is no
// device or buffer. Writing there leaves m_pVertices unchanged. A lock that succeeded must be
// followed by UnlockVertexBuffer before the mesh is drawn.
mxSVertex* mxCMesh::LockVertexBuffer()
{
	gfx::Device* device = Device();
	if (!device || !m_pVertexBuffer)
		return nullptr;
	return static_cast<mxSVertex*>(device->Lock(m_pVertexBuffer, 0, 0));
}

void mxCMesh::UnlockVertexBuffer()
{
	if (gfx::Device* device = Device())
		if (m_pVertexBuffer)
			device->Unlock(m_pVertexBuffer);
}

// Picks one callback to do all the drawing, in this order: the manager's override, the mesh's own,
// the manager's default, then DefaultRenderCallback. The manager is the model's if there is one,
// otherwise the world's.
void mxCMesh::Render()
{
	mxFRenderCallback override = nullptr, fallback = nullptr;
	if (const mxCModel* model = GetModel(); model && model->m_pManager)
	{
		override = model->m_pManager->GetOverrideRenderCallback();
		fallback = model->m_pManager->GetDefaultRenderCallback();
	}
	else if (const mxCWorld* world = GetWorld(); world && world->m_pManager)
	{
		override = world->m_pManager->GetOverrideRenderCallback();
		fallback = world->m_pManager->GetDefaultRenderCallback();
	}
	if (override)
		override(this);
	else if (m_pfnRenderCallback)
		m_pfnRenderCallback(this);
	else if (fallback)
		fallback(this);
	else
		DefaultRenderCallback(this);
}

// Draws the mesh as lit by the current light alone, so a scene with several lights renders it once
// for each. The ambient light lays down colour and depth, and the other types add to what is
// there, so the ambient one belongs first.
void DefaultRenderCallback(mxCMesh* mesh)
{
	mxCCore* core = mxCCore::GetInstance();
	gfx::Device* device = Device();
	mxCLight* light = core && core->GetLightManager() ? core->GetLightManager()->GetCurrentLight() : nullptr;
	mxCCamera* camera = core && core->GetCameraManager() ? core->GetCameraManager()->GetCurrentCamera() : nullptr;
	// These tests come before any device state is changed, so leaving here needs no restoring.
	if (!mesh || !device || !camera || !(mesh->m_uFlags & mxCMesh::kFlagDrawn) || !light || !light->m_bEnabled ||
	    light->GetIntensity() == 0 || !mesh->m_pVertexBuffer || !mesh->m_pIndexBuffer)
		return;
	const bool local = light->m_uType == mxCLight::TYPE_POINT || light->m_uType == mxCLight::TYPE_SPOT;
	// Point and spot lights end at their radius, so a mesh whose world sphere doesn't touch the
	// light's sphere is skipped; the other types have no range to test.
	if (local)
	{
		mxCSphere sphere;
		mesh->GetWorldSphere(sphere);
		if (!sphere.Intersects(mxCSphere(light->GetPosition(), light->m_fRadius)))
			return;
	}
	const mxCModel* model = mesh->GetModel();
	const mxCMatrix& world = mesh->GetWorldMatrix();
	// Row vectors compose left to right: node to world first, then the camera's view and
	// projection.
	const mxCMatrix worldViewProjection = world * camera->m_ViewProjection;
	const mxCModelManager* models = model ? model->m_pManager : nullptr;
	device->SetVertexDecl(models ? models->GetVertexDecl() : (mesh->GetWorld() && mesh->GetWorld()->m_pManager
	                                                             ? mesh->GetWorld()->m_pManager->GetVertexDecl()
	                                                             : nullptr));
	device->SetStreamSource(mesh->m_pVertexBuffer, 0, mxCMesh::kVertexSize);
	device->SetIndices(mesh->m_pIndexBuffer);
	using gfx::ERenderState;
	using gfx::ESamplerState;
	for (uint32_t k = 0; k < mesh->m_uMaterialCount; ++k)
	{
		const mxSMaterial& material = mesh->m_pMaterials[k];
		auto draw = [&] {
			if (material.uTriangleCount)
				device->DrawIndexedPrimitive(gfx::EPrimitive::TriangleList, 0, 0, mesh->m_uVertexCount,
				                             material.uFirstIndex, material.uTriangleCount);
		};
		gfx::Effect* effect = material.pEffect ? material.pEffect->GetEffect() : nullptr;
		if (!effect)
		{
			mesh->DrawMaterialWithoutEffect(device, material);
			continue;
		}
		mxCVector4 materialColor, lightColor;
		SetColor(materialColor, material.uColor);
		SetColor(lightColor, light->m_uColor);
		// The light's alpha serves as its strength, multiplied into the colour: 0x80FF0000 gives
		// about (0.502, 0, 0, 0.502).
		const mxCVector4 combined(lightColor.x * lightColor.w, lightColor.y * lightColor.w, lightColor.z * lightColor.w,
		                          lightColor.w);
		// The engine's matrices are row-major for row vectors; the effect receives them
		// transposed.
		effect->SetMatrixTranspose("g_MatrixWorldViewProj", worldViewProjection.Data());
		effect->SetMatrixTranspose("g_MatrixWorld", world.Data());
		effect->SetVector("g_MaterialColor", &materialColor.x);
		effect->SetVector("g_LightColor", &lightColor.x);
		effect->SetVector("g_LightColorCombined", &combined.x);
		// Empty slots are set to null explicitly, otherwise the effect would keep the texture of
		// the previous material.
		for (int s = 0; s < 8; ++s)
			effect->SetTexture(kTextureParameters[s], material.apTextures[s] ? material.apTextures[s]->GetTexture() : nullptr);
		for (uint32_t s = 0; s < 8; ++s)
		{
			// A stage without a texture record samples nothing; linear is as good as any.
			const uint32_t filter = material.apTextures[s] ? material.apTextures[s]->GetFilter() : gfx::FilterLinear;
			device->SetSamplerState(s, ESamplerState::MinFilter, filter);
			// Anisotropic filtering is kept for minification; magnification and mip levels fall
			// back to linear, as Direct3D has no anisotropic mip filter.
			device->SetSamplerState(s, ESamplerState::MagFilter,
			                        filter == gfx::FilterAnisotropic ? gfx::FilterLinear : filter);
			device->SetSamplerState(s, ESamplerState::MipFilter,
			                        filter == gfx::FilterAnisotropic ? gfx::FilterLinear : filter);
			// Anisotropy pays only on surfaces seen at a grazing angle: the ground. Models
			// face the camera and are filtered trilinearly.
			device->SetSamplerState(s, ESamplerState::MaxAnisotropy, model ? 1u : core->GetMaxAnisotropy());
		}
		// The technique name is put together from an optional "Skin" and the light's suffix, for
		// example "SkinPointLight". It must start as an empty string for the append below to work.
		char technique[64] = "";
		// The first vertex stands for the whole mesh: a positive first weight marks it as skinned.
		// The vertex count is tested before that vertex is read.
		if (model && models && models->UsesShaderSkinning() && model->m_bAnimated && mesh->m_uVertexCount &&
		    mesh->m_pVertices[0].afWeights[0] > 0.0f)
		{
			std::snprintf(technique, sizeof(technique), "%sSkin", "");
			// The count is in vectors, three per bone, so 50 bones pass 150.
			effect->SetVectorArray("g_MatrixBlend", &model->m_pPalette[0].x, model->m_uBoneCount * 3);
		}
		// w is 1 for positions and 0 for the direction, so a translation would affect only the
		// positions.
		const mxCVector3 cameraPosition = camera->GetPosition();
		const mxCVector4 cam(cameraPosition, 1.0f), lightPos(light->GetPosition(), 1.0f),
		    lightDir(light->GetDirection(), 0.0f);
		effect->SetVector("g_CamPos", &cam.x);
		const char* suffix = "AmbientLight";
		const bool ambient = light->m_uType == mxCLight::TYPE_AMBIENT;
		// Ambient light mixes by alpha, and only for transparent materials, and writes depth.
		// Other lights always blend, adding source × alpha to the picture, and leave depth as it
		// is.
		device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
		device->SetRenderState(ERenderState::DestBlend, ambient ? gfx::BlendInvSrcAlpha : gfx::BlendOne);
		device->SetRenderState(ERenderState::AlphaBlendEnable, ambient ? material.bTransparent : 1);
		device->SetRenderState(ERenderState::ZWriteEnable, ambient ? 1 : 0);
		if (ambient)
			effect->SetFloat("g_ReflectionFactor", material.fReflection);
		else if (light->m_uType == mxCLight::TYPE_DIRECTIONAL)
		{
			suffix = "DirectionalLight";
			effect->SetVector("g_LightDir", &lightDir.x);
		}
		else
		{
			suffix = light->m_uType == mxCLight::TYPE_SPOT ? "SpotLight" : "PointLight";
			effect->SetVector("g_LightPos", &lightPos.x);
			const float r = light->m_fRadius;
			// Multiplied by a squared distance this reaches 1 at the radius, with no square root
			// needed: a radius of 10 gives 0.01. A zero radius gives 0 instead of a division by
			// zero.
			effect->SetFloat("g_LightRadiusInv", r != 0.0f ? 1.0f / (r * r) : 0.0f);
			if (light->m_uType == mxCLight::TYPE_SPOT)
			{
				effect->SetVector("g_LightDir", &lightDir.x);
				// The angle is turned from degrees into its cosine, which can be compared with a
				// dot product directly: 60 degrees gives 0.5.
				effect->SetFloat("g_LightConeAngle", float(std::cos(light->m_fConeAngle * 3.14159265358979 / 180.0)));
			}
		}
		// The limit is the room left less one for the terminator: 59 characters after "Skin".
		std::strncat(technique, suffix, sizeof(technique) - std::strlen(technique) - 1);
		// A missing technique skips this material only; the loop goes on and the states are still
		// restored after it.
		if (!effect->SetTechnique(technique))
		{
			mxLogContext(".\\mxCMesh.cpp", "DefaultRenderCallback", __LINE__);
			mxLogError("SetTechnique failed on: %s\n", technique);
			continue;
		}
		uint32_t passes = 0;
		// End is called only for a Begin that succeeded, and Begin supplies the number of passes.
		if (!effect->Begin(passes, true))
			continue;
		for (uint32_t pass = 0; pass < passes; ++pass)
		{
			effect->BeginPass(pass);
			draw();
			effect->EndPass();
		}
		effect->End();
	}
	// Puts back the states the loop changed, whichever light was drawn last: without this,
	// whatever is drawn next would inherit disabled depth writes, additive blending or this mesh's
	// textures and filters.
	device->SetRenderState(ERenderState::SrcBlend, gfx::BlendSrcAlpha);
	device->SetRenderState(ERenderState::DestBlend, gfx::BlendInvSrcAlpha);
	device->SetRenderState(ERenderState::AlphaBlendEnable, 0);
	device->SetRenderState(ERenderState::ZWriteEnable, 1);
	for (uint32_t s = 0; s < 8; ++s)
	{
		device->SetSamplerState(s, ESamplerState::MinFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MagFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MipFilter, gfx::FilterLinear);
		device->SetSamplerState(s, ESamplerState::MaxAnisotropy, 1);
		device->SetTexture(s, nullptr);
	}
}
