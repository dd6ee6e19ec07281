// mxCPluginConsole.h -- the console: a registry of named commands with values, and a buffer of printed lines.
//
// The game keeps its tuning variables here: each one is a command whose numeric value is
// read by name at every use. Printed lines are mirrored to the engine log. The drop-down
// view (input line, history, command dispatch) is drawn with its own fixed-pitch font and
// two quads; WindowProc opens it with the toggle key and feeds it the keys typed.
#pragma once

#include "engine/mxCRegistry.h"
#include "engine/plugins/mxSQuadVertex.h"
#include "platform/Window.h"

#include <cstdint>

class mxCTextFont;

namespace gfx
{
	struct VertexDecl;
}

class mxCPluginConsole
{
public:
	// What running a command does; the "save" command's action writes the variables.
	using FAction = bool (*)();
	// The message handler the console forwards to; null is the system default procedure.
	using FWindowProc = plat::WindowProcedure;

	static constexpr uint32_t kNameSize = 32;
	static constexpr uint32_t kTextSize = 256;
	static constexpr uint32_t kLineCapacity = 2048;
	static constexpr uint32_t kHistoryCapacity = 32;

	// One slot of the command registry. An empty name marks a free slot.
	struct CCommand
	{
		FAction m_pAction;
		char    m_szName[kNameSize];
		char    m_szValue[kTextSize];
		float   m_fValue;   // the text as a number (C library text-to-double); 0 when it is not one
		int32_t m_iValue;   // the text as an integer (C library text-to-int, held to the 32-bit range)
		bool    m_bHidden;  // created without the creation line
	};

	// Set by Init; the "save" action and other free functions reach the console through it.
	static mxCPluginConsole* GetInstance();

	// commandsPerBlock: registry slots per block. usePerformanceCounter picks the fine clock
	// over the millisecond one for the view's slide. False when the view font cannot be made
	// on the device (the commands work regardless); with no device yet the font is made by
	// the first OnResetDevice or Render that has one.
	bool Init(uint32_t commandsPerBlock, bool usePerformanceCounter);
	void Shutdown();

	// printf-style. Appends one line (line feeds inside become spaces, a final one ends the
	// line, at most 255 characters) and writes it to the engine log.
	void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

	// Returns the existing command when the name is taken (its value and action unchanged).
	// Names are cut to 31 characters, for creating and for looking up alike.
	CCommand* CreateCommand(const char* name, const char* value, bool hidden, FAction action);
	// Warns "Command: %s doesn't exist" and returns null for an unknown name.
	CCommand* GetCommand(const char* name);
	// The same look-up without the warning, for callers for whom a missing name is normal.
	CCommand* FindCommand(const char* name) const { return name ? Find(name) : nullptr; }

	// Gives a command a new value text and its readings, as if it had been created with it.
	static void SetCommandValue(CCommand& command, const char* value);

	void        SetNextWindowProc(FWindowProc procedure) { m_pNextWindowProc = procedure; }
	FWindowProc GetNextWindowProc() const { return m_pNextWindowProc; }

	// Forwarded to the view font (and the view quads' vertex declaration).
	void OnLostDevice();
	void OnResetDevice();

	// The view's slide; returns at once while the view is closed and fully up.
	void Update();
	// Draws the view as far as it has slid down, inside the caller's screen-space pass:
	// background, the newest lines above the input line, and the band along its lower edge.
	// Draws nothing while it is closed and up.
	void Render();

	// The window-message glue, for the window plugin's handler chain. The toggle key opens
	// and closes the view; while it is open, key presses go to the input line and are not
	// passed on (key releases are). Everything else goes to the next procedure.
	static intptr_t WindowProc(plat::WindowHandle window, const plat::SMessage& message);
	// The key that opens and closes the view (engine key code); 0 disables it.
	void     SetToggleKey(uint32_t keyCode) { m_uToggleKey = keyCode; }
	uint32_t GetToggleKey() const { return m_uToggleKey; }
	// Applies one key press to the open view: editing keys, then the character the key
	// types on a US layout (with Shift as last seen). True when the view used it.
	bool HandleKeyDown(uint32_t keyCode);

	mxCTextFont* GetViewFont() const { return m_pViewFont; }

	// The view. Nothing in the game opens it; a debug key or tool may.
	void  SetOpen(bool open) { m_bOpen = open; }
	bool  IsOpen() const { return m_bOpen; }
	float GetViewHeight() const { return m_fViewHeight; }  // fraction of the screen height shown now
	float GetViewHeightFraction() const { return m_fViewHeightFraction; }

	// Input line editing. Printable characters (32-126) are appended while there is room;
	// others are ignored.
	void        InputChar(char c);
	// Key codes in the engine's (Windows virtual-key) numbering: Backspace 0x08 deletes the
	// last character, Enter 0x0D runs the line, Escape 0x1B clears it, Up 0x26 and Down
	// 0x28 step through the history. Returns whether the key was used.
	bool        InputKey(uint32_t keyCode);
	const char* GetInputLine() const { return m_szInput; }

	// Runs one command line: "name" runs the command's action, or shows the value of a
	// command without one; "name value" gives such a command a new value. The line is
	// echoed first and kept in the history.
	void Execute(const char* line);

	uint32_t    GetLineCount() const { return m_uLineCount; }
	const char* GetLine(uint32_t index) const { return index < m_uLineCount ? m_aszLines[index] : nullptr; }
	uint32_t    GetHistoryCount() const { return m_uHistoryCount; }
	// 0 is the most recent line.
	const char* GetHistory(uint32_t index) const;

	uint32_t GetCommandCount() const { return m_Commands.GetCount(); }
	// Visits every command in use.
	template <class FVisit>
	void ForEachCommand(FVisit&& visit) const
	{
		m_Commands.ForEach(visit);
	}

	// Seconds since Init on the console's clock.
	double GetTime() const;

private:
	void      Reset();
	bool      CreateViewFont();
	CCommand* Find(const char* name) const;
	void      AddHistory(const char* line);

	FWindowProc m_pNextWindowProc = nullptr;

	char     m_aszLines[kLineCapacity][kTextSize];
	uint32_t m_uLineCount = 0;

	mxCRegistry<CCommand> m_Commands;

	char     m_szInput[kTextSize];
	char     m_aszHistory[kHistoryCapacity][kTextSize];  // ring, oldest overwritten first
	uint32_t m_uHistoryCount = 0;
	uint32_t m_uHistoryNext = 0;
	int32_t  m_iHistoryCursor = -1;  // -1: editing a new line; else the history index shown

	float    m_fViewHeightFraction = 0.0f;
	double   m_dSecondsPerTick = 0.0;
	uint64_t m_uStartCounter = 0;
	uint64_t m_uLastCounter = 0;
	bool     m_bPerformanceCounter = false;
	float    m_fViewHeight = 0.0f;
	bool     m_bOpen = false;

	// The drawing side.
	mxCTextFont*     m_pViewFont = nullptr;
	gfx::VertexDecl* m_pViewDecl = nullptr;
	mxSQuadVertex    m_aBackground[4];  // opaque black
	mxSQuadVertex    m_aBand[4];        // m_uBandColor
	uint32_t         m_uBandColor = 0;
	uint32_t         m_uToggleKey = 0;
	bool             m_bShift = false;
};
