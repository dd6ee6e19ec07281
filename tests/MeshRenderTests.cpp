// MeshRenderTests.cpp -- meshes drawn through a real device: the side a face is drawn from and hit from, textures, skinning on the GPU and the CPU, the four light passes, transparency order, culling, and mxinspect render.
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCModelWriter.h"
#include "engine/mxCShader.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "engine/mxCWorldWriter.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"
#include "tests/FormatFixtures.h"
#include "tests/ScreenTestSupport.h"
#include "tests/ZipWriter.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
	class MeshRenderTest : public gfxtest::EngineGraphicsTest
	{
	protected:
		void SetUp() override
		{
			EngineGraphicsTest::SetUp();
			MakeWindow(64, 64);
			m_Core.SetVSync(false);
			ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
			std::filesystem::create_directory("textures");
			test::WriteBytes("textures/red.tga", screentest::Tga(2, 2, screentest::Solid(2, 2, 0xFFFF0000), false));
			m_Core.GetTextureManager()->SetPath("textures/");
			m_pLight = m_Core.GetLightManager()->Create("ambient", mxCLight::TYPE_AMBIENT, 0xFFFFFFFF, 1.0f, 90.0f);
			m_Core.GetLightManager()->SetCurrentLight(m_pLight);
			m_pCamera = m_Core.GetCameraManager()->Create("camera", 0, 0, 64, 64, 90.0f, 1.0f, 0.1f, 100.0f, 0);
			ASSERT_NE(m_pCamera, nullptr);
			m_Core.GetCameraManager()->SetCurrentCamera(m_pCamera);
		}

		// A 4 × 4 floor at y = 0 facing up, drawn and colliding, with one material.
		mxCWorld* Floor(const char* colorMap, const char* layer, uint32_t color)
		{
			mxCWorldWriter writer;
			const uint32_t zone = writer.AddZone("zone");
			writer.SetZoneBounds(zone, mxCBox({-10, -10, -10}, {10, 10, 10}));
			mxCMeshWriter& floor = writer.AddMesh(zone, "floor");
			floor.SetFlags(mxCMesh::kFlagDrawn | mxCMesh::kFlagCollision);
			mxCMeshWriter::SMaterial& material = floor.AddMaterial("m");
			material.sColorMap = colorMap;
			for (std::string& l : material.asLayerMaps)
				l = layer;
			material.uColor = color;
			fixture::AddFloor(floor, 2.0f);
			const std::vector<uint8_t> bytes = writer.Write();
			return m_Core.GetWorldManager()->Create((std::string("floor_") + colorMap + layer + ".mfw").c_str(),
			                                        bytes.data(), uint32_t(bytes.size()));
		}

		// The colour at the centre of the picture the camera at height y takes, looking
		// straight at the floor (down from above, up from below).
		uint32_t CentreSeenFrom(mxCWorld* world, float y)
		{
			m_pCamera->m_Transform.m_Local.RotationXYZTranslation(y > 0 ? 90.0f : -90.0f, 0.0f, 0.0f, {0, y, 0});
			m_pCamera->Update();
			if (!m_pCamera->BeginRender(3))
				return 0;
			world->GetZone(0)->pMeshes[0].Render();
			m_pCamera->EndRender();
			gfx::Device* device = m_Core.GetD3D()->GetDevice();
			std::vector<uint8_t> rgba;
			uint32_t w = 0, h = 0;
			if (!device->ReadPixels(device->GetBackBuffer(), rgba, w, h) || w != 64 || h != 64)
				return 0;
			const uint8_t* p = &rgba[(32 * 64 + 32) * 4];
			return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
		}

		static bool HitFrom(mxCWorld* world, float y)
		{
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld;
			return SegmentQuery(q, {{0.3f, y, 0.2f}, {0.3f, -y, 0.2f}}, world, true);
		}

		mxCLight*  m_pLight = nullptr;
		mxCCamera* m_pCamera = nullptr;
	};
}

// The cameras mirror x, so the face a camera shows (clockwise on its screen) is the one the
// collision normal points to: a floor facing up is drawn from above and stands on from above,
// and from below it is neither drawn nor hit.
TEST_F(MeshRenderTest, AFaceIsDrawnAndHitFromTheSameSide)
{
	mxCWorld* world = Floor("", "", 0xFFFFFFFF);
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(CentreSeenFrom(world, 5.0f), 0xFFFFFFFFu);
	EXPECT_TRUE(HitFrom(world, 5.0f));
	EXPECT_EQ(CentreSeenFrom(world, -5.0f), 0xFF000000u);
	EXPECT_FALSE(HitFrom(world, -5.0f));
}

