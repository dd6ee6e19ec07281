// AnimationTests.cpp -- the animation format and its writer, the animation registry, interpolators: wrap, callbacks, copy and blend.
#include "engine/mxCAnimationManager.h"
#include "engine/mxCAnimationWriter.h"
#include "engine/mxCInterpolator.h"
#include "tests/FormatFixtures.h"
#include "tests/TestSupport.h"

#include <string>
#include <vector>

namespace
{
	// Object k, frame f: a translation (f, k, 0), so every pose tells where it came from.
	std::vector<uint8_t> Clip(uint32_t objects, uint32_t frames)
	{
		// Writes the clip through the real writer, so the tests exercise writer and reader
		// together. Objects are named node0, node1 and so on.
		mxCAnimationWriter writer(frames);
		for (uint32_t k = 0; k < objects; ++k)
		{
			writer.AddObject("node" + std::to_string(k));
			for (uint32_t f = 0; f < frames; ++f)
				writer.SetFrame(k, f, fixture::Translation(float(f), float(k), 0));
		}
		return writer.Write();
	}

	float FrameOf(const mxCInterpolator& player, uint32_t object)
	{
		// Row 3 holds the translation, and Clip stores the frame number in its x, so the result
		// reads directly as a possibly fractional frame.
		return player.GetMatrix(object).m[3][0];
	}

	class AnimationTest : public test::EngineTest
	{
	protected:
		void SetUp() override { m_Animations.Init(4); }
		void TearDown() override { m_Animations.Shutdown(); }

		// The registry goes by name, so a second Load under the same name in one test returns the
		// first animation whatever bytes it is given. Tests that need two clips pass distinct
		// names.
		mxCAnimation* Load(const std::vector<uint8_t>& bytes, const char* name = "a.mfa")
		{
			return m_Animations.Create(name, bytes.data(), uint32_t(bytes.size()));
		}
		// An absent log reads as empty text, so a search in it fails the expectation instead of
		// the file read.
		std::string Errors() const { return test::Exists("mxError.txt") ? test::ReadText("mxError.txt") : ""; }

		mxCAnimationManager m_Animations;
	};

	// What CountCalls saw and what it should answer: true lets the animation loop, false holds it
	// at the end. Each test resets it before use, since it is global.
	struct SCalls
	{
		int  iCount = 0;
		bool bLoop = true;
	};
	SCalls g_Calls;
	bool CountCalls(mxCInterpolator*, uint32_t user)
	{
		++g_Calls.iCount;
		EXPECT_EQ(user, 42u);
		return g_Calls.bLoop;
	}
}

TEST_F(AnimationTest, WrittenAnimationReadsBackAndIsCounted)
{
	mxCAnimation* a = Load(Clip(3, 25));
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->GetObjectCount(), 3u);
	EXPECT_EQ(a->GetFrameCount(), 25u);
	// The duration spans the gaps between frames at 24 per second: (25 - 1) / 24 = 1 second.
	EXPECT_FLOAT_EQ(a->GetDuration(), 1.0f);
	EXPECT_STREQ(a->GetTrackName(2), "node2");
	EXPECT_EQ(a->GetFrame(2, 24).m[3][0], 24.0f);
	EXPECT_EQ(a->GetFrame(2, 24).m[3][1], 2.0f);

	// The bytes describe a different clip on purpose; getting the same pointer back shows that the
	// name decides.
	mxCAnimation* again = Load(Clip(1, 1));  // same name: the loaded one, counted
	EXPECT_EQ(again, a);
	EXPECT_EQ(a->m_iRefCount, 2);
	// Destroy takes the caller's pointer by reference and nulls it, but the animation lives on
	// while another reference counts.
	m_Animations.Destroy(again);
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(a->m_iRefCount, 1);
	m_Animations.Destroy(a);
	EXPECT_NE(test::ReadText("mxLog.txt").find(" Destroying animation: a.mfa\n"), std::string::npos);
	EXPECT_EQ(m_Animations.GetRegistry().GetCount(), 0u);
}

