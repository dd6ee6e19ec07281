// CContentWriter.cpp -- the bridge from meshgen's content to the engine's format writers.
#include "tools/meshgen/CContentWriter.h"

#include <cstdio>

bool CContentWriter::WriteModel(const std::string& path, const SModelData&)
{
	std::fprintf(stderr, "meshgen: %s: the engine's model writer is not in this build yet\n", path.c_str());
	return false;
}

bool CContentWriter::WriteAnimation(const std::string& path, const SAnimationData&)
{
	std::fprintf(stderr, "meshgen: %s: the engine's animation writer is not in this build yet\n", path.c_str());
	return false;
}

bool CContentWriter::WriteWorld(const std::string& path, const SWorldData&)
{
	std::fprintf(stderr, "meshgen: %s: the engine's world writer is not in this build yet\n", path.c_str());
	return false;
}
