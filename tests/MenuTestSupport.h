// MenuTestSupport.h -- the real menu tree, heads-up display and game flow over the small test round, with quads, scripted
// keys and virtual pads.
#pragma once

#include "engine/plugins/mxCPluginInput.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "game/CFader.h"
#include "game/CGameFlow.h"
#include "game/CParticleDefinitions.h"
#include "game/CParticleManager.h"
#include "game/menu/CMenuManager.h"
#include "tests/GameplayTestSupport.h"

#include <vector>

namespace test
{
	class MenuTest : public GameplayTest
	{
	protected:
		void SetUp() override;
		void TearDown() override;
		// Virtual pads attached before the input plugin looks for pads.
		virtual uint32_t PadCount() const { return 0; }

		// One menu frame as the application runs it: input, the flow, the menus (or the
		// round), the fader. Keys and pad states set before it are seen in it.
		void MenuFrame(float dt = kStep);
		// A key goes down and up in the next frame, after the input's update, as the message
		// pump hands it over.
		void Key(uint32_t key) { m_Keys.push_back(key); }
		void PadButton(uint32_t pad, uint32_t button, bool down);
		// Hat in hundredths of a degree, 65535 centred.
		void PadHat(uint32_t pad, uint32_t pov);
		// Stick deflection -1..1 on axes 0 and 1.
		void PadStick(uint32_t pad, float x, float y);

		CMenuScreen* Current() const { return m_Menus.GetCurrent(); }
		const std::string& CurrentName() const;

		mxCPluginQuadManager m_Quads;
		mxCPluginInput       m_Input;
		CMenuManager         m_Menus;
		CFader               m_Fader;
		CParticleManager     m_Particles;
		CParticleDefinitions m_ParticleDefinitions;
		CGameFlow            m_Flow;
		std::vector<uint32_t> m_Keys;
	};
} // namespace test
