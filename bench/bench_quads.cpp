// bench_quads.cpp -- frames per second of 2,000 textured screen quads drawn one by one through the quad manager at 800
// x 600.
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCTextureManager.h"
#include "engine/mxSplash.h"
#include "engine/plugins/mxCPluginQuadManager.h"
#include "platform/GraphicsDevice.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	// A 16 x 16 32-bit TGA with a soft alpha ramp, so blending does real work.
	std::vector<uint8_t> RampTga()
	{
		std::vector<uint8_t> t(18, 0);
		// Header of an uncompressed true-colour TGA, 16 by 16 pixels of 32 bits; 0x28 declares 8
		// alpha bits and rows stored from the top down.
		t[2] = 2;
		t[12] = 16;
		t[14] = 16;
		t[16] = 32;
		t[17] = 0x28;
		for (int y = 0; y < 16; ++y)
			for (int x = 0; x < 16; ++x)
			{
				// TGA stores blue, green, red, alpha. Alpha climbs from 128 at x = 0 to 248 at x =
				// 15, so no texel is fully clear or fully opaque.
				t.push_back(uint8_t(x * 16));
				t.push_back(uint8_t(y * 16));
				t.push_back(200);
				t.push_back(uint8_t(128 + x * 8));
			}
		return t;
	}

	void TexturedQuads(benchmark::State& state)
	{
		const uint32_t width = 800, height = 600, count = static_cast<uint32_t>(state.range(0));
		// The final 0 keeps a driver already set in the environment; SDL reads the variable when
		// video starts, so this comes first.
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		SDL_InitSubSystem(SDL_INIT_VIDEO);
		mxSetSplashEnabled(false);
		mxCCore core;
		core.Init(4, 8, 16, 4, 4, 16, 4);
		core.SetWidth(width);
		core.SetHeight(height);
		// With vertical sync on, the display's refresh rate would cap the result.
		core.SetVSync(false);
		gfx::SetWindowHints();
		SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, gfx::WindowFlags() | SDL_WINDOW_HIDDEN);
		core.SetWindowHandle(window);
		if (!window || !core.GetD3D()->CreateDevice(0, 0))
		{
			state.SkipWithError(("no device: " + gfx::LastError()).c_str());
			core.Shutdown();
			return;
		}
		gfx::Device* d = core.GetD3D()->GetDevice();
		mxCPluginQuadManager quads;
		quads.Init(16);
		const std::vector<uint8_t> file = RampTga();
		mxCTexture* texture = core.GetTextureManager()->Create("ramp", 0, file.data(), uint32_t(file.size()));
		std::vector<mxCQuad*> list;
		for (uint32_t i = 0; i < count; ++i)
		{
			// Scatters the quads the same way on every run: i = 22 gives x = 814 % 800 = 14 and y
			// = 1166 % 600 = 566. Positions repeat only after 2,400 quads, so 2,000 never share
			// one.
			const float x = float((i * 37) % width), y = float((i * 53) % height);
			list.push_back(quads.Create(("q" + std::to_string(i)).c_str(), x, y, 24, 24, 0xC0FFFFFF, texture));
		}
		// The screen-space pass: pixels, (0, 0) top left.
		const float proj[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1};
		const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

		for (auto _ : state)
		{
			d->BeginScene();
			d->Clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF204060, 1.0f, 0);
			// Maps x 0..800 to -1..1 and y 0..600 to 1..-1, so y grows downwards.
			d->SetTransform(gfx::ETransform::Projection, proj);
			d->SetTransform(gfx::ETransform::View, id);
			for (mxCQuad* q : list)
				q->Draw();
			d->EndScene();
			d->Present();
		}
		state.counters["fps"] =
		    benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
		state.counters["goal_fps"] = 200.0;  // 2,000 screen quads
		state.counters["quads/s"] =
		    benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);

		// Quads go before the texture they were created with, and the device before its window.
		for (mxCQuad*& q : list)
			quads.Destroy(q);
		core.GetTextureManager()->Destroy(texture);
		quads.Shutdown();
		core.GetD3D()->ReleaseDevice();
		SDL_DestroyWindow(window);
		core.Shutdown();
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
	}
	BENCHMARK(TexturedQuads)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
