// mxCPluginConsole.cpp -- the console's command registry, line buffer, input line, history, and the drop-down view with its key glue.
#include "engine/plugins/mxCPluginConsole.h"

#include "engine/mxCCamera.h"
#include "engine/mxCCore.h"
#include "engine/mxCD3D.h"
#include "engine/mxCMatrix.h"
#include "engine/mxCTextFont.h"
#include "engine/mxLog.h"
#include "engine/mxStrCopy.h"
#include "engine/plugins/mxQuadDraw.h"
#include "platform/GraphicsDevice.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace
{
	// Runs a drop-down console: key messages edit an input line, Enter executes it, and the result
	// goes to a line buffer that is drawn over the screen and copied to the log. A line names a
	// registered command, which either runs its action or has its value set and shown. Init
	// registers the console in this pointer, through which WindowProc finds it, and Shutdown takes
	// it out again. Update must run each frame to slide the view, and Render draws whatever height
	// it has reached. Font and vertex declaration may arrive later than Init, once a device
	// exists.
	mxCPluginConsole* g_pConsole = nullptr;

	const mxSRegistryTexts kConsoleTexts = {"mxCPluginConsole",
	                                        ".\\mxCPluginConsole.cpp",
	                                        " Creating command: %s\n",
	                                        "",
	                                        "",
	                                        "",
	                                        "Failed to create console command, no file name specified\n",
	                                        nullptr};

	constexpr uint32_t kKeyBackspace = 0x08;
	constexpr uint32_t kKeyEnter = 0x0D;
	constexpr uint32_t kKeyEscape = 0x1B;
	constexpr uint32_t kKeyUp = 0x26;
	constexpr uint32_t kKeyDown = 0x28;

	// How fast the view slides, in screen heights per second.
	constexpr float kSlideSpeed = 2.0f;

	constexpr uint32_t kBandHeight = 2;    // pixels of the band along the view's lower edge
	constexpr int32_t  kTextMargin = 4;    // pixels left of every line
	constexpr uint32_t kLineColor = 0xFFFFFFFF;
	constexpr uint32_t kInputColor = 0xFFFFFF60;

	gfx::Device* CurrentDevice()
	{
		mxCCore* core = mxCCore::GetInstance();
		return core && core->GetD3D() ? core->GetD3D()->GetDevice() : nullptr;
	}

	// Corner order is top left, top right, bottom left, bottom right, in pixels; colour and
	// texture coordinates are left as they were, so Init sets them just once.
	void SetCorners(mxSQuadVertex (&v)[4], float x0, float y0, float x1, float y1)
	{
		v[0].x = x0, v[0].y = y0;
		v[1].x = x1, v[1].y = y0;
		v[2].x = x0, v[2].y = y1;
		v[3].x = x1, v[3].y = y1;
		for (mxSQuadVertex& c : v)
			c.z = 0.0f;
	}

	// What a key types on a US layout: unshifted and shifted; 0 for none.
	char KeyCharacter(uint32_t key, bool shift)
	{
		if (key >= 'A' && key <= 'Z')
			return shift ? char(key) : char(key - 'A' + 'a');
		// The string is indexed by digit, starting with what shift and 0 type: key '1' picks index
		// 1, '!'.
		if (key >= '0' && key <= '9')
			return shift ? ")!@#$%^&*("[key - '0'] : char(key);
		if (key >= plat::VK_NUMPAD0 && key <= plat::VK_NUMPAD0 + 9)
			return char('0' + (key - plat::VK_NUMPAD0));
		struct SKey
		{
			uint32_t key;
			char     plain, shifted;
		};
		static const SKey kKeys[] = {
			{plat::VK_SPACE, ' ', ' '},     {plat::VK_OEM_1, ';', ':'},      {plat::VK_OEM_PLUS, '=', '+'},
			{plat::VK_OEM_COMMA, ',', '<'}, {plat::VK_OEM_MINUS, '-', '_'},  {plat::VK_OEM_PERIOD, '.', '>'},
			{plat::VK_OEM_2, '/', '?'},     {plat::VK_OEM_4, '[', '{'},      {plat::VK_OEM_5, '\\', '|'},
			{plat::VK_OEM_6, ']', '}'},     {plat::VK_OEM_7, '\'', '"'},     {plat::VK_MULTIPLY, '*', '*'},
			{plat::VK_ADD, '+', '+'},       {plat::VK_SUBTRACT, '-', '-'},   {plat::VK_DECIMAL, '.', '.'},
			{plat::VK_DIVIDE, '/', '/'},
		};
		for (const SKey& k : kKeys)
			if (k.key == key)
				return shift ? k.shifted : k.plain;
		return 0;
	}

	// The flag picks the unit, nanoseconds or milliseconds, so readings may be subtracted only
	// when taken with the same flag and scaled by the matching m_dSecondsPerTick.
	uint64_t ReadCounter(bool performanceCounter)
	{
		const auto now = std::chrono::steady_clock::now().time_since_epoch();
		if (performanceCounter)
			return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
		return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
	}

	// atoi's reading (leading blanks, sign, digits, stop at the first other character)
	// without its undefined result for numbers beyond 32 bits: those are held at the limit.
	int32_t ReadInteger(const char* text)
	{
		errno = 0;
		// Parsing in 64 bits leaves room to see the overflow: "3000000000" is read whole and then
		// held at 2147483647.
		const long long value = std::strtoll(text, nullptr, 10);
		if (value > INT32_MAX)
			return INT32_MAX;
		if (value < INT32_MIN)
			return INT32_MIN;
		return static_cast<int32_t>(value);
	}

	const char* SkipBlanks(const char* p)
	{
		while (*p == ' ' || *p == '\t')
			++p;
		return p;
	}
}

