// bench_math.cpp -- cost of matrix products and inverses and of a frame's hierarchy update.
#include "engine/mxCMatrix.h"
#include "engine/mxCTransform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
	mxCMatrix Sample(float seed)
	{
		mxCMatrix m;
		m.RotationXYZTranslation(seed * 13, seed * 7, seed * 3, mxCVector3(seed, -seed, 2 * seed));
		m.Scaling(1.1f, 0.9f, 1.0f, mxECombine::PreMultiply);
		return m;
	}

	void BM_MatrixMultiply(benchmark::State& state)
	{
		mxCMatrix a = Sample(1), b = Sample(2), r;
		for (auto _ : state)
		{
			r.Multiply(a, b);
			benchmark::DoNotOptimize(r);
			benchmark::ClobberMemory();
		}
	}
	BENCHMARK(BM_MatrixMultiply);

	void BM_MatrixInvert(benchmark::State& state)
	{
		mxCMatrix a = Sample(3), r;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(r.Invert(a));
			benchmark::ClobberMemory();
		}
	}
	BENCHMARK(BM_MatrixInvert);

	// What software skinning does per vertex.
	void BM_TransformPoints(benchmark::State& state)
	{
		std::vector<mxCVector3> points(1024, mxCVector3(1, 2, 3));
		const mxCMatrix m = Sample(4);
		for (auto _ : state)
		{
			for (auto& p : points)
				p.TransformPoint(m);
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
	}
	BENCHMARK(BM_TransformPoints);

	// About a frame's worth of scene: a root with ten players, each with ten nodes that
	// carry nine more (1 + 10 + 100 + 900 = 1011 nodes), updated from the root.
	void BM_HierarchyUpdateTree(benchmark::State& state)
	{
		std::vector<mxCTransform> nodes(1011);
		size_t next = 1;
		for (size_t i = 0; next < nodes.size(); ++i)
		{
			const size_t fanOut = i == 0 ? 10 : (i <= 10 ? 10 : 9);
			for (size_t k = 0; k < fanOut && next < nodes.size(); ++k, ++next)
			{
				nodes[next].m_Local = Sample(static_cast<float>(next));
				nodes[i].AddChild(&nodes[next]);
			}
		}
		for (auto _ : state)
		{
			nodes[0].m_Local.RotationY(1, mxECombine::PostMultiply);
			nodes[0].UpdateWorld(true);
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
		for (auto& n : nodes)
			n.RemoveAllChildren();
	}
	BENCHMARK(BM_HierarchyUpdateTree);

	// The worst shape for the recursion: one chain of 1000 nodes.
	void BM_HierarchyUpdateChain(benchmark::State& state)
	{
		std::vector<mxCTransform> nodes(1000);
		for (size_t i = 1; i < nodes.size(); ++i)
		{
			nodes[i].m_Local = Sample(static_cast<float>(i));
			nodes[i - 1].AddChild(&nodes[i]);
		}
		for (auto _ : state)
		{
			nodes[0].UpdateWorld(true);
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
		for (auto& n : nodes)
			n.RemoveAllChildren();
	}
	BENCHMARK(BM_HierarchyUpdateChain);
} // namespace

BENCHMARK_MAIN();