// The default effect: (colour map × the three layer maps + material colour) × vertex colour,
// textures found by name through the texture manager when the mesh is made.
TEST_F(MeshRenderTest, MaterialsDrawWithTheirTexturesFromTheTextureManager)
{
	const struct
	{
		const char* colorMap;
		const char* layer;
		uint32_t    materialColor;
		uint32_t    expected;
		const char* why;
	} cases[] = {
		{"red.tga", "mx_embedded_white", 0xFF000000, 0xFFFF0000, "the colour map under white layers"},
		{"red.tga", "mx_embedded_white", 0xFF0000FF, 0xFFFF00FF, "the material colour is added"},
		{"red.tga", "", 0xFF000000, 0xFF000000, "an unnamed layer is the black built-in"},
		{"missing.tga", "mx_embedded_white", 0xFF00FF00, 0xFF00FF00, "a missing map is black"},
	};
	for (const auto& c : cases)
	{
		mxCWorld* world = Floor(c.colorMap, c.layer, c.materialColor);
		ASSERT_NE(world, nullptr) << c.why;
		EXPECT_TRUE(screentest::Near(CentreSeenFrom(world, 5.0f), c.expected, 2)) << c.why;
		m_Core.GetWorldManager()->Destroy(world);
	}
	// Every texture reference the meshes took went back with them.
	mxCTexture* red = m_Core.GetTextureManager()->Create("red");
	EXPECT_EQ(red->m_iRefCount, 1);
	m_Core.GetTextureManager()->Destroy(red);
}

// ---- models: skinning, light passes, winding, textures, transparency, culling ----

namespace
{
	constexpr uint16_t kSize = 96;
	constexpr float kPi = 3.14159265f;

	int Red(uint32_t argb) { return int((argb >> 16) & 255); }
	int Green(uint32_t argb) { return int((argb >> 8) & 255); }
	int Blue(uint32_t argb) { return int(argb & 255); }
	int Brightness(uint32_t argb) { return Red(argb) + Green(argb) + Blue(argb); }

	// A vertex with its tangent frame (tangent along +u, binormal along +v).
	mxSVertex Vertex(const mxCVector3& p, const mxCVector3& n, const mxCVector3& t, float u, float v)
	{
		mxSVertex out{};
		out.vPosition = p;
		out.vNormal = n;
		out.vTangent = t;
		out.vBinormal = mxCross(n, t);
		out.uColor = 0xFFFFFFFF;
		out.afUV0[0] = out.afUV1[0] = u;
		out.afUV0[1] = out.afUV1[1] = v;
		return out;
	}

	// A sphere of the given radius round the node's origin, facing out.
	void AddSphere(mxCMeshWriter& mesh, float radius, uint32_t rings = 16, uint32_t segments = 24)
	{
		const uint32_t first = uint32_t(mesh.GetVertexCount());
		for (uint32_t r = 0; r <= rings; ++r)
		{
			const float theta = kPi * float(r) / float(rings);
			for (uint32_t s = 0; s <= segments; ++s)
			{
				const float phi = 2.0f * kPi * float(s) / float(segments);
				const mxCVector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
				const mxCVector3 t(-std::sin(phi), 0.0f, std::cos(phi));
				mesh.AddVertex(Vertex(n * radius, n, t, float(s) / float(segments), float(r) / float(rings)));
			}
		}
		const uint32_t row = segments + 1;
		for (uint32_t r = 0; r < rings; ++r)
			for (uint32_t s = 0; s < segments; ++s)
			{
				const uint32_t a = first + r * row + s, b = a + 1, c = a + row, d = c + 1;
				mesh.AddTriangle(a, c, b);
				mesh.AddTriangle(b, c, d);
			}
	}

	// A w x h rectangle in the plane z = z, facing -z (towards the test camera), its texture
	// top (v = 0) at +y, wound clockwise on the screen (the cameras mirror x, so counter-
	// clockwise in the model's x-right, y-up view); clockwise false winds it the other way.
	void AddWall(mxCMeshWriter& mesh, float w, float h, float z, bool clockwise = true, float cx = 0.0f,
	             float cy = 0.0f)
	{
		const mxCVector3 n(0, 0, -1), t(1, 0, 0);
		const uint32_t a = mesh.AddVertex(Vertex({cx - w / 2, cy + h / 2, z}, n, t, 0, 0));
		const uint32_t b = mesh.AddVertex(Vertex({cx + w / 2, cy + h / 2, z}, n, t, 1, 0));
		const uint32_t c = mesh.AddVertex(Vertex({cx + w / 2, cy - h / 2, z}, n, t, 1, 1));
		const uint32_t d = mesh.AddVertex(Vertex({cx - w / 2, cy - h / 2, z}, n, t, 0, 1));
		if (clockwise)
		{
			mesh.AddTriangle(a, c, b);
			mesh.AddTriangle(a, d, c);
		}
		else
		{
			mesh.AddTriangle(a, b, c);
			mesh.AddTriangle(a, c, d);
		}
	}