mxCPluginConsole* mxCPluginConsole::GetInstance()
{
	return g_pConsole;
}

// Releases nothing: the font and declaration pointers are simply nulled, so Shutdown must free
// what they refer to before it calls this.
void mxCPluginConsole::Reset()
{
	m_pNextWindowProc = nullptr;
	// Only the lines below the count are ever read, and each is written whole with its end;
	// clearing all of the half-megabyte buffer made every start of the console cost more
	// than reading a whole variables file.
	std::memset(m_aszLines, 0, sizeof(m_aszLines[0]) * m_uLineCount);
	m_uLineCount = 0;
	m_Commands = mxCRegistry<CCommand>();
	std::memset(m_szInput, 0, sizeof(m_szInput));
	std::memset(m_aszHistory, 0, sizeof(m_aszHistory));
	m_uHistoryCount = 0;
	m_uHistoryNext = 0;
	// -1 means no history entry is being shown; 0 is the newest one.
	m_iHistoryCursor = -1;
	m_fViewHeightFraction = 0.0f;
	m_dSecondsPerTick = 0.0;
	m_uStartCounter = 0;
	m_uLastCounter = 0;
	m_bPerformanceCounter = false;
	m_fViewHeight = 0.0f;
	m_bOpen = false;
	m_pViewFont = nullptr;
	m_pViewDecl = nullptr;
	std::memset(m_aBackground, 0, sizeof(m_aBackground));
	std::memset(m_aBand, 0, sizeof(m_aBand));
	m_uBandColor = 0;
	m_uToggleKey = 0;
	m_bShift = false;
}

bool mxCPluginConsole::CreateViewFont()
{
	if (m_pViewFont)
		return true;
	// The member is set only after Create has succeeded, so a non-null m_pViewFont is a font that
	// was created, and a failed attempt can be repeated.
	auto* font = new mxCTextFont();
	if (!font->Create("Fixedsys", 10, 400, false))
	{
		delete font;
		return false;
	}
	m_pViewFont = font;
	return true;
}