TEST_F(AnimationTest, FilesThatDoNotAddUpAreRefused)
{
	// Each case below damages one field of this valid file. The offsets show the header layout:
	// the identifier at 0, the version at 4, the object count at 6 and the frame count at 10.
	const std::vector<uint8_t> good = Clip(2, 3);
	struct SCase
	{
		const char* pszWhat;
		size_t      uOffset;
		uint32_t    uValue;
		bool        b32;
		const char* pszMessage;
	} const kCases[] = {
		{"no zero after MFA", 3, 'X', false, "Wrong identifier\n"},
		{"version 2", 4, 2, false, "Wrong version\n"},
		{"no objects", 6, 0, true, "Corrupt file: it animates no objects\n"},
		{"no frames", 10, 0, true, "Corrupt file: it has no frames\n"},
		{"more objects than there are", 6, 3, true, "Corrupt file: its tracks run past the end of the file\n"},
		{"frame count overflowing", 10, 0x04000001, true, "Corrupt file: its tracks run past the end of the file\n"},
		{"huge object count", 6, 0xFFFFFFFF, true, "Corrupt file: its tracks run past the end of the file\n"},
	};
	for (const SCase& c : kCases)
	{
		SCOPED_TRACE(c.pszWhat);
		std::vector<uint8_t> bytes = good;
		if (c.b32)
			fixture::Put32(bytes, c.uOffset, c.uValue);
		else
			bytes[c.uOffset] = uint8_t(c.uValue);
		EXPECT_EQ(Load(bytes), nullptr);
		EXPECT_NE(Errors().find(std::string("Failed to create animation: a.mfa. ") + c.pszMessage), std::string::npos);
	}
	// Every proper prefix of the file, from 0 bytes up to one short of complete, must be refused.
	for (size_t size = 0; size < good.size(); ++size)
		ASSERT_EQ(m_Animations.Create("a.mfa", good.data(), uint32_t(size)), nullptr) << size;
	EXPECT_EQ(m_Animations.GetRegistry().GetCount(), 0u);
	// Without bytes, Create looks for a file of that name.
	EXPECT_EQ(m_Animations.Create("missing.mfa"), nullptr);
	EXPECT_NE(Errors().find("Failed to create animation: missing.mfa. File not found\n"), std::string::npos);
}

TEST_F(AnimationTest, InterpolationSamplesBetweenFramesAndWrapsTowardsTheFirst)
{
	mxCAnimation* a = Load(Clip(1, 25));
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(a, 0, 0));
	player.SetTime(0.5f, true, false);
	EXPECT_EQ(player.GetCurrentFrame(), 12u);
	EXPECT_FLOAT_EQ(FrameOf(player, 0), 12.0f);
	// A quarter of a frame past frame 12, so the pose is 12 + 0.25 × (13 - 12) = 12.25.
	player.SetTime(0.5f + 0.25f / 24.0f, true, false);
	EXPECT_NEAR(FrameOf(player, 0), 12.25f, 1e-3f);
	// Past the last frame's start the pose moves towards frame 0: the next frame wraps.
	mxCAnimation* b = Load(Clip(1, 3), "b.mfa");
	mxCInterpolator short3;
	ASSERT_TRUE(short3.Init(b, 0, 0));
	short3.SetTime(2.0f / 24.0f, true, false);  // exactly the duration: frame 2, fraction 0
	EXPECT_EQ(short3.GetCurrentFrame(), 2u);
	EXPECT_NEAR(FrameOf(short3, 0), 2.0f, 1e-4f);
	// Steps back half a frame from frame 2, which also shows that a negative Update interpolates
	// properly.
	short3.Update(-0.5f / 24.0f, true, false);  // frame 1.5
	EXPECT_NEAR(FrameOf(short3, 0), 1.5f, 1e-3f);
	player.Shutdown();
	short3.Shutdown();
}

TEST_F(AnimationTest, WithoutACallbackTimeWrapsBothWays)
{
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(Load(Clip(1, 25)), 0, 0));
	// 1.1 wraps to 0.1; the next step gives 0.1 - 0.3 = -0.2, which wraps to 0.8.
	player.Update(1.1f, true, false);
	EXPECT_NEAR(player.GetTime(), 0.1f, 1e-5f);
	player.Update(-0.3f, true, false);
	EXPECT_NEAR(player.GetTime(), 0.8f, 1e-5f);
	// A huge step still ends inside the animation, at once.
	player.Update(1.0e9f, true, false);
	// Only the range is checked, because floats near 1e9 are 64 apart and no fraction survives.
	// Taking off one duration at a time would never finish: 1e9f - 1 rounds back to 1e9f.
	EXPECT_GE(player.GetTime(), 0.0f);
	EXPECT_LE(player.GetTime(), 1.0f);
	player.Shutdown();
}

