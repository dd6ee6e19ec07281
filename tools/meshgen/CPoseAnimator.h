// CPoseAnimator.h -- turns a pose file (key poses of the shared skeleton) into sampled animation frames.
//
// A pose file:
//   length SECONDS          playing time; frames are sampled at 24 per second, both ends included
//   loop                    the animation repeats: a key at the length equal to the first is implied
//   linear                  straight blends between keys (default: smooth curves through the keys)
//   key TIME [same TIME2]   starts a key pose, optionally a copy of an earlier key
//     NODE [rot X Y Z] [move X Y Z] [scale X Y Z] [upright]
// rot turns the node in its own frame (degrees: x leans forward, y turns left, z leans to the
// right side), move shifts it, scale stretches it; nodes a key leaves out rest in the bind
// pose. upright keeps a node's orientation in the model as in the bind pose whatever its
// parents do (the hand that holds the egg).
#pragma once

#include "tools/meshgen/ContentTypes.h"

#include <map>
#include <string>
#include <vector>

class CPoseAnimator
{
public:
	static constexpr float kFramesPerSecond = 24.0f;

	bool Load(const std::string& path, const SModelData& skeleton);
	SAnimationData Sample() const;
	// Model-space matrices of every node at a time (for previews and tests).
	std::vector<mxCMatrix> WorldsAt(float seconds) const;
	float Length() const { return m_fLength; }

private:
	struct SChannels
	{
		float v[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};  // rot xyz, move xyz, scale xyz
	};
	struct SKey
	{
		float                  fTime = 0;
		std::vector<SChannels> Nodes;
	};
	std::vector<mxCMatrix> LocalsAt(float seconds) const;

	const SModelData*  m_pSkeleton = nullptr;
	std::vector<SKey>  m_Keys;
	std::vector<bool>  m_Upright;
	float              m_fLength = 0;
	bool               m_bLoop = false, m_bLinear = false;
	mutable std::vector<mxCMatrix> m_LastLocals;  // the locals of the last WorldsAt, upright nodes resolved
};
