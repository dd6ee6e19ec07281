// mxCAnimationManager.cpp -- the registry of animations (reference counted) and the "MFA" loader.
#include "engine/mxCAnimationManager.h"

#include "engine/mxCCore.h"
#include "engine/mxCFileSystem.h"
#include "engine/mxCFormatReader.h"
#include "engine/mxLoadBytes.h"

#include <cstdlib>
#include <cstring>

namespace
{
	const mxSRegistryTexts kTexts = {
		"mxCAnimationManager",
		".\\mxCAnimationManager.cpp",
		" Creating animation: %s\n",
		" Destroying animation: %s\n",
		"Failed to destroy animation: %s\n",
		"Found not destroyed animation: %s, reference count %d\n",
		"Failed to create animation, no file name specified\n",
		nullptr,
	};
}

bool mxCAnimationManager::Init(uint32_t slotsPerBlock)
{
	// A file system given through SetFileSystem beforehand wins over the core's.
	if (!m_pFileSystem && mxCCore::GetInstance())
		m_pFileSystem = mxCCore::GetInstance()->GetFileSystem();
	return m_Registry.Init(kTexts, slotsPerBlock);
}

void mxCAnimationManager::Shutdown()
{
	// The registry must release its animations before the assignment below resets every member.
	// That also clears the file system, so a later Init takes the core's again.
	m_Registry.Shutdown(Release);
	*this = mxCAnimationManager();
}

void mxCAnimationManager::Release(mxCAnimation& animation)
{
	// One free is enough: the track headers and all matrices share the block that Load allocates,
	// and it starts at m_pTracks.
	std::free(animation.m_pTracks);
	animation.m_pTracks = nullptr;
}

mxCAnimation* mxCAnimationManager::Create(const char* name, const void* data, uint32_t size)
{
	return m_Registry.Create(name, ERegistryRepeat::AddReference, [&](mxCAnimation& animation) {
		uint32_t length = 0;
		uint8_t* bytes = mxLoadBytes(m_pFileSystem, name, data, size, &length);
		if (!bytes)
		{
			mxLOGCONTEXT;
			mxLogError("Failed to create animation: %s. File not found\n", name);
			return false;
		}
		const bool loaded = Load(name, animation, bytes, length);
		// Load copies what it keeps into its own block, so the file bytes can go whether or not it
		// succeeded.
		std::free(bytes);
		return loaded;
	});
}

void mxCAnimationManager::Destroy(mxCAnimation*& animation)
{
	m_Registry.Destroy(animation, Release);
}

bool mxCAnimationManager::Load(const char* name, mxCAnimation& animation, const uint8_t* bytes, uint32_t size)
{
	// The fourth byte compared is the terminating zero of "MFA"; the size test first keeps the
	// comparison inside the buffer.
	if (size < 4 || std::memcmp(bytes, "MFA", 4) != 0)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create animation: %s. Wrong identifier\n", name);
		return false;
	}
	mxCFormatReader reader(bytes, size);
	reader.Skip(1, 4);
	const uint16_t version = reader.U16();
	if (!reader.Ok() || version != 1)
	{
		mxLOGCONTEXT;
		if (!reader.Ok())
			mxLogError("Failed to create animation: %s. Corrupt file: the header is cut short\n", name);
		else
			mxLogError("Failed to create animation: %s. Wrong version\n", name);
		return false;
	}
	const uint32_t objects = reader.U32();
	const uint32_t frames = reader.U32();
	// Each object needs its name plus one matrix per frame, and the file must hold them all before
	// anything is allocated, so a damaged count cannot ask for more matrices than the file has.
	// Refusing zero frames also keeps frames - 1 below from wrapping around.
	const char* why = nullptr;
	if (!reader.Ok())
		why = "the header is cut short";
	else if (objects == 0)
		why = "it animates no objects";
	else if (frames == 0)
		why = "it has no frames";
	else if (!reader.Has(objects, kNameSize + uint64_t(frames) * sizeof(mxCMatrix)))
		why = "its tracks run past the end of the file";
	if (why)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create animation: %s. Corrupt file: %s\n", name, why);
		return false;
	}

	const size_t trackBytes = sizeof(mxSTrack) * size_t(objects);
	const size_t matrixBytes = sizeof(mxCMatrix) * size_t(frames) * objects;
	auto* block = static_cast<uint8_t*>(std::calloc(1, trackBytes + matrixBytes));
	if (!block)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create animation: %s. Out of memory for %u objects of %u frames\n", name, objects, frames);
		return false;
	}
	// The record is first touched here, after the last failure exit, so a failed Load leaves it as
	// it was.
	animation.m_pTracks = reinterpret_cast<mxSTrack*>(block);
	auto* matrices = reinterpret_cast<mxCMatrix*>(block + trackBytes);
	for (uint32_t i = 0; i < objects; ++i)
	{
		// The file alternates name and matrices per object, while memory keeps all headers first.
		// Track i starts at matrix i * frames: with 25 frames, track 2 starts at matrix 50.
		mxSTrack& track = animation.m_pTracks[i];
		reader.Name(track.szName);
		track.pMatrices = matrices + size_t(i) * frames;
		reader.Read(track.pMatrices, sizeof(mxCMatrix) * size_t(frames));
	}
	animation.m_uObjectCount = objects;
	animation.m_uFrameCount = frames;
	// Time runs between frames, so 25 frames span 24 steps, or one second, and a single frame
	// lasts 0.
	animation.m_fDuration = static_cast<float>(frames - 1) * mxCAnimation::kSecondsPerFrame;
	return true;
}