	// Two bones along y: "lower" holds y < 0.5, "upper" hangs from it at y = 1 and holds the
	// rest, the band between blended half and half. Bending "upper" swings the top half.
	mxCModelWriter SkinnedBar()
	{
		mxCModelWriter model;
		const uint32_t lower = model.AddNode("lower");
		mxCMatrix at;
		at.Translation(0.0f, 1.0f, 0.0f);
		const uint32_t upper = model.AddNode("upper", lower, at);
		model.AddBone(lower);
		model.AddBone(upper);
		mxCMeshWriter& mesh = model.AddMesh("bar", lower);
		mxCMeshWriter::SMaterial& material = mesh.AddMaterial("bar");
		material.uColor = 0xFFE0C080;
		material.sNormalMap = "mx_embedded_lightblue";
		const uint32_t rows = 12, around = 12;
		for (uint32_t r = 0; r <= rows; ++r)
		{
			const float y = -1.0f + 3.0f * float(r) / float(rows);
			const float w = std::clamp((y - 0.5f) / 1.0f, 0.0f, 1.0f);
			for (uint32_t s = 0; s <= around; ++s)
			{
				const float phi = 2.0f * kPi * float(s) / float(around);
				const mxCVector3 n(std::cos(phi), 0.0f, std::sin(phi));
				mxSVertex v = Vertex(mxCVector3(n.x * 0.35f, y, n.z * 0.35f), n, {0, 1, 0}, 0, 0);
				v.afWeights[0] = w >= 1.0f ? 1.0f : 1.0f - w;
				v.auBones[0] = w >= 1.0f ? 1 : 0;
				v.afWeights[1] = w > 0.0f && w < 1.0f ? w : 0.0f;
				v.auBones[1] = 1;
				mesh.AddVertex(v);
			}
		}
		const uint32_t row = around + 1;
		for (uint32_t r = 0; r < rows; ++r)
			for (uint32_t s = 0; s < around; ++s)
			{
				const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
				mesh.AddTriangle(a, b, c);
				mesh.AddTriangle(b, d, c);
			}
		return model;
	}

	class ModelDrawTest : public screentest::ScreenTest
	{
	protected:
		void SetUp() override
		{
			ScreenTest::SetUp();
			m_uWidth = m_uHeight = kSize;
			MakeWindow(kSize, kSize);
			m_Core.SetVSync(false);
			ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
			m_pCamera = m_Core.GetCameraManager()->Create("test", 0, 0, kSize, kSize, 60.0f, 1.0f, 0.1f, 100.0f,
			                                              mxCCamera::PROJECTION_PERSPECTIVE);
			ASSERT_NE(m_pCamera, nullptr);
			m_pCamera->m_uClearColor = 0xFF000000;
			PlaceCamera({0, 0, -5}, 0.0f, 0.0f);
			m_Core.GetCameraManager()->SetCurrentCamera(m_pCamera);
		}

		void TearDown() override
		{
			if (m_bCoreUp)
			{
				m_Core.GetLightManager()->SetCurrentLight(nullptr);
				m_Core.GetCameraManager()->SetCurrentCamera(nullptr);
			}
			ScreenTest::TearDown();
		}

		void PlaceCamera(const mxCVector3& at, float pitch, float yaw)
		{
			m_pCamera->m_Transform.m_Local.RotationXYZTranslation(pitch, yaw, 0.0f, at);
			m_pCamera->Update();
			m_pCamera->UpdateFrustum();
		}

		mxCLight* Light(uint32_t type, uint32_t color, const mxCVector3& position = {0, 0, 0},
		                const mxCVector3& direction = {0, 0, 1}, float radius = 0.0f, float cone = 0.0f)
		{
			mxCLight* light =
			    m_Core.GetLightManager()->Create(("light" + std::to_string(m_iLights++)).c_str(), type, color, radius, cone);
			mxCVector3 z = direction;
			z.Normalize();
			const mxCVector3 up = std::fabs(z.y) > 0.9f ? mxCVector3(1, 0, 0) : mxCVector3(0, 1, 0);
			mxCVector3 x = mxCross(up, z);
			x.Normalize();
			mxCMatrix m = mxCMatrix::Identity();
			m.SetRow(0, x);
			m.SetRow(1, mxCross(z, x));
			m.SetRow(2, z);
			m.SetRow(3, position);
			light->m_Transform.m_Local = m;
			light->UpdateTransform();
			return light;
		}

		mxCModel* Model(const mxCModelWriter& writer, const char* name = "model.mfm")
		{
			const std::vector<uint8_t> bytes = writer.Write();
			return m_Core.GetModelManager()->Create(name, false, bytes.data(), uint32_t(bytes.size()));
		}

