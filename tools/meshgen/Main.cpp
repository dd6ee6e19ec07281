// Main.cpp -- meshgen: makes the game's models, animations, worlds and textures from content/models.
//
//   meshgen character SOURCES FOLDER ARCHIVE_DIR PLAIN_DIR
//       ARCHIVE_DIR/players/FOLDER/{model.mfm, victory.mfa, textures/*.tga}
//       PLAIN_DIR/players/FOLDER/portrait.tga (the game loads portraits by a "./" path,
//       which only plain files answer)
//   meshgen global SOURCES ARCHIVE_DIR      ARCHIVE_DIR/players/global/*.mfa
//   meshgen props SOURCES ARCHIVE_DIR       models/, animations/ and textures/ of the props
//   meshgen world SOURCES ARCHIVE_DIR       worlds/world.mfw, worlds/world_collision.mfw, worlds/textures/
//   meshgen players SOURCES OUT.xml         the character list the game reads
//   meshgen pack OUT.zip DIR                every file under DIR as a deflated member
//   meshgen preview SOURCES OUT.png [ANIMATION TIME]   the characters seen from the game camera
#include "tools/meshgen/CContentWriter.h"
#include "tools/meshgen/CPenguinBuilder.h"
#include "tools/meshgen/CPoseAnimator.h"
#include "tools/meshgen/CPreview.h"
#include "tools/meshgen/CPropBuilder.h"
#include "tools/meshgen/CWorldBuilder.h"
#include "tools/meshgen/CZipPacker.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	// The animations every character shares, in the game's order.
	const char* const kGlobalAnimations[] = {"idle", "walk", "kick", "idle_egg", "walk_egg", "air", "loss"};
	// Base names shared by input and output: Props reads poses/NAME.pose and writes
	// animations/NAME.mfa, so renaming one here changes both paths.
	const char* const kFishAnimations[] = {"fish_swim", "fish_sprattel_negativ", "fish_sprattel_positiv"};

	// The folder a file goes in; false (with a message) when it cannot be made.
	bool MakeParent(const fs::path& file)
	{
		// The error code form reports failure without throwing. Its return value is no use here,
		// being false for a folder that already exists, so ec is what gets tested; a bare file
		// name has no parent, leaves ec clear and counts as success.
		std::error_code ec;
		if (!file.parent_path().empty())
			fs::create_directories(file.parent_path(), ec);
		if (ec)
			std::fprintf(stderr, "meshgen: cannot make the folder of %s\n", file.string().c_str());
		return !ec;
	}

	// Makes the folder itself, so callers may name one that does not exist yet. Either way of
	// failing has printed its message by the time false comes back.
	bool WriteTexture(const fs::path& dir, const STextureFile& t)
	{
		if (!MakeParent(dir / t.sName))
			return false;
		if (t.Picture.WriteTga((dir / t.sName).string(), t.bAlpha))
			return true;
		std::fprintf(stderr, "meshgen: cannot write %s\n", (dir / t.sName).string().c_str());
		return false;
	}

	// The skeleton must be the one of the model that will play the animation, since tracks follow
	// the model's node order. A pose that fails to load stops the chain before anything is
	// written.
	bool Animation(const std::string& pose, const SModelData& skeleton, const fs::path& out)
	{
		CPoseAnimator animator;
		return animator.Load(pose, skeleton) && CContentWriter::WriteAnimation(out.string(), animator.Sample());
	}

	// Both files are needed: defs is not read when the skeleton fails, so callers must not use
	// either object after false.
	bool LoadPenguins(const std::string& sources, CPenguinBuilder& penguins, std::vector<SCharacterDef>& defs)
	{
		return penguins.LoadSkeleton(sources + "/skeleton.txt") &&
		       CPenguinBuilder::LoadCharacters(sources + "/characters.txt", defs);
	}

	// The character seen from in front and a little above, on a clear background.
	CPicture Portrait(const CPenguinBuilder& penguins, const SCharacterDef& def, const CPicture& colour)
	{
		// The zero alpha of the background lets PreviewPortraits lay the picture over its own
		// backdrop. That function also counts on 256 by 256 pixels, so change the size in both
		// places.
		CPreview view(256, 256, {0, 0, 0, 0});
		view.SetCamera({0, 0.72f, 0}, 5.1f, 16.0f, 200.0f, 22.0f);
		mxCMatrix at = mxCMatrix::Identity();
		view.DrawBindPose(penguins.Build(def), &colour, at);
		view.Outline();
		return view.Image();
	}

	// Writes everything for the first character whose folder matches and returns the exit code. An
	// unknown folder is reported and gives 1, like a failed write.
	int Character(const std::string& sources, const std::string& folder, const fs::path& archive, const fs::path& plain)
	{
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!LoadPenguins(sources, penguins, defs))
			return 1;
		for (const SCharacterDef& def : defs)
		{
			if (def.sFolder != folder)
				continue;
			const fs::path dir = archive / "players" / folder;
			CPicture colour(1, 1), normal(1, 1), specular(1, 1);
			// Has to come before the writes below: the colour picture goes both to the diffuse
			// file and onto the model in the portrait.
			penguins.Textures(def, colour, normal, specular);
			// The chain stops at the first failure and leaves the files already written in place,
			// so an exit code of 1 can go with a partly filled folder.
			bool ok = CContentWriter::WriteModel((dir / "model.mfm").string(), penguins.Build(def)) &&
			          Animation(sources + "/poses/" + def.sDance, penguins.Skeleton(), dir / "victory.mfa") &&
			          WriteTexture(dir / "textures", {CPenguinBuilder::TextureName(def, "diffuse"), colour, false}) &&
			          WriteTexture(dir / "textures", {CPenguinBuilder::TextureName(def, "normal"), normal, false}) &&
			          WriteTexture(dir / "textures", {CPenguinBuilder::TextureName(def, "specular"), specular, false}) &&
			          WriteTexture(plain / "players" / folder, {"portrait.tga", Portrait(penguins, def, colour), true});
			return ok ? 0 : 1;
		}
		std::fprintf(stderr, "meshgen: no character %s in %s/characters.txt\n", folder.c_str(), sources.c_str());
		return 1;
	}

	int Global(const std::string& sources, const fs::path& archive)
	{
		CPenguinBuilder penguins;
		if (!penguins.LoadSkeleton(sources + "/skeleton.txt"))
			return 1;
		// Stops at the first animation that fails; those before it in the list stay written.
		for (const char* name : kGlobalAnimations)
			if (!Animation(sources + "/poses/" + name + ".pose", penguins.Skeleton(),
			               archive / "players" / "global" / (std::string(name) + ".mfa")))
				return 1;
		return 0;
	}

	// All models share one models/textures folder, so two props whose textures have the same name
	// would write the same file.
	bool Model(const fs::path& archive, const char* name, const SBuiltModel& built)
	{
		if (!CContentWriter::WriteModel((archive / "models" / (std::string(name) + ".mfm")).string(), built.Model))
			return false;
		for (const STextureFile& t : built.Textures)
			if (!WriteTexture(archive / "models" / "textures", t))
				return false;
		return true;
	}

	int Props(const std::string& sources, const fs::path& archive)
	{
		// The penguin builder serves here only as a reader of skeletons. The one fish skeleton
		// goes to both the fish model and its animations, which keeps their node orders alike.
		CPenguinBuilder fish;
		if (!fish.LoadSkeleton(sources + "/fish_skeleton.txt"))
			return 1;
		bool ok = Model(archive, "egg", CPropBuilder::Egg()) && Model(archive, "nest", CPropBuilder::Nest()) &&
		          Model(archive, "fish", CPropBuilder::Fish(fish.Skeleton())) &&
		          Model(archive, "skydome", CPropBuilder::Skydome()) && Model(archive, "water", CPropBuilder::Water());
		// Once ok is false the && skips the call, so the loops below run on without writing and
		// the first failure decides the exit code.
		for (const char* name : kFishAnimations)
			ok = ok && Animation(sources + "/poses/" + name + ".pose", fish.Skeleton(),
			                     archive / "animations" / (std::string(name) + ".mfa"));
		for (const STextureFile& t : CPropBuilder::PlayerTextures())
			ok = ok && WriteTexture(archive / "textures", t);
		return ok ? 0 : 1;
	}

	int World(const std::string& sources, const fs::path& archive)
	{
		CWorldBuilder floe;
		if (!floe.Load(sources + "/world.txt"))
			return 1;
		// Filled by Visual during the write of the visual world, so the loop over it must stay
		// after that call.
		std::vector<STextureFile> textures;
		// The collision world is a file of its own and is attempted only when the visual one was
		// written.
		bool ok = CContentWriter::WriteWorld((archive / "worlds" / "world.mfw").string(), floe.Visual(textures)) &&
		          CContentWriter::WriteWorld((archive / "worlds" / "world_collision.mfw").string(), floe.Collision());
		for (const STextureFile& t : textures)
			ok = ok && WriteTexture(archive / "worlds" / "textures", t);
		return ok ? 0 : 1;
	}

	int Players(const std::string& sources, const fs::path& out)
	{
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!LoadPenguins(sources, penguins, defs))
			return 1;
		if (!MakeParent(out))
			return 1;
		// Truncation matters when the new list is shorter than the old one, as the tail of the old
		// file would otherwise remain.
		std::ofstream xml(out, std::ios::trunc);
		xml << "<?xml version=\"1.0\" ?>\n";
		xml << "<!-- The playable characters, in the order of the character select. Made by meshgen. -->\n";
		xml << "<players basedirectory=\"players/\">\n";
		for (const SCharacterDef& d : defs)
			xml << "    <player name=\"" << d.sName << "\" source=\"" << d.sFolder << "\" />\n";
		xml << "</players>\n";
		// A failed open leaves the stream in its fail state and the later output does nothing, so
		// this one test catches it; no message is printed.
		return xml ? 0 : 1;
	}

	int Pack(const fs::path& zip, const fs::path& dir)
	{
		CZipPacker packer;
		// The tree is gathered before the folder of the zip is made, so a tree that cannot be read
		// leaves nothing new on disk.
		if (!packer.AddTree(dir.string()))
			return 1;
		if (!MakeParent(zip))
			return 1;
		if (packer.Write(zip.string()))
			return 0;
		std::fprintf(stderr, "meshgen: cannot write %s\n", zip.string().c_str());
		return 1;
	}

	// Draws every material of a mesh with its own colour map, looked up by name.
	void DrawMesh(CPreview& view, const SMesh& mesh, const std::vector<STextureFile>& textures, const mxCMatrix& at)
	{
		// Running starts of the current material's share. They work because the materials
		// partition the vertices and faces in order, as AddPart lays them down.
		uint32_t firstVertex = 0, firstFace = 0;
		for (const SMaterial& m : mesh.Materials)
		{
			SModelData one;
			// The preview draws whole models, so each material is wrapped in a model of one
			// identity node. The part keeps the default node 0, which matches it; the node of the
			// original mesh is not applied, and the at matrix alone places the part.
			one.Nodes.push_back({"Root", 0xFFFFFFFF, mxCMatrix::Identity()});
			SMesh part;
			part.Vertices.assign(mesh.Vertices.begin() + firstVertex, mesh.Vertices.begin() + firstVertex + m.uVertexCount);
			// Undoes the shift made by AddPart, because the part has its own vertex list: with
			// firstVertex 24, face {24, 25, 26} becomes {0, 1, 2}.
			for (uint32_t f = firstFace; f < firstFace + m.uTriangleCount; ++f)
				part.Faces.push_back({mesh.Faces[f][0] - firstVertex, mesh.Faces[f][1] - firstVertex, mesh.Faces[f][2] - firstVertex});
			one.Meshes.push_back(part);
			// Stays null when no texture carries the name of the material's colour map; with
			// duplicate names the last one is taken.
			const CPicture* picture = nullptr;
			for (const STextureFile& t : textures)
				if (t.sName == m.sColourMap)
					picture = &t.Picture;
			view.Draw(one, {mxCMatrix::Identity()}, picture, at);
			firstVertex += m.uVertexCount;
			firstFace += m.uTriangleCount;
		}
	}

	// The floe with a few props and penguins on it, as a round shows it.
	int PreviewWorld(const std::string& sources, const std::string& out)
	{
		CWorldBuilder floe;
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!floe.Load(sources + "/world.txt") || !LoadPenguins(sources, penguins, defs))
			return 1;
		std::vector<STextureFile> textures;
		// Visual also fills the textures that DrawMesh searches below, so it must run first.
		const SWorldData world = floe.Visual(textures);
		CPreview view(1280, 800, SRgba::Hex(0x1E5A8C));
		view.SetCamera({0, 0, 2.0f}, 36.0f, 62.5f, 0.0f, 60.0f);
		for (const SZone& z : world.Zones)
			for (const SMesh& m : z.Meshes)
				DrawMesh(view, m, textures, mxCMatrix::Identity());
		const SBuiltModel nest = CPropBuilder::Nest(), egg = CPropBuilder::Egg();
		// Sets out four nests with a penguin before each, at 45, 135, 225 and 315 degrees. The
		// first four characters are used, so characters.txt must list at least four.
		for (int i = 0; i < 4; ++i)
		{
			const float a = 45.0f + 90.0f * i;
			mxCMatrix at;
			at.RotationY(a + 180.0f);
			// RotationY takes degrees but std::sin and std::cos take radians, hence the factor
			// 0.0174533. At 45 degrees the nest lands at about (6.72, 0, 6.72), which is 9.5 from
			// the middle.
			at.SetTranslation({9.5f * std::sin(a * 0.0174533f), 0, 9.5f * std::cos(a * 0.0174533f)});
			DrawMesh(view, nest.Model.Meshes[0], nest.Textures, at);
			// The nests hold 3, 6, 9 and 12 eggs, so each fill can be seen. Node e of the nest
			// model gives the place of egg e, which means the nest needs at least 12 nodes. The
			// product applies the place in the nest first, then the place of the nest on the floe.
			for (int e = 0; e < 3 + 3 * i; ++e)
				DrawMesh(view, egg.Model.Meshes[0], egg.Textures, nest.Model.BindWorld(uint32_t(e)) * at);
			CPicture colour(1, 1), normal(1, 1), specular(1, 1);
			penguins.Textures(defs[i], colour, normal, specular);
			at.RotationY(a + 180.0f);
			// The same bearing as the nest but 2 units nearer the middle, so the penguin stands
			// just inside it.
			at.SetTranslation({7.5f * std::sin(a * 0.0174533f), 0, 7.5f * std::cos(a * 0.0174533f)});
			view.DrawBindPose(penguins.Build(defs[i]), &colour, at);
		}
		CPenguinBuilder fishBones;
		fishBones.LoadSkeleton(sources + "/fish_skeleton.txt");
		const SBuiltModel fish = CPropBuilder::Fish(fishBones.Skeleton());
		mxCMatrix at;
		at.RotationY(60);
		at.SetTranslation({1.0f, 0, 0.5f});
		view.DrawBindPose(fish.Model, &fish.Textures[0].Picture, at);
		view.Outline();
		return view.Image().WritePng(out) ? 0 : 1;
	}

	// A full nest, a loose egg and the fish, close up from the game camera's angle.
	int PreviewProps(const std::string& sources, const std::string& out)
	{
		CPenguinBuilder fishBones;
		if (!fishBones.LoadSkeleton(sources + "/fish_skeleton.txt"))
			return 1;
		CPreview view(900, 600, SRgba::Hex(0xDDEFFF));
		view.SetCamera({0, 0.4f, 0}, 7.0f, 62.0f, 0.0f, 40.0f);
		const SBuiltModel nest = CPropBuilder::Nest(), egg = CPropBuilder::Egg();
		const SBuiltModel fish = CPropBuilder::Fish(fishBones.Skeleton());
		mxCMatrix at = mxCMatrix::Identity();
		at.SetTranslation({0.8f, 0, 0});
		DrawMesh(view, nest.Model.Meshes[0], nest.Textures, at);
		// One egg per place: the first kNestEggs nodes of the nest model must be the egg places,
		// in the same order PreviewWorld relies on.
		for (uint32_t e = 0; e < uint32_t(CPropBuilder::kNestEggs); ++e)
			DrawMesh(view, egg.Model.Meshes[0], egg.Textures, nest.Model.BindWorld(e) * at);
		// A loose egg as the game lays it: on its side, lifted by its radius.
		mxCMatrix lying;
		lying.RotationZ(90);
		lying.SetTranslation({-1.4f, CPropBuilder::kEggRadius, 0.8f});
		DrawMesh(view, egg.Model.Meshes[0], egg.Textures, lying);
		// The matrix of the nest is used again for the fish, so both its rotation and its
		// translation have to be set anew.
		at.RotationY(-60);
		at.SetTranslation({-1.5f, 0, -0.6f});
		view.DrawBindPose(fish.Model, &fish.Textures[0].Picture, at);
		view.Outline();
		return view.Image().WritePng(out) ? 0 : 1;
	}

	// All portraits side by side on a dark backdrop.
	int PreviewPortraits(const std::string& sources, const std::string& out)
	{
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!LoadPenguins(sources, penguins, defs))
			return 1;
		// One 256 pixel column per character, so eight characters make a sheet of 2048 by 256.
		CPicture sheet(256 * int(defs.size()), 256, SRgba::Hex(0x303A5A));
		for (size_t i = 0; i < defs.size(); ++i)
		{
			CPicture colour(1, 1), normal(1, 1), specular(1, 1);
			penguins.Textures(defs[i], colour, normal, specular);
			const CPicture p = Portrait(penguins, defs[i], colour);
			for (int y = 0; y < 256; ++y)
				for (int x = 0; x < 256; ++x)
				{
					SRgba& d = sheet.At(int(i) * 256 + x, y);
					// Blends by the portrait's own alpha: 0 keeps the backdrop, 1 takes the
					// portrait, and 0.25 on a soft edge takes a quarter of it.
					d = d.Lerp(p.At(x, y), p.At(x, y).a);
					// Set after the blend, which may have changed it, so that the sheet is opaque
					// throughout.
					d.a = 1;
				}
		}
		return sheet.WritePng(out) ? 0 : 1;
	}

	int Preview(const std::string& sources, const std::string& out, const std::string& animation, float time)
	{
		// These three words choose a scene and are tested before anything is loaded, so a pose
		// file with one of these names cannot be previewed.
		if (animation == "world")
			return PreviewWorld(sources, out);
		if (animation == "portraits")
			return PreviewPortraits(sources, out);
		if (animation == "props")
			return PreviewProps(sources, out);
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!LoadPenguins(sources, penguins, defs))
			return 1;
		CPoseAnimator animator;
		// With no animation named, or one that does not load, the picture is still made, showing
		// the bind pose; the time is then ignored.
		const bool posed = !animation.empty() &&
		                   animator.Load(sources + "/poses/" + animation + ".pose", penguins.Skeleton());
		CPreview view(1200, 600, SRgba::Hex(0xDDEFFF));
		view.SetCamera({0, 0.3f, 1.2f}, 9.0f, 62.0f, 0.0f, 40.0f);
		// A copy, because the model returned by Egg is gone at the end of this statement and the
		// drawing below needs a pointer that stays valid.
		CPicture egg = CPropBuilder::Egg().Textures[0].Picture;
		const SBuiltModel eggModel = CPropBuilder::Egg();
		for (size_t i = 0; i < defs.size(); ++i)
		{
			CPicture colour(1, 1), normal(1, 1), specular(1, 1);
			penguins.Textures(defs[i], colour, normal, specular);
			const SModelData model = penguins.Build(defs[i]);
			mxCMatrix at;
			// Lays the characters out in two rows of four, the second turned by half a turn. Index
			// 0 stands at x 2.25, z 2.4 and index 5 at x 0.75, z 0. There are eight places: index
			// 8 would fall on that of index 4.
			at.RotationY(i >= 4 ? 180.0f : 0.0f);
			at.SetTranslation({(float(i % 4) - 1.5f) * -1.5f, 0, i >= 4 ? 0.0f : 2.4f});
			if (!posed)
			{
				view.DrawBindPose(model, &colour, at);
				continue;
			}
			// One matrix per node in the order of the skeleton, so the model must list its nodes
			// in that same order; the lookup of R_Hand below depends on it too.
			const std::vector<mxCMatrix> worlds = animator.WorldsAt(time);
			view.Draw(model, worlds, &colour, at);
			// Goes by the name alone, so idle_egg and walk_egg both get an egg in the hand.
			if (animation.find("egg") != std::string::npos)
			{
				// The egg as the game hangs it from R_Hand: Rz(200) then Rx(-20), pre-multiplied.
				mxCMatrix local = mxCMatrix::Identity();
				local.RotationZ(200, mxECombine::PreMultiply);
				local.RotationX(-20, mxECombine::PreMultiply);
				// Read from left to right: the egg's own turn, then the posed hand, then the place
				// of the character. FindNode's result is used directly as an index, so the model
				// must have a node called R_Hand.
				view.DrawBindPose(eggModel.Model, &egg, local * worlds[model.FindNode("R_Hand")] * at);
			}
		}
		view.Outline();
		return view.Image().WritePng(out) ? 0 : 1;
	}
}

// Commands return 0 when done and 1 when something failed, while 2 means the command line did not
// fit. argc counts the program's name, so the four arguments of "character" make 6.
int main(int argc, char** argv)
{
	const std::string command = argc > 1 ? argv[1] : "";
	if (command == "character" && argc == 6)
		return Character(argv[2], argv[3], argv[4], argv[5]);
	if (command == "global" && argc == 4)
		return Global(argv[2], argv[3]);
	if (command == "props" && argc == 4)
		return Props(argv[2], argv[3]);
	if (command == "world" && argc == 4)
		return World(argv[2], argv[3]);
	if (command == "players" && argc == 4)
		return Players(argv[2], argv[3]);
	if (command == "pack" && argc == 4)
		return Pack(argv[2], argv[3]);
	// The only command with optional arguments. Without an animation name it shows the bind pose,
	// and a time that does not start with a number is read as 0.
	if (command == "preview" && argc >= 4)
		return Preview(argv[2], argv[3], argc > 4 ? argv[4] : "", argc > 5 ? std::strtof(argv[5], nullptr) : 0.0f);
	std::fprintf(stderr, "usage: meshgen character|global|props|world|players|pack|preview ... (see Main.cpp)\n");
	return 2;
}
