// CInputScript.cpp -- parsing and injection of scripted input.
#include "game/CInputScript.h"

#include "engine/mxLog.h"
#include "platform/Joystick.h"
#include "platform/Window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
	// Turns lines of timed input into events sorted by frame and plays them back through the
	// platform layer. Load reads the whole file and hands the text to Parse, which gives up
	// through Fail at the first bad line and then keeps no events. InjectFrame walks the sorted
	// list with m_uNext, which only moves forward until the script is cleared or parsed again, so
	// it expects rising frame numbers. MissingPads works from the parsed list alone and can be
	// asked before playback starts.
	struct SKeyName
	{
		const char* m_szName;
		uint32_t    m_uKey;
	};
	// Letters are handled apart from this table.
	constexpr SKeyName kKeyNames[] = {
		{"Escape", plat::VK_ESCAPE}, {"Enter", plat::VK_RETURN},        {"Shift", plat::VK_SHIFT},
		{"Up", plat::VK_UP},         {"Down", plat::VK_DOWN},           {"Left", plat::VK_LEFT},
		{"Right", plat::VK_RIGHT},   {"Numpad1", plat::VK_NUMPAD0 + 1}, {"Numpad2", plat::VK_NUMPAD0 + 2},
		{"Numpad3", plat::VK_NUMPAD0 + 3}, {"Backquote", plat::VK_OEM_3},
	};

	struct SHatName
	{
		const char* m_szName;
		uint32_t    m_uPOV;
	};
	// Both spellings of the centre give the same value, which is a platform constant and not an
	// angle.
	constexpr SHatName kHatNames[] = {
		{"up", 0}, {"right", 9000}, {"down", 18000}, {"left", 27000}, {"centre", plat::kPOVCentred}, {"center", plat::kPOVCentred},
	};

	// The limits are inclusive. Pad numbers up to 7 also keep the one-bit-per-pad masks below
	// within 32 bits.
	constexpr uint32_t kMaxPad = 7;
	constexpr uint32_t kMaxButton = 16;
	constexpr uint32_t kMaxAxis = 4;

	bool Is(const std::string& word, const char* name)
	{
		return strcasecmp(word.c_str(), name) == 0;
	}

	// A plain decimal number, no sign, no trailing text, within max.
	bool ParseUnsigned(const std::string& word, uint32_t max, uint32_t& out)
	{
		// Ten digits are enough for 4294967295, the largest 32-bit value, and cannot overflow the
		// 64-bit sum. 9999999999 therefore gets through the loop intact and is refused by the
		// comparison with max.
		if (word.empty() || word.size() > 10)
			return false;
		uint64_t v = 0;
		for (char c : word)
		{
			if (c < '0' || c > '9')
				return false;
			v = v * 10 + static_cast<uint64_t>(c - '0');
		}
		if (v > max)
			return false;
		out = static_cast<uint32_t>(v);
		return true;
	}

	bool ParseKeyName(const std::string& word, uint32_t& key)
	{
		// The casts matter because isalpha and toupper are undefined for negative char values. "q"
		// and "Q" both give VK_A + 16.
		if (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0])))
		{
			key = plat::VK_A + static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(word[0])) - 'A');
			return true;
		}
		for (const SKeyName& k : kKeyNames)
			if (Is(word, k.m_szName))
			{
				key = k.m_uKey;
				return true;
			}
		return false;
	}

	bool ParseUpDown(const std::string& word, uint32_t& value)
	{
		if (Is(word, "down"))
			value = 1;
		else if (Is(word, "up"))
			value = 0;
		else
			return false;
		return true;
	}

	// The engine reads raw 32767 as exactly centred and both ends as exactly -1 and 1.
	uint32_t RawFromValue(double v)
	{
		// 32767 is not the middle of 0..65535, so each side has its own scale: -1 gives 0, 0 gives
		// 32767, 0.5 gives 49151 and 1 gives 65535.
		double raw = v <= 0.0 ? 32767.0 + v * 32767.0 : 32767.0 + v * 32768.0;
		return static_cast<uint32_t>(std::clamp(std::lround(raw), 0L, 65535L));
	}

	// A carriage return counts as a blank, so files with Windows line ends parse the same way.
	std::vector<std::string> Split(const std::string& line)
	{
		std::vector<std::string> words;
		std::size_t              i = 0;
		while (i < line.size())
		{
			while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
				++i;
			std::size_t start = i;
			while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
				++i;
			// Blanks at the end of a line leave start equal to i, and no empty word is added.
			if (i > start)
				words.push_back(line.substr(start, i - start));
		}
		return words;
	}
}

void CInputScript::Clear()
{
	m_Events.clear();
	m_uNext = 0;
	m_uReportedPads = 0;
	m_Name.clear();
	m_Error.clear();
}

