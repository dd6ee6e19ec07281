// CelshadeTests.cpp -- the game's cel-shading callback and effect on the real device, the sun and the sky dome.
#include "engine/mxCMesh.h"
#include "engine/mxCShader.h"
#include "engine/mxCWorldManager.h"
#include "game/CSkydome.h"
#include "tests/SceneTestSupport.h"

#include <cmath>

using namespace scenetest;

namespace
{
	class CelshadeTest : public SceneTest
	{
	protected:
		// The model's meshes through the dispatcher with the given light current.
		gfxtest::Image Draw(mxCModel* model, mxCLight* light)
		{
			EXPECT_TRUE(Begin());
			m_Core.GetLightManager()->SetCurrentLight(light);
			for (uint32_t i = 0; i < model->GetMeshCount(); ++i)
				model->GetMesh(i)->Render();
			return Finish();
		}
		mxCLight* Ambient() { return m_Lights.GetLight("Ambient"); }
		mxCLight* Sun() { return m_Lights.GetLight("Directional"); }

		// A big ball (model radius 0.2 scaled by 10) straight in front of the camera, so that
		// the outline (0.025 model units) is a few pixels wide.
		mxCModel* BigBall(const mxCModelWriter& writer)
		{
			mxCModel* model = Model(writer);
			if (!model)
				return nullptr;
			model->GetRoot().m_Local.Scaling(10.0f, 10.0f, 10.0f);
			model->GetRoot().UpdateWorld(true);
			PlaceCamera({0, 0, -8}, 0.0f);
			return model;
		}
	};
}

// The effect replaced the engine's default, so every material without an effect of its own
// draws with it; both its techniques have the outline and the lit pass.
TEST_F(CelshadeTest, TheGameEffectIsTheDefaultWithItsTwoTechniques)
{
	mxCShader* fallback = m_Core.GetShaderManager()->GetDefault();
	ASSERT_NE(fallback, nullptr);
	EXPECT_STREQ(fallback->GetName(), "(null)");
	gfx::Effect* effect = fallback->GetEffect();
	ASSERT_NE(effect, nullptr);
	for (const char* technique : {"Light", "LightSkinned"})
	{
		ASSERT_TRUE(effect->SetTechnique(technique)) << technique;
		uint32_t passes = 0;
		ASSERT_TRUE(effect->Begin(passes, true));
		effect->End();
		EXPECT_EQ(passes, 2u) << technique;
	}
	EXPECT_EQ(m_Core.GetModelManager()->GetDefaultRenderCallback(), &CRenderCallbacks::CelshadeCB);
	EXPECT_EQ(m_Core.GetWorldManager()->GetDefaultRenderCallback(), &CRenderCallbacks::CelshadeCB);
	for (const char* parameter : {"g_MatrixWorldViewProj", "g_MatrixWorld", "g_MatrixBlend", "g_MaterialColor",
	                              "g_AmbientLightColorCombined", "g_DirectionalLightColorCombined", "g_CamPos",
	                              "g_LightDir", "g_Colormap", "g_Normalmap", "g_Specularmap", "g_CelOutlineSize"})
		EXPECT_TRUE(effect->HasParameter(parameter)) << parameter;
}

// The sun exists from the start, disabled, at 0x90FFFFFF, shining down from (-8, 64, 16)
// towards the origin; the engine's per-light drawing therefore skips it.
TEST_F(CelshadeTest, TheSunIsADisabledDirectionalLightFromHighAbove)
{
	mxCLight* sun = Sun();
	ASSERT_NE(sun, nullptr);
	EXPECT_EQ(sun->m_uType, uint32_t(mxCLight::TYPE_DIRECTIONAL));
	EXPECT_EQ(sun->m_uColor, 0x90FFFFFFu);
	EXPECT_FALSE(sun->m_bEnabled);
	const mxCVector3 d = sun->GetDirection();
	const float length = std::sqrt(8.0f * 8.0f + 64.0f * 64.0f + 16.0f * 16.0f);
	EXPECT_NEAR(d.x, 8.0f / length, 1e-4f);
	EXPECT_NEAR(d.y, -64.0f / length, 1e-4f);
	EXPECT_NEAR(d.z, -16.0f / length, 1e-4f);
}

