// UVAnimationTests.cpp -- the UV animation plugin: its entry table, and the texture coordinates it writes into a real vertex buffer.
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMesh.h"
#include "engine/mxCModel.h"
#include "engine/mxCModelManager.h"
#include "engine/plugins/mxCPluginUVAnimation.h"
#include "tests/EngineGraphicsTestSupport.h"
#include "tests/FormatFixtures.h"

#include <vector>

namespace
{
	class UVAnimationTest : public test::EngineTest
	{
	protected:
		void SetUp() override { m_UV.Init(); }
		void TearDown() override { m_UV.Shutdown(); }
		mxCPluginUVAnimation m_UV;
		mxSMaterial          m_Materials[10] = {};
	};
}

// Holes left by Remove are reused first; count is one past the last used entry.
TEST_F(UVAnimationTest, RemovedEntriesAreReusedAndCountFollowsTheLastUsedOne)
{
	mxSMaterial* a = &m_Materials[0];
	mxSMaterial* b = &m_Materials[1];
	mxSMaterial* c = &m_Materials[2];
	ASSERT_NE(m_UV.Add(a, 1, 0), nullptr);
	ASSERT_NE(m_UV.Add(b, 2, 0), nullptr);
	ASSERT_NE(m_UV.Add(c, 3, 0), nullptr);
	EXPECT_EQ(m_UV.Add(b, 9, 9), nullptr) << "a material is registered once";
	EXPECT_FLOAT_EQ(m_UV.GetEntry(1)->fSpeedU, 2.0f) << "and keeps its speeds";
	m_UV.Remove(b);
	EXPECT_EQ(m_UV.GetCount(), 3u);
	mxSMaterial* d = &m_Materials[3];
	EXPECT_EQ(m_UV.Add(d, 4, 0), m_UV.GetEntry(1)) << "the hole is taken first";
	m_UV.Remove(c);
	EXPECT_EQ(m_UV.GetCount(), 2u);
	m_UV.Remove(a);
	m_UV.Remove(d);
	EXPECT_EQ(m_UV.GetCount(), 0u);
	m_UV.Remove(&m_Materials[9]);  // never registered: only the recount
	EXPECT_EQ(m_UV.GetCount(), 0u);
	m_UV.Update(1.0f);  // nothing to touch, and no device needed for it
}

// The ninth entry grows the array from 8 to 16; the earlier ones keep what they had.
TEST_F(UVAnimationTest, TheNinthEntryGrowsTheArrayKeepingTheOthers)
{
	for (int i = 0; i < 8; ++i)
		ASSERT_NE(m_UV.Add(&m_Materials[i], float(i), 0.5f), nullptr);
	m_UV.Update(2.0f);  // materials without a mesh: the offsets still advance
	EXPECT_EQ(m_UV.GetCapacity(), 8u);
	ASSERT_NE(m_UV.Add(&m_Materials[8], 8, 0), nullptr);
	EXPECT_EQ(m_UV.GetCapacity(), 16u);
	EXPECT_EQ(m_UV.GetCount(), 9u);
	for (uint32_t i = 0; i < 8; ++i)
	{
		EXPECT_FLOAT_EQ(m_UV.GetEntry(i)->fOffsetU, 2.0f * float(i));
		EXPECT_FLOAT_EQ(m_UV.GetEntry(i)->fOffsetV, 1.0f);
		EXPECT_FLOAT_EQ(m_UV.GetEntry(i)->fSpeedU, float(i));
	}
	m_UV.Shutdown();
	EXPECT_EQ(m_UV.GetCapacity(), 0u);
	EXPECT_EQ(m_UV.GetCount(), 0u);
	EXPECT_NE(test::ReadText("mxLog.txt").find("Shutting down mxCPluginUVAnimation\n"), std::string::npos);
}

namespace
{
	class UVAnimationDrawTest : public gfxtest::EngineGraphicsTest
	{
	protected:
		void SetUp() override
		{
			EngineGraphicsTest::SetUp();
			MakeWindow(32, 32);
			m_Core.SetVSync(false);
			ASSERT_TRUE(m_Core.GetD3D()->CreateDevice(0, 0));
			m_UV.Init();
			mxCModelWriter writer;
			writer.AddNode("dome");
			mxCMeshWriter& mesh = writer.AddMesh("dome", 0);
			mesh.AddMaterial("clouds");
			fixture::AddFloor(mesh, 1.0f);
			const std::vector<uint8_t> bytes = writer.Write();
			m_pModel = m_Core.GetModelManager()->Create("dome.mfm", false, bytes.data(), uint32_t(bytes.size()));
			ASSERT_NE(m_pModel, nullptr);
			m_pMesh = m_pModel->GetMesh(0);
		}
		void TearDown() override
		{
			m_UV.Shutdown();
			if (m_pModel)
				m_Core.GetModelManager()->Destroy(m_pModel);
			EngineGraphicsTest::TearDown();
		}
		// Texture coordinate 0 of vertex i as the vertex buffer holds it.
		void Buffered(uint32_t i, float& u, float& v)
		{
			const mxSVertex* p = m_pMesh->LockVertexBuffer();
			ASSERT_NE(p, nullptr);
			u = p[i].afUV0[0];
			v = p[i].afUV0[1];
			m_pMesh->UnlockVertexBuffer();
		}
		mxCPluginUVAnimation m_UV;
		mxCModel*            m_pModel = nullptr;
		mxCMesh*             m_pMesh = nullptr;
	};
}

// The buffer always holds the file's coordinates plus the offset: a step of 0 rewrites them
// unchanged, and the sky dome's speed gives 3.6 units along u after an hour of rounds.
TEST_F(UVAnimationDrawTest, TheBufferHoldsTheFileCoordinatesPlusTheOffset)
{
	mxSMaterial* clouds = &m_pMesh->m_pMaterials[0];
	ASSERT_NE(m_UV.Add(clouds, 0.001f, 0.0f), nullptr);
	const uint32_t last = m_pMesh->m_uVertexCount - 1;
	const float u0 = m_pMesh->m_pVertices[last].afUV0[0], v0 = m_pMesh->m_pVertices[last].afUV0[1];
	float u = 0, v = 0;
	m_UV.Update(0.0f);
	Buffered(last, u, v);
	EXPECT_FLOAT_EQ(u, u0);
	EXPECT_FLOAT_EQ(v, v0);
	for (int minute = 0; minute < 60; ++minute)
		m_UV.Update(60.0f);
	EXPECT_NEAR(m_UV.GetEntry(0)->fOffsetU, 3.6f, 1e-4f);
	EXPECT_FLOAT_EQ(m_UV.GetEntry(0)->fOffsetV, 0.0f);
	Buffered(last, u, v);
	EXPECT_NEAR(u, u0 + 3.6f, 1e-4f);
	EXPECT_FLOAT_EQ(v, v0);
	// Only the first coordinate set is written.
	const mxSVertex* p = m_pMesh->LockVertexBuffer();
	ASSERT_NE(p, nullptr);
	EXPECT_FLOAT_EQ(p[last].afUV1[0], m_pMesh->m_pVertices[last].afUV1[0]);
	EXPECT_FLOAT_EQ(p[last].vPosition.x, m_pMesh->m_pVertices[last].vPosition.x);
	m_pMesh->UnlockVertexBuffer();
	m_UV.Remove(clouds);
}