TEST_F(AnimationTest, TheEndCallbackHoldsOrLoops)
{
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(Load(Clip(1, 25)), 0, 0));
	player.SetCallback(CountCalls, 42);

	// With the callback answering false, running past either end pins the time there: 1.5 stops at
	// 1.0, and 1.0 - 1.5 stops at 0.
	g_Calls = {0, false};
	player.Update(1.5f, true, false);
	EXPECT_EQ(player.GetTime(), 1.0f);
	EXPECT_EQ(g_Calls.iCount, 1);
	player.Update(0.1f, true, false);
	EXPECT_EQ(player.GetTime(), 1.0f);
	player.Update(-1.5f, true, false);
	EXPECT_EQ(player.GetTime(), 0.0f);

	g_Calls = {0, true};
	player.SetTime(0.0f, true, false);
	// 2.25 passes the end twice, to 1.25 and then 0.25, so two calls are expected.
	player.Update(2.25f, true, false);
	EXPECT_NEAR(player.GetTime(), 0.25f, 1e-5f);
	EXPECT_EQ(g_Calls.iCount, 2);  // once per wrap
	player.Shutdown();
}

TEST_F(AnimationTest, WithoutInterpolationAFrameIsWrittenOnlyWhenItChanges)
{
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(Load(Clip(2, 25)), 0, 1));
	player.Update(2.0f / 24.0f, false, false);
	EXPECT_EQ(FrameOf(player, 1), 2.0f);
	// Changed behind its back: a further update inside the same frame leaves it alone.
	const_cast<mxCMatrix&>(player.GetMatrix(1)).m[3][0] = -7.0f;
	// The time is now at frame 2.1, still frame 2, so the planted -7 must survive. The next step
	// reaches 3.1 and overwrites it with frame 3.
	player.Update(0.1f / 24.0f, false, false);
	EXPECT_EQ(FrameOf(player, 1), -7.0f);
	player.Update(1.0f / 24.0f, false, false);
	EXPECT_EQ(FrameOf(player, 1), 3.0f);
	player.Shutdown();
}

TEST_F(AnimationTest, OneFrameHoldsItsPoseAndNeverLoops)
{
	mxCInterpolator player;
	ASSERT_TRUE(player.Init(Load(Clip(1, 1)), 0, 0));
	player.SetCallback(CountCalls, 42);
	// One frame means a duration of 0, where any step would be past the end. The callback would
	// answer true, so a count of 0 proves that it wasn't asked at all.
	g_Calls = {0, true};
	player.Update(5.0f, true, false);
	player.Update(-3.0f, false, false);
	EXPECT_EQ(player.GetTime(), 0.0f);
	EXPECT_EQ(g_Calls.iCount, 0);
	EXPECT_EQ(FrameOf(player, 0), 0.0f);
	player.Shutdown();
}

TEST_F(AnimationTest, InitClampsTheObjectRange)
{
	mxCAnimation* a = Load(Clip(4, 2));
	struct SCase
	{
		// Four objects make 3 the highest index. A last index below the first is raised to it, so
		// {2, 1} becomes 2 to 2, and {9, 9} comes down to 3 to 3.
		uint32_t uFirst, uLast, uWantFirst, uWantLast;
	} const kCases[] = {{0, 99, 0, 3}, {2, 1, 2, 2}, {9, 9, 3, 3}, {1, 2, 1, 2}};
	for (const SCase& c : kCases)
	{
		mxCInterpolator player;
		ASSERT_TRUE(player.Init(a, c.uFirst, c.uLast));
		EXPECT_EQ(player.GetFirstObject(), c.uWantFirst);
		EXPECT_EQ(player.GetLastObject(), c.uWantLast);
		player.Shutdown();
	}
	mxCInterpolator none;
	EXPECT_FALSE(none.Init(nullptr, 0, 0));
}

