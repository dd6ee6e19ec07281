// Main.cpp -- meshgen: makes the game's models, animations, worlds and textures from content/models.
//
//   meshgen preview SOURCES OUT.png [CHARACTER]     a picture of the characters from the game camera
#include "tools/meshgen/CPenguinBuilder.h"
#include "tools/meshgen/CPreview.h"

#include <cstdio>
#include <string>

namespace
{
	int Preview(const std::string& sources, const std::string& out)
	{
		CPenguinBuilder penguins;
		std::vector<SCharacterDef> defs;
		if (!penguins.LoadSkeleton(sources + "/skeleton.txt") ||
		    !CPenguinBuilder::LoadCharacters(sources + "/characters.txt", defs))
			return 1;
		CPreview view(1200, 600, SRgba::Hex(0xDDEFFF));
		view.SetCamera({0, 0.3f, 1.2f}, 9.0f, 62.0f, 0.0f, 40.0f);
		for (size_t i = 0; i < defs.size(); ++i)
		{
			CPicture colour(1, 1), normal(1, 1), specular(1, 1);
			penguins.Textures(defs[i], colour, normal, specular);
			const SModelData model = penguins.Build(defs[i]);
			std::printf("%s: %zu triangles, %zu vertices\n", defs[i].sName.c_str(), model.Meshes[0].Faces.size(),
			            model.Meshes[0].Vertices.size());
			mxCMatrix at;
			at.RotationY(i >= 4 ? 180.0f : 0.0f);
			at.SetTranslation({(float(i % 4) - 1.5f) * -1.5f, 0, i >= 4 ? 0.0f : 2.4f});
			view.DrawBindPose(model, &colour, at);
			if (i == 0)
				colour.WritePng(out + ".atlas.png");
		}
		view.Outline();
		return view.Image().WritePng(out) ? 0 : 1;
	}
}

int main(int argc, char** argv)
{
	const std::string command = argc > 1 ? argv[1] : "";
	if (command == "preview" && argc >= 4)
		return Preview(argv[2], argv[3]);
	std::fprintf(stderr, "usage: meshgen preview SOURCES OUT.png\n");
	return 2;
}
