// CameraTests.cpp -- camera projections, frustum planes, projection to pixels, scissor and the camera registry.
#include "engine/mxCCameraManager.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <string>

namespace
{
	using test::ReadText;

	void ExpectMatrixNear(const mxCMatrix& actual, const mxCMatrix& expected, float tolerance = 1e-6f)
	{
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "[" << r << "][" << c << "]";
	}

	void ExpectVectorNear(const mxCVector3& actual, const mxCVector3& expected, float tolerance = 1e-4f)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}
}

class CameraTest : public test::EngineTest
{
protected:
	void SetUp() override { m_Manager.Init(4); }
	void TearDown() override { m_Manager.Shutdown(); }

	mxCCamera* Make(const char* name, uint32_t type, float aspect = 2.0f, float zNear = 1.0f, float zFar = 101.0f,
	                uint32_t width = 640, uint32_t height = 480)
	{
		return m_Manager.Create(name, 0, 0, width, height, 90.0f, aspect, zNear, zFar, type);
	}

	mxCCameraManager m_Manager;
};

TEST_F(CameraTest, ProjectionsEqualTheHandComputedMatrices)
{
	// 90 degrees, aspect 2, near 1, far 101: y scale cot(45°) = 1, x scale 1 / 2 mirrored,
	// depth scale 101 / 100 and offset −1 × 101 / 100.
	mxCCamera* camera = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	ASSERT_NE(camera, nullptr);
	ExpectMatrixNear(camera->m_Perspective, {-0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0});
	// Orthographic 640 × 480 over the same depth range, mirrored in x.
	ExpectMatrixNear(camera->m_Orthographic,
	                 {-2.0f / 640, 0, 0, 0, 0, 2.0f / 480, 0, 0, 0, 0, 0.01f, 0, 0, 0, -0.01f, 1});
	// Pixel space: x = 2 px / w − 1, y = 1 − 2 py / h, z from −1…1 to 0…1.
	ExpectMatrixNear(camera->m_Pixel, {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1});

	EXPECT_FLOAT_EQ(camera->m_fFov, 90.0f);
	EXPECT_EQ(camera->m_uClearColor, 0xFF000000u);
	EXPECT_EQ(camera->m_Viewport.width, 640u);
	EXPECT_EQ(camera->m_Viewport.maxZ, 1.0f);
	EXPECT_TRUE(camera->m_View.IsIdentity());
	EXPECT_EQ(camera->m_apRenderTargets[0], nullptr);  // no device in this test
	EXPECT_EQ(m_Manager.GetCurrentCamera(), nullptr);  // Create does not make it current
	EXPECT_FALSE(test::Exists("mxWarning.txt"));

	// Update picks the projection by type; an unknown type means perspective.
	const struct { uint32_t type; const mxCMatrix* projection; } cases[] = {
		{0, &camera->m_Perspective}, {1, &camera->m_Orthographic}, {2, &camera->m_Pixel}, {7, &camera->m_Perspective}};
	for (const auto& c : cases)
	{
		camera->m_uProjectionType = c.type;
		camera->Update();
		ExpectMatrixNear(camera->m_ViewProjection, *c.projection);
	}
}

TEST_F(CameraTest, NearAndFarRebuildBothDepthProjectionsButNotThePixelOne)
{
	mxCCamera* camera = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	const mxCMatrix pixel = camera->m_Pixel;
	camera->SetZNear(2.0f);   // range 2…101
	camera->SetZFar(202.0f);  // range 2…202
	EXPECT_NEAR(camera->m_Perspective.m[2][2], 202.0f / 200.0f, 1e-6f);
	EXPECT_NEAR(camera->m_Perspective.m[3][2], -2.0f * 202.0f / 200.0f, 1e-5f);
	EXPECT_NEAR(camera->m_Orthographic.m[2][2], 1.0f / 200.0f, 1e-7f);
	EXPECT_NEAR(camera->m_Orthographic.m[3][2], -2.0f / 200.0f, 1e-7f);
	EXPECT_EQ(camera->m_Pixel, pixel);

	camera->SetAspect(1.0f);
	EXPECT_NEAR(camera->m_Perspective.m[0][0], -1.0f, 1e-6f);
	camera->SetFov(60.0f);
	EXPECT_NEAR(camera->m_Perspective.m[1][1], 1.0f / std::tan(30.0 * 0.017453292519943295), 1e-5f);
	camera->SetOrthoSize(mxCVector2(10.0f, 20.0f));
	EXPECT_NEAR(camera->m_Orthographic.m[0][0], -0.2f, 1e-6f);
	EXPECT_NEAR(camera->m_Orthographic.m[1][1], 0.1f, 1e-6f);
	camera->SetScreenSize(mxCVector2(320.0f, 200.0f));
	EXPECT_NEAR(camera->m_Pixel.m[0][0], 2.0f / 320, 1e-7f);
	EXPECT_NEAR(camera->m_Pixel.m[1][1], -2.0f / 200, 1e-7f);
	EXPECT_FALSE(test::Exists("mxWarning.txt"));
}

