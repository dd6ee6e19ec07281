// D3DTests.cpp -- the engine's device wrapper: creation from the core's settings, fixed states, clip planes, loss and reset.
#include "engine/mxCD3D.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCVector3.h"
#include "engine/mxCVector4.h"
#include "tests/EngineGraphicsTestSupport.h"

#include <cstdlib>

using gfx::ERenderState;
using test::ReadText;

namespace
{
	// Used after creation and again after a reset, since both must end in the same states. Greater
	// with reference 0 rejects just the pixels whose alpha is 0. The blend factors are set
	// although blending is off, so drawing code need only switch it on.
	void ExpectFixedStates(gfx::Device* d)
	{
		EXPECT_EQ(d->GetRenderState(ERenderState::AlphaRef), 0u);
		EXPECT_EQ(d->GetRenderState(ERenderState::AlphaFunc), static_cast<uint32_t>(gfx::CmpGreater));
		EXPECT_EQ(d->GetRenderState(ERenderState::AlphaTestEnable), 1u);
		EXPECT_EQ(d->GetRenderState(ERenderState::SrcBlend), static_cast<uint32_t>(gfx::BlendSrcAlpha));
		EXPECT_EQ(d->GetRenderState(ERenderState::DestBlend), static_cast<uint32_t>(gfx::BlendInvSrcAlpha));
		EXPECT_EQ(d->GetRenderState(ERenderState::ScissorTestEnable), 1u);
		EXPECT_EQ(d->GetRenderState(ERenderState::Lighting), 0u);
		EXPECT_EQ(d->GetRenderState(ERenderState::ZEnable), 1u);
		EXPECT_EQ(d->GetRenderState(ERenderState::AlphaBlendEnable), 0u);
	}
}

class D3DTest : public gfxtest::EngineGraphicsTest {};

TEST_F(D3DTest, DeviceFollowsTheCoreSettingsAndSetsTheFixedStates)
{
	MakeWindow(320, 240);
	// Settings go into the core before CreateDevice, which builds the present parameters from
	// them.
	m_Core.SetVSync(false);
	mxCD3D* d3d = m_Core.GetD3D();
	ASSERT_NE(d3d, nullptr);
	// The query must work without a device and then answers 1, the lowest valid level.
	EXPECT_EQ(d3d->GetMaxAnisotropy(), 1u);  // before the device exists
	ASSERT_TRUE(d3d->CreateDevice(0, 0));
	const gfx::PresentParams& pp = d3d->GetPresentParameters();
	EXPECT_EQ(pp.width, 320u);
	EXPECT_EQ(pp.height, 240u);
	EXPECT_FALSE(pp.multisample);
	EXPECT_FALSE(pp.vsync);
	EXPECT_FALSE(pp.fullscreen);
	// The core's default rate of 60 is not passed on, because a window runs at the desktop's rate.
	EXPECT_EQ(pp.refreshRate, 0u);  // windowed
	EXPECT_EQ(pp.window, m_pWindow);
	EXPECT_GE(d3d->GetMaxAnisotropy(), 1u);
	EXPECT_GE(d3d->GetSimultaneousRenderTargets(), 1u);
	// At least 256 constant registers are required.
	EXPECT_GT(d3d->GetVertexShaderConstants(), 255u);
	EXPECT_GE(d3d->GetPixelShaderVersion(), 2.0f);
	ExpectFixedStates(d3d->GetDevice());
	// The wrapper keeps its own surface pointers; they must be the very ones the device renders
	// to.
	EXPECT_EQ(d3d->GetBackBuffer(), d3d->GetDevice()->GetBackBuffer());
	EXPECT_EQ(d3d->GetDepthBuffer(), d3d->GetDevice()->GetDepthStencilSurface());
	EXPECT_FALSE(test::Exists("mxError.txt"));
}

TEST_F(D3DTest, MultisampleQualityIsClampedToTheDevicesMaximum)
{
	MakeWindow(64, 64);
	mxCD3D* d3d = m_Core.GetD3D();
	// The request of 99 is compared with the maximum the wrapper reports, not with a fixed number,
	// so the result may differ between devices.
	ASSERT_TRUE(d3d->CreateDevice(99, 0));
	EXPECT_TRUE(d3d->GetPresentParameters().multisample);
	EXPECT_EQ(d3d->GetPresentParameters().multisampleQuality, d3d->GetMaxMultisampleQuality());
}