bool mxCPluginConsole::Init(uint32_t commandsPerBlock, bool usePerformanceCounter)
{
	// A second Init starts over: the old commands, font and declaration are released before Reset
	// forgets them.
	if (m_Commands.IsInitialized())
		Shutdown();

	Reset();
	m_fViewHeightFraction = 0.5f;
	g_pConsole = this;
	m_pNextWindowProc = nullptr;

	// Logs "Initializing mxCPluginConsole".
	m_Commands.Init(kConsoleTexts, commandsPerBlock);

	// The steady clock stands in for both of the original time sources: nanosecond ticks
	// for the performance counter, millisecond ticks otherwise.
	m_bPerformanceCounter = usePerformanceCounter;
	// Must match the unit ReadCounter returns for the same flag. Zero, as Reset leaves it, tells
	// GetTime that no clock has been started.
	m_dSecondsPerTick = usePerformanceCounter ? 1e-9 : 1e-3;
	m_uStartCounter = ReadCounter(usePerformanceCounter);
	m_uLastCounter = m_uStartCounter;

	m_uBandColor = 0xFFFFFFFF;
	m_uToggleKey = plat::VK_OEM_3;
	mxQuadCorners::SetColor(m_aBackground, 0xFF000000);
	mxQuadCorners::SetUV(m_aBackground, 0.0f, 1.0f, 0.0f, 1.0f);
	mxQuadCorners::SetColor(m_aBand, m_uBandColor);
	mxQuadCorners::SetUV(m_aBand, 0.0f, 1.0f, 0.0f, 1.0f);

	// Without a device yet (tools, or a console made before the window) the font waits for
	// the first OnResetDevice or Render that has one.
	if (CurrentDevice())
	{
		if (!CreateViewFont())
		{
			mxLOGCONTEXT;
			mxLogError("Failed to create console font\n");
			return false;
		}
		OnResetDevice();
	}
	return true;
}

void mxCPluginConsole::Shutdown()
{
	if (m_Commands.IsInitialized())
	{
		m_Commands.LogShutdown();
		// The commands are dropped without a line each: every block is emptied first, so
		// the registry's left-over report has nothing to say.
		for (auto* block = m_Commands.GetArrays().GetHead(); block; block = block->pOlder)
		{
			std::memset(block->pElements, 0, static_cast<size_t>(block->uCapacity) * sizeof(CCommand));
			block->uUsed = 0;
			block->uHighWater = 0;
		}
		m_Commands.ReleaseAll([](CCommand&) {});
	}
	// Has to come before the font is deleted and before Reset, because it uses m_pViewFont and
	// m_pViewDecl.
	OnLostDevice();
	if (m_pViewFont)
	{
		m_pViewFont->Release();
		delete m_pViewFont;
	}
	m_pViewFont = nullptr;
	// Only the registered console unregisters itself; if another one has been initialised since,
	// that one stays in place.
	if (g_pConsole == this)
		g_pConsole = nullptr;
	Reset();
}

double mxCPluginConsole::GetTime() const
{
	if (m_dSecondsPerTick == 0.0)
		return 0.0;
	// The ticks are subtracted as integers before the conversion, so a large clock reading does
	// not cost the double its fine digits.
	return static_cast<double>(ReadCounter(m_bPerformanceCounter) - m_uStartCounter) * m_dSecondsPerTick;
}

void mxCPluginConsole::Print(const char* format, ...)
{
	char text[kTextSize] = {};
	if (format)
	{
		va_list args;
		va_start(args, format);
		std::vsnprintf(text, sizeof(text), format, args);
		va_end(args);
	}

	// Each entry has to be a single line for Render, so a newline at the very end is dropped and
	// one further in becomes a space: "a\nb\n" is stored as "a b".
	const size_t length = std::strlen(text);
	for (size_t i = 0; i < length; ++i)
	{
		if (text[i] != '\n')
			continue;
		if (i + 1 == length)
			text[i] = '\0';
		else
			text[i] = ' ';
	}

	// The count is below kLineCapacity on entry, since the block below halves the buffer as soon
	// as it fills; that keeps this index in range.
	mxStrCopy(m_aszLines[m_uLineCount], text);
	++m_uLineCount;
	if (m_uLineCount >= kLineCapacity)
	{
		// Drop the older half in one move rather than shifting on every line.
		constexpr uint32_t kKeep = kLineCapacity / 2;
		std::memmove(m_aszLines[0], m_aszLines[kLineCapacity - kKeep], sizeof(m_aszLines[0]) * kKeep);
		std::memset(m_aszLines[kKeep], 0, sizeof(m_aszLines[0]) * (kLineCapacity - kKeep));
		m_uLineCount = kKeep;
	}

	mxLOGCONTEXT;
	// The text goes through "%s" because it may hold percent signs, from a typed line for example,
	// that must not be read as a format.
	mxLog("%s\n", text);
}

mxCPluginConsole::CCommand* mxCPluginConsole::Find(const char* name) const
{
	// Looked up as stored: a long name matches the command it created.
	char cut[kNameSize];
	mxStrCopy(cut, name);
	return m_Commands.Find(cut);
}

