// FuzzLog.h -- an engine log that keeps nothing, for fuzz targets.
#pragma once

#include "engine/mxLog.h"

#include <cstdio>
#include <sys/types.h>

namespace fuzz
{
	// Every message is still formatted, so a bad format or an overlong message shows up
	// under the sanitizers; then it is dropped in memory. A real file (even /dev/null) would
	// cost a write and a flush for every line, and bad input logs on most runs.
	inline void SilenceLog()
	{
		static cookie_io_functions_t drop = {nullptr, [](void*, const char*, size_t size) -> ssize_t { return ssize_t(size); },
		                                     nullptr, nullptr};
		static FILE* sink = fopencookie(nullptr, "w", drop);
		mxLogSetConsole(sink);
		mxLogSetFilesEnabled(false);
	}
}
