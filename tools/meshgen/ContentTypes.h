// ContentTypes.h -- meshgen's in-memory models, animations and worlds, laid out like the files they become.
//
// Everything the modelling code builds lands here first; CContentWriter hands it to the
// engine's own format writers (which also make the collision data of collision meshes).
// The materials partition a mesh's vertices and faces in order, as the file does.
#pragma once

#include "engine/mxCMatrix.h"
#include "engine/mxCVector3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SVertex
{
	mxCVector3 Position{0, 0, 0};
	mxCVector3 Normal{0, 1, 0};
	mxCVector3 Tangent{1, 0, 0};
	mxCVector3 Binormal{0, 0, 1};
	uint32_t   uColour = 0xFFFFFFFF;
	float      Uv0[2] = {0, 0};
	float      Uv1[2] = {0, 0};
	float      Weights[4] = {1, 0, 0, 0};  // non-zero weights first, summing to 1
	uint8_t    Bones[4] = {0, 0, 0, 0};
};

struct SMaterial
{
	std::string sName;
	std::string sColourMap, sNormalMap, sSpecularMap, sReflectionMap;
	std::string sEffect;
	float       fReflection = 0;
	uint32_t    uColour = 0xFFFFFFFF;
	uint32_t    uVertexCount = 0;    // filled by SMesh::AddPart
	uint32_t    uTriangleCount = 0;  // filled by SMesh::AddPart
};

struct SMesh
{
	enum : uint32_t
	{
		kDrawn = 1,
		kCollision = 2,
	};

	std::string                         sName;
	uint32_t                            uNode = 0;
	uint32_t                            uFlags = kDrawn;
	std::vector<SVertex>                Vertices;
	std::vector<std::array<uint32_t, 3>> Faces;
	std::vector<SMaterial>              Materials;

	// Appends a material with the vertices and faces given (face indices relative to them).
	void AddPart(const SMaterial& material, const std::vector<SVertex>& vertices,
	             const std::vector<std::array<uint32_t, 3>>& faces);
	void Bounds(mxCVector3& minimum, mxCVector3& maximum) const;
	// Bounding sphere around the box centre, reaching every vertex.
	void Sphere(mxCVector3& centre, float& radius) const;
};

struct SNode
{
	std::string sName;
	uint32_t    uParent = 0xFFFFFFFF;
	mxCMatrix   Local = mxCMatrix::Identity();
};

struct SBone
{
	mxCMatrix Offset = mxCMatrix::Identity();  // model space into the bone's space in the bind pose
	uint32_t  uNode = 0;
};

struct SModelData
{
	std::vector<SNode> Nodes;
	std::vector<SMesh> Meshes;
	std::vector<SBone> Bones;

	// World matrix of a node in the bind pose (local × parent's world, up to the root).
	mxCMatrix BindWorld(uint32_t node) const;
	uint32_t  FindNode(const std::string& name) const;  // 0xFFFFFFFF when absent
	// One bone per node, in node order, each with the inverse of its bind world matrix.
	void      BonesForAllNodes();
};

struct SAnimationData
{
	std::vector<std::string>            Names;   // one per object, the model's node order
	std::vector<std::vector<mxCMatrix>> Frames;  // [object][frame]
	uint32_t FrameCount() const { return Frames.empty() ? 0 : uint32_t(Frames[0].size()); }
};

struct SPortal
{
	mxCVector3 Corners[4];
	mxCVector3 Normal;
	float      fDistance = 0;
	uint32_t   uTarget = 0;
};

struct SZone
{
	std::string          sName;
	std::vector<SPortal> Portals;
	std::vector<SMesh>   Meshes;
	mxCVector3           BoxMin{0, 0, 0}, BoxMax{0, 0, 0};  // set by SWorldData::FinishBounds
	mxCVector3           SphereCentre{0, 0, 0};
	float                fSphereRadius = 0;
};

struct SWorldData
{
	std::vector<SZone> Zones;
	// Zone boxes and spheres around their meshes; a zone may be given a taller box first.
	void FinishBounds(float extraHeight);
};