		// One frame: each light in turn draws every model, then the picture is read back.
		gfxtest::Image Draw(const std::vector<mxCModel*>& models, const std::vector<mxCLight*>& lights,
		                    bool cull = true)
		{
			EXPECT_TRUE(m_pCamera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer));
			for (mxCLight* light : lights)
			{
				m_Core.GetLightManager()->SetCurrentLight(light);
				for (mxCModel* model : models)
					model->Render(cull);
			}
			m_Core.GetLightManager()->SetCurrentLight(nullptr);
			gfxtest::Image image = ReadBack();
			m_pCamera->EndRender();
			return image;
		}

		// Screen pixel of a world point through the test camera.
		void Pixel(const mxCVector3& world, uint32_t& x, uint32_t& y) const
		{
			mxCVector3 s;
			EXPECT_TRUE(m_pCamera->Project(world, s));
			x = uint32_t(std::clamp(s.x, 0.0f, float(kSize - 1)));
			y = uint32_t(std::clamp(s.y, 0.0f, float(kSize - 1)));
		}
		uint32_t At(const gfxtest::Image& image, const mxCVector3& world) const
		{
			uint32_t x, y;
			Pixel(world, x, y);
			return image.At(x, y);
		}

		// The picture next to the test output, for a look when a probe fails.
		void Keep(const gfxtest::Image& image, const std::string& name) const
		{
			const std::filesystem::path dir = std::filesystem::path(FLOEBRAWL_BINARY_DIR) / "test-output";
			std::error_code ec;
			std::filesystem::create_directories(dir, ec);
			stbi_write_png((dir / (name + "_actual.png")).c_str(), int(image.width), int(image.height), 4,
			               image.rgba.data(), int(image.width) * 4);
		}

		uint32_t Lit(const gfxtest::Image& image) const
		{
			uint32_t n = 0;
			for (size_t i = 0; i < image.rgba.size(); i += 4)
				n += (image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2]) > 8 ? 1 : 0;
			return n;
		}

		mxCCamera* m_pCamera = nullptr;
		int        m_iLights = 0;
	};
} // namespace

// A skinned model drawn with the palette in the effect and drawn from CPU-skinned vertices
// (a device with 255 vertex shader constants) gives the same picture.
TEST_F(ModelDrawTest, SkinningOnTheCpuDrawsWhatThePaletteDraws)
{
	mxCModel* model = Model(SkinnedBar());
	ASSERT_NE(model, nullptr);
	ASSERT_TRUE(m_Core.GetModelManager()->UsesShaderSkinning()) << "the device has too few constants for the palette";
	PlaceCamera({0, 1, -6}, 0.0f, 0.0f);
	mxCLight* ambient = Light(mxCLight::TYPE_AMBIENT, 0x60FFFFFF);
	mxCLight* sun = Light(mxCLight::TYPE_DIRECTIONAL, 0xC0FFFFFF, {}, {0.4f, -0.5f, 1.0f});
	const gfxtest::Image bind = Draw({model}, {ambient, sun});

	// Bend the top half over by 60 degrees about z.
	mxCMatrix bend;
	bend.RotationZ(60.0f);
	bend.SetTranslation({0, 1, 0});
	model->GetNode(0)->Pose = mxCMatrix::Identity();
	model->GetNode(1)->Pose = bend;
	model->m_bAnimated = true;
	model->Update(true, true);
	const gfxtest::Image gpu = Draw({model}, {ambient, sun});
	const gfx::Effect* effect = model->GetMesh(0)->m_pMaterials[0].pEffect->GetEffect();
	EXPECT_STREQ(effect->GetTechnique(), "SkinDirectionalLight");

	gfx::Caps limit{};
	limit.vertexShaderConstants = mxCModelManager::kShaderSkinningConstants;
	m_Core.GetD3D()->GetDevice()->LimitCaps(limit);
	m_Core.GetD3D()->OnLostDevice();
	m_Core.GetD3D()->OnResetDevice();
	ASSERT_FALSE(m_Core.GetModelManager()->UsesShaderSkinning());
	model->Update(true, true);
	const gfxtest::Image cpu = Draw({model}, {ambient, sun});
	EXPECT_STREQ(effect->GetTechnique(), "DirectionalLight");

	EXPECT_TRUE(Matches(cpu, gpu, 6, 12, "ModelDraw_skin_cpu_vs_gpu"));
	// The bend really moved the picture: the bar's top swung off its upright place.
	uint32_t differ = 0;
	for (size_t i = 0; i < gpu.rgba.size(); i += 4)
		differ += std::abs(int(gpu.rgba[i]) - int(bind.rgba[i])) > 40 ? 1 : 0;
	EXPECT_GT(differ, 100u);
	EXPECT_GT(Brightness(At(bind, {0, 1.9f, -0.35f})), 100);
	EXPECT_LT(Brightness(At(gpu, {0, 1.9f, -0.35f})), 10) << "the upright top should have swung away";
	EXPECT_LT(Brightness(At(bind, {-0.7f, 1.4f, -0.35f})), 10);
	EXPECT_GT(Brightness(At(gpu, {-0.7f, 1.4f, -0.35f})), 100) << "the bent top should lie over to the side";
	if (HasFailure())
	{
		Keep(bind, "ModelDraw_skin_bind");
		Keep(gpu, "ModelDraw_skin_gpu");
	}
}

