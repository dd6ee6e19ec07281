// CDialogScript.h -- the launcher's scripted run: user actions read from a text file, for
// tests and for pictures of the dialog. Players never need it.
//
// One action a line; blank lines and lines starting with '#' are skipped:
//   choose ID INDEX     pick entry INDEX (0 first, -1 none) of drop-down list ID
//   tick ID 0|1         untick or tick check box ID
//   slide ID VALUE      move slider ID to VALUE (0 to 100)
//   press ID            press button ID
//   snapshot FILE       write the dialog as it looks now to FILE (PNG)
#pragma once

#include <string>
#include <vector>

class CDialogScript
{
public:
	enum class EAction
	{
		Choose,
		Tick,
		Slide,
		Press,
		Snapshot,
	};

	struct SStep
	{
		EAction eAction = EAction::Press;
		int iId = 0;
		int iValue = 0;
		std::string File;
		int iLine = 0;
	};

	// False with error ("FILE:LINE: what") for an unreadable file or a line it does not know.
	bool Load(const std::string& path, std::string& error);
	bool Parse(const std::string& text, const std::string& name, std::string& error);

	const std::vector<SStep>& GetSteps() const { return m_Steps; }

private:
	std::vector<SStep> m_Steps;
};
