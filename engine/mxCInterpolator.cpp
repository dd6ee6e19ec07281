// mxCInterpolator.cpp -- plays one animation: a play time, the pose it samples, blending and the end callback.
#include "engine/mxCInterpolator.h"

#include "engine/mxCAnimation.h"
#include "engine/mxLog.h"

#include <cmath>
#include <cstdlib>

namespace
{
	// More wraps than this in one update (a huge delta) are taken in one step, so a
	// frame never spends its time calling back.
	constexpr int kMaxWraps = 1024;
}

// Falls back to an empty string without an animation, so the error messages below can pass the
// result straight to %s.
const char* mxCInterpolator::AnimationName() const
{
	return m_pAnimation ? m_pAnimation->m_szName : "";
}

// Counts 0 without an animation. SetAnimation, Copy and Blend compare these counts because the
// pose array is sized once, in Init.
uint32_t mxCInterpolator::ObjectCount() const
{
	return m_pAnimation ? m_pAnimation->m_uObjectCount : 0;
}

// Any earlier state is dropped first, including the callback, so SetCallback has to come after
// Init. A failed Init leaves the object empty, and Update and SetTime then do nothing.
bool mxCInterpolator::Init(mxCAnimation* animation, uint32_t firstObject, uint32_t lastObject)
{
	Shutdown();
	if (!animation || animation->m_uObjectCount == 0 || animation->m_uFrameCount == 0)
	{
		mxLOGCONTEXT;
		mxLogError("Could not init Interpolator: no animation with objects and frames given\n");
		return false;
	}
	const uint32_t count = animation->m_uObjectCount;
	m_pMatrices = static_cast<mxCMatrix*>(std::malloc(sizeof(mxCMatrix) * count));
	if (!m_pMatrices)
	{
		mxLOGCONTEXT;
		mxLogError("Could not init Interpolator: no memory for %u matrices of %s\n", count, animation->m_szName);
		return false;
	}
	// Sampling writes only the objects first to last, so the matrices outside that range keep this
	// identity.
	for (uint32_t i = 0; i < count; ++i)
		m_pMatrices[i].SetIdentity();
	m_uMatrixCount = count;
	m_pAnimation = animation;
	// The range keeps at least one object. With 10 objects, first 12 and last 3 become 9 and 9,
	// while first 2 and last 50 become 2 and 9.
	m_uFirstObject = firstObject < count ? firstObject : count - 1;
	m_uLastObject = lastObject < m_uFirstObject ? m_uFirstObject : (lastObject < count ? lastObject : count - 1);
	// The animation must already be set here, because SetTime returns at once without one.
	SetTime(0.0f, true, false);
	return true;
}

void mxCInterpolator::Shutdown()
{
	// Freed before the reset below clears the pointer. Freeing null does nothing, so a second
	// Shutdown is harmless.
	std::free(m_pMatrices);
	*this = mxCInterpolator();
}

// Rewinds to 0 and passes the whole time to Update as one delta, so wraps and callbacks happen as
// in normal play. With a duration of 2, SetTime(5) calls the callback twice and ends at 1 if it
// returns true both times.
void mxCInterpolator::SetTime(float time, bool interpolate, bool orthonormalize)
{
	if (!m_pAnimation)
		return;
	m_fTime = 0.0f;
	m_uPreviousFrame = m_uCurrentFrame = m_pAnimation->m_uFrameCount - 1;
	Update(time, interpolate, orthonormalize);
}

// Moves the time, brings it back into the animation's duration, then samples the frame found there
// into the driven matrices.
void mxCInterpolator::Update(float delta, bool interpolate, bool orthonormalize)
{
	if (!m_pAnimation)
		return;
	const mxCAnimation& anim = *m_pAnimation;
	const double duration = anim.m_fDuration;
	double time = double(m_fTime) + double(delta);
	// A zero duration must not reach the loops below, where subtracting it would make no progress.
	// The callback is not called in this case.
	if (!std::isfinite(time) || !(duration > 0.0) || !std::isfinite(duration))
		time = 0.0;  // one frame (or a time made of NaNs) holds the first pose
	else if (!m_pfnCallback)
	{
		// A time exactly at the duration stays there, whereas the callback branch treats it as the
		// end. With a duration of 2, a time of 5 goes to 3 and then to 1.
		for (int n = 0; time > duration; ++n)
			time = n < kMaxWraps ? time - duration : std::fmod(time, duration);
		// Playing backwards enters from the end: with a duration of 2, -0.5 becomes 1.5. fmod
		// keeps the negative sign, hence the extra duration added after it.
		for (int n = 0; time < 0.0; ++n)
			time = n < kMaxWraps ? time + duration : std::fmod(time, duration) + duration;
	}
	else
	{
		for (int n = 0; time >= duration; ++n)
		{
			// GetTime() still returns the old time inside the callback, since m_fTime is stored
			// only after these loops.
			if (!m_pfnCallback(this, m_uUserValue))
			{
				time = duration;
				break;
			}
			time = n < kMaxWraps ? time - duration : std::fmod(time, duration);
		}
		for (int n = 0; time < 0.0; ++n)
		{
			if (!m_pfnCallback(this, m_uUserValue))
			{
				time = 0.0;
				break;
			}
			time = n < kMaxWraps ? time + duration : std::fmod(time, duration) + duration;
		}
	}
	m_fTime = static_cast<float>(time);

	const uint32_t frames = anim.m_uFrameCount;
	// Frames are spaced 24 to one unit of time. A time of 0.53125 gives position 12.75, which is
	// frame 12 and a fraction of 0.75.
	const double position = double(m_fTime) * 24.0;
	uint32_t frame = static_cast<uint32_t>(std::floor(position));
	// Keeps the index within the animation when the time stands at its very end.
	if (frame >= frames)
		frame = frames - 1;
	m_uCurrentFrame = frame;
	if (!interpolate)
	{
		// Stepped play copies whole frames, and only when the frame number changes; orthonormalize
		// has no effect here.
		if (m_uCurrentFrame != m_uPreviousFrame)
			for (uint32_t i = m_uFirstObject; i <= m_uLastObject; ++i)
				m_pMatrices[i] = anim.GetFrame(i, frame);
	}
	else
	{
		const float fraction = static_cast<float>(position - frame);
		// The last frame blends towards frame 0, which closes the loop. A single frame blends with
		// itself.
		const uint32_t next = (frame + 1) % frames;
		for (uint32_t i = m_uFirstObject; i <= m_uLastObject; ++i)
		{
			m_pMatrices[i].Lerp(anim.GetFrame(i, frame), anim.GetFrame(i, next), fraction);
			// Blending element by element can shorten and skew the axes. This makes them unit
			// length and perpendicular again, which also removes any scale.
			if (orthonormalize)
				m_pMatrices[i].Orthonormalize();
		}
	}
	m_uPreviousFrame = m_uCurrentFrame;
}

