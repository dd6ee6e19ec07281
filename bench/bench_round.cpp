// bench_round.cpp -- the rendered frame rate of a four-player round of the real game program at 800 × 600 and 1280 × 720.
//
// Runs the installed game (FLOEBRAWL_GAME_DIR when set, otherwise the Floebrawl folder beside
// this program's folder) in a fresh directory with its content linked, as an automated round
// with fixed steps. A short run and a longer one are timed; the frame rate is the extra
// frames over the extra time, so start-up and shut-down drop out. When the display refuses
// the size (the offscreen driver's desktop is 1024 × 768) the game draws nothing; the run is
// then marked "refused" and skipped, like bench_content's own-target case it cannot mirror
// from outside the program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	constexpr int kBaseFrames = 30;
	constexpr int kTimedFrames = 240;

	fs::path GameFolder()
	{
		if (const char* env = std::getenv("FLOEBRAWL_GAME_DIR"))
			return env;
		std::error_code ec;
		return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "Floebrawl";
	}

	std::string ReadText(const fs::path& file)
	{
		std::ifstream in(file);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	// Seconds the game took for the frames; negative when it failed.
	double RunGame(const fs::path& game, int frames)
	{
		const std::string command = "'" + (game / "floebrawl").string() +
		                            "' --no-splash --round 4:floebrawl --seed 1 --fixed-step 0.0166667 --frames " +
		                            std::to_string(frames) + " > out.txt 2>&1";
		const auto start = std::chrono::steady_clock::now();
		const int status = std::system(command.c_str());
		const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
		return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? taken.count() : -1.0;
	}

	void FourPlayerRound(benchmark::State& state)
	{
		const int width = int(state.range(0)), height = int(state.range(1));
		const fs::path game = GameFolder();
		if (!fs::exists(game / "floebrawl") || !fs::exists(game / "data"))
		{
			state.SkipWithError("no installed game: build it or set FLOEBRAWL_GAME_DIR");
			return;
		}
		char pattern[] = "/tmp/bench_round_XXXXXX";
		if (!mkdtemp(pattern))
		{
			state.SkipWithError("no temporary directory");
			return;
		}
		const fs::path dir = pattern;
		const fs::path previous = fs::current_path();
		fs::current_path(dir);
		for (const char* folder : {"data", "textures"})
			fs::create_directory_symlink(game / folder, folder);
		std::ofstream("Settings.xml") << "<?xml version=\"1.0\" ?>\n<graphics><width value=\"" << width
		                              << "\" /><height value=\"" << height << "\" /></graphics>\n";

		double timed = 0.0;
		bool refused = false;
		for (auto _ : state)
		{
			const double base = RunGame(game, kBaseFrames);
			refused = ReadText("mxError.txt").find("Invalid resolution") != std::string::npos;
			const double full = refused || base < 0.0 ? -1.0 : RunGame(game, kBaseFrames + kTimedFrames);
			if (full < 0.0)
				break;
			state.SetIterationTime((full - base) / kTimedFrames);
			timed += full - base;
		}
		state.counters["refused"] = refused ? 1.0 : 0.0;
		if (refused)
			state.SkipWithError("refused: the display has no mode this large");
		else if (timed <= 0.0)
			state.SkipWithError("the game did not run: see out.txt of a manual run");
		else
			state.counters["fps"] = double(kTimedFrames) * double(state.iterations()) / timed;
		fs::current_path(previous);
		fs::remove_all(dir);
	}
	BENCHMARK(FourPlayerRound)
	    ->Args({800, 600})
	    ->Args({1280, 720})
	    ->Iterations(1)
	    ->UseManualTime()
	    ->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
