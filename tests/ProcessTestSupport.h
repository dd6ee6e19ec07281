// ProcessTestSupport.h -- running a program of the build as its own process in a test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test
{
	struct SProcessResult
	{
		bool bStarted = false;
		bool bTimedOut = false;
		int iExitCode = -1; // -1 when it did not exit normally
		std::string Output; // standard output and standard error together
	};

	// The environment of this process with some variables set (a value) or removed (none).
	using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

	// Runs argv in folder with the changed environment; stops it after timeoutSeconds.
	SProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& folder,
	                          const EnvironmentChanges& changes, int timeoutSeconds);

	// Runs argv (argv[0] is the program's path) without a shell, its standard error written to
	// errorPath, and waits for it: its exit code, or -1 when it did not start or exit normally.
	int RunWithErrorsTo(const std::vector<std::string>& argv, const std::string& errorPath);

	// Waits up to timeoutSeconds for path to exist.
	bool WaitForFile(const std::string& path, int timeoutSeconds);

	// A virtual X display of its own for the lifetime of the object (Xvfb picks a free
	// number, so tests running side by side never share one).
	class ScopedXvfb
	{
	public:
		ScopedXvfb();
		~ScopedXvfb();
		ScopedXvfb(const ScopedXvfb&) = delete;
		ScopedXvfb& operator=(const ScopedXvfb&) = delete;
		// ":N", or empty when Xvfb could not be started (Error says why).
		const std::string& Display() const { return m_Display; }
		const std::string& Error() const { return m_Error; }

	private:
		int m_iPid = -1;
		std::string m_Display;
		std::string m_Error;
	};
} // namespace test