TEST_F(D3DTest, ResolutionLargerThanEveryModeIsRefused)
{
	MakeWindow(64, 64);
	// The size that gets refused comes from the core; the window stays at 64 by 64.
	m_Core.SetWidth(20000);
	m_Core.SetHeight(12000);
	mxCD3D* d3d = m_Core.GetD3D();
	EXPECT_FALSE(d3d->CreateDevice(0, 0));
	// The refusal must leave no half-made device behind.
	EXPECT_EQ(d3d->GetDevice(), nullptr);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCD3D::CreateDevice Line:"), std::string::npos) << errors;
	EXPECT_NE(errors.find(" - Invalid resolution: 20000x12000\n"), std::string::npos) << errors;
}

TEST_F(D3DTest, PerfHudModeWithoutSuchAnAdapterUsesTheDefault)
{
	MakeWindow(64, 64);
	mxCD3D* d3d = m_Core.GetD3D();
	// The second argument asks for the PerfHUD adapter; where none is present creation still
	// succeeds, on adapter 0.
	ASSERT_TRUE(d3d->CreateDevice(0, 1));
	EXPECT_EQ(d3d->GetAdapter(), 0u);
}

TEST_F(D3DTest, LostDeviceIsResetWithTheStoredParametersAndNewSurfaces)
{
	MakeWindow(96, 64);
	mxCD3D* d3d = m_Core.GetD3D();
	ASSERT_TRUE(d3d->CreateDevice(0, 0));
	gfx::Device* device = d3d->GetDevice();
	// Kept for comparing addresses only; it must not be used once the device has been reset.
	gfx::Surface* oldBack = d3d->GetBackBuffer();
	// One fixed state is spoiled on purpose, so the later check shows that the states are really
	// restored.
	device->SetRenderState(ERenderState::AlphaTestEnable, 0);

	device->ForceLoss();
	// The simulated loss takes two queries: the first reports Lost, the second NotReset, which is
	// when a reset may follow.
	EXPECT_EQ(device->TestCooperativeLevel(), gfx::ECooperativeLevel::Lost);
	EXPECT_EQ(device->TestCooperativeLevel(), gfx::ECooperativeLevel::NotReset);
	// The surfaces are let go before the reset and fetched anew in OnResetDevice; pointers kept
	// across it would refer to the old surfaces.
	d3d->OnLostDevice();
	EXPECT_EQ(d3d->GetBackBuffer(), nullptr);
	EXPECT_EQ(d3d->GetDepthBuffer(), nullptr);
	ASSERT_TRUE(device->Reset(d3d->GetPresentParameters()));
	d3d->OnResetDevice();
	ExpectFixedStates(device);
	EXPECT_NE(d3d->GetBackBuffer(), nullptr);
	EXPECT_NE(d3d->GetBackBuffer(), oldBack);
	EXPECT_EQ(d3d->GetBackBuffer(), device->GetBackBuffer());
	EXPECT_EQ(device->TestCooperativeLevel(), gfx::ECooperativeLevel::Ok);
}

TEST_F(D3DTest, ClipPlaneIsMovedIntoClipSpaceOnRequest)
{
	MakeWindow(64, 64);
	mxCD3D* d3d = m_Core.GetD3D();
	ASSERT_TRUE(d3d->CreateDevice(0, 0));
	// Keep x <= 0.5 in world space; the view-projection doubles x, so in clip space x' <= 1.
	const mxCVector4 plane(-1, 0, 0, 0.5f);
	mxCMatrix viewProj;
	viewProj.Scaling(2, 1, 1);
	float p[4];
	// With a null matrix the plane reaches the device unchanged.
	d3d->SetClipPlane(plane, 0, nullptr);
	d3d->GetDevice()->GetClipPlane(0, p);
	EXPECT_FLOAT_EQ(p[0], -1.0f);
	EXPECT_FLOAT_EQ(p[3], 0.5f);
	// Doubling x halves the plane's x coefficient: -1 becomes -0.5 and the constant stays 0.5, so
	// -0.5x' + 0.5 >= 0 gives x' <= 1. Multiplying the plane by the matrix itself would wrongly
	// give -2.
	d3d->SetClipPlane(plane, 1, &viewProj);
	d3d->GetDevice()->GetClipPlane(1, p);
	EXPECT_FLOAT_EQ(p[0], -0.5f);
	EXPECT_FLOAT_EQ(p[1], 0.0f);
	EXPECT_FLOAT_EQ(p[3], 0.5f);
}

