// CContentWriter.h -- hands meshgen's in-memory content to the engine's own MFM, MFA and MFW writers.
#pragma once

#include "tools/meshgen/ContentTypes.h"

#include <string>

class CContentWriter
{
public:
	// Each writes one file (creating its folder) and says on stderr why when it cannot.
	static bool WriteModel(const std::string& path, const SModelData& model);
	static bool WriteAnimation(const std::string& path, const SAnimationData& animation);
	static bool WriteWorld(const std::string& path, const SWorldData& world);
};