void mxCPluginConsole::SetCommandValue(CCommand& command, const char* value)
{
	if (!value)
		value = "";
	// The field is zeroed before the copy, so value must not point into command.m_szValue itself.
	// Both numbers are read from the stored, possibly cut text to agree with what is displayed:
	// "3.7" gives 3.7 and 3, and "abc" gives 0 for both.
	mxStrCopy(command.m_szValue, value);
	command.m_fValue = static_cast<float>(std::atof(command.m_szValue));
	command.m_iValue = ReadInteger(command.m_szValue);
}

mxCPluginConsole::CCommand* mxCPluginConsole::CreateCommand(const char* name, const char* value, bool hidden,
                                                            FAction action)
{
	if (!name || !*name)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create console command, no file name specified\n");
		return nullptr;
	}
	if (!m_Commands.IsInitialized())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create console command %s, the console is not initialized\n", name);
		return nullptr;
	}
	// Creating a name twice is not an error: the first command comes back unchanged, and the new
	// value, hidden flag and action are ignored.
	if (CCommand* existing = Find(name))
		return existing;

	// Reserve hands out the slot, the lines below fill it, and Commit enters it under its name
	// last, after value and action are in place.
	CCommand* command = m_Commands.Reserve();
	if (!command)
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create console command %s, out of memory\n", name);
		return nullptr;
	}
	if (!hidden)
		Print(" Creating command: %s\n", name);
	SetCommandValue(*command, value);
	command->m_pAction = action;
	command->m_bHidden = hidden;
	m_Commands.Commit(command, name);
	return command;
}

mxCPluginConsole::CCommand* mxCPluginConsole::GetCommand(const char* name)
{
	CCommand* command = name ? Find(name) : nullptr;
	if (!command)
	{
		mxLOGCONTEXT;
		mxLogWarning("Command: %s doesn't exist\n", name ? name : "");
	}
	return command;
}

// Can be called repeatedly: the declaration pointer is nulled, and OnResetDevice makes a new one
// when it finds it null. The font object is kept and only told about the loss.
void mxCPluginConsole::OnLostDevice()
{
	if (m_pViewFont)
		m_pViewFont->OnLostDevice();
	if (gfx::Device* d = CurrentDevice())
		d->ReleaseVertexDecl(m_pViewDecl);
	m_pViewDecl = nullptr;
}

void mxCPluginConsole::OnResetDevice()
{
	// Does nothing before Init or without a device, so Render can use it to make up for resources
	// that could not be created earlier.
	gfx::Device* d = CurrentDevice();
	if (!d || !m_Commands.IsInitialized())
		return;
	if (!m_pViewFont && !CreateViewFont())
	{
		mxLOGCONTEXT;
		mxLogError("Failed to create console font\n");
		return;
	}
	m_pViewFont->OnResetDevice();
	if (!m_pViewDecl)
		m_pViewDecl = d->CreateVertexDecl(gfx::kScreenVertex, 3);
}

void mxCPluginConsole::Update()
{
	const uint64_t now = ReadCounter(m_bPerformanceCounter);
	const float dt = static_cast<float>(static_cast<double>(now - m_uLastCounter) * m_dSecondsPerTick);
	// Taken even while the view is closed; otherwise the first step after opening would cover all
	// the time since the last one and the view would jump instead of slide.
	m_uLastCounter = now;
	if (!m_bOpen && m_fViewHeight <= 0.0f)
		return;

	const float target = m_bOpen ? m_fViewHeightFraction : 0.0f;
	// Heights are fractions of the screen. With dt = 0.1 the step is 0.2, so opening to 0.5 passes
	// 0.2 and 0.4 and then stops exactly at the target.
	const float step = kSlideSpeed * dt;
	if (m_fViewHeight < target)
		m_fViewHeight = m_fViewHeight + step < target ? m_fViewHeight + step : target;
	else if (m_fViewHeight > target)
		m_fViewHeight = m_fViewHeight - step > target ? m_fViewHeight - step : target;
}

