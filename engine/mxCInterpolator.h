// mxCInterpolator.h -- plays one animation: a play time, the pose it samples, blending and the end callback.
//
// Owned by the game object that plays it (zero-filled at construction); it must not
// outlive its animation. Only the objects first … last of the pose are ever written.
#pragma once

#include "engine/mxCMatrix.h"

#include <cstdint>

class mxCAnimation;
class mxCInterpolator;

// Called when the play time leaves the animation; false holds the time at that end,
// true lets it wrap round (and the callback is called again at the next wrap).
using mxFAnimationEnd = bool (*)(mxCInterpolator* interpolator, uint32_t userValue);

class mxCInterpolator
{
public:
	// Clamps first to [0, O − 1] and last to [first, O − 1], allocates the pose and samples
	// time 0. False (with a message) without an animation or memory.
	bool Init(mxCAnimation* animation, uint32_t firstObject, uint32_t lastObject);
	void Shutdown();

	void SetCallback(mxFAnimationEnd callback, uint32_t userValue)
	{
		m_pfnCallback = callback;
		m_uUserValue = userValue;
	}
	// Advances the time (wrapping or stopping at the ends) and samples the pose, between
	// frames when interpolate is set.
	void Update(float delta, bool interpolate, bool orthonormalize);
	// Time from the start, as though played from there.
	void SetTime(float time, bool interpolate, bool orthonormalize);
	// Another animation for the same skeleton; from time 0. Refused with a message otherwise.
	bool SetAnimation(mxCAnimation* animation);
	// Takes the other's animation, range, callback and time. Refused unless both drive the
	// same objects of the same skeleton.
	bool Copy(const mxCInterpolator& other);
	// pose := lerp(a, b, weight) where both drive an object, the one that drives it
	// otherwise; the time is not touched.
	bool Blend(const mxCInterpolator& a, const mxCInterpolator& b, float weight, bool orthonormalize);

	const mxCMatrix* GetMatrices() const { return m_pMatrices; }
	const mxCMatrix& GetMatrix(uint32_t object) const { return m_pMatrices[object]; }
	uint32_t GetFirstObject() const { return m_uFirstObject; }
	uint32_t GetLastObject() const { return m_uLastObject; }
	uint32_t GetCurrentFrame() const { return m_uCurrentFrame; }
	float GetTime() const { return m_fTime; }
	mxCAnimation* GetAnimation() const { return m_pAnimation; }

private:
	const char* AnimationName() const;
	uint32_t ObjectCount() const;
	bool Drives(uint32_t object) const { return m_pAnimation && object >= m_uFirstObject && object <= m_uLastObject; }

	mxFAnimationEnd m_pfnCallback = nullptr;
	uint32_t        m_uUserValue = 0;
	mxCAnimation*   m_pAnimation = nullptr;
	mxCMatrix*      m_pMatrices = nullptr;
	uint32_t        m_uMatrixCount = 0;
	float           m_fTime = 0.0f;
	uint32_t        m_uFirstObject = 0;
	uint32_t        m_uLastObject = 0;
	uint32_t        m_uPreviousFrame = 0;
	uint32_t        m_uCurrentFrame = 0;
};
