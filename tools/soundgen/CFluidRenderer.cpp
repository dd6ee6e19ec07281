// CFluidRenderer.cpp -- plays a song through the FluidSynth program and finishes the result.
#include "tools/soundgen/CFluidRenderer.h"

#include "tools/soundgen/CMidiWriter.h"
#include "tools/soundgen/COggWriter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Drives the external FluidSynth program from a song to finished samples. Render picks a
// SoundFont, has CMidiWriter turn the song into a .mid file, starts the synthesiser through Run
// and reads the resulting .wav back with COggWriter::Read. Cutting and levelling come last and
// count in frames at kRate, so the rate is checked before them. The first step that fails ends the
// render with false.
extern char** environ;

namespace soundgen
{
	// The order of the table decides which font wins when several are installed, and so how the
	// songs sound. An empty string means that none of them exists.
	std::string CFluidRenderer::FindSoundFont()
	{
		// Where Debian's fluid-soundfont-gm (and most distributions) put a General MIDI set.
		static const char* const kCandidates[] = {
		    "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
		    "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"};
		for (const char* path : kCandidates)
			if (std::filesystem::exists(path))
				return path;
		return std::string();
	}

	// Starts the child directly and blocks until it ends; true only for a normal exit with code 0.
	// args must hold at least the program itself, as args[0].
	bool CFluidRenderer::Run(const std::vector<std::string>& args, const std::string& logPath)
	{
		std::vector<char*> argv;
		// The pointers borrow the strings in args, which outlive the call. posix_spawn asks for
		// char* but does not change the text, and the list has to end in a null pointer.
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// The actions run in the order they were added: stdout is already the log when stderr is
		// copied from it, so both streams share one file and one write position.
		posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
		pid_t pid = 0;
		// A bare name such as "fluidsynth" is looked up in PATH; one with a slash is used as a
		// path as it stands.
		const bool searchPath = args[0].find('/') == std::string::npos;
		const int error = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
		                             : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// posix_spawn returns the error number itself and does not report through errno.
		if (error != 0)
		{
			std::fprintf(stderr, "cannot start %s: %s\n", args[0].c_str(), std::strerror(error));
			return false;
		}
		int status = 0;
		// A signal can interrupt the wait while the child still runs, so EINTR means wait again.
		while (waitpid(pid, &status, 0) < 0)
			if (errno != EINTR)
			{
				std::fprintf(stderr, "waiting for %s failed: %s\n", args[0].c_str(), std::strerror(errno));
				return false;
			}
		// A child killed by a signal has no exit code, so WIFEXITED must hold before WEXITSTATUS
		// means anything. The message prints the raw status: on Linux, exit code 1 shows as 256.
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		{
			std::ifstream log(logPath);
			std::stringstream text;
			text << log.rdbuf();
			std::fprintf(stderr, "%s failed (status %d):\n%s\n", args[0].c_str(), status, text.str().c_str());
			return false;
		}
		return true;
	}

