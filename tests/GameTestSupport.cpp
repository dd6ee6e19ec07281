// GameTestSupport.cpp -- the application object for game tests.
#include "tests/GameTestSupport.h"

#include "engine/mxSplash.h"

namespace test
{
	GameTest::GameTest()
	{
		mxSetSplashEnabled(false);
		g_pApplication = &m_App;
	}

	GameTest::~GameTest()
	{
		g_pApplication = nullptr;
	}
}
