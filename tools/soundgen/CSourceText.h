// CSourceText.h -- reads a hand-written content source into lines of words, for the recipe and song parsers.
#pragma once

#include <string>
#include <vector>

namespace soundgen
{
	// Words are separated by blanks; a word starting with '#' starts a comment that runs to
	// the line end (so "C#5" is a word);
	// empty lines are dropped. Each line keeps its number for messages.
	class CSourceText
	{
	public:
		struct SLine
		{
			int m_iNumber = 0;
			std::vector<std::string> m_Words;
		};

		bool Load(const std::string& path);
		void Parse(const std::string& text);

		const std::vector<SLine>& Lines() const { return m_Lines; }
		const std::string& Path() const { return m_szPath; }

		// Prints "path:line: message" on standard error; always returns false so parsers
		// can `return Fail(...)`.
		bool Fail(int line, const std::string& message) const;

		// Number parsing that rejects trailing junk ("0.5x") instead of guessing.
		static bool ToDouble(const std::string& word, double& out);
		static bool ToInt(const std::string& word, int& out);

	private:
		std::string m_szPath;
		std::vector<SLine> m_Lines;
	};
} // namespace soundgen
