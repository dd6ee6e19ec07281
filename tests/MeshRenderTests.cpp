// MeshRenderTests.cpp -- world meshes drawn through a real device: the side a face is drawn from, its collision side, its textures.
#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCMesh.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxCWorld.h"
#include "engine/mxCWorldManager.h"
#include "platform/GraphicsDevice.h"
#include "tests/EngineGraphicsTestSupport.h"
#include "tests/FormatFixtures.h"
#include "tests/ScreenTestSupport.h"

#include <filesystem>
#include <string>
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