// A mesh with the flat normal map, lit by each light type: what each pass of the default
// effect lets reach it.
TEST_F(ModelDrawTest, EachLightTypeLightsTheSphereAsItsPassSays)
{
	mxCModelWriter writer;
	writer.AddNode("ball");
	mxCMeshWriter& mesh = writer.AddMesh("ball", 0);
	mxCMeshWriter::SMaterial& material = mesh.AddMaterial("ball");
	material.uColor = 0xFFFFFFFF;
	material.sNormalMap = "mx_embedded_lightblue";  // the undisturbed normal
	AddSphere(mesh, 1.5f);
	mxCModel* ball = Model(writer);
	ASSERT_NE(ball, nullptr);

	// Ambient: one flat colour, the material colour times the light colour times its intensity.
	{
		const gfxtest::Image image = Draw({ball}, {Light(mxCLight::TYPE_AMBIENT, 0x80FF8040)});
		const uint32_t centre = At(image, {0, 0, -1.5f});
		EXPECT_NEAR(Red(centre), 128, 3);
		EXPECT_NEAR(Green(centre), 64, 3);
		EXPECT_NEAR(Blue(centre), 32, 3);
		EXPECT_TRUE(screentest::Near(At(image, {1.2f, 0.6f, -0.6f}), centre, 3)) << "ambient light has no direction";
		EXPECT_EQ(image.At(0, 0) & 0xFFFFFF, 0u);
		if (HasFailure())
			Keep(image, "ModelDraw_ambient");
	}
	// Directional from the left of the world (travelling towards +x): the -x side is lit,
	// the +x side gets nothing on top of the ambient.
	{
		mxCLight* ambient = Light(mxCLight::TYPE_AMBIENT, 0x20FFFFFF);
		const gfxtest::Image image =
		    Draw({ball}, {ambient, Light(mxCLight::TYPE_DIRECTIONAL, 0xFFFFFFFF, {}, {1, 0, 0})});
		const int lit = Brightness(At(image, {-1.4f, 0, -0.4f})), dark = Brightness(At(image, {1.4f, 0, -0.4f}));
		EXPECT_GT(lit, 500);
		EXPECT_NEAR(dark, 3 * 32, 9);
		EXPECT_NEAR(Brightness(At(image, {0, 0, -1.5f})), 3 * 32, 9) << "the light grazes the middle";
		if (HasFailure())
			Keep(image, "ModelDraw_directional");
	}
	// Point light in front of the left side, reaching 2 units: what it reaches fades with
	// the distance, the right side is out of reach.
	{
		const gfxtest::Image image =
		    Draw({ball}, {Light(mxCLight::TYPE_POINT, 0xFFFFFFFF, {-1.2f, 0, -2.0f}, {0, 0, 1}, 2.0f)});
		const int near = Brightness(At(image, {-0.9f, 0, -1.2f}));
		const int middle = Brightness(At(image, {0.0f, 0, -1.5f}));
		const int far = Brightness(At(image, {1.2f, 0, -0.9f}));
		EXPECT_GT(near, 150);
		EXPECT_LT(middle, near);
		EXPECT_LE(far, 3) << "beyond the radius nothing is added";
		if (HasFailure())
			Keep(image, "ModelDraw_point");
	}
	// Spot light straight at the middle with a 15-degree cone: the middle is lit, the rim
	// of the ball, still within reach, is outside the cone.
	{
		const gfxtest::Image image = Draw(
		    {ball}, {Light(mxCLight::TYPE_SPOT, 0xFFFFFFFF, {0, 0, -4.0f}, {0, 0, 1}, 6.0f, 15.0f)});
		EXPECT_GT(Brightness(At(image, {0, 0, -1.5f})), 150);
		EXPECT_EQ(Brightness(At(image, {0, 1.2f, -0.9f})), 0);
		EXPECT_EQ(Brightness(At(image, {1.2f, 0, -0.9f})), 0);
		if (HasFailure())
			Keep(image, "ModelDraw_spot");
	}
	// A light whose intensity (colour alpha) is 0 draws nothing, whatever its colour.
	EXPECT_EQ(Lit(Draw({ball}, {Light(mxCLight::TYPE_AMBIENT, 0x00FFFFFF)})), 0u);
}