// A lit ball has a black rim round its silhouette, then the lit surface; the background
// beyond the rim is untouched. The sun lights the side it shines on, disabled or not.
TEST_F(CelshadeTest, AnOutlinedSphereShowsABlackRimAndTheSunLightsIt)
{
	mxCModel* ball = BigBall(Ball(0.2f, 0xFF000000));
	ASSERT_NE(ball, nullptr);
	const gfxtest::Image image = Draw(ball, Ambient());
	// Along the middle row from the left edge: grey background, then black, then the ball.
	const uint32_t y = kSize / 2;
	uint32_t x = 0;
	while (x < kSize / 2 && screentest::Near(image.At(x, y), 0xFF808080, 4))
		++x;
	ASSERT_LT(x, kSize / 2u) << "the ball is not drawn";
	uint32_t black = 0;
	while (x < kSize / 2 && Brightness(image.At(x, y)) < 30)
		++x, ++black;
	EXPECT_GE(black, 1u) << "no black rim between the background and the ball";
	EXPECT_LE(black, 6u) << "the rim is far wider than the outline size";
	EXPECT_GT(Brightness(image.At(kSize / 2, kSize / 2)), 150) << "the ball's face is lit";
	// The sun comes from above: the top of the ball is brighter than the bottom.
	EXPECT_GT(Brightness(At(image, {0, 1.4f, -1.4f})), Brightness(At(image, {0, -1.4f, -1.4f})) + 60);
	if (HasFailure())
		Keep(image, "Celshade_outline");
}

// All the lighting happens in the ambient pass: the passes of the other light types draw
// nothing, whatever their colour; without the sun, nothing is drawn at all.
TEST_F(CelshadeTest, OnlyTheAmbientPassDrawsAndOnlyWithBothGameLights)
{
	mxCModel* ball = BigBall(Ball(0.2f, 0xFF000000));
	ASSERT_NE(ball, nullptr);
	auto untouched = [&](const gfxtest::Image& image) {
		for (uint32_t y = 0; y < kSize; y += 3)
			for (uint32_t x = 0; x < kSize; x += 3)
				if (!screentest::Near(image.At(x, y), 0xFF808080, 2))
					return false;
		return true;
	};
	mxCLightManager* engine = m_Core.GetLightManager();
	for (uint32_t type : {mxCLight::TYPE_DIRECTIONAL, mxCLight::TYPE_POINT, mxCLight::TYPE_SPOT})
	{
		mxCLight* light = engine->Create(("light" + std::to_string(type)).c_str(), type, 0xFFFFFFFF, 50.0f, 60.0f);
		ASSERT_NE(light, nullptr);
		EXPECT_TRUE(untouched(Draw(ball, light))) << "light type " << type;
		engine->Destroy(light);
	}
	Sun()->m_bEnabled = true;
	EXPECT_TRUE(untouched(Draw(ball, Sun()))) << "the sun's own pass, enabled";
	EXPECT_FALSE(untouched(Draw(ball, Ambient())));
	m_Sun.Destroy();
	EXPECT_TRUE(untouched(Draw(ball, Ambient()))) << "without the sun the callback draws nothing";
}

