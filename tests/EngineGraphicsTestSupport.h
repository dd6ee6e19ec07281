// EngineGraphicsTestSupport.h -- an initialised engine core with a hidden window, for tests of the device wrapper and the shader manager.
#pragma once

#include "engine/mxCCore.h"
#include "tests/TestSupport.h"

#include <cstdint>

namespace gfxtest
{
	class EngineGraphicsTest : public test::EngineTest
	{
	protected:
		void SetUp() override;
		void TearDown() override;
		// Sizes the core and gives it a hidden window of that size.
		void MakeWindow(uint16_t width, uint16_t height);

		mxCCore m_Core;
		void*   m_pWindow = nullptr;
		bool    m_bCoreUp = false;
	};
}
