// TestSupport.h -- what many test files need: a private working directory and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test
{
	// Moves the process into a new empty directory for the test's lifetime, so that the
	// engine's log files and any files a test makes never touch the source tree.
	class ScopedTempDir
	{
	public:
		ScopedTempDir();
		~ScopedTempDir();
		const std::filesystem::path& Path() const { return m_Path; }

	private:
		std::filesystem::path m_Path;
		std::filesystem::path m_Previous;
	};

	// A fixture for tests that run engine code: every test starts in its own directory.
	class EngineTest : public ::testing::Test
	{
	protected:
		ScopedTempDir m_Dir;
	};

	// Under LeakSanitizer, allocations made while this lives are not reported. Only for
	// calls into system libraries whose own leaks cannot be named in tests/lsan.supp.
	class ScopedLeakCheckOff
	{
	public:
		ScopedLeakCheckOff();
		~ScopedLeakCheckOff();
	};

	std::string ReadText(const std::filesystem::path& path);
	std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
	void WriteText(const std::filesystem::path& path, const std::string& text);
	void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
	bool Exists(const std::filesystem::path& path);
}
