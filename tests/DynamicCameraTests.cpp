// DynamicCameraTests.cpp -- the game camera wrapper and the follow camera's framing and frame-rate independence.
#include "engine/mxCCameraManager.h"
#include "engine/mxCCore.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "tests/GameTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
	using test::ReadText;

	void ExpectVectorNear(const mxCVector3& actual, const mxCVector3& expected, float tolerance)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}
} // namespace

// The 3D camera as the application makes it, the follow camera on it.
class DynamicCameraTest : public test::GameTest
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(m_Core.Init(4, 8, 16, 4, 4, 16, 4));
		CApplicationTestAccess::SetCore(m_App, &m_Core);
		CApplicationTestAccess::Set3DCamera(m_App, &m_Camera3D);
		ASSERT_TRUE(m_Camera3D.Create("3D Camera", 800, 600, 73.74f, 800.0f / 600.0f, 0.1f, 512.0f, 0));
		m_Camera3D.SetPosition({0, 100, -75});
		m_Camera3D.SetRotation({62.5f, 0, 0});
		m_Camera3D.Update();
		ASSERT_TRUE(m_Follow.Create(&m_Camera3D));
	}
	void TearDown() override
	{
		m_Follow.Destroy();
		m_Camera3D.Destroy();
		m_Core.Shutdown();
	}

	// Runs seconds of frames of length dt; the camera position after every frame.
	std::vector<mxCVector3> Run(float dt, int frames)
	{
		std::vector<mxCVector3> path;
		for (int i = 0; i < frames; ++i)
		{
			m_Follow.Update(dt);
			path.push_back(m_Camera3D.GetPosition());
		}
		return path;
	}

	mxCCore m_Core;
	CCamera m_Camera3D;
	CDynamicCamera m_Follow;
};

TEST_F(DynamicCameraTest, CameraCreateMakesItCurrentBlackAndHidesTheCursor)
{
	mxCCameraManager* cameras = m_Core.GetCameraManager();
	EXPECT_EQ(cameras->GetCurrentCamera(), cameras->Find("Frustum Camera")); // the last one made
	EXPECT_EQ(m_Camera3D.GetCamera()->m_uClearColor, 0xFF000000u);
	EXPECT_FALSE(m_Core.GetCursorVisible());

	// Position and rotation together give the placement: pitched 62.5° down, at (0, 100, −75).
	const mxCMatrix& world = m_Camera3D.GetCamera()->m_Transform.m_World;
	ExpectVectorNear(world.GetTranslation(), {0, 100, -75}, 1e-5f);
	const float pitch = 62.5f * float(mxCMatrix::kDegToRad);
	ExpectVectorNear(world.GetRow(2), {0, -std::sin(pitch), std::cos(pitch)}, 1e-5f);

	// SetPosition alone moves the transform at once, keeping the rotation.
	m_Camera3D.SetPosition({1, 2, 3});
	ExpectVectorNear(m_Camera3D.GetCamera()->GetPosition(), {1, 2, 3}, 0);
	ExpectVectorNear(world.GetRow(2), {0, -std::sin(pitch), std::cos(pitch)}, 1e-5f);

	// The frustum camera copies the main camera's placement.
	mxCCamera* frustum = cameras->Find("Frustum Camera");
	ASSERT_NE(frustum, nullptr);
	EXPECT_FLOAT_EQ(frustum->m_fFar, 1024.0f);
	EXPECT_FLOAT_EQ(frustum->m_fFov, 73.74f);
	ExpectVectorNear(frustum->m_Transform.m_World.GetTranslation(), {0, 100, -75}, 1e-5f);
}

