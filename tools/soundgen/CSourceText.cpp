// CSourceText.cpp -- reads a hand-written content source into lines of words.
#include "tools/soundgen/CSourceText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace soundgen
{
	// Splits source text into numbered lines of words and converts words to numbers for the
	// parsers. Load reads the whole file and passes it to Parse, which replaces the lines held
	// before, while the stored path prefixes the messages of Fail. The converters leave their
	// output untouched when they refuse a word.
	bool CSourceText::Load(const std::string& path)
	{
		m_szPath = path;
		std::ifstream in(path, std::ios::binary);
		if (!in)
		{
			std::fprintf(stderr, "%s: cannot open the file\n", path.c_str());
			return false;
		}
		std::stringstream text;
		text << in.rdbuf();
		Parse(text.str());
		return true;
	}

	void CSourceText::Parse(const std::string& text)
	{
		m_Lines.clear();
		std::istringstream in(text);
		std::string raw;
		int number = 0;
		while (std::getline(in, raw))
		{
			// Counted before empty lines are dropped, so messages point at the line in the file.
			++number;
			// A comment starts with a '#' that begins a word, so sharps ("C#5") stay notes.
			for (size_t i = 0; i < raw.size(); ++i)
				if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t'))
				{
					raw.resize(i);
					break;
				}
			SLine line;
			line.m_iNumber = number;
			// Extraction splits at any whitespace, which also removes the carriage return that
			// binary reading keeps.
			std::istringstream words(raw);
			std::string word;
			while (words >> word)
				line.m_Words.push_back(word);
			if (!line.m_Words.empty())
				m_Lines.push_back(std::move(line));
		}
	}

	bool CSourceText::Fail(int line, const std::string& message) const
	{
		std::fprintf(stderr, "%s:%d: %s\n", m_szPath.empty() ? "<text>" : m_szPath.c_str(), line, message.c_str());
		return false;
	}

	bool CSourceText::ToDouble(const std::string& word, double& out)
	{
		if (word.empty())
			return false;
		char* end = nullptr;
		// Cleared first, since an old error would reject a good word.
		errno = 0;
		const double v = std::strtod(word.c_str(), &end);
		if (errno != 0 || end == word.c_str() || *end != '\0' || !std::isfinite(v))
			return false;
		out = v;
		return true;
	}

	bool CSourceText::ToInt(const std::string& word, int& out)
	{
		if (word.empty())
			return false;
		char* end = nullptr;
		errno = 0;
		const long v = std::strtol(word.c_str(), &end, 10);
		// The limit also keeps the narrowing to int exact.
		if (errno != 0 || end == word.c_str() || *end != '\0' || v < -1000000 || v > 1000000)
			return false;
		out = int(v);
		return true;
	}
} // namespace soundgen
