// GameTextures.cpp -- the gameplay's few texture calls (search path, load, release) through the engine texture manager.
#include "game/GameTextures.h"

#include "engine/mxCCore.h"
#include "engine/mxCTextureManager.h"

namespace
{
	mxCTextureManager* Textures()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core ? core->GetTextureManager() : nullptr;
	}
}

namespace gametex
{
	void SetSearchPath(const char* paths)
	{
		if (mxCTextureManager* textures = Textures())
			textures->SetPath("%s", paths);
	}
	mxCTexture* Load(const char* name)
	{
		mxCTextureManager* textures = Textures();
		return textures ? textures->Create(name) : nullptr;
	}
	void Release(mxCTexture*& texture)
	{
		if (mxCTextureManager* textures = Textures())
			textures->Destroy(texture);
		texture = nullptr;
	}
}