// A point or spot light draws no mesh outside its sphere: the mesh is not even set up.
TEST_F(ModelDrawTest, PointLightSkipsMeshesOutsideItsReach)
{
	mxCModelWriter writer;
	writer.AddNode("ball");
	mxCMeshWriter& mesh = writer.AddMesh("ball", 0);
	mesh.AddMaterial("ball").sNormalMap = "mx_embedded_lightblue";
	AddSphere(mesh, 1.0f);
	mxCModel* ball = Model(writer);
	ASSERT_NE(ball, nullptr);
	const gfx::Effect* effect = ball->GetMesh(0)->m_pMaterials[0].pEffect->GetEffect();
	Draw({ball}, {Light(mxCLight::TYPE_AMBIENT, 0xFFFFFFFF)});
	EXPECT_STREQ(effect->GetTechnique(), "AmbientLight");
	EXPECT_EQ(Lit(Draw({ball}, {Light(mxCLight::TYPE_POINT, 0xFFFFFFFF, {0, 0, -4.0f}, {0, 0, 1}, 2.5f)})), 0u);
	EXPECT_STREQ(effect->GetTechnique(), "AmbientLight") << "the out-of-reach pass should not set the mesh up";
	EXPECT_GT(Lit(Draw({ball}, {Light(mxCLight::TYPE_POINT, 0xFFFFFFFF, {0, 0, -4.0f}, {0, 0, 1}, 3.5f)})), 100u);
	EXPECT_STREQ(effect->GetTechnique(), "PointLight");
}

// Triangles that run clockwise on the screen face the camera; the others are culled. The
// cameras mirror x, so in the model's own x-right, y-up view the front runs the other way.
TEST_F(ModelDrawTest, ClockwiseTrianglesFaceTheCameraAndTheOthersAreCulled)
{
	mxCModelWriter writer;
	writer.AddNode("walls");
	mxCMeshWriter& mesh = writer.AddMesh("walls", 0);
	mesh.AddMaterial("walls").uColor = 0xFFFFFFFF;
	AddWall(mesh, 1.5f, 1.5f, 0.0f, true, -1.0f);
	AddWall(mesh, 1.5f, 1.5f, 0.0f, false, 1.0f);
	mxCModel* walls = Model(writer);
	ASSERT_NE(walls, nullptr);
	const gfxtest::Image image = Draw({walls}, {Light(mxCLight::TYPE_AMBIENT, 0xFFFFFFFF)});
	EXPECT_EQ(At(image, {-1.0f, 0, 0}) & 0xFFFFFF, 0xFFFFFFu);
	EXPECT_EQ(At(image, {1.0f, 0, 0}) & 0xFFFFFF, 0u);
	if (HasFailure())
		Keep(image, "ModelDraw_winding");
}

// The colour map shows its top row (v = 0) at the top of a wall whose top carries v = 0.
TEST_F(ModelDrawTest, ColourMapIsUpright)
{
	// Top half red, bottom half blue.
	screentest::Pixels pixels(4 * 4);
	for (uint32_t i = 0; i < pixels.size(); ++i)
		pixels[i] = i < 8 ? 0xFFFF0000 : 0xFF0000FF;
	std::filesystem::create_directories("textures");
	test::WriteBytes("textures/halves.tga", screentest::Tga(4, 4, pixels, false));
	m_Core.GetTextureManager()->SetPath("textures/");
	mxCModelWriter writer;
	writer.AddNode("wall");
	mxCMeshWriter& mesh = writer.AddMesh("wall", 0);
	mxCMeshWriter::SMaterial& material = mesh.AddMaterial("wall");
	material.sColorMap = "halves.tga";
	for (std::string& layer : material.asLayerMaps)
		layer = "mx_embedded_white";
	material.uColor = 0xFF000000;  // adds nothing to the texture
	AddWall(mesh, 3.0f, 3.0f, 0.0f);
	mxCModel* wall = Model(writer);
	ASSERT_NE(wall, nullptr);
	const gfxtest::Image image = Draw({wall}, {Light(mxCLight::TYPE_AMBIENT, 0xFFFFFFFF)});
	EXPECT_TRUE(screentest::Near(At(image, {0, 1.0f, 0}), 0xFFFF0000, 4)) << std::hex << At(image, {0, 1.0f, 0});
	EXPECT_TRUE(screentest::Near(At(image, {0, -1.0f, 0}), 0xFF0000FF, 4)) << std::hex << At(image, {0, -1.0f, 0});
	if (HasFailure())
		Keep(image, "ModelDraw_texture");
}

