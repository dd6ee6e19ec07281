// FuzzLog.h -- quiet output for fuzz targets: an engine log and a standard error that keep nothing.
#pragma once

#include "engine/mxLog.h"

#include <cstdio>
#include <sys/types.h>

namespace fuzz
{
	// A stream that keeps nothing: each write is accepted and dropped, without a system call.
	inline FILE* DiscardingStream()
	{
		static cookie_io_functions_t drop = {nullptr, [](void*, const char*, size_t size) -> ssize_t { return ssize_t(size); },
		                                     nullptr, nullptr};
		static FILE* sink = fopencookie(nullptr, "w", drop);
		return sink;
	}

	// The libraries under test that print to standard error print into that stream instead.
	// libmpg123, which libsndfile hands anything that looks like an MPEG frame, writes a line
	// for every bad frame: a write to the terminal (or /dev/null) each, the larger part of a
	// run. libFuzzer and the sanitizers report through their own handles and are not affected.
	inline void SilenceStandardError()
	{
		stderr = DiscardingStream();
	}

	// Every message is still formatted, so a bad format or an overlong message shows up
	// under the sanitizers; then it is dropped in memory. A real file (even /dev/null) would
	// cost a write and a flush for every line, and bad input logs on most runs.
	inline void SilenceLog()
	{
		mxLogSetConsole(DiscardingStream());
		mxLogSetFilesEnabled(false);
	}
}
