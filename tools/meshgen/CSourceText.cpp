// CSourceText.cpp -- line and word splitting of meshgen's sources.
#include "tools/meshgen/CSourceText.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Going through IsNumber first makes a word such as "12abc" read as 0, where strtof alone would
// return 12.
float CSourceText::SLine::Float(size_t i) const
{
	return IsNumber(i) ? std::strtof(Words[i].c_str(), nullptr) : 0.0f;
}

bool CSourceText::SLine::IsNumber(size_t i) const
{
	if (i >= Words.size())
		return false;
	char* end = nullptr;
	std::strtof(Words[i].c_str(), &end);
	// The whole word must be consumed: "1.5x" stops at 'x' and is refused.
	return end && *end == 0 && end != Words[i].c_str();
}

bool CSourceText::Load(const std::string& path)
{
	m_sPath = path;
	m_Lines.clear();
	std::ifstream in(path);
	if (!in)
	{
		std::fprintf(stderr, "meshgen: cannot read %s\n", path.c_str());
		++m_iErrors;
		return false;
	}
	std::string text;
	// Blank and comment lines count too, so Fail prints the line number an editor shows.
	for (int number = 1; std::getline(in, text); ++number)
	{
		if (const size_t hash = text.find('#'); hash != std::string::npos)
			text.resize(hash);
		std::istringstream words(text);
		SLine line;
		line.iNumber = number;
		for (std::string w; words >> w;)
			line.Words.push_back(w);
		// Only lines with at least one word are kept, so callers may read Words[0] without a
		// check.
		if (!line.Words.empty())
			m_Lines.push_back(std::move(line));
	}
	return true;
}

void CSourceText::Fail(const SLine& line, const std::string& message)
{
	std::fprintf(stderr, "%s:%d: %s\n", m_sPath.c_str(), line.iNumber, message.c_str());
	++m_iErrors;
}
