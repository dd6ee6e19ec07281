// FormatFixtures.h -- small models, worlds and a floe-like mesh made with the format writers, for tests and benchmarks.
#pragma once

#include "engine/mxCMeshWriter.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCWorldWriter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fixture
{
	// The quad a, b, c, d (corners clockwise in the world seen from its front) as the two
	// triangles (a, c, b) and (a, d, c): the cameras mirror x, so these run clockwise on the
	// screen seen from the front, and that is the side they are drawn from and hit from.
	inline void AddQuad(mxCMeshWriter& mesh, const mxCVector3& a, const mxCVector3& b, const mxCVector3& c,
	                    const mxCVector3& d, uint32_t color = 0xFFFFFFFF)
	{
		mxCVector3 normal = mxCross(b - a, c - a);
		normal.Normalize();
		const uint32_t i = mesh.AddVertex(a, normal, 0, 0, color);
		mesh.AddVertex(b, normal, 0, 1, color);
		mesh.AddVertex(c, normal, 1, 1, color);
		mesh.AddVertex(d, normal, 1, 0, color);
		mesh.AddTriangle(i, i + 2, i + 1);
		mesh.AddTriangle(i, i + 3, i + 2);
	}

	// A square at height y facing up (+y), from -half to +half in x and z, centred on (cx, cz).
	inline void AddFloor(mxCMeshWriter& mesh, float half, float y = 0.0f, float cx = 0.0f, float cz = 0.0f,
	                     uint32_t color = 0xFFFFFFFF)
	{
		AddQuad(mesh, {cx - half, y, cz - half}, {cx - half, y, cz + half}, {cx + half, y, cz + half},
		        {cx + half, y, cz - half}, color);
	}

	inline mxCMatrix Translation(float x, float y, float z)
	{
		mxCMatrix m;
		m.Translation(x, y, z);
		return m;
	}

	// "root" (from the model root) and "arm" (under root, one unit up). Mesh "body" on root
	// with the opaque material "skin"; mesh "arm" on arm with a half-transparent material;
	// a bone following each node.
	inline mxCModelWriter TwoNodeModel()
	{
		mxCModelWriter model;
		const uint32_t root = model.AddNode("root");
		const uint32_t arm = model.AddNode("arm", root, Translation(0, 1, 0));
		model.GetNode(arm).auValues[0] = 7;
		model.GetNode(arm).auValues[1] = 9;
		model.SetExtraValues({11, 12, 13});
		mxCMeshWriter& body = model.AddMesh("body", root);
		mxCMeshWriter::SMaterial& skin = body.AddMaterial("skin");
		skin.sColorMap = "skin.dds";
		skin.sNormalMap = "skin_n.dds";
		skin.sReflectionMap = "sky.dds";
		skin.sEffect = "cel.fx";
		skin.uColor = 0xFF808080;
		skin.fReflection = 0.25f;
		AddFloor(body, 1.0f);
		mxCMeshWriter& limb = model.AddMesh("arm", arm);
		limb.AddMaterial("glass").uColor = 0x80FFFFFF;
		AddFloor(limb, 0.5f);
		limb.AddMaterial("glass2");
		AddFloor(limb, 0.25f, 0.5f);
		model.AddBone(root);
		model.AddBone(arm);
		return model;
	}

	// A round floe of the given radius around the origin, facing up, with low bumps and a lip
	// sloping down at its edge: rings × segments quads (the centre is a fan).
	inline void AddFloe(mxCMeshWriter& mesh, float radius, uint32_t rings, uint32_t segments)
	{
		auto height = [&](float r, float angle) {
			const float bumps = 0.15f * std::sin(3.0f * angle) * std::cos(1.7f * r);
			const float edge = r > 0.85f * radius ? -(r - 0.85f * radius) * 2.0f : 0.0f;
			return bumps + edge;
		};
		auto point = [&](uint32_t ring, uint32_t segment) {
			const float r = radius * float(ring) / float(rings);
			const float angle = 6.2831853f * float(segment % segments) / float(segments);
			return mxCVector3(r * std::cos(angle), height(r, angle), r * std::sin(angle));
		};
		auto triangle = [&](const mxCVector3& a, const mxCVector3& b, const mxCVector3& c) {
			// Wound so that the face is seen from above (the collision normal points up).
			mxSCollisionTriangle t;
			t.Expand(a, b, c);
			const bool up = t.Plane.y > 0.0f;
			const mxCVector3& second = up ? b : c;
			const mxCVector3& third = up ? c : b;
			const uint32_t i = mesh.AddVertex(a, {0, 1, 0});
			mesh.AddVertex(second, {0, 1, 0});
			mesh.AddVertex(third, {0, 1, 0});
			mesh.AddTriangle(i, i + 1, i + 2);
		};
		for (uint32_t s = 0; s < segments; ++s)
			triangle(point(0, 0), point(1, s), point(1, s + 1));
		for (uint32_t ring = 1; ring < rings; ++ring)
			for (uint32_t s = 0; s < segments; ++s)
			{
				triangle(point(ring, s), point(ring + 1, s), point(ring + 1, s + 1));
				triangle(point(ring, s), point(ring + 1, s + 1), point(ring, s + 1));
			}
	}

	// One zone holding a floe mesh (and a zone box reaching 5 units above it).
	inline std::vector<uint8_t> FloeWorld(float radius, uint32_t rings, uint32_t segments)
	{
		mxCWorldWriter world;
		const uint32_t zone = world.AddZone("floe");
		mxCMeshWriter& ice = world.AddMesh(zone, "ice");
		ice.AddMaterial("ice").sColorMap = "ice.dds";
		AddFloe(ice, radius, rings, segments);
		world.SetZoneBounds(zone, mxCBox({-radius, -radius, -radius}, {radius, 5.0f, radius}));
		return world.Write();
	}

	inline void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
	{
		std::memcpy(bytes.data() + offset, &value, 4);
	}
	inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset)
	{
		uint32_t v;
		std::memcpy(&v, bytes.data() + offset, 4);
		return v;
	}
}
