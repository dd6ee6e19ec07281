// mxLog.h -- the engine log: one path for every message of the engine and the game.
//
// Informational text goes to "mxLog.txt" and the console in white, warnings to
// "mxWarning.txt" in yellow, errors to "mxError.txt" in red. Each write opens and closes
// its file so a line is on disk even if the process dies right after it.
#pragma once

#include <cstdio>

// Stores where the next message comes from. Call it immediately before each writer; the
// context is a single global and means something only for the call that follows.
void mxLogContext(const char* sourceFile, const char* functionName, int line);

void mxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mxLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mxLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the console copy of the log goes (standard output by default). Tools whose
// standard output is their answer send it to standard error instead.
void mxLogSetConsole(FILE* stream);

// The folder the log files live in (null or empty: the working directory). Set it before
// the first message; the files of the new folder are cleared by the next write.
void mxLogSetFolder(const char* folder);

// Whether messages also go to the log files (on by default). Fuzz targets turn the files off:
// they log millions of times, and the console copy is all they need.
void mxLogSetFilesEnabled(bool enabled);

// Reduces a compiler-made signature ("bool mxCCore::Init(unsigned int)") to the qualified
// function name ("mxCCore::Init") the log files show. Writes into out (always terminated).
void mxLogQualifiedName(const char* prettyFunction, char* out, unsigned outSize);

// Sets the context to the calling file, function and line. Use it as
//   mxLOGCONTEXT; mxLogError("Failed to ... %s\n", name);
// The two texts are kept, not copied (the macro passes literals), and reduced to the names
// only when a message with context is written to a log file.
#define mxLOGCONTEXT mxLogContextPretty(__FILE__, __PRETTY_FUNCTION__, __LINE__)
void mxLogContextPretty(const char* file, const char* prettyFunction, int line);
