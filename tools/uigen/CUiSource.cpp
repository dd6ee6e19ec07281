// CUiSource.cpp -- reading the UI picture descriptions, with a clear message for every mistake.
#include "tools/uigen/CUiSource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
	// The whole word has to be a number: trailing letters, an empty word, "inf", "nan" and a value
	// too big for a float are all refused. value is written even when the answer is false, so use
	// it only after a true.
	bool Number(const std::string& word, float& value)
	{
		char* end = nullptr;
		value = std::strtof(word.c_str(), &end);
		return !word.empty() && end && *end == '\0' && std::isfinite(value);
	}

	// Accepts 0 to 4096 in decimal and leaves value untouched on failure. A number too long for a
	// long comes back from strtol as its limit, which the range test also refuses.
	bool Whole(const std::string& word, int& value)
	{
		char* end = nullptr;
		const long v = std::strtol(word.c_str(), &end, 10);
		if (word.empty() || !end || *end != '\0' || v < 0 || v > 4096)
			return false;
		value = int(v);
		return true;
	}

	// Largest picture side in pixels: far beyond any UI picture, and within every texture limit here.
	constexpr int kMaxSide = 8192;

	// Measures the full sheet, since cells multiply only the side they are laid along. At 200
	// pixels a cell, 40 cells across make 8000 and pass, while 41 make 8200 and fail. The product
	// is 64-bit because 1e6 pixels times 4096 cells overflows an int.
	bool SizeFits(const SUiPicture& p)
	{
		const int64_t cells = p.iCells;
		const int64_t w = int64_t(p.CellPixelWidth()) * (p.bAcross ? cells : 1);
		const int64_t h = int64_t(p.CellPixelHeight()) * (p.bAcross ? 1 : cells);
		return p.CellPixelWidth() >= 1 && p.CellPixelHeight() >= 1 && w <= kMaxSide && h <= kMaxSide;
	}

	std::string SizeError(const SUiPicture& p)
	{
		const int64_t cells = p.iCells;
		return "picture " + p.Name + " is " + std::to_string(int64_t(p.CellPixelWidth()) * (p.bAcross ? cells : 1)) +
		       " x " + std::to_string(int64_t(p.CellPixelHeight()) * (p.bAcross ? 1 : cells)) +
		       " pixels, outside 1 to " + std::to_string(kMaxSide);
	}
}

int SUiPicture::CellPixelWidth() const
{
	// The product is clamped before rounding, so a huge width or scale cannot overflow the int. It
	// still ends far above kMaxSide and is refused by SizeFits.
	return int(std::lround(std::clamp(double(fWidth) * fScale, 0.0, 1e6)));
}

int SUiPicture::CellPixelHeight() const
{
	return int(std::lround(std::clamp(double(fHeight) * fScale, 0.0, 1e6)));
}

