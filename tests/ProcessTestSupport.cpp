// ProcessTestSupport.cpp -- posix_spawn with a working folder, an environment and a time limit.
#include "tests/ProcessTestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Child processes are started here with posix_spawn, with their streams redirected, and are waited
// for before the helpers return. RunProcess polls against a deadline and collects the output
// through a temporary file, while RunWithErrorsTo simply blocks until its child ends. ScopedXvfb
// instead keeps its child running until it is destroyed, and publishes a display only after a
// client could connect. The environment of this process, declared here, is passed on changed by
// the first and as it is by the others.
extern char** environ;

namespace test
{
	// argv needs at least the program's path, as posix_spawn does not search PATH. bStarted stays
	// false when either the temporary file or the process cannot be made.
	SProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& folder,
	                          const EnvironmentChanges& changes, int timeoutSeconds)
	{
		SProcessResult result;
		std::map<std::string, std::string> variables;
		for (char** entry = environ; *entry; ++entry)
		{
			const std::string text = *entry;
			// Only the first equals sign splits, so A=b=c gives the name A and the value b=c.
			const size_t equals = text.find('=');
			if (equals != std::string::npos)
				variables[text.substr(0, equals)] = text.substr(equals + 1);
		}
		for (const auto& [name, value] : changes)
		{
			if (value)
				variables[name] = *value;
			else
				variables.erase(name);
		}
		std::vector<std::string> envText;
		for (const auto& [name, value] : variables)
			envText.push_back(name + "=" + value);
		std::vector<char*> envp, args;
		// The pointers lead into the strings of envText, which is why this runs only after that
		// vector has stopped growing. envText and argText must stay unchanged until the spawn.
		for (auto& text : envText)
			envp.push_back(text.data());
		envp.push_back(nullptr);
		std::vector<std::string> argText = argv;
		for (auto& text : argText)
			args.push_back(text.data());
		args.push_back(nullptr);

		char outputPath[] = "/tmp/floebrawl-process-XXXXXX";
		// mkstemp writes the chosen name back into outputPath, so it has to be a writable array,
		// and tests running side by side get separate files.
		const int outputFd = mkstemp(outputPath);
		if (outputFd < 0)
			return result;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// Both streams share one descriptor and so one file position. They append after each other
		// instead of overwriting.
		posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
		// A child that reads its input gets end of file at once and cannot wait for a terminal.
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		if (!folder.empty())
			posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
		// A group of its own, so a time-out stops whatever it started too.
		posix_spawnattr_t attributes;
		posix_spawnattr_init(&attributes);
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
		// Group 0 makes the child leader of a new group whose id is its own pid, which the
		// negative pid in the kill below relies on.
		posix_spawnattr_setpgroup(&attributes, 0);
		pid_t pid = 0;
		const int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		posix_spawnattr_destroy(&attributes);
		if (error == 0)
		{
			result.bStarted = true;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
			int status = 0;
			for (;;)
			{
				// WNOHANG returns 0 while the child still runs, so the loop can look at the
				// deadline between naps of 20 ms.
				const pid_t done = waitpid(pid, &status, WNOHANG);
				if (done == pid)
					break;
				if (done < 0 && errno != EINTR)
					break;
				if (std::chrono::steady_clock::now() > deadline)
				{
					result.bTimedOut = true;
					kill(-pid, SIGKILL);
					// Even a killed child has to be waited for, or it stays behind as a zombie.
					waitpid(pid, &status, 0);
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			// After a time-out or a death by signal the exit code keeps its default of -1.
			if (!result.bTimedOut && WIFEXITED(status))
				result.iExitCode = WEXITSTATUS(status);
		}
		close(outputFd);
		// The file is opened again by name to read from the start, because outputFd shares its
		// position with the child and stands behind the text written.
		std::ifstream in(outputPath, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		result.Output = text.str();
		unlink(outputPath);
		return result;
	}

	// Standard output and input are inherited from this process, and there is no time limit.
	int RunWithErrorsTo(const std::vector<std::string>& argv, const std::string& errorPath)
	{
		std::vector<std::string> all = argv;
		std::vector<char*> pointers;
		for (std::string& a : all)
			pointers.push_back(a.data());
		pointers.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		pid_t pid = 0;
		const int error = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (error != 0)
			return -1;
		int status = 0;
		if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
			return -1;
		return WEXITSTATUS(status);
	}

	// Looks before it checks the clock, so an existing file succeeds even with a timeout of 0. It
	// proves only that the path exists, not that its writer has finished.
	bool WaitForFile(const std::string& path, int timeoutSeconds)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
		struct stat info;
		while (stat(path.c_str(), &info) != 0)
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

	// Failures do not throw: each one leaves m_Display empty and puts the reason in m_Error, so
	// callers have to check Display before using it.
	ScopedXvfb::ScopedXvfb()
	{
		int fds[2];
		if (pipe(fds) != 0)
		{
			m_Error = "no pipe";
			return;
		}
		// Xvfb gets the number of the pipe's write end as text and inherits the descriptor itself,
		// since pipe does not mark it close-on-exec.
		const std::string fd = std::to_string(fds[1]);
		// -noreset: a server resets when its last client leaves, and refuses clients meanwhile.
		std::vector<std::string> argText = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
		                                    "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
		std::vector<char*> args;
		for (auto& text : argText)
			args.push_back(text.data());
		args.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
		pid_t pid = 0;
		const int error = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// The parent's copy of the write end has to go. While it stayed open, the read below would
		// never see end of file if Xvfb died early.
		close(fds[1]);
		if (error != 0)
		{
			close(fds[0]);
			m_Error = "Xvfb cannot be started (./setup.sh installs it)";
			return;
		}
		// Stored before the remaining steps, so the destructor also stops a server whose display
		// never became usable.
		m_iPid = pid;
		// Xvfb writes the display's number once it accepts clients.
		std::string number;
		char c = 0;
		while (read(fds[0], &c, 1) == 1 && c != '\n')
			number.push_back(c);
		close(fds[0]);
		if (number.empty())
		{
			m_Error = "Xvfb did not report a display";
			return;
		}
		// Reported as ready, but give its socket a moment to accept clients anyway.
		const std::string socketPath = "/tmp/.X11-unix/X" + number;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		for (;;)
		{
			// Every attempt uses a new socket, as one whose connect failed should not be tried
			// again.
			const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_un address{};
			address.sun_family = AF_UNIX;
			std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
			const bool connected =
			    client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
			if (client >= 0)
				close(client);
			if (connected)
				break;
			if (std::chrono::steady_clock::now() > deadline)
			{
				m_Error = "Xvfb reported display :" + number + " but " + socketPath + " takes no clients";
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		m_Display = ":" + number;
	}

	ScopedXvfb::~ScopedXvfb()
	{
		// The check matters beyond a failed start: kill with a pid of -1 would signal every
		// process this user may signal.
		if (m_iPid > 0)
		{
			kill(m_iPid, SIGTERM);
			int status = 0;
			// Waiting reaps the server and makes sure that it is gone before the next test starts
			// its own.
			waitpid(m_iPid, &status, 0);
		}
	}
} // namespace test
