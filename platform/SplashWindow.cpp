// SplashWindow.cpp -- the splash on SDL: a borderless window, a software renderer and the
// window opacity for the fade.
#include "platform/SplashWindow.h"

#include "platform/Clock.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace
{
	// Describes the latest ShowSplashWindow call only: each call resets it on entry, so one that
	// fails early leaves no counts from the run before.
	plat::SSplashTrace g_Trace;
}

namespace plat
{
	const SSplashTrace& GetLastSplashTrace()
	{
		return g_Trace;
	}

	// Blocks the caller for the whole show: a quarter second in, holdSeconds, a quarter second
	// out, then 100 ms. pixels must hold width * height * 4 bytes. A missing renderer or texture
	// does not fail the call; the fades still run.
	bool ShowSplashWindow(const uint8_t* pixels, int width, int height, float holdSeconds)
	{
		g_Trace = {};
		if (!pixels || width <= 0 || height <= 0)
			return false;
		if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
			return false;

		// Starts at the window's own size so that, if the display query fails, centring gives 0,
		// 0. On a 1920 wide display at x 0, a 600 wide splash lands at x 660.
		SDL_Rect screen = {0, 0, width, height};
		SDL_GetDisplayBounds(0, &screen);
		const int x = screen.x + (screen.w - width) / 2;
		const int y = screen.y + (screen.h - height) / 2;
		SDL_Window* window = SDL_CreateWindow("Splash", x, y, width, height,
		                                      SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP);
		if (!window)
		{
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
			return false;
		}
		SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
		SDL_Texture* texture = nullptr;
		if (renderer)
		{
			// The bitmap is bottom-up; SDL wants rows top-down. Transparent parts show black,
			// as a window without per-pixel alpha support would show them.
			std::vector<uint8_t> rows(size_t(width) * height * 4);
			// With height 3, output row 0 takes source row 2 and output row 2 takes source row 0.
			for (int r = 0; r < height; ++r)
				std::copy_n(pixels + size_t(height - 1 - r) * width * 4, size_t(width) * 4, rows.data() + size_t(r) * width * 4);
			texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
			if (texture)
			{
				SDL_UpdateTexture(texture, nullptr, rows.data(), width * 4);
				SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
			}
		}
		SDL_ShowWindow(window);
		SDL_RaiseWindow(window);

		auto present = [&](float alpha) {
			SDL_SetWindowOpacity(window, alpha / 255.0f);
			if (renderer)
			{
				SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
				SDL_RenderClear(renderer);
				if (texture)
					SDL_RenderCopy(renderer, texture, nullptr, nullptr);
				SDL_RenderPresent(renderer);
			}
			++g_Trace.uPasses;
		};
		// Drains the queue so the window stays responsive; every event is discarded, including any
		// meant for other code.
		auto pump = [] {
			SDL_Event e;
			while (SDL_PollEvent(&e))
			{
			}
		};

		const uint32_t start = ReadMilliseconds();
		auto elapsed = [&](uint32_t since) { return (ReadMilliseconds() - since) * 0.001f; };

		// Fade in over a quarter second.
		for (uint32_t t0 = ReadMilliseconds();;)
		{
			const float e = elapsed(t0);
			if (e >= 0.25f)
				break;
			// Alpha follows elapsed time, not pass count: 0.1 s gives 102 however slow the passes
			// are.
			present(std::min(255.0f, e * 4 * 255));
			SleepMilliseconds(1);
			pump();
		}
		// Hold at full alpha.
		const uint32_t holdStart = ReadMilliseconds();
		uint32_t lastFull = holdStart;
		for (;;)
		{
			// Presenting before the time check gives at least one full pass, even when holdSeconds
			// is 0 or negative.
			present(255);
			++g_Trace.uFullPasses;
			lastFull = ReadMilliseconds();
			if (elapsed(holdStart) >= holdSeconds)
				break;
			SleepMilliseconds(1);
			pump();
		}
		g_Trace.fFullSeconds = (lastFull - holdStart) * 0.001f;
		// Fade out over a quarter second.
		for (uint32_t t0 = ReadMilliseconds();;)
		{
			const float e = elapsed(t0);
			if (e >= 0.25f)
				break;
			present(std::max(0.0f, 255 - e * 4 * 255));
			SleepMilliseconds(1);
			pump();
		}
		SleepMilliseconds(100);
		g_Trace.fTotalSeconds = elapsed(start);

		// The texture belongs to the renderer and the renderer draws to the window, so they go in
		// that order.
		if (texture)
			SDL_DestroyTexture(texture);
		if (renderer)
			SDL_DestroyRenderer(renderer);
		SDL_DestroyWindow(window);
		pump();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		return true;
	}
}
