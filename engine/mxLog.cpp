// mxLog.cpp -- the engine log writers and their context.
#include "engine/mxLog.h"

#include <cstdarg>
#include <cstring>
#include <unistd.h>

namespace
{
	constexpr unsigned kMessageSize = 1024;

	// Fixed in the build: there is no setter, as for the debugger breaks below.
	constexpr bool kLoggingEnabled = true;
	constexpr bool kBreakOnWarning = false;
	constexpr bool kBreakOnError = false;

	bool  g_FilesCleared = false;
	bool  g_FilesEnabled = true;
	FILE* g_Console = nullptr;  // null means standard output
	// Whether the console is a terminal (and gets colours): asked once per stream, not for
	// every line, since it costs a system call and a stream does not change its nature.
	int   g_ConsoleIsTerminal = -1; // -1: not asked yet
	char  g_Folder[1024];       // empty: the working directory

	// The log file's name inside the log folder; cut (and so never opened) if too long.
	bool FilePath(const char* fileName, char* out, size_t outSize)
	{
		const int n = g_Folder[0] ? std::snprintf(out, outSize, "%s/%s", g_Folder, fileName)
		                          : std::snprintf(out, outSize, "%s", fileName);
		return n > 0 && static_cast<size_t>(n) < outSize;
	}

	char g_ContextFile[256];
	char g_ContextFunction[256];
	int  g_ContextLine;
	// A context from mxLOGCONTEXT is kept as the compiler's literals and reduced to the names
	// only when a log file line needs them: most contexts are set on paths that log nothing,
	// or log only to the console.
	const char* g_PendingFile = nullptr;
	const char* g_PendingFunction = nullptr;
	bool        g_ContextPending = false;

	void ResolveContext();

	// The console attributes of the original console: 15 white, 14 yellow, 12 red.
	enum class EColour { White, Yellow, Red };

	void ClearFilesOnce()
	{
		if (g_FilesCleared)
			return;
		g_FilesCleared = true;
		// Five files are cleared although only three are ever written, so a stale assert or
		// memory report from an older build never sits next to a fresh log.
		static const char* const kFiles[] = {"mxLog.txt", "mxWarning.txt", "mxError.txt",
		                                     "mxAssert.txt", "mxMemory.txt"};
		char path[sizeof(g_Folder) + 32];
		for (const char* file : kFiles)
			if (FilePath(file, path, sizeof(path)))
				std::remove(path);
	}

	void WriteConsole(EColour colour, const char* message)
	{
		FILE* out = g_Console ? g_Console : stdout;
		if (g_ConsoleIsTerminal < 0)
			g_ConsoleIsTerminal = isatty(fileno(out)) != 0;
		const bool terminal = g_ConsoleIsTerminal != 0;
		if (terminal)
		{
			static const char* const kCodes[] = {"\033[97m", "\033[93m", "\033[91m"};
			std::fputs(kCodes[static_cast<int>(colour)], out);
		}
		std::fputs(message, out);
		if (terminal)
			std::fputs("\033[0m", out);
		std::fflush(out);
	}

	void AppendToFile(const char* fileName, const char* text)
	{
		if (!g_FilesEnabled)
			return;
		char path[sizeof(g_Folder) + 32];
		FILE* file = FilePath(fileName, path, sizeof(path)) ? std::fopen(path, "ab") : nullptr;
		if (!file)
			return;  // a log file that cannot be opened is skipped; the console still has it
		std::fputs(text, file);
		std::fclose(file);
	}

	void Write(EColour colour, const char* fileName, bool withContext, const char* format, va_list args)
	{
		ClearFilesOnce();
		if (!kLoggingEnabled)
			return;

		char message[kMessageSize];
		std::vsnprintf(message, sizeof(message), format, args);
		WriteConsole(colour, message);
		if (!g_FilesEnabled)
			return;  // the file line below would go nowhere

		if (!withContext)
		{
			AppendToFile(fileName, message);
			return;
		}
		ResolveContext();
		// The file line is cut at the same 1024 characters as the message itself.
		char line[kMessageSize];
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
		std::snprintf(line, sizeof(line), "%s Line: %5d - %s", g_ContextFunction, g_ContextLine, message);
#pragma GCC diagnostic pop
		AppendToFile(fileName, line);
	}
}