	bool CFluidRenderer::Render(const CSong& song, const std::filesystem::path& workDir, CAudio& out) const
	{
		const std::string soundFont = m_szSoundFont.empty() ? FindSoundFont() : m_szSoundFont;
		if (soundFont.empty() || !std::filesystem::exists(soundFont))
		{
			std::fprintf(stderr, "%s: no General MIDI SoundFont found (give one with --soundfont)\n",
			             song.m_szName.c_str());
			return false;
		}

		// A loop is played twice and cut after the crossfade: the part past the loop's end
		// is the loop's own start, ringing with the notes that ended it.
		const double beatsPerSecond = song.m_fTempo / 60.0;
		// Seconds become beats here, since the MIDI file ends at a beat. At tempo 120 a 32-beat
		// loop with a 0.5 s crossfade ends at 32 + 0.75 * 2 = 33.5 beats, the extra 0.25 s being
		// slack. A one-shot of 32 beats with a 3 s tail ends at 38.
		const double endBeat = song.m_bLoop ? song.m_fBeats + (song.m_fCrossfade + 0.25) * beatsPerSecond
		                                    : song.m_fBeats + song.m_fTail * beatsPerSecond;
		const std::filesystem::path mid = workDir / (song.m_szName + ".mid");
		const std::filesystem::path wav = workDir / (song.m_szName + ".wav");
		const std::filesystem::path log = workDir / (song.m_szName + ".log");
		if (!CMidiWriter::Write(mid.string(), CMidiWriter::Build(song, song.m_bLoop ? 2 : 1, endBeat)))
			return false;

		char gain[32];
		std::snprintf(gain, sizeof(gain), "%g", song.m_fGain);
		// Float output: nothing is clipped or dithered inside FluidSynth (its dither noise
		// would be the only thing to differ between runs); one core for a fixed mixing order.
		const std::vector<std::string> args = {m_szProgram.empty() ? "fluidsynth" : m_szProgram,
		                                       "-n",
		                                       "-i",
		                                       "-q",
		                                       "-g",
		                                       gain,
		                                       "-r",
		                                       std::to_string(kRate),
		                                       "-O",
		                                       "float",
		                                       "-T",
		                                       "wav",
		                                       "-o",
		                                       "synth.cpu-cores=1",
		                                       "-F",
		                                       wav.string(),
		                                       soundFont,
		                                       mid.string()};
		// A .wav left by an earlier run must go first, or it could pass for this song's result.
		std::filesystem::remove(wav);
		if (!Run(args, log.string()))
			return false;
		if (!COggWriter::Read(wav.string(), out) || out.Frames() == 0)
		{
			std::fprintf(stderr, "%s: FluidSynth wrote no readable sound to %s\n", song.m_szName.c_str(),
			             wav.string().c_str());
			return false;
		}
		// The frame counts below are worked out from kRate, so at another rate the cuts would fall
		// at the wrong times.
		if (out.m_iRate != kRate)
		{
			std::fprintf(stderr, "%s: FluidSynth rendered at %d Hz, not %d\n", song.m_szName.c_str(), out.m_iRate,
			             kRate);
			return false;
		}

		if (song.m_bLoop)
		{
			const size_t loopFrames = size_t(std::llround(song.Seconds(song.m_fBeats) * kRate));
			const size_t crossFrames = size_t(std::llround(song.m_fCrossfade * kRate));
			if (!out.MakeLoop(loopFrames, crossFrames, false))
			{
				std::fprintf(stderr, "%s: FluidSynth stopped early (%zu frames, the loop needs %zu)\n",
				             song.m_szName.c_str(), out.Frames(), loopFrames + crossFrames);
				return false;
			}
		}
		else
		{
			// FluidSynth may play on past the end of the file while voices ring; the piece
			// ends where its tail says, fading out over the tail's last part.
			const size_t body = size_t(std::llround(song.Seconds(song.m_fBeats) * kRate));
			const size_t tail = size_t(std::llround(song.m_fTail * kRate));
			// Samples are interleaved, so frames are multiplied by channels. A shorter render is
			// left alone, because resize would pad it with silence.
			if (out.Frames() > body + tail)
				out.m_Samples.resize((body + tail) * size_t(out.m_iChannels));
			// The last argument is half the tail but at least 882 frames (0.02 s), which still
			// leaves room for a fade when the tail is 0.
			out.TrimTail(-60.0, body, std::max<size_t>(tail / 2, size_t(0.02 * kRate)));
		}
		if (!out.NormalisePeak(song.m_fPeakDb))
		{
			std::fprintf(stderr, "%s: the music renders silent\n", song.m_szName.c_str());
			return false;
		}
		// Only the success path removes the .wav; the .mid and .log stay in the work folder either
		// way.
		std::filesystem::remove(wav);
		return true;
	}
} // namespace soundgen
