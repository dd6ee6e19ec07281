// GameTextures.h -- the gameplay's few texture calls (search path, load, release) through the engine texture manager.
#pragma once

class mxCTexture;

namespace gametex
{
	// Replaces every search path with this ";"-separated list.
	void SetSearchPath(const char* paths);
	// A texture by file name with the manager's default options (its fallback when missing).
	mxCTexture* Load(const char* name);
	// Drops one reference and clears the pointer.
	void Release(mxCTexture*& texture);
}
