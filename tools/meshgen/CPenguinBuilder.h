// CPenguinBuilder.h -- the penguin characters: shared skeleton, skinned body, accessories and their textures.
#pragma once

#include "tools/meshgen/CPicture.h"
#include "tools/meshgen/CShapeBuilder.h"
#include "tools/meshgen/ContentTypes.h"

#include <string>
#include <vector>

struct SCharacterDef
{
	std::string           sFolder, sName, sAccessory, sDance;
	uint32_t              uBack = 0x202020, uBelly = 0xFFFFFF;
	std::vector<uint32_t> AccessoryColours;
};

class CPenguinBuilder
{
public:
	static constexpr int kAtlas = 512;       // texture edge in texels
	static constexpr int kBodyRows = 320;    // texel rows of the body region at the top of the atlas

	bool LoadSkeleton(const std::string& path);
	static bool LoadCharacters(const std::string& path, std::vector<SCharacterDef>& out);
	const SModelData& Skeleton() const { return m_Skeleton; }

	// The character's model: one skinned mesh, one material naming the three textures.
	SModelData Build(const SCharacterDef& def) const;
	// Colour (opaque), normal and specular maps of the atlas the model's coordinates use.
	void Textures(const SCharacterDef& def, CPicture& colour, CPicture& normal, CPicture& specular) const;
	static std::string TextureName(const SCharacterDef& def, const char* kind);

	// Body shape: signed distance in model space (negative inside).
	static float BodyDistance(const mxCVector3& p);
	// The body surface point for atlas coordinates u (0 at the back, 0.5 at the front) and v
	// (0 at the crown, 1 under the body).
	static CShapeBuilder::SSample BodySample(float u, float v);

private:
	uint8_t Bone(const char* name) const;
	SUvRect Swatch(int index) const;
	void    AddAccessory(const SCharacterDef& def, SPartGeometry& out) const;

	SModelData m_Skeleton;
};