void mxCPluginConsole::Render()
{
	if (m_fViewHeight <= 0.0f)
		return;
	gfx::Device* d = CurrentDevice();
	if (!d)
		return;
	if (!m_pViewFont || !m_pViewDecl)
	{
		OnResetDevice();
		if (!m_pViewFont || !m_pViewDecl)
			return;
	}
	const gfx::Viewport vp = d->GetViewport();
	const float width = float(vp.width);
	// In a viewport 600 pixels high, a view height of 0.5 puts the lower edge at 300.
	const float bottom = m_fViewHeight * float(vp.height);
	const mxCMatrix identity = mxCMatrix::Identity();

	SetCorners(m_aBackground, 0.0f, 0.0f, width, bottom);
	mxDrawQuad(m_aBackground, identity, nullptr, m_pViewDecl, true);

	// The input line sits on the band; older lines stack upwards until the top edge.
	const int32_t lineHeight = std::max(1, m_pViewFont->GetLineHeight());
	const uint32_t format = mxCTextFont::kSingleLine | mxCTextFont::kExpandTabs;
	int32_t y = int32_t(bottom) - int32_t(kBandHeight) - 1 - lineHeight;
	// The prompt takes two characters and the cursor one, so a full input line still fits with its
	// end.
	char input[kTextSize + 4];
	std::snprintf(input, sizeof(input), "> %s_", m_szInput);
	mxSRect rect{kTextMargin, y, int32_t(width) - kTextMargin, y + lineHeight};
	m_pViewFont->DrawText(input, -1, rect, format, kInputColor);
	for (uint32_t i = m_uLineCount; i > 0 && y > -lineHeight; --i)
	{
		y -= lineHeight;
		rect = {kTextMargin, y, int32_t(width) - kTextMargin, y + lineHeight};
		m_pViewFont->DrawText(m_aszLines[i - 1], -1, rect, format, kLineColor);
	}

	// While the view is lower than the band itself, the band is cut at the top of the screen.
	const float bandTop = std::max(0.0f, bottom - float(kBandHeight));
	SetCorners(m_aBand, 0.0f, bandTop, width, bottom);
	mxDrawQuad(m_aBand, identity, nullptr, m_pViewDecl, true);
}

bool mxCPluginConsole::HandleKeyDown(uint32_t keyCode)
{
	// Editing keys go first; only a key InputKey does not know is turned into a character. False
	// means that the key does neither.
	if (InputKey(keyCode))
		return true;
	const char c = KeyCharacter(keyCode, m_bShift);
	if (!c)
		return false;
	InputChar(c);
	return true;
}

intptr_t mxCPluginConsole::WindowProc(plat::WindowHandle window, const plat::SMessage& message)
{
	mxCPluginConsole* console = g_pConsole;
	if (console)
	{
		const bool down = message.m_eType == plat::MSG_KEYDOWN || message.m_eType == plat::MSG_SYSKEYDOWN;
		const bool up = message.m_eType == plat::MSG_KEYUP || message.m_eType == plat::MSG_SYSKEYUP;
		// Shift is followed while the view is closed too, so it is right if held during opening.
		// The message is not used up here and continues below.
		if ((down || up) && message.m_uKey == plat::VK_SHIFT)
			console->m_bShift = down;
		// A toggle key of 0 switches the toggle off. Repeats are swallowed without effect, or
		// holding the key would keep opening and closing the view.
		if (down && console->m_uToggleKey && message.m_uKey == console->m_uToggleKey)
		{
			if (!message.m_bRepeat)
				console->m_bOpen = !console->m_bOpen;
			return 0;
		}
		// While the view is open the game does not see what is typed into it.
		if (down && console->m_bOpen)
		{
			console->HandleKeyDown(message.m_uKey);
			return 0;
		}
	}
	// Key releases and all other messages take this way even with the view open, so the game sees
	// the release of a key it saw pressed before.
	FWindowProc next = console ? console->m_pNextWindowProc : nullptr;
	return next ? next(window, message) : plat::DefaultWindowProcedure(window, message);
}

void mxCPluginConsole::InputChar(char c)
{
	// Printable ASCII only; this also turns away negative values where char is signed.
	if (c < 32 || c > 126)
		return;
	const size_t length = std::strlen(m_szInput);
	if (length + 1 >= kTextSize)
		return;
	m_szInput[length] = c;
	m_szInput[length + 1] = '\0';
}

