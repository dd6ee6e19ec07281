// CDialogScript.cpp -- reading the launcher's action scripts.
#include "launcher/CDialogScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{
	// 1048576 bytes. Load checks this before reading, because it holds the whole file in memory.
	constexpr size_t kMaxScriptBytes = 1 << 20;

	bool ParseInt(const std::string& text, int& out)
	{
		if (text.empty())
			return false;
		char* end = nullptr;
		// strtol sets errno only on failure, so an old value has to be cleared first. The end test
		// refuses "12x", and the INT limits matter where long is wider than int.
		errno = 0;
		const long value = std::strtol(text.c_str(), &end, 10);
		if (*end || errno == ERANGE || value < INT_MIN || value > INT_MAX)
			return false;
		out = int(value);
		return true;
	}
} // namespace

bool CDialogScript::Load(const std::string& path, std::string& error)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
	{
		error = path + ": not a readable file";
		return false;
	}
	if (size_t(info.st_size) > kMaxScriptBytes)
	{
		error = path + ": longer than a script can be";
		return false;
	}
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	// A failed open shows up in the state of in. An empty file only marks text as failed, so it
	// passes and gives a script with no steps.
	if (!in && !in.eof())
	{
		error = path + ": cannot be read";
		return false;
	}
	return Parse(text.str(), path, error);
}

bool CDialogScript::Parse(const std::string& text, const std::string& name, std::string& error)
{
	// Steps of an earlier script go first, and bad() clears again, so a failed parse never leaves
	// half a script behind.
	m_Steps.clear();
	std::istringstream lines(text);
	std::string line;
	int number = 0;
	while (std::getline(lines, line))
	{
		++number;
		// The file is opened in binary mode, so a Windows line ending leaves its carriage return
		// here.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		std::istringstream words(line);
		std::string verb;
		if (!(words >> verb) || verb[0] == '#')
			continue;
		auto bad = [&](const char* what)
		{
			error = name + ":" + std::to_string(number) + ": " + what;
			m_Steps.clear();
			return false;
		};
		SStep step;
		step.iLine = number;
		std::string a, b, rest;
		if (verb == "choose" || verb == "tick" || verb == "slide")
		{
			step.eAction = verb == "choose" ? EAction::Choose : verb == "tick" ? EAction::Tick : EAction::Slide;
			// Reading rest must fail: "choose 5 2 9" is refused for its extra word. ParseInt runs
			// only once both words are there.
			if (!(words >> a >> b) || (words >> rest) || !ParseInt(a, step.iId) || !ParseInt(b, step.iValue))
				return bad("needs a control id and a number");
			if (step.eAction == EAction::Tick && step.iValue != 0 && step.iValue != 1)
				return bad("tick needs 0 or 1");
			if (step.eAction == EAction::Slide && (step.iValue < 0 || step.iValue > 100))
				return bad("slide needs 0 to 100");
		}
		else if (verb == "press")
		{
			step.eAction = EAction::Press;
			if (!(words >> a) || (words >> rest) || !ParseInt(a, step.iId))
				return bad("needs a control id");
		}
		else if (verb == "snapshot")
		{
			step.eAction = EAction::Snapshot;
			// The file name is the rest of the line, inner spaces included: "snapshot my
			// picture.png" keeps both words. With nothing after the verb File stays empty.
			std::getline(words >> std::ws, step.File);
			if (step.File.empty())
				return bad("needs a file name");
		}
		else
			return bad("is not an action (choose, tick, slide, press or snapshot)");
		m_Steps.push_back(step);
	}
	return true;
}
