// InspectFormats.cpp -- mxinspect's "model", "anim", "world", "segment" and "sphere" commands: content files through the engine's loaders.
#include "tools/mxinspect/Inspect.h"

#include "engine/mxCAnimationManager.h"
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCWorldManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
	using namespace inspect;

	// The file system and the three format registries as the game sets them up.
	class CScopedFormats
	{
	public:
		// The file system comes up first, and each registry is given its pointer before its own
		// Init, so that it is in place for whatever the registry loads.
		CScopedFormats()
		{
			m_Files.Init();
			m_Models.SetFileSystem(&m_Files);
			m_Animations.SetFileSystem(&m_Files);
			m_Worlds.SetFileSystem(&m_Files);
			m_Models.Init(4);
			m_Animations.Init(4);
			m_Worlds.Init(4);
		}
		// Goes in reverse: the registries hold a pointer to the file system, so it is shut down
		// last. This also runs on the early returns of the commands, when a file could not be
		// loaded.
		~CScopedFormats()
		{
			m_Models.Shutdown();
			m_Animations.Shutdown();
			m_Worlds.Shutdown();
			m_Files.Shutdown();
		}
		// Declared before the registries because members are destroyed in reverse order, so it
		// outlives the three that point to it.
		mxCFileSystem       m_Files;
		mxCModelManager     m_Models;
		mxCAnimationManager m_Animations;
		mxCWorldManager     m_Worlds;
	};

	std::string Quote(const char* text)
	{
		std::string out = "\"";
		// Read as unsigned, since a signed char of 0xE9 would be negative: it would pass the test
		// for control bytes and print as ffffffe9.
		for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
		{
			if (*p == '"' || *p == '\\')
				out += '\\', out += char(*p);
			else if (*p < 0x20 || *p >= 0x7F)
			{
				// An escape takes six characters and the final zero, so 8 bytes are enough.
				char escape[8];
				std::snprintf(escape, sizeof(escape), "\\u%04x", *p);
				out += escape;
			}
			else
				out += char(*p);
		}
		return out + "\"";
	}

	std::string Number(double v)
	{
		// Only NaN differs from itself, so the first test finds it; the limits lie just under the
		// largest float and catch both infinities.
		if (!(v == v) || v > 3.4e38 || v < -3.4e38)
			return "null";  // JSON has no NaN or infinity
		char text[32];
		// Nine significant digits are enough to get the same float back when the text is read
		// again.
		std::snprintf(text, sizeof(text), "%.9g", v);
		return text;
	}

	std::string Vector(const mxCVector3& v)
	{
		return "[" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + "]";
	}

	// Written as a string because JSON has no hexadecimal numbers; the zero padding keeps it at
	// eight digits, so 0xFF prints as 000000FF.
	std::string Colour(uint32_t argb)
	{
		char text[16];
		std::snprintf(text, sizeof(text), "\"%08X\"", argb);
		return text;
	}

	// Shared by the model and world commands, so a change to these keys changes the output of
	// both.
	std::string Mesh(const mxCMesh& mesh)
	{
		std::string out = "{\"name\": " + Quote(mesh.m_szName) + ", \"node\": " + std::to_string(mesh.m_uNode) +
		                  ", \"flags\": " + std::to_string(mesh.m_uFlags) +
		                  ", \"vertices\": " + std::to_string(mesh.m_uVertexCount) +
		                  ", \"faces\": " + std::to_string(mesh.m_uFaceCount) +
		                  ", \"triangles\": " + std::to_string(mesh.m_uTriangleCount) +
		                  ", \"references\": " + std::to_string(mesh.m_uReferenceCount) +
		                  ", \"treeNodes\": " + std::to_string(mesh.m_uTreeNodeCount) +
		                  ", \"transparent\": " + (mesh.m_bTransparent ? "true" : "false") + ", \"materials\": [";
		// Each key stands at the index of its name in aszNames, so the order here must follow the
		// engine's numbering. The array size comes from mxMAT_NAMECOUNT: a surplus key does not
		// compile, but a missing one leaves a null pointer for the loop below.
		static const char* const kKeys[mxMAT_NAMECOUNT] = {"name",       "colorMap",  "layerMap1",   "layerMap2",
		                                                   "layerMap3",  "normalMap", "ambientMap",  "specularMap",
		                                                   "reflectionMap", "effect"};
		for (uint32_t k = 0; k < mesh.m_uMaterialCount; ++k)
		{
			const mxSMaterial& m = mesh.m_pMaterials[k];
			out += k ? ", {" : "{";
			for (int n = 0; n < mxMAT_NAMECOUNT; ++n)
				out += std::string(n ? ", " : "") + "\"" + kKeys[n] + "\": " + Quote(m.aszNames[n]);
			out += ", \"color\": " + Colour(m.uColor) + ", \"reflection\": " + Number(m.fReflection) +
			       ", \"vertices\": " + std::to_string(m.uVertexCount) +
			       ", \"triangles\": " + std::to_string(m.uTriangleCount) + "}";
		}
		return out + "]}";
	}

	int Model(char** args)
	{
		CScopedFormats formats;
		mxCModel* model = formats.m_Models.Create(args[0]);
		// Nothing is printed to standard output in this case, so a caller gets either the complete
		// JSON or only the exit code.
		if (!model)
			return kExitMissing;
		std::string out = "{\"name\": " + Quote(model->GetName()) + ", \"nodes\": [";
		for (uint32_t i = 0; i < model->GetNodeCount(); ++i)
		{
			const mxSModelNode& n = model->m_pNodes[i];
			// The engine's mark for a root is printed as -1, so readers need not know its value.
			// Both branches are made strings because the two sides of ?: must agree on a type.
			out += std::string(i ? ", " : "") + "{\"name\": " + Quote(n.szName) + ", \"parent\": " +
			       (n.uParent == mxCModel::kNoParent ? std::string("-1") : std::to_string(n.uParent)) + "}";
		}
		out += "], \"meshes\": [";
		for (uint32_t i = 0; i < model->GetMeshCount(); ++i)
			out += (i ? ", " : "") + Mesh(*model->GetMesh(i));
		out += "], \"bones\": [";
		for (uint32_t i = 0; i < model->GetBoneCount(); ++i)
			out += (i ? ", " : "") + std::string("{\"node\": ") + std::to_string(model->m_pBones[i].uNode) + "}";
		out += "], \"box\": [" + Vector(model->m_Box.m_vMin) + ", " + Vector(model->m_Box.m_vMax) + "]}";
		std::printf("%s\n", out.c_str());
		// Comes after the printing, which reads the model, and before the registries shut down as
		// formats leaves scope.
		formats.m_Models.Destroy(model);
		return kExitOk;
	}

	int Animation(char** args)
	{
		CScopedFormats formats;
		mxCAnimation* animation = formats.m_Animations.Create(args[0]);
		if (!animation)
			return kExitMissing;
		std::string out = "{\"name\": " + Quote(animation->GetName()) + ", \"objects\": [";
		// Names are listed in track order, so a name's position in the array is the track's index.
		for (uint32_t i = 0; i < animation->GetObjectCount(); ++i)
			out += (i ? ", " : "") + Quote(animation->GetTrackName(i));
		out += "], \"frames\": " + std::to_string(animation->GetFrameCount()) +
		       ", \"duration\": " + Number(animation->GetDuration()) + "}";
		std::printf("%s\n", out.c_str());
		formats.m_Animations.Destroy(animation);
		return kExitOk;
	}

	int World(char** args)
	{
		CScopedFormats formats;
		mxCWorld* world = formats.m_Worlds.Create(args[0]);
		if (!world)
			return kExitMissing;
		// Zones are printed in index order with their portals and meshes nested inside, so the
		// position in the array is the number that GetZone takes.
		std::string out = "{\"name\": " + Quote(world->GetName()) + ", \"zones\": [";
		for (uint32_t z = 0; z < world->GetZoneCount(); ++z)
		{
			const mxSZone& zone = *world->GetZone(z);
			out += std::string(z ? ", " : "") + "{\"name\": " + Quote(zone.szName) + ", \"box\": [" +
			       Vector(zone.Box.m_vMin) + ", " + Vector(zone.Box.m_vMax) + "], \"portals\": [";
			for (uint32_t p = 0; p < zone.uPortalCount; ++p)
				out += std::string(p ? ", " : "") + "{\"target\": " + std::to_string(zone.pPortals[p].uTarget) + "}";
			out += "], \"meshes\": [";
			for (uint32_t m = 0; m < zone.uMeshCount; ++m)
				out += (m ? ", " : "") + Mesh(zone.pMeshes[m]);
			out += "]}";
		}
		out += "]}";
		std::printf("%s\n", out.c_str());
		formats.m_Worlds.Destroy(world);
		return kExitOk;
	}

	bool ParseFloats(char** args, int count, float* out)
	{
		for (int i = 0; i < count; ++i)
		{
			char* end = nullptr;
			out[i] = std::strtof(args[i], &end);
			// The whole word has to be a number: "1.5x" stops at the x and an empty word does not
			// advance at all, so both are refused. Earlier values may already be in out by then.
			if (!end || end == args[i] || *end)
			{
				std::fprintf(stderr, "mxinspect: %s is not a number\n", args[i]);
				return false;
			}
		}
		return true;
	}

	// Prints every field whether or not there was a hit, so a reader has to look at "hit" before
	// using the point, normal or triangle.
	void PrintHit(const mxCCollisionQuery& q, bool hit)
	{
		std::printf("{\"hit\": %s, \"point\": %s, \"normal\": %s, \"fraction\": %s, \"triangle\": %u, \"tests\": %u}\n",
		            hit ? "true" : "false", Vector(q.m_vHitPoint).c_str(), Vector(q.m_vHitNormal).c_str(),
		            Number(q.m_fFraction).c_str(), q.m_uTriangle, q.m_uTestCount);
	}

	// The optional last word: "--brute" tests every triangle instead of walking the trees.
	bool UseTree(const char* word, bool& useTree)
	{
		// A null word means none was given, and the trees are used; the only word accepted is
		// --brute, which turns them off.
		useTree = !word;
		if (word && std::strcmp(word, "--brute") != 0)
		{
			std::fprintf(stderr, "mxinspect: expected --brute, not %s\n", word);
			return false;
		}
		return true;
	}

	// Runs one query against a world's own meshes and prints the hit: the shape of both
	// collision commands, which differ only in how many numbers they read and what they ask.
	template <size_t kNumbers, class FQuery>
	int QueryWorld(char** args, const char* flag, FQuery&& query)
	{
		float v[kNumbers];
		bool useTree;
		// The numbers start after the world's name in args[0]. They are checked before the world
		// is loaded, so a mistyped one ends with the usage code at once.
		if (!ParseFloats(args + 1, kNumbers, v) || !UseTree(flag, useTree))
			return kExitUsage;
		CScopedFormats formats;
		mxCWorld* world = formats.m_Worlds.Create(args[0]);
		if (!world)
			return kExitMissing;
		mxCCollisionQuery q;
		q.m_uFlags = mxCCollisionQuery::kTestWorld;
		// The query fills q while the arguments are evaluated, and PrintHit takes q by reference,
		// so it sees the finished result.
		PrintHit(q, query(q, v, world, useTree));
		formats.m_Worlds.Destroy(world);
		// A miss is a valid answer and also exits with kExitOk; only the printed "hit" tells the
		// two apart.
		return kExitOk;
	}

	int Segment(char** args, const char* flag)
	{
		// The six numbers are the start and then the end of the segment, so the count given to
		// QueryWorld must match the highest index used here, v[5].
		return QueryWorld<6>(args, flag, [](mxCCollisionQuery& q, const float* v, mxCWorld* world, bool tree) {
			return SegmentQuery(q, {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}}, world, tree);
		});
	}

	int Sphere(char** args, const char* flag)
	{
		// Three numbers for the centre and one for the radius.
		return QueryWorld<4>(args, flag, [](mxCCollisionQuery& q, const float* v, mxCWorld* world, bool tree) {
			return SphereQuery(q, mxCSphere({v[0], v[1], v[2]}, v[3]), world, tree);
		});
	}

	// The table calls functions that take only args, so these four adapt the two commands to it,
	// with null standing for no flag.
	int SegmentTree(char** args) { return Segment(args, nullptr); }
	// The flag follows the world and six numbers, at index 7; the argument count of 8 in the table
	// guarantees that it is there.
	int SegmentFlag(char** args) { return Segment(args, args[7]); }
	int SphereTree(char** args) { return Sphere(args, nullptr); }
	int SphereFlag(char** args) { return Sphere(args, args[5]); }

	// "segment" and "sphere" appear twice because an entry takes an exact number of arguments: 7
	// words after "segment" select the tree version and 8 the one with a flag. The counts must
	// stay in step with the indices read by the functions above.
	const SCommand kCommands[] = {
		{"model", "FILE", 1, Model, "loads a model as the game does and prints its nodes, meshes and bones as JSON"},
		{"anim", "FILE", 1, Animation, "loads an animation and prints its objects, frames and duration as JSON"},
		{"world", "FILE", 1, World, "loads a world and prints its zones with their portals and meshes as JSON"},
		{"segment", "WORLD X0 Y0 Z0 X1 Y1 Z1", 7, SegmentTree,
		 "first hit of the segment on the world's own meshes, through the split trees"},
		{"segment", "WORLD X0 Y0 Z0 X1 Y1 Z1 --brute", 8, SegmentFlag, "the same, testing every triangle"},
		{"sphere", "WORLD X Y Z R", 5, SphereTree, "nearest touch of the sphere on the world's own meshes"},
		{"sphere", "WORLD X Y Z R --brute", 6, SphereFlag, "the same, testing every triangle"},
	};
}

// The count follows from the array, so a new command needs only a new row. A const at namespace
// scope is normally private to its file; the extern declaration in Inspect.h is what lets other
// files link to this one.
const inspect::SCommandGroup inspect::g_FormatCommands = {kCommands, sizeof(kCommands) / sizeof(kCommands[0])};