bool CUiSource::Split(const std::string& line, std::vector<std::string>& words)
{
	words.clear();
	size_t i = 0;
	while (i < line.size())
	{
		// A carriage return counts as a blank, so a CRLF line end does not stick to the last word.
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
			++i;
		if (i >= line.size())
			break;
		// A # opens a comment only before a blank or at the line's end, which lets #FF8000 through
		// as a colour word.
		if (line[i] == '#' && (i + 1 >= line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
			break;
		// Quotes count only at the start of a word. They are dropped, may enclose blanks or
		// nothing, and have no escape for a quote inside.
		if (line[i] == '"')
		{
			const size_t end = line.find('"', i + 1);
			if (end == std::string::npos)
				return false;
			words.push_back(line.substr(i + 1, end - i - 1));
			i = end + 1;
			continue;
		}
		size_t end = i;
		while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
			++end;
		words.push_back(line.substr(i, end - i));
		i = end;
	}
	return true;
}

bool CUiSource::Load(const std::string& path, std::string& error)
{
	std::ifstream in(path);
	if (!in)
	{
		error = path + ": cannot be read";
		return false;
	}
	return Read(in, path, error);
}

bool CUiSource::LoadText(const std::string& text, const std::string& name, std::string& error)
{
	std::istringstream in(text);
	return Read(in, name, error);
}

// Shared by Load and LoadText. Nothing is cleared first, so successive sources add up and a later
// one can use earlier groups; what was read before a failure stays.
bool CUiSource::Read(std::istream& in, const std::string& path, std::string& error)
{
	std::string line;
	int number = 0;
	// Null between blocks, otherwise the picture or group that takes the commands. It may point
	// into m_Pictures, which grows only while open is null, so the pointer holds until "end".
	SUiPicture* open = nullptr;
	std::vector<SUiCommand>* group = nullptr;
	SUiPicture groupPicture; // a group's commands are read like those of a one-cell picture
	auto fail = [&](const std::string& why) {
		error = path + ":" + std::to_string(number) + ": " + why;
		return false;
	};
	std::vector<std::string> words;
	while (std::getline(in, line))
	{
		++number;
		if (!Split(line, words))
			return fail("a quote is not closed");
		if (words.empty())
			continue;
		const std::string& key = words[0];
		if (!open)
		{
			if (key == "group" && words.size() == 2)
			{
				if (m_Groups.count(words[1]))
					return fail("group " + words[1] + " is described twice");
				// The commands collect in groupPicture and reach this entry only at the group's
				// "end", so "use" never appends to the list it is walking.
				group = &m_Groups[words[1]];
				groupPicture = SUiPicture();
				groupPicture.Name = words[1];
				groupPicture.fWidth = groupPicture.fHeight = 1;
				open = &groupPicture;
			}
			else if (key == "face" && words.size() == 2)
				m_Face = words[1];
			else if (key == "colour" && words.size() == 3)
			{
				const std::string& hex = words[2];
				char* end = nullptr;
				const unsigned long v = hex.size() > 1 ? std::strtoul(hex.c_str() + 1, &end, 16) : 0;
				if (hex[0] != '#' || (hex.size() != 7 && hex.size() != 9) || !end || *end)
					return fail("\"" + hex + "\" is not #RRGGBB or #RRGGBBAA");
				// With eight digits the low byte is the alpha: #FF800080 gives colour FF8000 and
				// alpha 128/255, about 0.5.
				m_Colours[words[1]] = hex.size() == 7 ? SColour::Hex(uint32_t(v))
				                                      : SColour::Hex(uint32_t(v >> 8), float(v & 255) / 255.0f);
			}
			else if (key == "picture" && words.size() == 5)
			{
				SUiPicture picture;
				picture.Name = words[1];
				picture.File = path;
				picture.iLine = number;
				if (!Number(words[2], picture.fWidth) || !Number(words[3], picture.fHeight) ||
				    !Number(words[4], picture.fScale) || picture.fWidth <= 0 || picture.fHeight <= 0 ||
				    picture.fScale <= 0)
					return fail("picture " + picture.Name + " needs a width, a height and a scale above 0");
				if (picture.Name.find("..") != std::string::npos || picture.Name[0] == '/')
					return fail("picture name " + picture.Name + " must stay inside the texture folder");
				for (const SUiPicture& p : m_Pictures)
					if (p.Name == picture.Name)
						return fail("picture " + picture.Name + " is described twice");
				// Checked here for the cell count a new picture starts with, and again whenever
				// "halves" or "cells" changes it.
				if (!SizeFits(picture))
					return fail(SizeError(picture));
				m_Pictures.push_back(picture);
				open = &m_Pictures.back();
			}
			else
				return fail("expected face, colour or picture, found \"" + line + "\"");
			continue;
		}
		// Must come before the plain "end" below, which would close the group without storing its
		// commands.
		if (key == "end" && words.size() == 1 && group)
		{
			*group = groupPicture.Commands;
			group = nullptr;
			open = nullptr;
			continue;
		}
		if (key == "use" && (words.size() == 2 || words.size() == 3))
		{
			auto it = m_Groups.find(words[1]);
			if (it == m_Groups.end())
				return fail("group " + words[1] + " is not described (before its use)");
			int k = 0;
			if (words.size() == 3 && (!Whole(words[2], k) || k < 1))
				return fail("use " + words[1] + " takes a number from 1, for {n}");
			// Each command is taken by value, so filling in the numbers leaves the group intact
			// for its next use. "use seat 3" turns {n} into 3 and {i} into 2; without a number
			// both stay as written. The inner search ends because digits never form a new
			// placeholder.
			for (SUiCommand c : it->second)
			{
				// A numbered use fixes {n} and {i} now, so one group serves the four players.
				if (k > 0)
					for (std::string& w : c.Words)
						for (const auto& [from, to] : {std::pair<std::string, int>{"{n}", k}, {"{i}", k - 1}})
							for (size_t at = w.find(from); at != std::string::npos; at = w.find(from))
								w.replace(at, from.size(), std::to_string(to));
				open->Commands.push_back(c);
			}
			continue;
		}
		if (key == "end" && words.size() == 1)
		{
			open = nullptr;
			continue;
		}
		if (key == "halves" && words.size() == 1)
		{
			open->bHalves = true;
			open->iCells = 2;
			open->bAcross = false;
			if (!SizeFits(*open))
				return fail(SizeError(*open));
			continue;
		}
		// "cells 4 down" sets the layout, while "cells 1-3" followed by a command falls through to
		// the range form below. The third word decides.
		if (key == "cells" && words.size() == 3 && (words[2] == "down" || words[2] == "across"))
		{
			if (!Whole(words[1], open->iCells) || open->iCells < 1)
				return fail("cells needs a count of 1 or more");
			open->bAcross = words[2] == "across";
			if (!SizeFits(*open))
				return fail(SizeError(*open));
			continue;
		}
		SUiCommand command;
		command.iLine = number;
		size_t from = 0;
		if (key == "cell" || key == "cells")
		{
			if (words.size() < 3)
				return fail(key + " needs a cell and a command");
			const std::string& range = words[1];
			const size_t dash = range.find('-');
			// Cells count from 0, so with 4 cells "1-3" is the last three and "4" is refused.
			// Without a dash both ends read the same word; a missing end, as in "2-", is an empty
			// word and fails.
			if (!Whole(range.substr(0, dash), command.iFirst) ||
			    !Whole(dash == std::string::npos ? range : range.substr(dash + 1), command.iLast) ||
			    command.iLast < command.iFirst || command.iLast >= open->iCells)
				return fail("\"" + range + "\" is not a cell (or range) of " + open->Name + "'s " +
				            std::to_string(open->iCells) + " cells (say \"cells N\" first)");
			from = 2;
		}
		// The cell prefix is cut off, so the command's name is the first word, as
		// CUiPainter::Execute expects.
		command.Words.assign(words.begin() + long(from), words.end());
		open->Commands.push_back(command);
	}
	// The input ran out inside a block; the message carries the number of the last line read, not
	// the line that opened it.
	if (open)
		return fail("picture " + open->Name + " has no \"end\"");
	return true;
}
