// EngineGraphicsTestSupport.cpp -- engine core start-up with a hidden SDL window for graphics tests.
#include "tests/EngineGraphicsTestSupport.h"

#include "engine/mxCD3D.h"
#include "engine/mxSplash.h"
#include "platform/GraphicsDevice.h"

#include <SDL2/SDL.h>

namespace gfxtest
{
	void EngineGraphicsTest::SetUp()
	{
		mxSetSplashEnabled(false);
		// One extra reference keeps video (and the GL driver) loaded to the end of the process,
		// so that the leak checker can attribute the driver's own leaks (see GraphicsTestSupport).
		SDL_InitSubSystem(SDL_INIT_VIDEO);
		SDL_GL_LoadLibrary(nullptr);
		m_bCoreUp = m_Core.Init(4, 8, 16, 4, 4, 16, 4);
		ASSERT_TRUE(m_bCoreUp);
	}

	void EngineGraphicsTest::MakeWindow(uint16_t width, uint16_t height)
	{
		m_Core.SetWidth(width);
		m_Core.SetHeight(height);
		gfx::SetWindowHints();
		m_pWindow = SDL_CreateWindow("test", 0, 0, width, height, gfx::WindowFlags() | SDL_WINDOW_HIDDEN);
		ASSERT_NE(m_pWindow, nullptr) << SDL_GetError();
		m_Core.SetWindowHandle(m_pWindow);
	}

	void EngineGraphicsTest::TearDown()
	{
		if (m_bCoreUp)
		{
			if (m_Core.GetD3D())
				m_Core.GetD3D()->ReleaseDevice();
			if (m_pWindow)
				SDL_DestroyWindow(static_cast<SDL_Window*>(m_pWindow));
			m_pWindow = nullptr;
			m_Core.Shutdown();
		}
	}
}