TEST_F(CameraTest, ValuesThatMakeNoMatrixKeepThePreviousOneWithAWarning)
{
	mxCCamera* camera = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	const mxCMatrix perspective = camera->m_Perspective;
	const mxCMatrix orthographic = camera->m_Orthographic;
	camera->SetAspect(0.0f);
	EXPECT_EQ(camera->m_Perspective, perspective);
	camera->SetAspect(2.0f);
	camera->SetZFar(1.0f);  // equal to near: neither depth projection exists
	EXPECT_EQ(camera->m_Perspective, perspective);
	EXPECT_EQ(camera->m_Orthographic, orthographic);
	camera->SetZFar(101.0f);
	camera->SetFov(180.0f);
	EXPECT_EQ(camera->m_Perspective, perspective);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_TRUE(std::isfinite(camera->m_Perspective.m[r][c]));
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find(" - Camera: game cannot build its perspective projection (fov 90, aspect 0,"),
	          std::string::npos);
	EXPECT_NE(warnings.find(" - Camera: game cannot build its orthographic projection"), std::string::npos);

	// Near equal to far on creation: one warning per projection, for the final values only.
	m_Manager.Create("flat", 0, 0, 64, 64, 90.0f, 1.0f, 256.0f, 256.0f, 0);
	const std::string more = ReadText("mxWarning.txt").substr(warnings.size());
	EXPECT_NE(more.find("Camera: flat cannot build its perspective projection"), std::string::npos);
	EXPECT_EQ(more.find("pixel"), std::string::npos);
}

TEST_F(CameraTest, FrustumPlanesClassifyKnownPoints)
{
	// At the origin looking down +z; at depth 10 the image spans |x| ≤ 20 and |y| ≤ 10.
	mxCCamera* camera = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	camera->Update();
	camera->UpdateFrustum();
	for (const mxCVector4& plane : camera->m_aFrustum)
		EXPECT_NEAR(std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z), 1.0f, 1e-6f);

	// The mirrored projection puts world +x at the image's left edge (plane 0).
	const struct { mxCVector3 point; int outsidePlane; } cases[] = {
		{{0, 0, 10}, -1},     {{19, 9, 10}, -1},   {{0, 0, 100}, -1},
		{{21, 0, 10}, 0},     {{-21, 0, 10}, 1},   {{0, 11, 10}, 2},
		{{0, -11, 10}, 3},    {{0, 0, 102}, 4},    {{0, 0, 0.5f}, 5},
	};
	for (const auto& c : cases)
	{
		for (int k = 0; k < 6; ++k)
		{
			const mxCVector4& p = camera->m_aFrustum[k];
			const float side = p.x * c.point.x + p.y * c.point.y + p.z * c.point.z - p.w;
			EXPECT_EQ(side < 0.0f, k == c.outsidePlane)
			    << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ") plane " << k;
		}
		// Culling ignores plane 5: the point before the near plane still counts as inside.
		EXPECT_EQ(camera->IsInFrustum(c.point), c.outsidePlane == -1 || c.outsidePlane == 5);
	}

	// Moved back 10 and turned to look down +x, the planes follow the transform.
	camera->m_Transform.m_Local.RotationY(90.0f);
	camera->m_Transform.m_Local.Translation(-10.0f, 0.0f, 0.0f, mxECombine::PostMultiply);
	camera->Update();
	camera->UpdateFrustum();
	EXPECT_TRUE(camera->IsInFrustum({0, 0, 0}));
	EXPECT_FALSE(camera->IsInFrustum({-20, 0, 0}));  // behind it
	EXPECT_FALSE(camera->IsInFrustum({0, 0, 30}));   // beside it
	ExpectVectorNear(camera->GetPosition(), {-10, 0, 0});
}

