// CSourceText.h -- reads meshgen's hand-written sources: lines of words, '#' starts a comment.
#pragma once

#include <string>
#include <vector>

class CSourceText
{
public:
	struct SLine
	{
		int                      iNumber = 0;
		std::vector<std::string> Words;
		float Float(size_t i) const;  // 0 for a missing or unreadable word (reported by Check)
		bool  IsNumber(size_t i) const;
	};

	// False (with a message on stderr) when the file cannot be read.
	bool Load(const std::string& path);
	const std::vector<SLine>& Lines() const { return m_Lines; }
	const std::string&        Path() const { return m_sPath; }
	// Prints "path:line: message" and counts it; Errors() tells whether any was printed.
	void Fail(const SLine& line, const std::string& message);
	int  Errors() const { return m_iErrors; }

private:
	std::string        m_sPath;
	std::vector<SLine> m_Lines;
	int                m_iErrors = 0;
};
