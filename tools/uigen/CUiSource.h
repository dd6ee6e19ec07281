// CUiSource.h -- the text description of the UI pictures: named colours, the display face and every picture.
//
//   # comment (a "#" followed by a space or the line's end)
//   face FAMILY                        the one display typeface (its bold is used)
//   colour NAME #RRGGBB[AA]            a named colour; "ink" outlines everything
//   picture NAME W H SCALE             one picture: its cell is W x H layout units (the
//                                      quad it is shown on), painted at SCALE pixels a unit
//     cells N down|across              N equal cells stacked (default one)
//     halves                           a menu item: two cells down, the second highlighted
//     COMMAND ...                      painted in every cell; {i} is the cell index, {n} one more
//     cell K COMMAND ...               painted only in cell K
//     cells A-B COMMAND ...            painted only in cells A to B
//     use GROUP [N]                    paints the commands of a group here ({n} := N)
//   end
//   group NAME ... end                 commands shared by several pictures
//
// Commands are CUiPainter's; coordinates are layout units from the cell's top-left corner.
#pragma once

#include "tools/common/CCanvas.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

struct SUiCommand
{
	int iFirst = 0, iLast = -1;      // cells it is painted in; iLast -1: every cell
	std::vector<std::string> Words;  // before the {i} and {n} substitution
	int iLine = 0;
};

struct SUiPicture
{
	std::string Name; // path below the texture folder, without ".tga"
	float fWidth = 0, fHeight = 0, fScale = 1;
	int iCells = 1;
	bool bAcross = false;
	bool bHalves = false;
	std::vector<SUiCommand> Commands;
	std::string File;
	int iLine = 0;

	int CellPixelWidth() const;
	int CellPixelHeight() const;
	int PixelWidth() const { return CellPixelWidth() * (bAcross ? iCells : 1); }
	int PixelHeight() const { return CellPixelHeight() * (bAcross ? 1 : iCells); }
};

class CUiSource
{
public:
	// Adds one description file; false with "file:line: reason" on the first error.
	bool Load(const std::string& path, std::string& error);
	// The same for a description already in memory; name stands for the file in messages.
	bool LoadText(const std::string& text, const std::string& name, std::string& error);

	const std::map<std::string, SColour>& GetColours() const { return m_Colours; }
	const std::string& GetFace() const { return m_Face; }
	const std::vector<SUiPicture>& GetPictures() const { return m_Pictures; }

	// Splits a line into words; a quoted word keeps its spaces. False on an open quote.
	static bool Split(const std::string& line, std::vector<std::string>& words);

private:
	bool Read(std::istream& in, const std::string& path, std::string& error);

	std::map<std::string, SColour> m_Colours;
	std::string m_Face;
	std::vector<SUiPicture> m_Pictures;
	std::map<std::string, std::vector<SUiCommand>> m_Groups;
};