bool mxCPluginConsole::InputKey(uint32_t keyCode)
{
	switch (keyCode)
	{
	case kKeyBackspace:
	{
		const size_t length = std::strlen(m_szInput);
		if (length > 0)
			m_szInput[length - 1] = '\0';
		return true;
	}
	case kKeyEnter:
	{
		char line[kTextSize];
		// The input is copied and cleared before the command runs, so the line is already empty
		// while its action executes.
		mxStrCopy(line, m_szInput);
		std::memset(m_szInput, 0, sizeof(m_szInput));
		m_iHistoryCursor = -1;
		Execute(line);
		return true;
	}
	case kKeyEscape:
		std::memset(m_szInput, 0, sizeof(m_szInput));
		m_iHistoryCursor = -1;
		return true;
	case kKeyUp:
		// Stops at the oldest entry: with two lines stored the cursor goes -1, 0, 1 and stays. The
		// entry replaces what was being typed, which is not kept.
		if (m_iHistoryCursor + 1 < static_cast<int32_t>(m_uHistoryCount))
		{
			++m_iHistoryCursor;
			mxStrCopy(m_szInput, GetHistory(static_cast<uint32_t>(m_iHistoryCursor)));
		}
		return true;
	case kKeyDown:
		if (m_iHistoryCursor > 0)
		{
			--m_iHistoryCursor;
			mxStrCopy(m_szInput, GetHistory(static_cast<uint32_t>(m_iHistoryCursor)));
		}
		else if (m_iHistoryCursor == 0)
		{
			// Going down past the newest entry leaves the history with an empty input line.
			m_iHistoryCursor = -1;
			std::memset(m_szInput, 0, sizeof(m_szInput));
		}
		return true;
	default:
		return false;
	}
}

const char* mxCPluginConsole::GetHistory(uint32_t index) const
{
	if (index >= m_uHistoryCount)
		return nullptr;
	// m_uHistoryNext is the slot to be written next, so the newest line is one before it. Adding
	// the capacity first keeps the unsigned sum from going below zero: with next at 0, index 0
	// gives the last slot.
	const uint32_t slot = (m_uHistoryNext + kHistoryCapacity - 1 - index) % kHistoryCapacity;
	return m_aszHistory[slot];
}

void mxCPluginConsole::AddHistory(const char* line)
{
	// Repeating the last line does not push the older ones out.
	if (m_uHistoryCount > 0 && std::strcmp(GetHistory(0), line) == 0)
		return;
	// Once the ring is full this slot holds the oldest line, which is overwritten; the count then
	// stays at the capacity.
	mxStrCopy(m_aszHistory[m_uHistoryNext], line);
	m_uHistoryNext = (m_uHistoryNext + 1) % kHistoryCapacity;
	if (m_uHistoryCount < kHistoryCapacity)
		++m_uHistoryCount;
}

void mxCPluginConsole::Execute(const char* line)
{
	if (!line)
		return;
	// Trimmed copy: leading blanks skipped, trailing blanks dropped.
	char text[kTextSize];
	mxStrCopy(text, SkipBlanks(line));
	size_t length = std::strlen(text);
	while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
		text[--length] = '\0';
	if (length == 0)
		return;

	// Recorded and echoed before the lookup, so a mistyped command can be fetched back with the up
	// key and corrected.
	AddHistory(text);
	Print("> %s\n", text);

	char name[kTextSize];
	// Splits at the first blank: "speed  2.5" gives the name "speed" and the argument "2.5". The
	// name buffer is as large as the text, so a line without blanks fits.
	size_t nameLength = std::strcspn(text, " \t");
	std::memcpy(name, text, nameLength);
	name[nameLength] = '\0';
	const char* argument = SkipBlanks(text + nameLength);

	CCommand* command = Find(name);
	if (!command)
	{
		Print("Unknown command: %s\n", name);
		return;
	}
	// A command with an action never takes a value from the line; its argument is ignored.
	if (command->m_pAction)
	{
		if (!command->m_pAction())
			Print("%s failed\n", command->m_szName);
		return;
	}
	// Without an argument the value is left alone and only shown, so typing the bare name is a
	// query.
	if (*argument)
		SetCommandValue(*command, argument);
	Print("%s = %s\n", command->m_szName, command->m_szValue);
}
