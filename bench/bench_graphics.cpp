// bench_graphics.cpp -- frames per second of an empty frame (clear and present) and the default effect's compile time.
#include "engine/effects/mx_embedded_default.h"
#include "platform/GraphicsDevice.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
	// Holds SDL's video system, a hidden window and a device for one benchmark. A failed step
	// leaves pDevice null instead of throwing, so callers check it before use.
	struct SDevice
	{
		SDL_Window*  pWindow = nullptr;
		gfx::Device* pDevice = nullptr;

		SDevice(uint32_t w, uint32_t h)
		{
			// The final 0 keeps a driver already chosen in the environment. SDL reads the variable
			// when video starts, so this comes first.
			setenv("SDL_VIDEODRIVER", "offscreen", 0);
			SDL_InitSubSystem(SDL_INIT_VIDEO);
			gfx::SetWindowHints();
			pWindow = SDL_CreateWindow("bench", 0, 0, static_cast<int>(w), static_cast<int>(h),
			                           gfx::WindowFlags() | SDL_WINDOW_HIDDEN);
			gfx::PresentParams pp;
			pp.width = w;
			pp.height = h;
			// With vsync on, Present could wait for the display and the frame rate would measure
			// the screen.
			pp.vsync = false;
			pp.window = pWindow;
			if (pWindow)
				pDevice = gfx::System::CreateDevice(0, pp);
		}
		~SDevice()
		{
			// Reverse of creation: the device goes before the window it was made for.
			if (pDevice)
				pDevice->Release();
			if (pWindow)
				SDL_DestroyWindow(pWindow);
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
		}
	};

	void EmptyFrame(benchmark::State& state)
	{
		SDevice d(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
		if (!d.pDevice)
		{
			state.SkipWithError(("no device: " + gfx::LastError()).c_str());
			return;
		}
		for (auto _ : state)
		{
			d.pDevice->BeginScene();
			d.pDevice->Clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF204060, 1.0f, 0);
			d.pDevice->EndScene();
			d.pDevice->Present();
		}
		// kIsRate divides by the elapsed time, so 600 frames in 0.5 s show as 1200.
		state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(EmptyFrame)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

	void CompileDefaultEffect(benchmark::State& state)
	{
		// Nothing is drawn here, so a small window is enough.
		SDevice d(64, 64);
		if (!d.pDevice)
		{
			state.SkipWithError(("no device: " + gfx::LastError()).c_str());
			return;
		}
		for (auto _ : state)
		{
			std::string messages;
			gfx::Effect* e = d.pDevice->CreateEffect("mx_embedded_default", kEmbedded_mx_embedded_default,
			                                         kEmbedded_mx_embedded_defaultSize, messages);
			if (!e)
			{
				state.SkipWithError(messages.c_str());
				return;
			}
			// Released within the loop so effects don't pile up; the time therefore includes the
			// release.
			d.pDevice->ReleaseEffect(e);
		}
	}
	BENCHMARK(CompileDefaultEffect)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
