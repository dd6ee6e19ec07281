// bench_collision.cpp -- segment and sphere queries per second on a floe of a few thousand triangles, split tree against brute force.
#include "engine/mxCCollisionQuery.h"
#include "engine/mxCWorldManager.h"
#include "tests/FormatFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace
{
	// A floe of radius 14 with 3776 triangles, and fixed random queries over it.
	struct SScene
	{
		mxCWorldManager Worlds;
		mxCWorld*       pWorld = nullptr;
		std::vector<mxSSegment> Segments;
		std::vector<mxCSphere>  Spheres;

		SScene()
		{
			Worlds.Init(4);
			const std::vector<uint8_t> bytes = fixture::FloeWorld(14.0f, 30, 64);
			pWorld = Worlds.Create("floe.mfw", bytes.data(), uint32_t(bytes.size()));
			std::mt19937 random(7);
			std::uniform_real_distribution<float> across(-14.0f, 14.0f), unit(-1.0f, 1.0f);
			for (int i = 0; i < 1024; ++i)
			{
				// Mostly what gameplay asks: short drops and steps near the ice.
				const mxCVector3 start(across(random), 1.0f + unit(random), across(random));
				Segments.push_back({start, start + mxCVector3(unit(random), -2.0f, unit(random))});
				Spheres.push_back(mxCSphere({across(random), 0.3f + 0.3f * unit(random), across(random)}, 0.5f));
			}
		}
	};

	SScene& Scene()
	{
		static SScene scene;
		return scene;
	}

	void Segments(benchmark::State& state, bool useTree)
	{
		SScene& scene = Scene();
		size_t i = 0;
		uint64_t tests = 0;
		for (auto _ : state)
		{
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld;
			benchmark::DoNotOptimize(SegmentQuery(q, scene.Segments[i++ & 1023], scene.pWorld, useTree));
			tests += q.m_uTestCount;
		}
		state.SetItemsProcessed(state.iterations());
		state.counters["tests/query"] = double(tests) / double(state.iterations());
	}

	void Spheres(benchmark::State& state, bool useTree)
	{
		SScene& scene = Scene();
		size_t i = 0;
		uint64_t tests = 0;
		for (auto _ : state)
		{
			mxCCollisionQuery q;
			q.m_uFlags = mxCCollisionQuery::kTestWorld;
			benchmark::DoNotOptimize(SphereQuery(q, scene.Spheres[i++ & 1023], scene.pWorld, useTree));
			tests += q.m_uTestCount;
		}
		state.SetItemsProcessed(state.iterations());
		state.counters["tests/query"] = double(tests) / double(state.iterations());
	}

	// Brute-force time over tree time for the same queries, as one number.
	void Ratio(benchmark::State& state, bool spheres)
	{
		SScene& scene = Scene();
		for (auto _ : state)
		{
			double seconds[2] = {};
			for (int tree = 0; tree < 2; ++tree)
			{
				const auto start = std::chrono::steady_clock::now();
				for (int i = 0; i < 1024; ++i)
				{
					mxCCollisionQuery q;
					q.m_uFlags = mxCCollisionQuery::kTestWorld;
					if (spheres)
						benchmark::DoNotOptimize(SphereQuery(q, scene.Spheres[i], scene.pWorld, tree != 0));
					else
						benchmark::DoNotOptimize(SegmentQuery(q, scene.Segments[i], scene.pWorld, tree != 0));
				}
				seconds[tree] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			}
			state.counters["brute/tree"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0.0;
			state.counters["goal"] = 20.0;  // the segment query's speed-up over brute force on the floe
		}
	}
}

BENCHMARK_CAPTURE(Segments, tree, true);
BENCHMARK_CAPTURE(Segments, brute, false);
BENCHMARK_CAPTURE(Spheres, tree, true);
BENCHMARK_CAPTURE(Spheres, brute, false);
BENCHMARK_CAPTURE(Ratio, segments, false)->Iterations(20);
BENCHMARK_CAPTURE(Ratio, spheres, true)->Iterations(20);
BENCHMARK_MAIN();