void mxLogContext(const char* sourceFile, const char* functionName, int line)
{
	if (!kLoggingEnabled)
		return;
	g_ContextPending = false;
	std::snprintf(g_ContextFile, sizeof(g_ContextFile), "%s", sourceFile ? sourceFile : "");
	std::snprintf(g_ContextFunction, sizeof(g_ContextFunction), "%s", functionName ? functionName : "");
	g_ContextLine = line;
}

void mxLogQualifiedName(const char* pretty, char* out, unsigned outSize)
{
	if (!out || outSize == 0)
		return;
	out[0] = '\0';
	if (!pretty)
		return;

	// The name ends at the parameter list: the first '(' outside template brackets that is
	// not part of "operator()".
	const char* end = nullptr;
	int angle = 0;
	for (const char* p = pretty; *p; ++p)
	{
		if (*p == '<')
			++angle;
		else if (*p == '>' && angle > 0)
			--angle;
		else if (*p == '(' && angle == 0)
		{
			if (p >= pretty + 8 && std::strncmp(p - 8, "operator", 8) == 0 && p[1] == ')')
			{
				++p;
				continue;
			}
			end = p;
			break;
		}
	}
	if (!end)
		end = pretty + std::strlen(pretty);

	// It starts after the last blank outside template brackets before that point, which
	// drops the return type and any qualifiers.
	const char* begin = pretty;
	angle = 0;
	for (const char* p = end; p > pretty; --p)
	{
		const char c = p[-1];
		if (c == '>')
			++angle;
		else if (c == '<' && angle > 0)
			--angle;
		else if ((c == ' ' || c == '*' || c == '&') && angle == 0)
		{
			begin = p;
			break;
		}
	}
	unsigned length = static_cast<unsigned>(end - begin);
	if (length >= outSize)
		length = outSize - 1;
	std::memcpy(out, begin, length);
	out[length] = '\0';
}

void mxLogContextPretty(const char* file, const char* prettyFunction, int line)
{
	if (!kLoggingEnabled)
		return;
	g_PendingFile = file;
	g_PendingFunction = prettyFunction;
	g_ContextLine = line;
	g_ContextPending = true;
}

namespace
{
	void ResolveContext()
	{
		if (!g_ContextPending)
			return;
		g_ContextPending = false;
		const char* file = g_PendingFile;
		const char* base = file ? std::strrchr(file, '/') : nullptr;
		char source[256];
		std::snprintf(source, sizeof(source), ".\\%s", base ? base + 1 : (file ? file : ""));
		char function[256];
		mxLogQualifiedName(g_PendingFunction, function, sizeof(function));
		mxLogContext(source, function, g_ContextLine);
	}
}

void mxLogSetConsole(FILE* stream)
{
	g_Console = stream;
	g_ConsoleIsTerminal = -1;
}

void mxLogSetFilesEnabled(bool enabled)
{
	g_FilesEnabled = enabled;
}

void mxLogSetFolder(const char* folder)
{
	std::snprintf(g_Folder, sizeof(g_Folder), "%s", folder ? folder : "");
	g_FilesCleared = false;
}

void mxLog(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	Write(EColour::White, "mxLog.txt", false, format, args);
	va_end(args);
}

void mxLogWarning(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	Write(EColour::Yellow, "mxWarning.txt", true, format, args);
	va_end(args);
	if (kBreakOnWarning)
		__builtin_trap();
}

void mxLogError(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	Write(EColour::Red, "mxError.txt", true, format, args);
	va_end(args);
	if (kBreakOnError)
		__builtin_trap();
}