TEST_F(AnimationTest, SetAnimationAndCopyRefuseOtherSkeletonsAndRanges)
{
	mxCAnimation* walk = Load(Clip(3, 25), "walk.mfa");
	mxCAnimation* kick = Load(Clip(3, 13), "kick.mfa");
	mxCAnimation* other = Load(Clip(2, 5), "other.mfa");
	mxCInterpolator player, copy, part;
	ASSERT_TRUE(player.Init(walk, 0, 2));
	ASSERT_TRUE(copy.Init(kick, 0, 2));
	ASSERT_TRUE(part.Init(kick, 1, 2));

	// Object counts decide: 3 against 2 is refused and the old animation stays. A different length
	// is no obstacle, so kick with 13 frames is accepted below and the time restarts at 0.
	EXPECT_FALSE(player.SetAnimation(other));
	EXPECT_EQ(player.GetAnimation(), walk);
	EXPECT_NE(Errors().find("Could not Set Animation\nCurrent Animation walk.mfa has 3 Objects\nAnimation other.mfa has "
	                        "2 Objects\n"),
	          std::string::npos);
	player.Update(0.3f, true, false);
	EXPECT_TRUE(player.SetAnimation(kick));
	EXPECT_EQ(player.GetTime(), 0.0f);

	// Both play kick.mfa, yet one drives objects 0 to 2 and the other 1 to 2, so the ranges alone
	// cause the refusal.
	EXPECT_FALSE(copy.Copy(part));
	EXPECT_NE(Errors().find("Could not Copy Interpolator\nCurrent Interpolator kick.mfa has FirstObject 0\nCopy "
	                        "Interpolator kick.mfa has FirstObject 1\n"),
	          std::string::npos);
	player.SetAnimation(walk);
	player.SetCallback(CountCalls, 42);
	player.Update(0.5f, true, false);
	// A successful copy brings the animation, the time and the pose along: 0.5 seconds is frame
	// 12, on object 2 as well.
	EXPECT_TRUE(copy.Copy(player));
	EXPECT_EQ(copy.GetAnimation(), walk);
	EXPECT_FLOAT_EQ(copy.GetTime(), 0.5f);
	EXPECT_FLOAT_EQ(FrameOf(copy, 2), 12.0f);
	player.Shutdown();
	copy.Shutdown();
	part.Shutdown();
}

TEST_F(AnimationTest, BlendMixesWhereBothDriveAndTakesTheOneThatDoes)
{
	mxCAnimation* a = Load(Clip(3, 25), "a.mfa");
	mxCAnimation* other = Load(Clip(2, 2), "other.mfa");
	mxCInterpolator first, second, mixed, wrong;
	ASSERT_TRUE(first.Init(a, 0, 1));   // objects 0, 1
	ASSERT_TRUE(second.Init(a, 1, 2));  // objects 1, 2
	ASSERT_TRUE(mixed.Init(a, 0, 2));
	ASSERT_TRUE(wrong.Init(other, 0, 1));
	first.SetTime(4.0f / 24.0f, true, false);
	second.SetTime(8.0f / 24.0f, true, false);
	// A time of its own that matches neither source, so the check after the blend can tell that
	// Blend left it alone.
	mixed.SetTime(20.0f / 24.0f, true, false);
	ASSERT_TRUE(mixed.Blend(first, second, 0.25f, false));
	// Object 0 is driven only by first and object 2 only by second, so they keep 4 and 8. Object 1
	// is driven by both, and 0.25 is second's weight: 4 + 0.25 × (8 - 4) = 5.
	EXPECT_NEAR(FrameOf(mixed, 0), 4.0f, 1e-4f);
	EXPECT_NEAR(FrameOf(mixed, 1), 5.0f, 1e-4f);
	EXPECT_NEAR(FrameOf(mixed, 2), 8.0f, 1e-4f);
	EXPECT_FLOAT_EQ(mixed.GetTime(), 20.0f / 24.0f);

	EXPECT_FALSE(mixed.Blend(first, wrong, 0.5f, false));
	EXPECT_NE(Errors().find("Could not Blend Interpolators\nCurrent Interpolator a.mfa has 3 Objects\nBlend "
	                        "Interpolator 1 a.mfa has 3 Objects\nBlend Interpolator 2 other.mfa has 2 Objects\n"),
	          std::string::npos);
	for (mxCInterpolator* p : {&first, &second, &mixed, &wrong})
		p->Shutdown();
}