// A sphere wholly on the cut-away side of an enabled world-space plane need not be drawn;
// anything the plane only cuts, a plane that is off, or one whose world form is unknown
// (given straight to the device) keeps it.
TEST_F(D3DTest, OnlySpheresWhollyBehindAnEnabledWorldPlaneAreClippedAway)
{
	MakeWindow(64, 64);
	mxCD3D* d3d = m_Core.GetD3D();
	ASSERT_TRUE(d3d->CreateDevice(0, 0));
	mxCMatrix viewProj;
	viewProj.Scaling(2, 1, 1);
	gfx::Device* device = d3d->GetDevice();
	// Keeps y >= 1 (the normal is not unit: distances scale with it).
	d3d->SetClipPlane(mxCVector4(0, 2, 0, -2), 0, &viewProj);
	// The enabled field is a bit mask: 1 switches on plane 0, 2 only plane 1. At y = 0 the plane
	// gives -2, divided by the normal's length 2 a distance of -1: radius 0.5 stays wholly behind,
	// 1.5 reaches across. Without the division, the sphere of radius 1.5 would be dropped by
	// mistake.
	const struct
	{
		float    y, radius;
		uint32_t enabled;
		bool     clipped;
	} cases[] = {
	    {0.0f, 0.5f, 1, true},   {0.0f, 1.5f, 1, false}, {2.0f, 0.5f, 1, false},
	    {0.0f, 0.5f, 0, false},  {0.0f, 0.5f, 2, false}, {-100.0f, 1.0f, 1, true},
	};
	for (const auto& c : cases)
	{
		device->SetRenderState(ERenderState::ClipPlaneEnable, c.enabled);
		// The x of 5 has no influence, since the plane's normal points along y.
		EXPECT_EQ(d3d->IsClippedAway(mxCVector3(5, c.y, 0), c.radius), c.clipped)
		    << "y " << c.y << " radius " << c.radius << " planes " << c.enabled;
	}
	// Setting the same plane without a matrix must also forget the world form stored before;
	// otherwise this sphere, clipped in the first case above, would be dropped again.
	d3d->SetClipPlane(mxCVector4(0, 2, 0, -2), 0, nullptr);
	device->SetRenderState(ERenderState::ClipPlaneEnable, 1);
	EXPECT_FALSE(d3d->IsClippedAway(mxCVector3(5, 0, 0), 0.5f)) << "a plane given in the device's own space";
	device->SetRenderState(ERenderState::ClipPlaneEnable, 0);
}

TEST_F(D3DTest, ShutdownLogsAndLeavesTheWrapperZero)
{
	MakeWindow(64, 64);
	// A wrapper of its own, apart from the core's, so Init and Shutdown can be called directly. No
	// device is created in between.
	mxCD3D d3d;
	ASSERT_TRUE(d3d.Init());
	d3d.Shutdown();
	EXPECT_EQ(d3d.GetDevice(), nullptr);
	EXPECT_EQ(d3d.GetMaxAnisotropy(), 1u);
	const std::string log = ReadText("mxLog.txt");
	EXPECT_NE(log.find("Initializing mxCD3D\n"), std::string::npos);
	EXPECT_NE(log.find("Shutting down mxCD3D\n"), std::string::npos);
}

TEST(D3DWithoutVideo, InitFailsWithTheError)
{
	// There is no fixture here, so the case makes its own directory for the log files it reads.
	test::ScopedTempDir dir;
	// This has to be set before Init, because SDL picks its video driver when video starts.
	setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
	mxCD3D d3d;
	EXPECT_FALSE(d3d.Init());
	EXPECT_NE(ReadText("mxError.txt").find("mxCD3D::Init Line:"), std::string::npos);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to create Direct3D9\n"), std::string::npos);
	// Shutdown must also cope with a wrapper whose Init failed.
	d3d.Shutdown();
}