// Transparent world meshes come farthest first, so the nearer one ends on top; drawn the
// other way round the farther one would win.
TEST_F(ModelDrawTest, TransparentWorldMeshesBlendFarthestFirst)
{
	mxCWorldWriter writer;
	const uint32_t zone = writer.AddZone("zone");
	mxCMeshWriter& back = writer.AddMesh(zone, "red_far");
	back.AddMaterial("red").uColor = 0x80FF0000;
	AddWall(back, 4.0f, 4.0f, 2.0f);
	mxCMeshWriter& front = writer.AddMesh(zone, "blue_near");
	front.AddMaterial("blue").uColor = 0x800000FF;
	AddWall(front, 4.0f, 4.0f, 0.0f);
	mxCMeshWriter& opaque = writer.AddMesh(zone, "grey_behind");
	opaque.AddMaterial("grey").uColor = 0xFF404040;
	AddWall(opaque, 8.0f, 8.0f, 4.0f);
	const std::vector<uint8_t> bytes = writer.Write();
	mxCWorld* world = m_Core.GetWorldManager()->Create("zones.mfw", bytes.data(), uint32_t(bytes.size()));
	ASSERT_NE(world, nullptr);

	world->PrepareRender(false);
	ASSERT_EQ(world->GetTransparentList().GetCount(), 2u);
	ASSERT_EQ(world->GetOpaqueList().GetCount(), 1u);
	EXPECT_STREQ(world->GetTransparentList().GetMesh(0)->m_szName, "red_far");

	mxCLight* ambient = Light(mxCLight::TYPE_AMBIENT, 0xFFFFFFFF);
	auto draw = [&](bool reversed) {
		EXPECT_TRUE(m_pCamera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer));
		m_Core.GetLightManager()->SetCurrentLight(ambient);
		world->GetOpaqueList().GetMesh(0)->Render();
		const mxCRenderList& list = world->GetTransparentList();
		for (uint32_t i = 0; i < list.GetCount(); ++i)
			list.GetMesh(reversed ? list.GetCount() - 1 - i : i)->Render();
		m_Core.GetLightManager()->SetCurrentLight(nullptr);
		gfxtest::Image image = ReadBack();
		m_pCamera->EndRender();
		return image;
	};
	const gfxtest::Image sorted = draw(false), reversed = draw(true);
	// grey 64, then red half over it, then blue half over that.
	const uint32_t pixel = sorted.At(kSize / 2, kSize / 2);
	EXPECT_NEAR(Red(pixel), 80, 4);
	EXPECT_NEAR(Green(pixel), 16, 4);
	EXPECT_NEAR(Blue(pixel), 144, 4);
	// Nearest first, the near one's depth hides the far one: no red gets through.
	EXPECT_LT(Red(reversed.At(kSize / 2, kSize / 2)), 40);
	// Beside the transparent walls the opaque grey is drawn as it is, without blending.
	EXPECT_TRUE(screentest::Near(At(sorted, {3.8f, 3.8f, 4.0f}), 0xFF404040, 3)) << std::hex
	                                                                             << At(sorted, {3.8f, 3.8f, 4.0f});
	if (HasFailure())
		Keep(sorted, "ModelDraw_transparent");
	m_Core.GetWorldManager()->Destroy(world);
}

// Render(cull) skips a model outside the camera's frustum, and every mesh of a point
// light whose sphere lies outside it; without culling both are dispatched.
TEST_F(ModelDrawTest, CullingSkipsWhatTheCameraCannotSee)
{
	static int s_iDispatched;
	s_iDispatched = 0;
	mxCModelWriter writer;
	writer.AddNode("ball");
	mxCMeshWriter& mesh = writer.AddMesh("ball", 0);
	mesh.AddMaterial("ball");
	AddSphere(mesh, 0.5f, 6, 8);
	mxCModel* ball = Model(writer);
	ASSERT_NE(ball, nullptr);
	mxCLight* ambient = Light(mxCLight::TYPE_AMBIENT, 0xFFFFFFFF);

	// In view, then moved behind the camera and off to the side.
	EXPECT_GT(Lit(Draw({ball}, {ambient})), 50u);
	ball->GetRoot().m_Local.Translation(0.0f, 0.0f, -8.0f);
	ball->Update(true, false);
	EXPECT_EQ(Lit(Draw({ball}, {ambient})), 0u);
	ball->GetRoot().m_Local.Translation(6.0f, 0.0f, 0.0f);
	ball->Update(true, false);
	EXPECT_EQ(Lit(Draw({ball}, {ambient})), 0u);

	m_Core.GetModelManager()->SetOverrideRenderCallback([](mxCMesh*) { ++s_iDispatched; });
	m_Core.GetLightManager()->SetCurrentLight(ambient);
	ball->Render(true);
	EXPECT_EQ(s_iDispatched, 0);
	ball->Render(false);
	EXPECT_EQ(s_iDispatched, 1);

	// Back in view, lit by a point light that is itself far outside the frustum.
	ball->GetRoot().m_Local.SetIdentity();
	ball->Update(true, false);
	m_Core.GetLightManager()->SetCurrentLight(Light(mxCLight::TYPE_POINT, 0xFFFFFFFF, {0, 0, -20}, {0, 0, 1}, 3.0f));
	ball->Render(true);
	EXPECT_EQ(s_iDispatched, 1);
	m_Core.GetLightManager()->SetCurrentLight(ambient);
	ball->Render(true);
	EXPECT_EQ(s_iDispatched, 2);
	m_Core.GetModelManager()->SetOverrideRenderCallback(nullptr);
}