TEST_F(DynamicCameraTest, CameraCreateFailureIsLogged)
{
	CCamera camera;
	EXPECT_FALSE(camera.Create("", 800, 600, 90, 1, 1, 10, 0));
	EXPECT_EQ(camera.GetCamera(), nullptr);
	EXPECT_NE(ReadText("mxError.txt").find("CCamera::Create Line: "), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to Create camera: !\n"), std::string::npos);
	camera.Update(); // without an engine camera nothing happens
	camera.Destroy();
}

TEST_F(DynamicCameraTest, PathIsTheSameAtThirtyAndOneHundredTwentyFramesPerSecond)
{
	const mxCVector3 players[4] = {{5.3f, 0, 5.3f}, {-5.3f, 0, 5.3f}, {5.3f, 0, -5.3f}, {-5.3f, 0, -5.3f}};
	for (const mxCVector3& p : players)
		m_Follow.AddFocusPoint(&p, 4.0f);
	m_Follow.SetSmoothing(0.035f);

	const std::vector<mxCVector3> slow = Run(1.0f / 30.0f, 90);
	m_Camera3D.SetPosition({0, 100, -75});
	const std::vector<mxCVector3> fast = Run(1.0f / 120.0f, 360);
	for (size_t i = 0; i < slow.size(); ++i)
		ExpectVectorNear(slow[i], fast[4 * i + 3], 1e-4f);
	// At 120 frames per second every other frame steps; the first one does not move.
	EXPECT_EQ(fast[0], (mxCVector3{0, 100, -75}));
	EXPECT_NE(fast[1], fast[0]);
	EXPECT_EQ(fast[2], fast[1]);
	// It actually moved in: the camera starts far above what four players need.
	EXPECT_LT(slow.back().y, 60.0f);
	EXPECT_FLOAT_EQ(m_Follow.GetStepTime(), 0.0f);
}

TEST_F(DynamicCameraTest, SettledSinglePointTouchesTheTighterSidesOfTheView)
{
	const mxCVector3 point(3, 0, 2);
	const float weight = 4.0f;
	m_Follow.AddFocusPoint(&point, weight);
	m_Follow.SetSmoothing(0.5f);
	Run(1.0f / 60.0f, 200);

	m_Camera3D.Update();
	const mxCCamera* camera = m_Camera3D.GetCamera();
	const mxCVector3 right = camera->m_Transform.m_World.GetRow(0);
	const mxCVector3 up = camera->m_Transform.m_World.GetRow(1);
	const mxCVector3 margins[4] = {point + right * weight, point - right * weight, point + up * weight,
	                               point - up * weight};
	float closest[4];
	for (unsigned k = 0; k < 4; ++k)
	{
		closest[k] = 1e9f;
		for (const mxCVector3& m : margins)
			closest[k] = std::fmin(closest[k], camera->m_aFrustum[k].DotNormal(m) - camera->m_aFrustum[k].w);
	}
	// 4:3 leaves room at the sides: the top and bottom planes touch, left and right do not.
	EXPECT_NEAR(closest[2], 0.0f, 1e-3f);
	EXPECT_NEAR(closest[3], 0.0f, 1e-3f);
	EXPECT_GT(closest[0], 0.1f);
	EXPECT_NEAR(closest[0], closest[1], 1e-3f); // centred across
}

TEST_F(DynamicCameraTest, FocusListChangesOnlyWhatIsAskedFor)
{
	const mxCVector3 a(4, 0, 0), b(-4, 0, 0), fish(0, 20, 0), stranger(9, 9, 9);
	m_Follow.AddFocusPoint(&a, 4);
	m_Follow.AddFocusPoint(&b, 4);
	mxCVector3 withoutFish;
	ASSERT_TRUE(m_Follow.ComputeTarget(withoutFish));

	m_Follow.AddFocusPoint(&fish, 1);
	m_Follow.AddFocusPoint(&fish, 1);
	mxCVector3 withFish;
	ASSERT_TRUE(m_Follow.ComputeTarget(withFish));
	EXPECT_NE(withFish, withoutFish);

	m_Follow.RemoveFocusPoint(&stranger);
	EXPECT_EQ(m_Follow.GetFocusPointCount(), 4u);
	m_Follow.RemoveFocusPoint(&fish); // both entries of it
	EXPECT_EQ(m_Follow.GetFocusPointCount(), 2u);
	mxCVector3 again;
	ASSERT_TRUE(m_Follow.ComputeTarget(again));
	ExpectVectorNear(again, withoutFish, 1e-5f);

	// Without points nothing moves and no time is banked.
	m_Follow.ClearFocusPoints();
	m_Follow.SetSmoothing(1.0f);
	m_Follow.Update(0.5f);
	EXPECT_EQ(m_Camera3D.GetPosition(), (mxCVector3{0, 100, -75}));
	EXPECT_FLOAT_EQ(m_Follow.GetStepTime(), 0.0f);
	EXPECT_FALSE(m_Follow.ComputeTarget(again));
}

TEST_F(DynamicCameraTest, DestroyLogsAndForgetsThePoints)
{
	const mxCVector3 a(0, 0, 0);
	m_Follow.AddFocusPoint(&a, 1);
	EXPECT_TRUE(m_Follow.Destroy());
	EXPECT_EQ(m_Follow.GetFocusPointCount(), 0u);
	EXPECT_EQ(m_Core.GetCameraManager()->Find("Frustum Camera"), nullptr);
	EXPECT_NE(ReadText("mxLog.txt").find("Destroying CDynamicCamera\n"), std::string::npos);
}
