// SceneTestSupport.h -- a real device with the game's lights, registries and cel shading installed, for tests of the scene's look.
#pragma once

#include "engine/mxCCamera.h"
#include "engine/mxCCameraManager.h"
#include "engine/mxCD3D.h"
#include "engine/mxCLight.h"
#include "engine/mxCLightManager.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/mxCShaderManager.h"
#include "engine/mxCTextureManager.h"
#include "engine/plugins/mxCPluginUVAnimation.h"
#include "game/CLightManager.h"
#include "game/CModelManager.h"
#include "game/CRenderCallbacks.h"
#include "game/CSkylight.h"
#include "game/CWorldManager.h"
#include "tests/FormatFixtures.h"
#include "tests/GameTestSupport.h"
#include "tests/ScreenTestSupport.h"

#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace scenetest
{
	// Colours are packed as 0xAARRGGBB. These helpers ignore alpha, so a probe compares only what
	// is seen.
	inline int Red(uint32_t argb) { return int((argb >> 16) & 255); }
	inline int Green(uint32_t argb) { return int((argb >> 8) & 255); }
	inline int Blue(uint32_t argb) { return int(argb & 255); }
	// Runs from 0 to 765 with equal weight for the channels; the camera's grey clear colour
	// 0xFF808080 gives 3 * 128 = 384.
	inline int Brightness(uint32_t argb) { return Red(argb) + Green(argb) + Blue(argb); }

	// A sphere of the given radius round the node's origin, facing out, with its tangent frame;
	// weight is every vertex's first blend weight (bone 0); inward faces it to the centre.
	inline void AddSphere(mxCMeshWriter& mesh, float radius, float weight = 0.0f, bool inward = false,
	                      uint32_t rings = 16, uint32_t segments = 24)
	{
		constexpr float kPi = 3.14159265f;
		// Indices start after the vertices already in the mesh, so one mesh can take several
		// spheres. With the default rings and segments each sphere adds 17 * 25 = 425 vertices.
		const uint32_t first = uint32_t(mesh.GetVertexCount());
		for (uint32_t r = 0; r <= rings; ++r)
		{
			const float theta = kPi * float(r) / float(rings);
			// Inclusive on purpose: the last column repeats the first one's position but carries U
			// = 1 instead of 0, so the texture does not run backwards across the seam.
			for (uint32_t s = 0; s <= segments; ++s)
			{
				const float phi = 2.0f * kPi * float(s) / float(segments);
				const mxCVector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
				mxSVertex v{};
				v.vPosition = n * radius;
				v.vNormal = n;
				// The direction of growing U. It depends on phi alone, so it keeps unit length at
				// the poles, where the ring shrinks to a point.
				v.vTangent = mxCVector3(-std::sin(phi), 0.0f, std::cos(phi));
				v.vBinormal = mxCross(n, v.vTangent);
				v.uColor = 0xFFFFFFFF;
				v.afUV0[0] = v.afUV1[0] = float(s) / float(segments);
				v.afUV0[1] = v.afUV1[1] = float(r) / float(rings);
				v.afWeights[0] = weight;
				mesh.AddVertex(v);
			}
		}
		const uint32_t row = segments + 1;
		for (uint32_t r = 0; r < rings; ++r)
			for (uint32_t s = 0; s < segments; ++s)
			{
				// A quad's corners: a and b on one ring, c and d below them on the next. With
				// first = 0 and 25 vertices per row, r = 1 and s = 2 give 27, 28, 52 and 53. At
				// the poles two corners meet, so one of the two triangles has no real area.
				const uint32_t a = first + r * row + s, b = a + 1, c = a + row, d = c + 1;
				if (inward)
				{
					// Only the winding is reversed; the normals and tangents written above still
					// point outwards.
					mesh.AddTriangle(a, b, c);
					mesh.AddTriangle(b, d, c);
				}
				else
				{
					mesh.AddTriangle(a, c, b);
					mesh.AddTriangle(b, c, d);
				}
			}
	}

	// One node "ball" with a sphere of one material.
	inline mxCModelWriter Ball(float radius, uint32_t color, const char* colorMap = "mx_embedded_white")
	{
		// Mesh and material are references into this writer, so both are filled in before it is
		// returned. The sphere takes the defaults: outward faces and a blend weight of 0.
		mxCModelWriter writer;
		writer.AddNode("ball");
		mxCMeshWriter& mesh = writer.AddMesh("ball", 0);
		mxCMeshWriter::SMaterial& material = mesh.AddMaterial("ball");
		material.uColor = color;
		material.sColorMap = colorMap;
		material.sNormalMap = "mx_embedded_lightblue";  // the undisturbed normal
		AddSphere(mesh, radius);
		return writer;
	}

	// The device, a perspective camera, the application with the game's light, model and
	// world managers, the cel-shading effect and callback installed, and the sun.
	class SceneTest : public screentest::ScreenTest
	{
	protected:
		// Width and height of window and viewport alike, which is why the camera's aspect ratio is
		// 1; At also clamps its pixels to this size.
		static constexpr uint16_t kSize = 96;

		void SetUp() override
		{
			ScreenTest::SetUp();
			// Set before the managers below are initialised and cleared again only after the base
			// class has torn down.
			g_pApplication = &m_App;
			m_uWidth = m_uHeight = kSize;
			MakeWindow(kSize, kSize);
			m_Core.SetVSync(false);
			ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
			// Sixty degrees seen from five units away show about 5.8 units across at the origin,
			// so a ball of radius 1 there is roughly 34 of the 96 pixels wide.
			m_pCamera = m_Core.GetCameraManager()->Create("test", 0, 0, kSize, kSize, 60.0f, 1.0f, 0.1f, 100.0f,
			                                              mxCCamera::PROJECTION_PERSPECTIVE);
			ASSERT_NE(m_pCamera, nullptr);
			m_pCamera->m_uClearColor = 0xFF808080;
			PlaceCamera({0, 0, -5}, 0.0f);
			m_Core.GetCameraManager()->SetCurrentCamera(m_pCamera);
			// The application gets its pointers before the Init calls, so whatever those look up
			// through it is already in place.
			CApplicationTestAccess::SetCore(m_App, &m_Core);
			CApplicationTestAccess::SetLightManager(m_App, &m_Lights);
			CApplicationTestAccess::SetModelManager(m_App, &m_Models);
			CApplicationTestAccess::SetWorldManager(m_App, &m_Worlds);
			m_Lights.Init();
			m_Models.Init();
			m_Worlds.Init();
			ASSERT_TRUE(CRenderCallbacks::Install());
			m_Sun.Create();
		}

		void TearDown() override
		{
			// GoogleTest runs TearDown even when an assertion ended SetUp early, so the steps that
			// go through the core depend on it being up.
			if (m_bCoreUp)
			{
				// The sun goes first, while the light manager is still running. The current light
				// and camera are then cleared before the base class closes the core.
				m_Sun.Destroy();
				m_Models.Shutdown();
				m_Worlds.Shutdown();
				m_Lights.Shutdown();
				m_Core.GetLightManager()->SetCurrentLight(nullptr);
				m_Core.GetCameraManager()->SetCurrentCamera(nullptr);
			}
			ScreenTest::TearDown();
			g_pApplication = nullptr;
		}

		// Needs m_pCamera to exist. The frustum is refreshed after the camera itself, so drawing
		// and the projection in At both use the new place.
		void PlaceCamera(const mxCVector3& at, float pitch)
		{
			m_pCamera->m_Transform.m_Local.RotationXYZTranslation(pitch, 0.0f, 0.0f, at);
			m_pCamera->Update();
			m_pCamera->UpdateFrustum();
		}

		// Sends the writer's output through the engine's own model loading, from memory instead of
		// from a file. The byte buffer lives only until this method returns.
		mxCModel* Model(const mxCModelWriter& writer, const char* name = "model.mfm")
		{
			const std::vector<uint8_t> bytes = writer.Write();
			return m_Core.GetModelManager()->Create(name, false, bytes.data(), uint32_t(bytes.size()));
		}

		// Begins the camera's frame; the caller draws, then reads back with Finish.
		bool Begin() { return m_pCamera->BeginRender(gfx::ClearTarget | gfx::ClearZBuffer); }
		gfxtest::Image Finish()
		{
			// The picture is read while the frame is still open; EndRender comes after it.
			gfxtest::Image image = ReadBack();
			m_pCamera->EndRender();
			return image;
		}

		// Finds the pixel that shows a world position, using the camera as it stands now, so the
		// camera must not move between drawing and probing.
		uint32_t At(const gfxtest::Image& image, const mxCVector3& world) const
		{
			mxCVector3 s;
			EXPECT_TRUE(m_pCamera->Project(world, s));
			// Clamped before the cast, since turning a negative float into an unsigned integer is
			// undefined. A point off the screen fails no bounds here but reads an edge pixel: x =
			// 120 becomes 95.
			const uint32_t x = uint32_t(std::fmin(std::fmax(s.x, 0.0f), float(kSize - 1)));
			const uint32_t y = uint32_t(std::fmin(std::fmax(s.y, 0.0f), float(kSize - 1)));
			return image.At(x, y);
		}

		// The picture next to the test output, for a look when a probe fails.
		static void Keep(const gfxtest::Image& image, const std::string& name)
		{
			const std::filesystem::path dir = std::filesystem::path(FLOEBRAWL_BINARY_DIR) / "test-output";
			// The error code overload does not throw, and the result of the write is ignored too,
			// so failing to save a picture does not fail the test.
			std::error_code ec;
			std::filesystem::create_directories(dir, ec);
			stbi_write_png((dir / (name + "_actual.png")).c_str(), int(image.width), int(image.height), 4,
			               image.rgba.data(), int(image.width) * 4);
		}

		gfx::Device* Dev() const { return m_Core.GetD3D()->GetDevice(); }

		CApplication  m_App;
		CLightManager m_Lights;
		CModelManager m_Models;
		CWorldManager m_Worlds;
		CSkylight     m_Sun;
		// Created by the core's camera manager in SetUp; the fixture only borrows it.
		mxCCamera*    m_pCamera = nullptr;
	};
}
