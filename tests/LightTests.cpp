// LightTests.cpp -- light records, their placement, and the light registry.
#include "engine/mxCLightManager.h"
#include "tests/TestSupport.h"

#include <string>

namespace
{
	using test::ReadText;
}

// Runs each test against its own registry, initialised before the test and shut down after it. The
// tests follow a light from creation through placement to destruction, and check results through
// the returned records and the text the registry writes to its log, warning and error files.
class LightTest : public test::EngineTest
{
protected:
	// Four is fewer than the six lights the last test creates, so that test goes past the size
	// given here.
	void SetUp() override { m_Manager.Init(4); }
	void TearDown() override { m_Manager.Shutdown(); }

	mxCLightManager m_Manager;
};

TEST_F(LightTest, CreateTakesTheArgumentsOverTheDefaults)
{
	mxCLight* light = m_Manager.Create("sun", mxCLight::TYPE_SPOT, 0x80FFEEDDu, 25.0f, 30.0f);
	ASSERT_NE(light, nullptr);
	EXPECT_STREQ(light->m_szName, "sun");
	EXPECT_EQ(light->m_uType, 3u);
	EXPECT_EQ(light->m_uColor, 0x80FFEEDDu);
	// The intensity is the top byte of the colour: 0x80FFEEDD gives 0x80.
	EXPECT_EQ(light->GetIntensity(), 0x80u);
	EXPECT_FLOAT_EQ(light->m_fRadius, 25.0f);
	EXPECT_FLOAT_EQ(light->m_fConeAngle, 30.0f);
	EXPECT_TRUE(light->m_bEnabled);
	EXPECT_TRUE(light->m_Transform.m_Local.IsIdentity());
	EXPECT_TRUE(light->m_Transform.m_World.IsIdentity());
	EXPECT_EQ(light->GetDirection(), mxCVector3(0, 0, 1));
	EXPECT_EQ(m_Manager.GetCurrentLight(), nullptr);
}

TEST_F(LightTest, UpdateTransformPlacesTheLightAndWhatHangsUnderIt)
{
	mxCLight* light = m_Manager.Create("lamp", mxCLight::TYPE_POINT, 0xFFFFFFFFu, 10.0f, 0.0f);
	mxCTransform child;
	light->m_Transform.AddChild(&child);
	light->m_Transform.m_Local.RotationX(-90.0f);  // z axis turned to point up
	// Post-multiplying puts the move after the turn, so the position stays (1, 2, 3); the other
	// order would rotate the offset too.
	light->m_Transform.m_Local.Translation(1.0f, 2.0f, 3.0f, mxECombine::PostMultiply);
	child.m_Local.Translation(0.0f, 0.0f, 5.0f);
	light->UpdateTransform();
	const mxCVector3 position = light->GetPosition();
	EXPECT_EQ(position, mxCVector3(1, 2, 3));
	const mxCVector3 direction = light->GetDirection();
	EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
	EXPECT_NEAR(direction.y, 1.0f, 1e-6f);
	EXPECT_NEAR(direction.z, 0.0f, 1e-6f);
	// The child's own offset (0, 0, 5) goes through the light's world matrix: the turn makes it
	// (0, 5, 0), then the move adds 2 to y.
	EXPECT_NEAR(child.m_World.m[3][1], 2.0f + 5.0f, 1e-5f);  // five along the light's turned z axis

	// Destroying the light lets the child go; the stale record no longer updates.
	mxCLight* stale = light;
	m_Manager.Destroy(light);
	EXPECT_EQ(child.GetParent(), nullptr);
	stale->m_Transform.m_Local.Translation(9.0f, 9.0f, 9.0f);
	stale->UpdateTransform();
	EXPECT_FALSE(stale->m_Transform.m_World.GetTranslation() == mxCVector3(9, 9, 9));
}

TEST_F(LightTest, RepeatedCreateWarnsAndTheFirstDestroyFrees)
{
	mxCLight* first = m_Manager.Create("sky", mxCLight::TYPE_DIRECTIONAL, 0xFF808080u, 0.0f, 0.0f);
	// A name already in use returns the existing record, and the new arguments are dropped: type
	// and colour keep the values of the first call.
	mxCLight* again = m_Manager.Create("sky", mxCLight::TYPE_POINT, 0x00000000u, 5.0f, 1.0f);
	EXPECT_EQ(first, again);
	EXPECT_EQ(first->m_uType, 1u);
	EXPECT_EQ(first->m_uColor, 0xFF808080u);
	const std::string warnings = ReadText("mxWarning.txt");
	EXPECT_NE(warnings.find("mxCLightManager::Create Line:"), std::string::npos);
	EXPECT_NE(warnings.find(" - Light: sky has already been created, returning the already created light\n"),
	          std::string::npos);

	EXPECT_EQ(m_Manager.Create("", 0, 0, 0, 0), nullptr);
	EXPECT_EQ(m_Manager.Create(nullptr, 0, 0, 0, 0), nullptr);
	EXPECT_NE(ReadText("mxError.txt").find(" - Failed to create light, no file name specified\n"), std::string::npos);

	// Made current first, so that Destroy also has to clear the current light.
	m_Manager.SetCurrentLight(first);
	m_Manager.Destroy(first);
	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(m_Manager.GetCount(), 0u);
	EXPECT_EQ(m_Manager.GetCurrentLight(), nullptr);
	// This pointer is still non-null, so Destroy must notice that the light is gone, and clear the
	// pointer all the same.
	m_Manager.Destroy(again);  // already destroyed through the other pointer
	EXPECT_EQ(again, nullptr);
	mxCLight* none = nullptr;
	m_Manager.Destroy(none);
	// Comparing the whole log shows that the repeated create, the refused names and the two later
	// Destroy calls add no entry.
	EXPECT_EQ(ReadText("mxLog.txt"), "Initializing mxCLightManager\n Creating light: sky\n Destroying light: sky\n");
}

TEST_F(LightTest, ManyLightsGrowTheRegistryAndShutdownReportsLeftOvers)
{
	mxCLight* lights[6];
	for (int i = 0; i < 6; ++i)
		lights[i] = m_Manager.Create(("l" + std::to_string(i)).c_str(), 2, 0xFF000000u | i, float(i), 0.0f);
	// Pointers handed out before the registry grew must still be the ones Find returns, so growing
	// may not move the records.
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(m_Manager.Find(("l" + std::to_string(i)).c_str()), lights[i]);
		EXPECT_FLOAT_EQ(lights[i]->m_fRadius, float(i));
	}
	for (int i = 0; i < 5; ++i)
		m_Manager.Destroy(lights[i]);
	m_Manager.SetCurrentLight(lights[5]);
	m_Manager.Shutdown();
	EXPECT_EQ(m_Manager.GetCurrentLight(), nullptr);
	const std::string errors = ReadText("mxError.txt");
	EXPECT_NE(errors.find("mxCLightManager::Shutdown Line:"), std::string::npos);
	EXPECT_NE(errors.find(" - Found not destroyed light: l5\n"), std::string::npos);
	// Lights that were destroyed properly must not be reported as left over.
	EXPECT_EQ(errors.find("l4"), std::string::npos);
	EXPECT_EQ(errors.find("Can't free linked array"), std::string::npos);
	m_Manager.Init(4);  // for TearDown
}
