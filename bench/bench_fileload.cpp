// bench_fileload.cpp -- how much the file system costs over calling zlib directly, for one
// large deflated archive member (the kind a world or texture pack holds).
#include "engine/mxCFileSystem.h"
#include "engine/mxLog.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// 32 MiB, that is 33,554,432 bytes. The value serves as the length of the plain content, the
	// uncompressed size in the archive header and the size both load paths must produce, and it
	// fits the header's four-byte field.
	constexpr uint32_t kMemberSize = 32u << 20;

	// Compressible like content: a text-ish repeating structure with some variation.
	std::vector<uint8_t> MakeContent()
	{
		std::vector<uint8_t> data(kMemberSize);
		uint32_t seed = 1;
		for (uint32_t i = 0; i < kMemberSize; ++i)
		{
			// The fixed start seed and wrap-around modulo 2^32 give the same bytes on every run,
			// so results stay comparable.
			seed = seed * 1103515245u + 12345u;
			// Of each 64 bytes the first 48 are text and the last 16 are noise from the
			// generator's top byte. The phrase has 29 characters, so i % 29 never picks its
			// terminating null. As 64 % 29 is 6, each block starts at a different place in the
			// phrase than the one before.
			data[i] = (i % 64 < 48) ? static_cast<uint8_t>("vertex normal uv weight bone "[i % 29])
			                        : static_cast<uint8_t>(seed >> 24);
		}
		return data;
	}

	std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data)
	{
		z_stream s = {};
		// Negative window bits make zlib write a bare deflate stream without its own header and
		// checksum, which is the form a zip member holds. InflateDirectly has to pass the same
		// -15.
		deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
		// The bound covers the worst case, so the single Z_FINISH call below has room to end the
		// stream; the buffer is then cut to the bytes really written.
		std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(data.size())));
		s.next_in = const_cast<Bytef*>(data.data());
		s.avail_in = static_cast<uInt>(data.size());
		s.next_out = out.data();
		s.avail_out = static_cast<uInt>(out.size());
		deflate(&s, Z_FINISH);
		out.resize(s.total_out);
		deflateEnd(&s);
		return out;
	}

	void Put(std::vector<uint8_t>& b, uint32_t v, int bytes)
	{
		// Low byte first, as zip wants: 0x04034B50 with 4 bytes becomes 50 4B 03 04. At most 4
		// bytes may be asked for, since a shift by 32 is undefined.
		for (int i = 0; i < bytes; ++i)
			b.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}

	// One working directory with one archive holding one deflated member, made once.
	struct SFixture
	{
		std::string          sDirectory;
		std::vector<uint8_t> Packed;
		mxCFileSystem        Fs;

		SFixture()
		{
			char pattern[] = "/tmp/bench_fileload-XXXXXX";
			// mkdtemp writes the final name into the array, so it can't be a string literal.
			// Changing into the folder lets the archive and its member be named by relative paths.
			if (!mkdtemp(pattern) || chdir(pattern) != 0)
				std::abort();
			sDirectory = pattern;
			mxLogSetConsole(stderr);
			const std::vector<uint8_t> content = MakeContent();
			Packed = RawDeflate(content);
			std::vector<uint8_t> zip;
			Put(zip, 0x04034B50, 4);
			Put(zip, 20, 2);
			Put(zip, 0, 2);
			// Method 8 is deflate. The CRC is taken over the plain content, not the packed bytes.
			Put(zip, 8, 2);
			Put(zip, 0, 4);
			Put(zip, static_cast<uint32_t>(crc32(0, content.data(), kMemberSize)), 4);
			Put(zip, static_cast<uint32_t>(Packed.size()), 4);
			Put(zip, kMemberSize, 4);
			// Length of "world.mfw", which follows without a terminating null; a renamed member
			// needs this count changed too.
			Put(zip, 9, 2);
			Put(zip, 0, 2);
			for (const char* p = "world.mfw"; *p; ++p)
				zip.push_back(static_cast<uint8_t>(*p));
			zip.insert(zip.end(), Packed.begin(), Packed.end());
			Put(zip, 0x02014B50, 4);  // where the central directory would start
			FILE* file = std::fopen("content.zip", "wb");
			std::fwrite(zip.data(), 1, zip.size(), file);
			std::fclose(file);
			Fs.Init();
		}
		~SFixture()
		{
			Fs.Shutdown();
			std::error_code ignored;
			std::filesystem::remove_all(sDirectory, ignored);
		}
	};

	SFixture& Fixture()
	{
		// Built on the first call, which each benchmark makes before its loop, so packing the
		// archive is not timed.
		static SFixture fixture;
		return fixture;
	}

	void LoadThroughFileSystem(SFixture& f)
	{
		uint32_t size = 0;
		uint8_t* data = f.Fs.FileLoad("world.mfw", &size);
		// A wrong load ends the program, so a failure can't pass as a fast result. The caller owns
		// the buffer and frees it inside the timed part.
		if (!data || size != kMemberSize)
			std::abort();
		benchmark::DoNotOptimize(data);
		std::free(data);
	}

	void InflateDirectly(SFixture& f)
	{
		uint8_t* out = static_cast<uint8_t*>(std::calloc(kMemberSize + 4, 1));
		z_stream s = {};
		inflateInit2(&s, -15);
		s.next_in = f.Packed.data();
		s.avail_in = static_cast<uInt>(f.Packed.size());
		s.next_out = out;
		// Only kMemberSize bytes are offered to zlib, so the four extra bytes from calloc stay
		// zero.
		s.avail_out = kMemberSize;
		if (inflate(&s, Z_FINISH) != Z_STREAM_END)
			std::abort();
		inflateEnd(&s);
		benchmark::DoNotOptimize(out);
		std::free(out);
	}

	void BM_FileLoad(benchmark::State& state)
	{
		SFixture& f = Fixture();
		for (auto _ : state)
			LoadThroughFileSystem(f);
		// Counts inflated bytes. The 64-bit cast matters: 128 iterations of 32 MiB already reach
		// 2^32.
		state.SetBytesProcessed(int64_t(state.iterations()) * kMemberSize);
	}
	BENCHMARK(BM_FileLoad)->Unit(benchmark::kMillisecond);

	void BM_ZlibInflate(benchmark::State& state)
	{
		SFixture& f = Fixture();
		for (auto _ : state)
			InflateDirectly(f);
		state.SetBytesProcessed(int64_t(state.iterations()) * kMemberSize);
	}
	BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

	// Both paths in turn within each iteration, so their ratio compares like with like.
	void BM_FileLoadOverInflate(benchmark::State& state)
	{
		SFixture& f = Fixture();
		using Clock = std::chrono::steady_clock;
		double loadSeconds = 0.0;
		double inflateSeconds = 0.0;
		for (auto _ : state)
		{
			const auto t0 = Clock::now();
			LoadThroughFileSystem(f);
			const auto t1 = Clock::now();
			InflateDirectly(f);
			const auto t2 = Clock::now();
			loadSeconds += std::chrono::duration<double>(t1 - t0).count();
			inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
		}
		// Ten iterations make 320 MiB; with 0.4 s spent loading that reports 800 MiB/s. A ratio of
		// 1.1 means the file system took 10% longer than zlib alone.
		const double mib = double(state.iterations()) * kMemberSize / double(1 << 20);
		state.counters["fileload_MiBps"] = mib / loadSeconds;
		state.counters["inflate_MiBps"] = mib / inflateSeconds;
		state.counters["fileload_over_inflate"] = loadSeconds / inflateSeconds;
	}
	BENCHMARK(BM_FileLoadOverInflate)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