// Keeps the matrices, object range and callback. Only the object counts are compared, not the
// skeletons themselves.
bool mxCInterpolator::SetAnimation(mxCAnimation* animation)
{
	if (!animation || !m_pAnimation || animation->m_uObjectCount != ObjectCount())
	{
		mxLOGCONTEXT;
		mxLogError("Could not Set Animation\nCurrent Animation %s has %d Objects\nAnimation %s has %d Objects\n",
		           AnimationName(), int(ObjectCount()), animation ? animation->m_szName : "",
		           animation ? int(animation->m_uObjectCount) : 0);
		return false;
	}
	m_pAnimation = animation;
	SetTime(0.0f, true, false);
	return true;
}

bool mxCInterpolator::Copy(const mxCInterpolator& other)
{
	if (!m_pAnimation || !other.m_pAnimation || ObjectCount() != other.ObjectCount())
	{
		mxLOGCONTEXT;
		mxLogError("Could not Copy Interpolator\nCurrent Interpolator %s has %d Objects\nCopy Interpolator %s has %d "
		           "Objects\n",
		           AnimationName(), int(ObjectCount()), other.AnimationName(), int(other.ObjectCount()));
		return false;
	}
	if (m_uFirstObject != other.m_uFirstObject)
	{
		mxLOGCONTEXT;
		mxLogError("Could not Copy Interpolator\nCurrent Interpolator %s has FirstObject %d\nCopy Interpolator %s has "
		           "FirstObject %d\n",
		           AnimationName(), int(m_uFirstObject), other.AnimationName(), int(other.m_uFirstObject));
		return false;
	}
	if (m_uLastObject != other.m_uLastObject)
	{
		mxLOGCONTEXT;
		mxLogError("Could not Copy Interpolator\nCurrent Interpolator %s has LastObject %d\nCopy Interpolator %s has "
		           "LastObject %d\n",
		           AnimationName(), int(m_uLastObject), other.AnimationName(), int(other.m_uLastObject));
		return false;
	}
	m_pfnCallback = other.m_pfnCallback;
	m_uUserValue = other.m_uUserValue;
	m_pAnimation = other.m_pAnimation;
	m_uFirstObject = other.m_uFirstObject;
	m_uLastObject = other.m_uLastObject;
	// The pose is sampled anew rather than copied, so a blended pose in the other is not taken
	// over. The callback is already in place, so it can be called from here if the other's time
	// stands at its end.
	SetTime(other.m_fTime, true, false);
	return true;
}

// Weight 0 gives a and 1 gives b, without clamping. Only this object's own range is written, and
// objects driven by neither source keep their present matrices. The next interpolated Update
// overwrites the result.
bool mxCInterpolator::Blend(const mxCInterpolator& a, const mxCInterpolator& b, float weight, bool orthonormalize)
{
	if (!m_pAnimation || !a.m_pAnimation || !b.m_pAnimation || ObjectCount() != a.ObjectCount() ||
	    ObjectCount() != b.ObjectCount())
	{
		mxLOGCONTEXT;
		mxLogError("Could not Blend Interpolators\nCurrent Interpolator %s has %d Objects\nBlend Interpolator 1 %s has "
		           "%d Objects\nBlend Interpolator 2 %s has %d Objects\n",
		           AnimationName(), int(ObjectCount()), a.AnimationName(), int(a.ObjectCount()), b.AnimationName(),
		           int(b.ObjectCount()));
		return false;
	}
	for (uint32_t i = m_uFirstObject; i <= m_uLastObject; ++i)
	{
		const bool inA = a.Drives(i), inB = b.Drives(i);
		if (inA && inB)
		{
			m_pMatrices[i].Lerp(a.m_pMatrices[i], b.m_pMatrices[i], weight);
			if (orthonormalize)
				m_pMatrices[i].Orthonormalize();
		}
		else if (inA)
			m_pMatrices[i] = a.m_pMatrices[i];
		else if (inB)
			m_pMatrices[i] = b.m_pMatrices[i];
	}
	return true;
}
