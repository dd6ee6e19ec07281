// RoundFlowTestSupport.h -- the small playable round with the game flow on top: the cameras, input, menus, fader and particles the flow reaches through the application.
#pragma once

#include "engine/plugins/mxCPluginInput.h"
#include "game/CCamera.h"
#include "game/CDynamicCamera.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/menu/CMenuManager.h"
#include "tests/GameplayTestSupport.h"

namespace test
{
	// Rounds run as the game flow runs them (set-up, countdown, clock, the mode's rules, the
	// end), one fixed step per frame and nothing drawn. The players start inactive: the flow
	// makes them play.
	class RoundFlowTest : public GameplayTest
	{
	protected:
		void SetUp() override
		{
			GameplayTest::SetUp();
			m_Players.SetActive(false);
			ASSERT_TRUE(m_Camera3D.Create("3D Camera", 800, 600, 73.74f, 800.f / 600.f, 0.1f, 512, 0));
			ASSERT_TRUE(m_Follow.Create(&m_Camera3D));
			m_Input.Init();
			m_Menus.Create();
			m_Fader.Init();
			CApplicationTestAccess::Set3DCamera(m_App, &m_Camera3D);
			CApplicationTestAccess::SetDynamicCamera(m_App, &m_Follow);
			CApplicationTestAccess::SetInput(m_App, &m_Input);
			CApplicationTestAccess::SetMenuManager(m_App, &m_Menus);
			CApplicationTestAccess::SetFader(m_App, &m_Fader);
			CApplicationTestAccess::SetParticleManager(m_App, &m_Particles);
			CApplicationTestAccess::SetParticleDefinitions(m_App, &m_ParticleDefinitions);
			CApplicationTestAccess::SetGameFlow(m_App, &m_Flow);
		}
		void TearDown() override
		{
			m_Flow.Shutdown();
			m_Players.DestroyAllPlayers();
			m_Particles.Destroy();
			m_Menus.Destroy();
			m_Fader.Shutdown();
			m_Input.Shutdown();
			m_Follow.Destroy();
			m_Camera3D.Destroy();
			GameplayTest::TearDown();
		}

		CCamera              m_Camera3D;
		CDynamicCamera       m_Follow;
		mxCPluginInput       m_Input;
		CMenuManager         m_Menus;
		CFader               m_Fader;
		CParticleManager     m_Particles;
		CParticleDefinitions m_ParticleDefinitions;
		CGameFlow            m_Flow;
	};
}
