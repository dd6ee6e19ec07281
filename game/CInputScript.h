// CInputScript.h -- scripted input for the game's automation option "--script FILE": platform
// events injected frame by frame, so they travel the same path as a player's own input.
//
// One event a line; "#" starts a comment; blank lines are ignored. F is the frame number
// (the application's frame counter, 0 for the first frame of the main loop):
//   F key NAME down|up          NAME: Escape Enter Shift Up Down Left Right A..Z Numpad1..Numpad3
//                               Backquote
//   F pad N button B down|up    N: pad 0..7, B: button 0..16 (0 A, 1 B, 2 X, 3 Y, ... 7 start)
//   F pad N axis A VALUE        A: 0..4, VALUE: -1.0..1.0 (0 centred)
//   F pad N hat up|down|left|right|centre
//   F close                     the window manager's close request
// Names and words are case-insensitive. Pads are the virtual pads attached with
// "--virtual-pads N"; they take joystick slots 0..N-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputScript
{
public:
	enum EKind : uint8_t
	{
		EK_KEY,
		EK_PADBUTTON,
		EK_PADAXIS,
		EK_PADHAT,
		EK_CLOSE,
	};

	struct SEvent
	{
		uint32_t m_uFrame = 0;
		uint32_t m_uLine = 0;
		EKind    m_eKind = EK_KEY;
		uint32_t m_uPad = 0;
		uint32_t m_uCode = 0;  // virtual key, button or axis
		uint32_t m_uValue = 0; // 1 down / 0 up, raw axis 0..65535, or hat in hundredths of a degree
	};

	// Reads the file; false when it cannot be read or a line is malformed. GetError() then
	// names the file and the line; the message is also written to the engine log.
	bool Load(const char* path);
	// The same for text already in memory; name stands for the file in messages.
	bool Parse(const char* text, std::size_t size, const char* name);
	const std::string& GetError() const { return m_Error; }

	// Injects every event of frames up to and including frame that has not been injected yet,
	// in the order of the file. Call it once per frame before input Update and the message pump.
	void InjectFrame(uint32_t frame);

	// One message for each pad the script drives that is not among the attached ones,
	// naming the file and the first line that uses it; empty when every pad is there.
	std::vector<std::string> MissingPads(uint32_t attached) const;

	const std::vector<SEvent>& GetEvents() const { return m_Events; }
	// True once every event has been injected.
	bool IsFinished() const { return m_uNext >= m_Events.size(); }
	void Clear();

private:
	bool Fail(const char* name, uint32_t line, const std::string& what);

	std::vector<SEvent> m_Events;
	std::size_t         m_uNext = 0;
	uint32_t            m_uReportedPads = 0;  // bit per pad whose skipped events were logged
	std::string         m_Name;
	std::string         m_Error;
};
