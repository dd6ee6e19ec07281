// mxCAnimation.h -- a loaded animation: one local matrix per node and frame, sampled at 24 frames a second.
//
// The record is the animation manager's registry slot (reference counted). One block holds
// the track headers followed by every track's matrices.
#pragma once

#include "engine/mxCMatrix.h"

#include <cstdint>

struct mxSTrack
{
	mxCMatrix* pMatrices;  // frame count entries
	char       szName[256];
};

class mxCAnimation
{
public:
	static constexpr float kFramesPerSecond = 24.0f;
	static constexpr float kSecondsPerFrame = 0.041666668f;

	const mxCMatrix& GetFrame(uint32_t object, uint32_t frame) const { return m_pTracks[object].pMatrices[frame]; }
	uint32_t GetObjectCount() const { return m_uObjectCount; }
	uint32_t GetFrameCount() const { return m_uFrameCount; }
	float GetDuration() const { return m_fDuration; }
	const char* GetName() const { return m_szName; }
	const char* GetTrackName(uint32_t object) const { return object < m_uObjectCount ? m_pTracks[object].szName : ""; }

	char      m_szName[256];
	int       m_iRefCount;
	mxSTrack* m_pTracks;
	float     m_fDuration;  // (frames − 1) / 24
	uint32_t  m_uObjectCount;
	uint32_t  m_uFrameCount;
};
