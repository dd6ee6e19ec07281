// Main.cpp -- the game's entry: reads the automation options, then runs the application.
#include "engine/mxLog.h"
#include "engine/mxSplash.h"
#include "game/CApplication.h"
#include "game/CGameFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
	const char* const kUsage =
	    "usage: floebrawl [options]\n"
	    "\n"
	    "Players never need these; they are for tests, benchmarks and recordings.\n"
	    "  --no-splash              skip the start-up splash\n"
	    "  --seed N                 seed the random generator with N instead of the time\n"
	    "  --fixed-step S           every frame lasts S seconds of game time\n"
	    "  --frames N               quit after frame N has been drawn\n"
	    "  --screenshot F:FILE      write the picture of frame F as a PNG (repeatable)\n"
	    "  --virtual-pads N         attach N virtual gamepads before the game looks for pads\n"
	    "  --script FILE            feed the input events of FILE, frame by frame\n"
	    "  --round P:MODE[:C1,...]  start a round of P players at once (floebrawl,\n"
	    "                           deathmatch or elimination; characters by index)\n"
	    "  --results FILE           append one JSON line per ended round to FILE\n"
	    "  --console                the drop-down console (backquote) for tuning while playing\n"
	    "  --help                   this text\n";

	// Reads a whole decimal number that fits in 32 bits and leaves out untouched on failure. The
	// empty text is refused first because strtoull would report it as a valid 0.
	bool ParseUnsigned(const char* text, uint32_t& out)
	{
		if (!text || !*text)
			return false;
		char* end = nullptr;
		const unsigned long long v = std::strtoull(text, &end, 10);
		// Anything left after the digits fails, so "12x" is refused. Too large a number fails as
		// well: 4294967296 is one past the limit, and strtoull returns its maximum on overflow.
		// The minus sign needs its own test because strtoull accepts it and wraps the value round.
		if (*end || v > 0xFFFFFFFFull || text[0] == '-')
			return false;
		out = uint32_t(v);
		return true;
	}

	// Splits the text at its first two colons: "3:deathmatch:0,2,5" gives 3 players, mode 1 and
	// characters 0, 2 and 5. Without the second colon the character list stays empty.
	bool ParseRound(const std::string& text, SAutomation& a)
	{
		// P:MODE[:C1,C2,...]
		const size_t colon = text.find(':');
		if (colon == std::string::npos)
			return false;
		uint32_t players = 0;
		if (!ParseUnsigned(text.substr(0, colon).c_str(), players) || players < 2 || players > 4)
			return false;
		const size_t colon2 = text.find(':', colon + 1);
		const std::string mode = text.substr(colon + 1, colon2 == std::string::npos ? std::string::npos : colon2 - colon - 1);
		// The position in this table becomes iRoundMode, in the same numbering as GameMode(), so
		// the order must not change.
		static const char* const kModes[] = {"floebrawl", "deathmatch", "elimination"};
		int modeIndex = -1;
		for (int i = 0; i < 3; ++i)
			if (mode == kModes[i])
				modeIndex = i;
		if (modeIndex < 0)
			return false;
		// A repeated --round replaces the earlier one, so its characters must not remain in the
		// list.
		a.RoundCharacters.clear();
		if (colon2 != std::string::npos)
		{
			std::string list = text.substr(colon2 + 1);
			size_t start = 0;
			// The test is <= so that an empty last entry is still parsed and refused: "0,1," ends
			// with start equal to the size, and the empty piece fails in ParseUnsigned.
			while (start <= list.size())
			{
				const size_t comma = list.find(',', start);
				uint32_t c = 0;
				if (!ParseUnsigned(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start).c_str(), c))
					return false;
				a.RoundCharacters.push_back(int32_t(c));
				if (comma == std::string::npos)
					break;
				start = comma + 1;
			}
			if (a.RoundCharacters.size() != players)
				return false;
		}
		// Set only after every check has passed. A failure above may leave characters in the list,
		// but the caller then ends the program.
		a.bRound = true;
		a.iRoundPlayers = int32_t(players);
		a.iRoundMode = modeIndex;
		return true;
	}

	// Returns 0 to run, 1 for a bad command line (after a message), 2 after --help.
	int ParseArguments(int argc, char** argv, SAutomation& a)
	{
		for (int i = 1; i < argc; ++i)
		{
			const std::string arg = argv[i];
			const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
			// Prints the message with the usage text and yields 1, so an error can be returned in
			// one statement. arg is a copy, so it still names the option after i has moved on to
			// the value.
			auto bad = [&](const char* what) {
				std::fprintf(stderr, "floebrawl: %s %s\n%s", arg.c_str(), what, kUsage);
				return 1;
			};
			if (arg == "--help" || arg == "-h")
			{
				std::fputs(kUsage, stdout);
				return 2;
			}
			if (arg == "--no-splash")
			{
				a.bNoSplash = true;
				continue;
			}
			if (arg == "--console")
			{
				a.bConsole = true;
				continue;
			}
			static const char* const kValued[] = {"--seed",          "--fixed-step", "--frames", "--screenshot",
			                                      "--virtual-pads", "--script",     "--round",  "--results"};
			// Checked before the value, so an unknown word at the end of the line is reported as
			// unknown and not as lacking a value.
			if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued))
				return bad("is not an option");
			if (!value)
				return bad("needs a value");
			// Consumes the value whatever it looks like: in "--script --console" the second word
			// is taken as the file name.
			++i;
			if (arg == "--seed")
			{
				if (!ParseUnsigned(value, a.uSeed))
					return bad("needs a whole number");
				a.bSeed = true;
			}
			else if (arg == "--fixed-step")
			{
				char* end = nullptr;
				a.fFixedStep = std::strtof(value, &end);
				// Written as !(x > 0) so that NaN is refused along with zero and negative numbers;
				// infinity fails the upper limit.
				if (*end || !(a.fFixedStep > 0) || a.fFixedStep > 10)
					return bad("needs a number of seconds above 0 and at most 10");
			}
			else if (arg == "--frames")
			{
				if (!ParseUnsigned(value, a.uFrames) || a.uFrames == 0)
					return bad("needs a frame count above 0");
			}
			else if (arg == "--screenshot")
			{
				// Only the first colon separates, so the file name may contain more of them:
				// "120:a:b.png" is frame 120 and file "a:b.png".
				const char* colon = std::strchr(value, ':');
				SAutomation::SShot shot;
				if (!colon || !ParseUnsigned(std::string(value, colon).c_str(), shot.uFrame) || shot.uFrame == 0 || !colon[1])
					return bad("needs FRAME:FILE");
				shot.File = colon + 1;
				a.Screenshots.push_back(shot);
			}
			else if (arg == "--virtual-pads")
			{
				if (!ParseUnsigned(value, a.uVirtualPads) || a.uVirtualPads > 8)
					return bad("needs a count from 0 to 8");
			}
			else if (arg == "--script")
				a.ScriptFile = value;
			else if (arg == "--round")
			{
				if (!ParseRound(value, a))
					return bad("needs P:MODE[:C1,...] with 2 to 4 players and one character each");
			}
			else if (arg == "--results")
				a.ResultsFile = value;
		}
		return 0;
	}
}

