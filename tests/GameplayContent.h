// GameplayContent.h -- the small round's content made with the engine's writers: a disc floe, penguins, eggs, a nest, animations, players.xml.
//
// Header-only so that the gameplay benchmark builds the same round as the tests.
#pragma once

#include "engine/mxCAnimationWriter.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCWorldWriter.h"
#include "game/CPlayerDefManager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace test
{
	// Radius of the test floe: the players start 7.5 from the centre and nests lie at 9.5.
	inline constexpr float kFloeRadius = 15.0f;

	namespace content
	{
		inline const char* const kPenguinNodes[] = {"Root", "R_Hand", "R_LegNub", "L_LegNub"};
		inline const char* const kCharacters[] = {"alpha", "bravo", "charlie", "delta"};

		// A flat disc at y = 0, seen from above, plus nothing else: its triangles run
		// counter-clockwise seen from above in the world (clockwise on the mirrored
		// screen), so they are drawn from there and the ground test coming down from above
		// hits them.
		inline void WriteFloe(const char* path, float radius)
		{
			mxCWorldWriter world;
			const uint32_t zone = world.AddZone("floe");
			mxCMeshWriter& ice = world.AddMesh(zone, "ice");
			ice.AddMaterial("ice");
			const int segments = 48;
			const uint32_t centre = ice.AddVertex({0, 0, 0}, {0, 1, 0});
			uint32_t rim[segments];
			for (int i = 0; i < segments; ++i)
			{
				// Half a segment round, so that no radial edge lies on an axis the tests walk along.
				const float a = 6.2831853f * (float(i) + 0.5f) / float(segments);
				rim[i] = ice.AddVertex({radius * std::cos(a), 0, radius * std::sin(a)}, {0, 1, 0});
			}
			for (int i = 0; i < segments; ++i)
				ice.AddTriangle(centre, rim[i], rim[(i + 1) % segments]);
			world.SetZoneBounds(zone, mxCBox{{-radius - 1, -5, -radius - 1}, {radius + 1, 5, radius + 1}});
			world.WriteFile(path);
		}

		inline void AddBox(mxCMeshWriter& mesh, const mxCVector3& lo, const mxCVector3& hi)
		{
			mesh.AddMaterial("skin");
			const uint32_t a = mesh.AddVertex({lo.x, lo.y, lo.z}, {0, 1, 0});
			const uint32_t b = mesh.AddVertex({hi.x, lo.y, lo.z}, {0, 1, 0});
			const uint32_t c = mesh.AddVertex({hi.x, hi.y, hi.z}, {0, 1, 0});
			const uint32_t d = mesh.AddVertex({lo.x, hi.y, hi.z}, {0, 1, 0});
			mesh.AddTriangle(a, b, c);
			mesh.AddTriangle(a, c, d);
			mesh.SetFlags(mxCMesh::kFlagDrawn);
		}

		inline void WritePenguin(const std::string& path)
		{
			mxCModelWriter model;
			const uint32_t root = model.AddNode(kPenguinNodes[0]);
			mxCMatrix hand = mxCMatrix::Identity();
			hand.SetTranslation({0.4f, 0.6f, 0.2f});
			model.AddNode(kPenguinNodes[1], root, hand);
			model.AddNode(kPenguinNodes[2], root);
			model.AddNode(kPenguinNodes[3], root);
			AddBox(model.AddMesh("body", root), {-0.4f, 0.0f, -0.4f}, {0.4f, 1.0f, 0.4f});
			model.WriteFile(path.c_str());
		}

		inline void WriteAnimation(const std::string& path, uint32_t objects, const char* const* names)
		{
			mxCAnimationWriter animation(25);
			for (uint32_t i = 0; i < objects; ++i)
				animation.AddObject(names[i]);
			animation.WriteFile(path.c_str());
		}
	}

	// Writes the floe worlds, the penguin, egg and nest models, the animations and
	// "data/players.xml" (characters "alpha" to "delta") into the working directory.
	inline void WriteGameplayContent()
	{
		using namespace content;
		namespace fs = std::filesystem;
		fs::create_directories("worlds");
		fs::create_directories("models");
		fs::create_directories("animations");
		fs::create_directories("players/global");
		WriteFloe("worlds/world.mfw", kFloeRadius);
		WriteFloe("worlds/world_collision.mfw", kFloeRadius);

		mxCModelWriter egg;
		AddBox(egg.AddMesh("egg", egg.AddNode("egg")), {-0.2f, -0.25f, -0.2f}, {0.2f, 0.25f, 0.2f});
		egg.WriteFile("models/egg.mfm");

		// The nest carries its twelve eggs on twelve bones.
		mxCModelWriter nest;
		const uint32_t base = nest.AddNode("nest");
		AddBox(nest.AddMesh("nest", base), {-1.0f, 0.0f, -1.0f}, {1.0f, 0.4f, 1.0f});
		for (int i = 0; i < 12; ++i)
		{
			mxCMatrix at = mxCMatrix::Identity();
			at.SetTranslation({0.5f * std::cos(float(i)), 0.3f + 0.1f * float(i / 4), 0.5f * std::sin(float(i))});
			nest.AddBone(nest.AddNode("egg" + std::to_string(i + 1), base, at));
		}
		nest.WriteFile("models/nest.mfm");

		for (uint32_t id = 0; id < CPlayerDefManager::kGlobalAnimationCount; ++id)
			WriteAnimation(std::string("players/global/") + CPlayerDefManager::GetGlobalAnimationFile(id), 4, kPenguinNodes);

		std::string xml = "<players basedirectory=\"players/\">\n";
		for (const char* name : kCharacters)
		{
			const std::string dir = std::string("players/") + name + "/";
			fs::create_directories(dir + "textures");
			WritePenguin(dir + "model.mfm");
			WriteAnimation(dir + "victory.mfa", 4, kPenguinNodes);
			xml += std::string("  <player source=\"") + name + "\" name=\"" + name + "\"/>\n";
		}
		xml += "</players>\n";
		fs::create_directories("data");
		std::ofstream("data/players.xml") << xml;
	}

}
