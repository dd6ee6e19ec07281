// mxCAnimationManager.h -- the registry of animations (reference counted) and the "MFA" loader.
#pragma once

#include "engine/mxCAnimation.h"
#include "engine/mxCRegistry.h"

#include <cstdint>

class mxCFileSystem;

class mxCAnimationManager
{
public:
	static constexpr uint32_t kHeaderSize = 14;
	static constexpr uint32_t kNameSize = 256;

	bool Init(uint32_t slotsPerBlock);
	void Shutdown();

	// The animation of that name, counted once more when it is loaded already. Without
	// data the file is read through the file system; given data is copied first.
	mxCAnimation* Create(const char* name, const void* data = nullptr, uint32_t size = 0);
	// Drops one count; the last frees the tracks. Always leaves the pointer null.
	void Destroy(mxCAnimation*& animation);
	// The parser: checks every count against the bytes there are before anything is read.
	bool Load(const char* name, mxCAnimation& animation, const uint8_t* bytes, uint32_t size);

	// The file system Create reads through; the core's by default.
	void SetFileSystem(mxCFileSystem* fileSystem) { m_pFileSystem = fileSystem; }
	mxCRegistry<mxCAnimation>& GetRegistry() { return m_Registry; }

private:
	static void Release(mxCAnimation& animation);

	mxCRegistry<mxCAnimation> m_Registry;
	mxCFileSystem*            m_pFileSystem = nullptr;
};