int main(int argc, char** argv)
{
	SAutomation automation;
	switch (ParseArguments(argc, argv, automation))
	{
	case 1:
		return 1;
	case 2:
		return 0;
	default:
		break;
	}

	// An installed game moves into its own folder; files named on the command line stay
	// where the caller meant them.
	std::string folderError;
	if (!CGameFolders::Init(folderError))
	{
		mxLOGCONTEXT;
		mxLogError("The installed game keeps its settings and logs here instead: %s\n", folderError.c_str());
	}
	automation.ScriptFile = CGameFolders::CallerPath(automation.ScriptFile);
	automation.ResultsFile = CGameFolders::CallerPath(automation.ResultsFile);
	for (auto& shot : automation.Screenshots)
		shot.File = CGameFolders::CallerPath(shot.File);

	// Seeded before the application exists, so that with --seed even random numbers drawn during
	// start-up repeat.
	std::srand(automation.bSeed ? automation.uSeed : unsigned(std::time(nullptr)));
	if (automation.bNoSplash)
		mxSetSplashEnabled(false);

	CApplication* application = new CApplication();
	// Set before Init because other code, such as the heads-up display, finds the game's systems
	// through this pointer and treats null as no application.
	g_pApplication = application;
	application->SetAutomation(automation);
	const bool started = application->Init();
	if (started)
		application->Run();
	// Runs after a failed Init too, so Shutdown has to cope with an application that is only
	// partly started.
	application->Shutdown();
	delete application;
	g_pApplication = nullptr;
	// A start-up that failed (a bad input script, no window or device at all) has said why
	// and is a failure; a game that ran always ends with 0.
	return started ? 0 : 1;
}
