// TestSupport.h -- what many test files need: a private working directory and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test
{
	// What the game writes as "Settings.xml" after a first start in an empty folder: every
	// key it reads, each with its default.
	inline constexpr const char* kFirstRunSettings = "<?xml version=\"1.0\" ?>\n"
	                                                 "<audio>\n"
	                                                 "    <effectsvolume value=\"100\" />\n"
	                                                 "    <musicvolume value=\"100\" />\n"
	                                                 "</audio>\n"
	                                                 "<controlmethod>\n"
	                                                 "    <player1 value=\"0\" />\n"
	                                                 "    <player2 value=\"1\" />\n"
	                                                 "    <player3 value=\"2\" />\n"
	                                                 "    <player4 value=\"3\" />\n"
	                                                 "</controlmethod>\n"
	                                                 "<effects>\n"
	                                                 "    <waterresolution value=\"1024\" />\n"
	                                                 "</effects>\n"
	                                                 "<graphics>\n"
	                                                 "    <brightness value=\"0\" />\n"
	                                                 "    <fullscreen value=\"0\" />\n"
	                                                 "    <height value=\"600\" />\n"
	                                                 "    <multisamplequality value=\"0\" />\n"
	                                                 "    <refreshrate value=\"60\" />\n"
	                                                 "    <vsync value=\"0\" />\n"
	                                                 "    <width value=\"800\" />\n"
	                                                 "</graphics>\n";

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