TEST_F(CameraTest, ProjectMapsKnownPointsToPixels)
{
	mxCCamera* pixel = Make("screen", mxCCamera::PROJECTION_PIXEL);
	pixel->Update();
	const struct { mxCVector3 point; mxCVector3 screen; } pixelCases[] = {
		{{0, 0, 0}, {0, 0, 0.75f}},  // z 0 in pixel space is half way: (0.5 + 1) / 2
		{{640, 480, 0}, {640, 480, 0.75f}},
		{{320, 120, 1}, {320, 120, 1.0f}},
	};
	for (const auto& c : pixelCases)
	{
		mxCVector3 s;
		ASSERT_TRUE(pixel->Project(c.point, s));
		ExpectVectorNear(s, c.screen);
	}

	mxCCamera* game = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	game->Update();
	mxCVector3 s;
	ASSERT_TRUE(game->Project({0, 0, 10}, s));
	ExpectVectorNear(s, {320, 240, (0.909f + 1.0f) * 0.5f});
	ASSERT_TRUE(game->Project({10, 5, 10}, s));  // x / w = −0.5 (mirrored), y / w = 0.5
	ExpectVectorNear(s, {160, 120, (0.909f + 1.0f) * 0.5f});
	EXPECT_FALSE(game->Project({3, 4, 0}, s));  // on the camera plane: w = 0

	// The viewport origin is not added; only its size counts.
	game->SetViewport({100, 50, 320, 240, 0.0f, 1.0f});
	ASSERT_TRUE(game->Project({0, 0, 10}, s));
	ExpectVectorNear(s, {160, 120, (0.909f + 1.0f) * 0.5f});
}

TEST_F(CameraTest, ScissorEdgesAreClampedIntoTheViewport)
{
	mxCCamera* camera = m_Manager.Create("game", 100, 50, 200, 100, 90.0f, 2.0f, 1.0f, 256.0f, 0);
	EXPECT_EQ(camera->m_Scissor.left, 100);
	EXPECT_EQ(camera->m_Scissor.top, 50);
	EXPECT_EQ(camera->m_Scissor.right, 300);
	EXPECT_EQ(camera->m_Scissor.bottom, 150);
	const struct { mxSRect in, out; } cases[] = {
		{{0, 0, 1000, 1000}, {100, 50, 300, 150}},     // larger than the viewport
		{{-50, 60, 20, 70}, {100, 60, 100, 70}},       // left of it: onto its left edge
		{{150, 70, 250, 120}, {150, 70, 250, 120}},    // inside: unchanged
		{{400, 200, 500, 300}, {300, 150, 300, 150}},  // below right: onto that corner
		{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {100, 50, 300, 150}},
	};
	for (const auto& c : cases)
	{
		camera->SetScissor(c.in);
		EXPECT_EQ(camera->m_Scissor.left, c.out.left);
		EXPECT_EQ(camera->m_Scissor.top, c.out.top);
		EXPECT_EQ(camera->m_Scissor.right, c.out.right);
		EXPECT_EQ(camera->m_Scissor.bottom, c.out.bottom);
	}
}

TEST_F(CameraTest, RepeatedCreateWarnsAndKeepsTheFirstCamera)
{
	mxCCamera* first = m_Manager.Create("game", 0, 0, 640, 480, 60.0f, 4.0f / 3.0f, 1.0f, 256.0f, 0);
	mxCCamera* again = m_Manager.Create("game", 0, 0, 320, 200, 90.0f, 1.0f, 2.0f, 100.0f, 2);
	EXPECT_EQ(first, again);
	EXPECT_FLOAT_EQ(first->m_fFov, 60.0f);
	EXPECT_EQ(first->m_Viewport.width, 640u);
	EXPECT_EQ(first->m_uProjectionType, 0u);
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find("mxCCameraManager::Create Line:"), std::string::npos);
	EXPECT_NE(warnings.find(" - Camera: game has already been created, returning the already created camera\n"),
	          std::string::npos);

	EXPECT_EQ(m_Manager.Create("", 0, 0, 1, 1, 90.0f, 1.0f, 1.0f, 2.0f, 0), nullptr);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to create camera, no name specified\n"), std::string::npos);

	// One Destroy frees it; the second pointer to it is then harmless.
	m_Manager.SetCurrentCamera(first);
	m_Manager.Destroy(first);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(m_Manager.GetCount(), 0u);
	EXPECT_EQ(m_Manager.GetCurrentCamera(), nullptr);
	m_Manager.Destroy(again);
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCCameraManager\n Creating camera: game\n Destroying camera: game\n");
}