// A see-through material blends, writes depth all the same (what lies behind it stays
// hidden), and its outline is black at the material's alpha.
TEST_F(CelshadeTest, ATransparentMaterialWritesDepthAndItsOutlineCarriesItsAlpha)
{
	std::filesystem::create_directory("textures");
	test::WriteBytes("textures/clear.tga", screentest::Tga(2, 2, screentest::Solid(2, 2, 0xFFFFFFFF), true));
	m_Core.GetTextureManager()->SetPath("textures/");
	mxCModel* ball = BigBall(Ball(0.2f, 0x80000000, "clear.tga"));
	ASSERT_NE(ball, nullptr);
	ASSERT_TRUE(ball->GetMesh(0)->m_pMaterials[0].bTransparent);
	// A red wall well behind the ball, drawn after it.
	mxCModelWriter wall;
	wall.AddNode("wall");
	mxCMeshWriter& mesh = wall.AddMesh("wall", 0);
	mxCMeshWriter::SMaterial& red = mesh.AddMaterial("wall");
	red.uColor = 0xFFFF0000;
	red.sColorMap = "mx_embedded_black";
	fixture::AddQuad(mesh, {-20, 20, 10}, {20, 20, 10}, {20, -20, 10}, {-20, -20, 10});
	mxCModel* behind = Model(wall, "wall.mfm");
	ASSERT_NE(behind, nullptr);

	ASSERT_TRUE(Begin());
	m_Core.GetLightManager()->SetCurrentLight(Ambient());
	ball->GetMesh(0)->Render();
	EXPECT_EQ(Dev()->GetRenderState(gfx::ERenderState::AlphaBlendEnable), 0u) << "blending is off again afterwards";
	behind->GetMesh(0)->Render();
	const gfxtest::Image image = Finish();

	const uint32_t centre = image.At(kSize / 2, kSize / 2);
	EXPECT_LT(Red(centre) - Green(centre), 40) << "the wall shows through where the ball wrote depth";
	// The rim: the first pixel along the middle row that is not the wall's red.
	uint32_t x = 0;
	while (x < kSize / 2 && Red(image.At(x, kSize / 2)) > Green(image.At(x, kSize / 2)) + 40)
		++x;
	const uint32_t rim = image.At(x, kSize / 2);
	// Half-black over the grey the frame was cleared to (the wall is drawn later, behind).
	EXPECT_NEAR(Red(rim), 0x40, 12) << std::hex << rim;
	EXPECT_NEAR(Blue(rim), 0x40, 12) << std::hex << rim;
	if (HasFailure())
		Keep(image, "Celshade_transparent");
}

// The callback leaves the cull mode as it found it and the sampler stages 0-2 linear with
// anisotropy 1; the blend states as the engine's drawing leaves them.
TEST_F(CelshadeTest, CullModeAndSamplersAreRestored)
{
	mxCModel* ball = BigBall(Ball(0.2f, 0xFF000000));
	ASSERT_NE(ball, nullptr);
	gfx::Device* device = Dev();
	for (uint32_t cull : {uint32_t(gfx::CullCCW), uint32_t(gfx::CullCW), uint32_t(gfx::CullNone)})
	{
		for (uint32_t s = 0; s < 3; ++s)
		{
			device->SetSamplerState(s, gfx::ESamplerState::MinFilter, gfx::FilterPoint);
			device->SetSamplerState(s, gfx::ESamplerState::MaxAnisotropy, 4);
		}
		device->SetRenderState(gfx::ERenderState::CullMode, cull);
		device->SetRenderState(gfx::ERenderState::ZWriteEnable, 0);
		Draw(ball, Ambient());
		EXPECT_EQ(device->GetRenderState(gfx::ERenderState::CullMode), cull);
		EXPECT_EQ(device->GetRenderState(gfx::ERenderState::ZWriteEnable), 1u);
		EXPECT_EQ(device->GetRenderState(gfx::ERenderState::AlphaBlendEnable), 0u);
		EXPECT_EQ(device->GetRenderState(gfx::ERenderState::SrcBlend), uint32_t(gfx::BlendSrcAlpha));
		EXPECT_EQ(device->GetRenderState(gfx::ERenderState::DestBlend), uint32_t(gfx::BlendInvSrcAlpha));
		for (uint32_t s = 0; s < 3; ++s)
			for (auto state : {gfx::ESamplerState::MinFilter, gfx::ESamplerState::MagFilter, gfx::ESamplerState::MipFilter})
				EXPECT_EQ(device->GetSamplerState(s, state), uint32_t(gfx::FilterLinear)) << "stage " << s;
		for (uint32_t s = 0; s < 3; ++s)
			EXPECT_EQ(device->GetSamplerState(s, gfx::ESamplerState::MaxAnisotropy), 1u);
	}
}