// ---- mxinspect render ----

namespace
{
	int RunInspect(const std::string& args)
	{
		const std::string command =
		    "'" FLOEBRAWL_BINARY_DIR "/tools/mxinspect' render " + args + " >inspect.out 2>inspect.err";
		const int status = std::system(command.c_str());
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// An orange ball in a game folder: data/ball.zip holds models/ball.mfm.
	void WriteBallGame()
	{
		mxCModelWriter writer;
		writer.AddNode("ball");
		mxCMeshWriter& mesh = writer.AddMesh("ball", 0);
		mesh.AddMaterial("ball").uColor = 0xFFFF8000;
		AddSphere(mesh, 1.0f);
		std::filesystem::create_directories("game/data");
		const std::vector<uint8_t> bytes = writer.Write();
		test::ZipWriter().Deflated("models/ball.mfm", std::string(bytes.begin(), bytes.end())).Write("game/data/ball.zip");
	}
}

class InspectRenderTest : public test::EngineTest {};

// The picture is the asked size, the model in the middle on the background, a clear
// background stays clear in a TGA, and the model inside an archive of the game folder is
// found as the game finds it.
TEST_F(InspectRenderTest, DrawsTheModelInTheMiddleOfThePicture)
{
	WriteBallGame();
	ASSERT_EQ(RunInspect("models/ball.mfm --game game --out ball.png --size 64 48 --background FF000000"), 0)
	    << test::ReadText("inspect.err");
	int w = 0, h = 0, n = 0;
	uint8_t* png = stbi_load("ball.png", &w, &h, &n, 4);
	ASSERT_NE(png, nullptr);
	EXPECT_EQ(w, 64);
	EXPECT_EQ(h, 48);
	const uint8_t* middle = png + (size_t(24) * 64 + 32) * 4;
	EXPECT_GT(middle[0], 100);
	EXPECT_GT(middle[0], middle[2] + 60) << "orange, lit";
	EXPECT_EQ(png[0] | png[1] | png[2], 0) << "the corner is background";
	stbi_image_free(png);

	ASSERT_EQ(RunInspect("models/ball.mfm --game game --out ball.tga --size 32 32 --background 00000000 "
	                     "--supersample 2"),
	          0)
	    << test::ReadText("inspect.err");
	const std::vector<uint8_t> tga = test::ReadBytes("ball.tga");
	ASSERT_EQ(tga.size(), 18u + 32 * 32 * 4);
	EXPECT_EQ(tga[2], 2);
	EXPECT_EQ(tga[17], 0x28) << "top row first, eight alpha bits";
	EXPECT_EQ(tga[18 + 3], 0) << "the corner is clear";
	EXPECT_EQ(tga[18 + (16 * 32 + 16) * 4 + 3], 255) << "the ball is opaque";

	// Portraits are made at build time: the same model gives the same bytes.
	ASSERT_EQ(RunInspect("models/ball.mfm --game game --out again.tga --size 32 32 --background 00000000 "
	                     "--supersample 2"),
	          0);
	EXPECT_EQ(test::ReadBytes("again.tga"), tga);
}

TEST_F(InspectRenderTest, RefusesBadUsageAndMissingFiles)
{
	WriteBallGame();
	const struct
	{
		const char* args;
		int         exit;
	} cases[] = {
		{"models/ball.mfm", 2},                                   // no --out
		{"--out x.png", 2},                                       // no file
		{"models/ball.mfm --out x.png --size 8 8", 2},           // too small
		{"models/ball.mfm --out x.png --time -1", 2},
		{"models/ball.mfm --out x.png --bogus", 2},
		{"models/ball.mfm --out x.png --size 64", 2},            // incomplete
		{"models/none.mfm --game game --out x.png", 1},
		{"models/ball.mfm --game game --out x.png --anim walk", 1},  // no such animation
	};
	for (const auto& c : cases)
		EXPECT_EQ(RunInspect(c.args), c.exit) << c.args << "\n" << test::ReadText("inspect.err");
	EXPECT_FALSE(std::filesystem::exists("x.png"));
}