// Drops the events already parsed, so a script with a bad line is never played in part. It returns
// false so that Parse can report and leave in one statement.
bool CInputScript::Fail(const char* name, uint32_t line, const std::string& what)
{
	m_Events.clear();
	m_uNext = 0;
	m_Error = std::string(name ? name : "") + ":" + std::to_string(line) + ": " + what;
	mxLOGCONTEXT;
	mxLogError("Input script %s\n", m_Error.c_str());
	return false;
}

bool CInputScript::Load(const char* path)
{
	Clear();
	const char* name = path ? path : "";
	FILE*       file = path ? std::fopen(path, "rb") : nullptr;
	if (!file)
	{
		m_Error = std::string(name) + ": cannot be read (" + std::strerror(errno) + ")";
		mxLOGCONTEXT;
		mxLogError("Input script %s\n", m_Error.c_str());
		return false;
	}
	std::string text;
	char        buffer[4096];
	std::size_t n;
	while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, n);
	// The error flag has to be read before fclose, after which the stream may no longer be used.
	bool readError = std::ferror(file) != 0;
	std::fclose(file);
	if (readError)
	{
		m_Error = std::string(name) + ": cannot be read";
		mxLOGCONTEXT;
		mxLogError("Input script %s\n", m_Error.c_str());
		return false;
	}
	return Parse(text.data(), text.size(), name);
}

bool CInputScript::Parse(const char* text, std::size_t size, const char* name)
{
	// Load has cleared already, but Parse can also be called directly on an object that still
	// holds an older script.
	Clear();
	m_Name = name ? name : "";
	uint32_t    lineNumber = 0;
	std::size_t pos = 0;
	while (text && pos < size)
	{
		// A last line without a newline ends at size; pos then becomes size + 1 and the loop
		// stops.
		std::size_t end = pos;
		while (end < size && text[end] != '\n')
			++end;
		std::string line(text + pos, end - pos);
		pos = end + 1;
		++lineNumber;

		// The C string functions used below stop at a NUL, so "down" followed by a NUL and more
		// text would pass as "down". The test runs before the comment is cut off, so a NUL inside
		// a comment is refused too.
		if (line.find('\0') != std::string::npos)
			return Fail(name, lineNumber, "contains a NUL byte");
		if (std::size_t hash = line.find('#'); hash != std::string::npos)
			line.resize(hash);
		std::vector<std::string> w = Split(line);
		// Blank lines and pure comments end here, after being counted, so line numbers in messages
		// match the file.
		if (w.empty())
			continue;

		SEvent e;
		e.m_uLine = lineNumber;
		if (!ParseUnsigned(w[0], UINT32_MAX, e.m_uFrame))
			return Fail(name, lineNumber, "\"" + w[0] + "\" is not a frame number");
		if (w.size() < 2)
			return Fail(name, lineNumber, "an event is missing after the frame number");

		if (Is(w[1], "close"))
		{
			if (w.size() != 2)
				return Fail(name, lineNumber, "\"close\" takes nothing after it");
			e.m_eKind = EK_CLOSE;
		}
		else if (Is(w[1], "key"))
		{
			if (w.size() != 4)
				return Fail(name, lineNumber, "expected \"F key NAME down|up\"");
			e.m_eKind = EK_KEY;
			if (!ParseKeyName(w[2], e.m_uCode))
				return Fail(name, lineNumber,
				            "unknown key \"" + w[2] +
				                "\" (Escape, Enter, Shift, Up, Down, Left, Right, A-Z, Numpad1-Numpad3, Backquote)");
			if (!ParseUpDown(w[3], e.m_uValue))
				return Fail(name, lineNumber, "expected \"down\" or \"up\", found \"" + w[3] + "\"");
		}
		else if (Is(w[1], "pad"))
		{
			// Four words are needed to read the kind of pad event; each kind then checks its own
			// exact count.
			if (w.size() < 4)
				return Fail(name, lineNumber, "expected \"F pad N button|axis|hat ...\"");
			if (!ParseUnsigned(w[2], kMaxPad, e.m_uPad))
				return Fail(name, lineNumber, "pad \"" + w[2] + "\" is not a pad number 0-7");
			if (Is(w[3], "button"))
			{
				if (w.size() != 6)
					return Fail(name, lineNumber, "expected \"F pad N button B down|up\"");
				e.m_eKind = EK_PADBUTTON;
				if (!ParseUnsigned(w[4], kMaxButton, e.m_uCode))
					return Fail(name, lineNumber, "button \"" + w[4] + "\" is not a button number 0-16");
				if (!ParseUpDown(w[5], e.m_uValue))
					return Fail(name, lineNumber, "expected \"down\" or \"up\", found \"" + w[5] + "\"");
			}
			else if (Is(w[3], "axis"))
			{
				if (w.size() != 6)
					return Fail(name, lineNumber, "expected \"F pad N axis A VALUE\"");
				e.m_eKind = EK_PADAXIS;
				if (!ParseUnsigned(w[4], kMaxAxis, e.m_uCode))
					return Fail(name, lineNumber, "axis \"" + w[4] + "\" is not an axis number 0-4");
				char*  stop = nullptr;
				errno = 0;
				double v = std::strtod(w[5].c_str(), &stop);
				// Refuses text without a number, trailing text such as "0.5x", and values out of
				// range. strtod also accepts "nan" and "inf"; the isfinite test catches those,
				// since NaN would slip past both range comparisons.
				if (stop == w[5].c_str() || *stop != '\0' || errno != 0 || !std::isfinite(v) || v < -1.0 || v > 1.0)
					return Fail(name, lineNumber, "axis value \"" + w[5] + "\" is not a number from -1.0 to 1.0");
				e.m_uValue = RawFromValue(v);
			}
			else if (Is(w[3], "hat"))
			{
				if (w.size() != 5)
					return Fail(name, lineNumber, "expected \"F pad N hat up|down|left|right|centre\"");
				e.m_eKind = EK_PADHAT;
				bool found = false;
				for (const SHatName& h : kHatNames)
					if (Is(w[4], h.m_szName))
					{
						e.m_uValue = h.m_uPOV;
						found = true;
					}
				if (!found)
					return Fail(name, lineNumber, "hat direction \"" + w[4] + "\" is not up, down, left, right or centre");
			}
			else
				return Fail(name, lineNumber, "expected \"button\", \"axis\" or \"hat\", found \"" + w[3] + "\"");
		}
		else
			return Fail(name, lineNumber, "unknown event \"" + w[1] + "\" (key, pad or close)");
		// Reached only by a line that passed every check, so InjectFrame need not validate codes
		// again.
		m_Events.push_back(e);
	}
	// Lines may be written out of frame order; events of one frame keep the file's order.
	std::stable_sort(m_Events.begin(), m_Events.end(),
	                 [](const SEvent& a, const SEvent& b) { return a.m_uFrame < b.m_uFrame; });
	return true;
}

