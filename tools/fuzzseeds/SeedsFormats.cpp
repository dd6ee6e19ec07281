// SeedsFormats.cpp -- seeds for the content format targets: small valid models, animations and worlds from the writers.
#include "tools/fuzzseeds/Seeds.h"

#include "engine/mxCAnimationWriter.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCWorldWriter.h"

namespace
{
	using seeds::SSeed;

	// Keeps only the first index and reaches the other corners by adding 1 to 3, so AddVertex has
	// to number vertices in sequence: a square starting at 4 gets triangles 4, 5, 6 and 4, 6, 7.
	// Both triangles wind so that the cross product of their edges points to +y, like the normals.
	void AddSquare(mxCMeshWriter& mesh, float half, float y)
	{
		const uint32_t a = mesh.AddVertex({-half, y, -half}, {0, 1, 0}, 0, 0);
		mesh.AddVertex({-half, y, half}, {0, 1, 0}, 0, 1);
		mesh.AddVertex({half, y, half}, {0, 1, 0}, 1, 1);
		mesh.AddVertex({half, y, -half}, {0, 1, 0}, 1, 0);
		mesh.AddTriangle(a, a + 1, a + 2);
		mesh.AddTriangle(a, a + 2, a + 3);
	}

	std::vector<SSeed> Models()
	{
		mxCModelWriter small;
		small.AddNode("root");
		mxCMeshWriter& plain = small.AddMesh("square", 0);
		plain.AddMaterial("m").sColorMap = "ice.dds";
		AddSquare(plain, 1.0f, 0.0f);

		mxCModelWriter skinned;
		const uint32_t root = skinned.AddNode("root");
		mxCMatrix up;
		up.Translation(0, 1, 0);
		const uint32_t arm = skinned.AddNode("arm", root, up);
		skinned.SetExtraValues({1, 2});
		mxCMeshWriter& body = skinned.AddMesh("body", root);
		body.AddMaterial("skin").uColor = 0x80FF8000;
		body.SetLeafSize(1);
		// The squares grow and rise together: the last one has half size 3.5 at height 3.
		for (int i = 0; i < 4; ++i)
			AddSquare(body, 0.5f + i, float(i));
		// Runs after all the squares, because it reaches only vertices that are already in the
		// mesh. The two weights add up to 1.
		for (mxSVertex& v : body.GetVertices())
		{
			v.afWeights[0] = 0.5f;
			v.afWeights[1] = 0.5f;
			v.auBones[1] = 1;
		}
		// The order counts: the weights above name bone 1, which has to be the arm.
		skinned.AddBone(root);
		skinned.AddBone(arm);
		return {{"small.mfm", small.Write()}, {"skinned.mfm", skinned.Write()}};
	}

	std::vector<SSeed> Animations()
	{
		mxCAnimationWriter one(1);
		one.AddObject("root");
		mxCAnimationWriter walk(5);
		walk.AddObject("root");
		walk.AddObject("arm");
		// Only object 1, the arm, gets frames, turning from 0 to 80 in steps of 20; the root is
		// left as the writer made it.
		for (uint32_t f = 0; f < 5; ++f)
		{
			mxCMatrix m;
			m.RotationY(float(f) * 20.0f);
			walk.SetFrame(1, f, m);
		}
		return {{"one.mfa", one.Write()}, {"walk.mfa", walk.Write()}};
	}

	std::vector<SSeed> Worlds()
	{
		mxCWorldWriter world;
		const uint32_t a = world.AddZone("a");
		const uint32_t b = world.AddZone("b");
		// The two zones meet at z = 10, the plane in which both portals lie.
		world.SetZoneBounds(a, mxCBox({-5, -5, -5}, {5, 5, 10}));
		world.SetZoneBounds(b, mxCBox({-5, -5, 10}, {5, 5, 30}));
		mxCMeshWriter& floor = world.AddMesh(a, "floor");
		floor.AddMaterial("ice");
		floor.SetLeafSize(1);
		for (int i = 0; i < 3; ++i)
			AddSquare(floor, 1.0f + i, -1.0f - i);
		AddSquare(world.AddMesh(b, "far"), 1.0f, 0.0f);
		world.AddPortal(a, {{{-1, -1, 10}, {-1, 1, 10}, {1, 1, 10}, {1, -1, 10}}}, b);
		// The same opening with its corners in reverse order, so each side's portal winds the
		// opposite way.
		world.AddPortal(b, {{{1, -1, 10}, {1, 1, 10}, {-1, 1, 10}, {-1, -1, 10}}}, a);
		mxCWorldWriter empty;
		empty.AddZone("nothing");
		return {{"rooms.mfw", world.Write()}, {"empty.mfw", empty.Write()}};
	}

	const seeds::STarget kTargets[] = {
		{"fuzz_mfm", Models},
		{"fuzz_mfa", Animations},
		{"fuzz_mfw", Worlds},
	};
}

const seeds::STargetGroup seeds::g_FormatTargets = {kTargets, sizeof(kTargets) / sizeof(kTargets[0])};
