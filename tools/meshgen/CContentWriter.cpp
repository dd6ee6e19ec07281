// CContentWriter.cpp -- the bridge from meshgen's content to the engine's format writers.
#include "tools/meshgen/CContentWriter.h"

#include "engine/mxCAnimationWriter.h"
#include "engine/mxCMeshWriter.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCWorldWriter.h"

#include <cstdio>
#include <filesystem>

namespace
{
	const char* const kNoLayer = "mx_embedded_white";

	// True when the folder exists or could be made. A bare file name has no parent, so nothing is
	// made and ec stays clear.
	bool MakeFolder(const std::string& path)
	{
		std::error_code ec;
		const std::filesystem::path parent = std::filesystem::path(path).parent_path();
		if (!parent.empty())
			std::filesystem::create_directories(parent, ec);
		if (ec)
			std::fprintf(stderr, "meshgen: cannot make the folder of %s\n", path.c_str());
		return !ec;
	}

	// Hands ok through after reporting a failure, so each writer can end with this call.
	bool Written(const std::string& path, bool ok)
	{
		if (!ok)
			std::fprintf(stderr, "meshgen: cannot write %s\n", path.c_str());
		return ok;
	}

	// Materials in order, each with its own run of vertices and triangles.
	void CopyMesh(const SMesh& from, mxCMeshWriter& to)
	{
		to.SetFlags(from.uFlags);
		// The source keeps all materials' vertices and faces in two long lists. These two mark
		// where the current material's run starts, so the counts must follow the same order as the
		// lists.
		uint32_t firstVertex = 0, firstFace = 0;
		for (const SMaterial& m : from.Materials)
		{
			// Filled in completely before the next AddMaterial; the reference is not kept beyond
			// this pass.
			mxCMeshWriter::SMaterial& out = to.AddMaterial(m.sName);
			out.sColorMap = m.sColourMap;
			out.sNormalMap = m.sNormalMap;
			out.sSpecularMap = m.sSpecularMap;
			out.sReflectionMap = m.sReflectionMap;
			out.sEffect = m.sEffect;
			// The engine's default effect multiplies the colour map by the three layer maps,
			// and a layer without a name is the black built-in texture. Our content has no
			// detail layers, so it names the built-in white one and keeps its colours (the
			// game's cel-shading effect reads no layers at all).
			for (std::string& layer : out.asLayerMaps)
				layer = kNoLayer;
			out.fReflection = m.fReflection;
			out.uColor = m.uColour;
			uint32_t base = 0;
			for (uint32_t i = 0; i < m.uVertexCount; ++i)
			{
				const SVertex& v = from.Vertices[firstVertex + i];
				// Starts from defaults, so no field is left undefined.
				mxSVertex w{};
				w.vPosition = v.Position;
				w.vNormal = v.Normal;
				w.vTangent = v.Tangent;
				w.vBinormal = v.Binormal;
				w.uColor = v.uColour;
				for (int k = 0; k < 2; ++k)
				{
					w.afUV0[k] = v.Uv0[k];
					w.afUV1[k] = v.Uv1[k];
				}
				for (int k = 0; k < 4; ++k)
				{
					w.afWeights[k] = v.Weights[k];
					w.auBones[k] = v.Bones[k];
				}
				// Only the first index is remembered; the triangles below count on the rest of the
				// run following it one by one.
				const uint32_t index = to.AddVertex(w);
				if (i == 0)
					base = index;
			}
			// Source faces index the whole mesh, so they are moved from the source run to the run
			// in the writer: with firstVertex 100, corner 105 becomes base + 5. A face may use
			// only vertices of its own material, or the unsigned subtraction would wrap or land in
			// another run.
			for (uint32_t f = firstFace; f < firstFace + m.uTriangleCount; ++f)
				to.AddTriangle(from.Faces[f][0] - firstVertex + base, from.Faces[f][1] - firstVertex + base,
				               from.Faces[f][2] - firstVertex + base);
			firstVertex += m.uVertexCount;
			firstFace += m.uTriangleCount;
		}
	}
}

bool CContentWriter::WriteModel(const std::string& path, const SModelData& model)
{
	if (!MakeFolder(path))
		return false;
	mxCModelWriter writer;
	// Nodes go in first and in their own order, since meshes, bones and children refer to them by
	// index.
	for (const SNode& n : model.Nodes)
		writer.AddNode(n.sName, n.uParent, n.Local);
	for (const SMesh& m : model.Meshes)
		CopyMesh(m, writer.AddMesh(m.sName, m.uNode));
	for (const SBone& b : model.Bones)
		writer.AddBone(b.uNode, b.Offset);
	return Written(path, writer.WriteFile(path.c_str()));
}

bool CContentWriter::WriteAnimation(const std::string& path, const SAnimationData& animation)
{
	if (!MakeFolder(path))
		return false;
	// The frame count is fixed here for all objects, so each entry of Frames needs at least that
	// many matrices, and Frames needs an entry for each name.
	mxCAnimationWriter writer(animation.FrameCount());
	for (size_t o = 0; o < animation.Names.size(); ++o)
	{
		const uint32_t object = writer.AddObject(animation.Names[o]);
		for (uint32_t f = 0; f < animation.FrameCount(); ++f)
			writer.SetFrame(object, f, animation.Frames[o][f]);
	}
	return Written(path, writer.WriteFile(path.c_str()));
}

bool CContentWriter::WriteWorld(const std::string& path, const SWorldData& world)
{
	if (!MakeFolder(path))
		return false;
	mxCWorldWriter writer;
	// Zones are added in the order of the list, as portals name their target by index. A target
	// may be a zone that is added only in a later pass.
	for (const SZone& z : world.Zones)
	{
		const uint32_t zone = writer.AddZone(z.sName);
		mxCBox box;
		box.m_vMin = z.BoxMin;
		box.m_vMax = z.BoxMax;
		writer.SetZoneBounds(zone, box);
		for (const SMesh& m : z.Meshes)
			CopyMesh(m, writer.AddMesh(zone, m.sName));
		for (const SPortal& p : z.Portals)
			writer.AddPortal(zone, {p.Corners[0], p.Corners[1], p.Corners[2], p.Corners[3]}, p.uTarget);
	}
	return Written(path, writer.WriteFile(path.c_str()));
}