std::vector<std::string> CInputScript::MissingPads(uint32_t attached) const
{
	std::vector<std::string> messages;
	uint32_t seen = 0;
	for (const SEvent& e : m_Events)
	{
		if (e.m_eKind != EK_PADBUTTON && e.m_eKind != EK_PADAXIS && e.m_eKind != EK_PADHAT)
			continue;
		// With 2 attached, pads 0 and 1 pass and pad 2 is reported once. The events are in frame
		// order, so the line named is that of the pad's earliest event.
		if (e.m_uPad < attached || (seen & (1u << e.m_uPad)))
			continue;
		seen |= 1u << e.m_uPad;
		messages.push_back(m_Name + ":" + std::to_string(e.m_uLine) + ": pad " + std::to_string(e.m_uPad) +
		                   " is not attached (" + std::to_string(attached) +
		                   " virtual pads, see --virtual-pads): its events are ignored");
	}
	return messages;
}

void CInputScript::InjectFrame(uint32_t frame)
{
	// The game has one window; null lets the platform pick it (the newest that still exists).
	const plat::WindowHandle window = nullptr;
	// Using <= catches up when frame numbers jump: after frame 4, a call with 7 injects the events
	// of 5, 6 and 7.
	while (m_uNext < m_Events.size() && m_Events[m_uNext].m_uFrame <= frame)
	{
		// The index moves on before the event is sent, so an event that fails is skipped and not
		// tried again in the next frame.
		const SEvent& e = m_Events[m_uNext++];
		bool          done = false;
		switch (e.m_eKind)
		{
		case EK_KEY:
			done = plat::PostKey(window, e.m_uCode, e.m_uValue != 0);
			break;
		case EK_PADBUTTON:
			done = plat::SetVirtualPadButton(e.m_uPad, e.m_uCode, e.m_uValue != 0);
			break;
		case EK_PADAXIS:
			done = plat::SetVirtualPadAxis(e.m_uPad, e.m_uCode, e.m_uValue);
			break;
		case EK_PADHAT:
			done = plat::SetVirtualPadPOV(e.m_uPad, e.m_uValue);
			break;
		case EK_CLOSE:
			done = plat::PostCloseRequest(window);
			break;
		}
		if (!done)
		{
			mxLOGCONTEXT;
			// Pad events are told apart because their warnings are limited to one per pad, while
			// key and close events warn each time.
			const bool pad = e.m_eKind == EK_PADBUTTON || e.m_eKind == EK_PADAXIS || e.m_eKind == EK_PADHAT;
			// A pad that is not there stays away: its first skipped event is told, not each.
			if (pad && e.m_uPad < 32 && (m_uReportedPads & (1u << e.m_uPad)))
				continue;
			if (pad && e.m_uPad < 32)
				m_uReportedPads |= 1u << e.m_uPad;
			if (pad)
				mxLogWarning("Input script %s:%u: pad %u is not a virtual pad (%u attached), its events are skipped\n",
				             m_Name.c_str(), e.m_uLine, e.m_uPad, plat::GetVirtualPadCount());
			else
				mxLogWarning("Input script %s:%u: there is no window to send the event to, event skipped\n",
				             m_Name.c_str(), e.m_uLine);
		}
	}
}
