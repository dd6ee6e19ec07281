// mxCAnimationWriter.h -- writes animation files ("MFA"): one local matrix per node and frame, 24 frames a second.
//
//   mxCAnimationWriter anim(25);                 // 25 frames: one second
//   uint32_t body = anim.AddObject("body");      // objects in the node order of the model
//   anim.SetFrame(body, 12, someLocalMatrix);    // frames not set keep the identity
//   anim.WriteFile("data/penguin_walk.mfa");
//
// The object count must equal the node count of the models it plays on, and each object
// carries the name of the node it drives.
#pragma once

#include "engine/mxCMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

class mxCAnimationWriter
{
public:
	explicit mxCAnimationWriter(uint32_t frameCount) : m_uFrameCount(frameCount) {}

	// Every frame of a new object starts as the identity.
	uint32_t AddObject(const std::string& name);
	void SetFrame(uint32_t object, uint32_t frame, const mxCMatrix& local);
	// Every frame of the object to the same matrix (a node that does not move).
	void SetAllFrames(uint32_t object, const mxCMatrix& local);
	uint32_t GetObjectCount() const { return uint32_t(m_Objects.size()); }
	uint32_t GetFrameCount() const { return m_uFrameCount; }

	std::vector<uint8_t> Write() const;
	bool WriteFile(const char* path) const;

private:
	struct SObject
	{
		std::string            sName;
		std::vector<mxCMatrix> Frames;
	};
	uint32_t             m_uFrameCount;
	std::vector<SObject> m_Objects;
};