TEST_F(CameraTest, ShutdownReportsLeftOversAndDetachesTheirTransforms)
{
	mxCTransform parent;
	mxCCamera* camera = Make("follow", 0);
	mxCCamera* other = Make("screen", 2);
	parent.AddChild(&camera->m_Transform);
	m_Manager.SetCurrentCamera(other);
	m_Manager.Destroy(camera);  // a destroyed camera leaves its parent's children
	EXPECT_EQ(parent.GetChildCount(), 0u);
	EXPECT_EQ(m_Manager.GetCurrentCamera(), other);

	parent.AddChild(&other->m_Transform);
	m_Manager.Shutdown();
	EXPECT_EQ(parent.GetChildCount(), 0u);
	EXPECT_EQ(m_Manager.GetCurrentCamera(), nullptr);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCCameraManager::Shutdown Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - Found not destroyed camera: screen\n"), std::string::npos);
	EXPECT_EQ(errors.find("follow"), std::string::npos);
	EXPECT_NE(ReadText("mxLog.txt").find("Shutting down mxCCameraManager\n"), std::string::npos);
	m_Manager.Init(4);  // for TearDown
}

TEST_F(CameraTest, WithoutADeviceBeginRenderDrawsNothingButRefreshesTheView)
{
	mxCCamera* camera = Make("game", mxCCamera::PROJECTION_PERSPECTIVE);
	camera->m_Transform.m_Local.Translation(0.0f, 0.0f, -10.0f);
	camera->m_Transform.UpdateWorld(false);
	EXPECT_FALSE(camera->BeginRender(0));
	EXPECT_FALSE(camera->BeginRender(7));
	camera->Clear(7);
	EXPECT_NEAR(camera->m_View.m[3][2], 10.0f, 1e-6f);
	mxCVector3 s;
	ASSERT_TRUE(camera->Project({0, 0, 0}, s));  // ten in front of the camera: the image centre
	EXPECT_NEAR(s.x, 320.0f, 1e-3f);
	EXPECT_NEAR(s.y, 240.0f, 1e-3f);
}

// ---- On a device ---------------------------------------------------------------------

#include "engine/mxCD3D.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"

class CameraDeviceTest : public gfxtest::EngineGraphicsTest
{
protected:
	uint32_t PixelAt(uint32_t x, uint32_t y)
	{
		gfx::Device* device = m_Core.GetD3D()->GetDevice();
		std::vector<uint8_t> rgba;
		uint32_t w = 0, h = 0;
		EXPECT_TRUE(device->ReadPixels(device->GetBackBuffer(), rgba, w, h));
		const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
		return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
	}
};

TEST_F(CameraDeviceTest, BeginRenderBindsClearsWithinTheScissorAndBeginsTheScene)
{
	MakeWindow(320, 240);
	ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
	mxCCamera* camera = m_Core.GetCameraManager()->Create("2D Camera", 0, 0, 320, 240, 0, 0, -1, 1, 2);
	ASSERT_NE(camera, nullptr);
	camera->Update();

	// A green frame, then a red one cleared only inside a scissor rectangle.
	camera->m_uClearColor = 0xFF00FF00;
	ASSERT_TRUE(camera->BeginRender(3));
	camera->EndRender();
	EXPECT_EQ(PixelAt(10, 10), 0xFF00FF00u);

	camera->SetScissor({100, 50, 200, 150});
	camera->m_uClearColor = 0xFFFF0000;
	gfx::Device* device = m_Core.GetD3D()->GetDevice();
	device->SetRenderState(gfx::ERenderState::ScissorTestEnable, 1);
	ASSERT_TRUE(camera->BeginRender(1));
	camera->EndRender();
	EXPECT_EQ(PixelAt(150, 100), 0xFFFF0000u);
	EXPECT_EQ(PixelAt(10, 10), 0xFF00FF00u);

	// No flags: nothing is cleared, but the scene still begins.
	camera->m_uClearColor = 0xFF0000FF;
	ASSERT_TRUE(camera->BeginRender(0));
	camera->EndRender();
	EXPECT_EQ(PixelAt(150, 100), 0xFFFF0000u);

	m_Core.GetCameraManager()->Destroy(camera);
}
