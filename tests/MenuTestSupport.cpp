// MenuTestSupport.cpp -- the menus' test fixture.
#include "tests/MenuTestSupport.h"

#include "game/menu/CMenuScreen.h"
#include "platform/Joystick.h"
#include "platform/Window.h"

namespace test
{
	void MenuTest::SetUp()
	{
		GameplayTest::SetUp();
		CApplicationTestAccess::SetSize(m_App, 800, 600);
		if (PadCount())
		{
			// A failed assertion leaves SetUp here; the test body is then skipped, but TearDown
			// still runs on the members that were not set up.
			ASSERT_EQ(plat::AttachVirtualPads(PadCount()), PadCount());
		}
		m_Quads.Init(16);
		m_Input.Init();
		m_Input.Update();
		m_Fader.Init();
		m_ParticleDefinitions.LoadFromText(
		    "<emitters><definition><name value=\"menu_ambience\"/><size value=\"20\"/><twodimensional value=\"1\"/>"
		    "</definition><definition><name value=\"menu_selectplayer\"/><twodimensional value=\"1\"/></definition>"
		    "</emitters>");
		CApplicationTestAccess::SetInput(m_App, &m_Input);
		CApplicationTestAccess::SetFader(m_App, &m_Fader);
		CApplicationTestAccess::SetParticleManager(m_App, &m_Particles);
		CApplicationTestAccess::SetParticleDefinitions(m_App, &m_ParticleDefinitions);
		CApplicationTestAccess::SetGameFlow(m_App, &m_Flow);
		CApplicationTestAccess::SetMenuManager(m_App, &m_Menus);
		m_Flow.Init();
		// The display again, now with quads to draw with and the test's screen size.
		m_HUD.Destroy();
		m_HUD.Create();
		m_Menus.Create();
		m_App.SetState(GS_MENU);
	}

	// Roughly the reverse of SetUp: the quad manager outlives the menus and the display built
	// after it, and the base fixture goes last.
	void MenuTest::TearDown()
	{
		m_Flow.Shutdown();
		m_Players.DestroyAllPlayers();
		m_Nests.DestroyAllNests();
		m_Eggs.DestroyAllEggs();
		m_Particles.Destroy();
		m_Menus.Destroy();
		m_HUD.Destroy();
		m_Fader.Shutdown();
		m_Input.Shutdown();
		plat::DetachVirtualPads();
		m_Quads.Shutdown();
		GameplayTest::TearDown();
	}

	void MenuTest::MenuFrame(float dt)
	{
		m_Input.Update();
		for (uint32_t key : m_Keys)
		{
			plat::SMessage message;
			message.m_eType = plat::MSG_KEYDOWN;
			message.m_uKey = key;
			mxCPluginInput::MessageHook(nullptr, message);
			message.m_eType = plat::MSG_KEYUP;
			mxCPluginInput::MessageHook(nullptr, message);
		}
		// Each key lasts one frame; kept in the list, the Escape that pauses would be sent again
		// in the next frame.
		m_Keys.clear();
		m_Flow.Update(dt);
		// Read once, after the flow's update: a state change made there picks this frame's branch,
		// while one made later by the round or the menus waits for the next frame.
		const EGameState state = m_App.GetState();
		if (state == GS_PLAYING || state == GS_ROUNDOVER)
		{
			Frame(dt);
			m_HUD.Update(dt);
			if (state == GS_ROUNDOVER)
				m_Menus.Update(dt);
		}
		else
		{
			m_Particles.Update(dt);
			m_Menus.Update(dt);
		}
		m_Fader.Update(dt);
	}

	void MenuTest::PadButton(uint32_t pad, uint32_t button, bool down)
	{
		// A failure ends only this helper, so the calling test runs on.
		ASSERT_TRUE(plat::SetVirtualPadButton(pad, button, down));
	}

	void MenuTest::PadHat(uint32_t pad, uint32_t pov)
	{
		ASSERT_TRUE(plat::SetVirtualPadPOV(pad, pov));
	}

	void MenuTest::PadStick(uint32_t pad, float x, float y)
	{
		// Maps -1 to 0, 0 to 32768 and 1 to 65535; below -1 the sum can turn negative, and its
		// conversion to unsigned is undefined.
		auto raw = [](float v) { return uint32_t((v + 1.0f) * 0.5f * 65535.0f + 0.5f); };
		ASSERT_TRUE(plat::SetVirtualPadAxis(pad, 0, raw(x)));
		ASSERT_TRUE(plat::SetVirtualPadAxis(pad, 1, raw(y)));
	}

	const std::string& MenuTest::CurrentName() const
	{
		// Static, so the returned reference stays valid when there is no current screen.
		static const std::string none;
		return Current() ? Current()->GetName() : none;
	}
} // namespace test