// Skinning in the effect only for an animated model on a device with more than 255 vertex
// shader constants; blend weights alone do not make a mesh skinned, and a smaller device
// draws the CPU-skinned vertices with "Light".
TEST_F(CelshadeTest, TheSkinnedTechniqueOnlyForAnimatedModelsOnLargeDevices)
{
	// Every vertex fully on bone 0.
	mxCModelWriter weighted;
	weighted.AddNode("ball");
	weighted.AddBone(0);
	mxCMeshWriter& mesh = weighted.AddMesh("ball", 0);
	mesh.AddMaterial("ball").sNormalMap = "mx_embedded_lightblue";
	AddSphere(mesh, 0.2f, 1.0f);
	mxCModel* ball = BigBall(weighted);
	ASSERT_NE(ball, nullptr);
	ASSERT_GT(ball->GetMesh(0)->m_pVertices[0].afWeights[0], 0.0f);
	const gfx::Effect* effect = ball->GetMesh(0)->m_pMaterials[0].pEffect->GetEffect();
	ASSERT_TRUE(m_Core.GetModelManager()->UsesShaderSkinning());

	ball->m_bAnimated = false;
	Draw(ball, Ambient());
	EXPECT_STREQ(effect->GetTechnique(), "Light") << "not animated";
	ball->m_bAnimated = true;
	ball->Update(true, true);
	Draw(ball, Ambient());
	EXPECT_STREQ(effect->GetTechnique(), "LightSkinned");

	gfx::Caps limit{};
	limit.vertexShaderConstants = mxCModelManager::kShaderSkinningConstants;
	Dev()->LimitCaps(limit);
	m_Core.GetD3D()->OnLostDevice();
	m_Core.GetD3D()->OnResetDevice();
	ASSERT_FALSE(m_Core.GetModelManager()->UsesShaderSkinning());
	ball->Update(true, true);
	const gfxtest::Image image = Draw(ball, Ambient());
	EXPECT_STREQ(effect->GetTechnique(), "Light") << "255 constants: skinned on the CPU";
	EXPECT_FALSE(screentest::Near(image.At(kSize / 2, kSize / 2), 0xFF808080, 4)) << "and still drawn";
}

// The sky dome draws under a white ambient light and gives the ambient light back the
// colour it had, whatever that was; its clouds are registered for scrolling.
TEST_F(CelshadeTest, TheSkyDomeRestoresTheAmbientColourAndScrollsItsClouds)
{
	mxCPluginUVAnimation uv;
	uv.Init();
	CApplicationTestAccess::SetUVAnimation(m_App, &uv);
	std::filesystem::create_directory("models");
	{
		mxCModelWriter dome;
		dome.AddNode("Skydome");
		for (const char* name : {"clouds", "sky"})
		{
			mxCMeshWriter& mesh = dome.AddMesh(name, 0);
			mxCMeshWriter::SMaterial& material = mesh.AddMaterial(name);
			material.uColor = 0xFF000000;
			material.sColorMap = "mx_embedded_white";
			AddSphere(mesh, 50.0f, 0.0f, true);
		}
		test::WriteBytes("models/skydome.mfm", dome.Write());
	}
	CSkydome sky;
	ASSERT_TRUE(sky.Create());
	ASSERT_NE(sky.GetModel(), nullptr);
	ASSERT_EQ(uv.GetCount(), 1u);
	EXPECT_EQ(uv.GetEntry(0)->pMaterial, &sky.GetModel()->GetMesh(0)->m_pMaterials[0]);
	EXPECT_FLOAT_EQ(uv.GetEntry(0)->fSpeedU, 0.001f);
	EXPECT_FLOAT_EQ(uv.GetEntry(0)->fSpeedV, 0.0f);

	for (uint32_t colour : {0x3FFFFFFFu, 0x00000000u, 0xFF102030u})
	{
		Ambient()->m_uColor = colour;
		ASSERT_TRUE(Begin());
		sky.Render();
		const gfxtest::Image image = Finish();
		EXPECT_EQ(Ambient()->m_uColor, colour);
		EXPECT_EQ(m_Core.GetLightManager()->GetCurrentLight(), Ambient());
		// Black material colour on white: the dome is white under the white ambient light
		// plus the sun, whatever the ambient light's own colour was.
		EXPECT_GT(Brightness(image.At(kSize / 2, kSize / 2)), 600) << std::hex << colour;
	}
	ASSERT_TRUE(sky.Destroy());
	EXPECT_EQ(sky.GetModel(), nullptr);
	EXPECT_EQ(uv.GetCount(), 0u) << "the clouds leave the UV animation with the dome";
	CApplicationTestAccess::SetUVAnimation(m_App, nullptr);
	uv.Shutdown();

	// Without the model there is no sky and nothing to release.
	std::filesystem::remove("models/skydome.mfm");
	CSkydome none;
	EXPECT_TRUE(none.Create());
	EXPECT_EQ(none.GetModel(), nullptr);
	none.Render();
	EXPECT_TRUE(none.Destroy());
}
