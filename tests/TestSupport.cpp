// TestSupport.cpp -- temporary working directories and small file helpers for tests.
#include "tests/TestSupport.h"

#include "engine/mxSplash.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
	// SDL unloads the GL and EGL drivers when its video subsystem quits; a leak report
	// for memory those drivers keep then has no module name to suppress it by. Pinning
	// the drivers in memory keeps their names in the report (see tests/lsan.supp).
	[[maybe_unused]] const bool g_DriversPinned = [] {
		for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1", "libGLdispatch.so.0",
		                        "libglapi.so.0", "libopenal.so.1", "libdbus-1.so.3", "libudev.so.1"})
			dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
		// Mesa's drivers sit in dri/ beside its EGL library, wherever the system keeps it.
		if (void* egl = dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NOLOAD))
		{
			Dl_info info{};
			if (void* symbol = dlsym(egl, "__egl_Main"); symbol && dladdr(symbol, &info) && info.dli_fname)
			{
				const std::filesystem::path dri = std::filesystem::path(info.dli_fname).parent_path() / "dri";
				for (const char* driver : {"swrast_dri.so", "kms_swrast_dri.so"})
					dlopen((dri / driver).c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
			}
		}
		return true;
	}();

	// Engines started by tests skip the 2-second splash; the splash's own tests turn it on.
	[[maybe_unused]] const bool g_SplashOff = [] {
		mxSetSplashEnabled(false);
		return true;
	}();
}

#include "platform/AddressSanitizer.h"
#ifdef PLAT_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace test
{
	ScopedLeakCheckOff::ScopedLeakCheckOff()
	{
#ifdef PLAT_ADDRESS_SANITIZER
		__lsan_disable();
#endif
	}

	ScopedLeakCheckOff::~ScopedLeakCheckOff()
	{
#ifdef PLAT_ADDRESS_SANITIZER
		__lsan_enable();
#endif
	}

	ScopedTempDir::ScopedTempDir()
	{
		m_Previous = std::filesystem::current_path();
		std::string pattern = (std::filesystem::temp_directory_path() / "floebrawl-test-XXXXXX").string();
		if (!mkdtemp(pattern.data()))
			ADD_FAILURE() << "cannot make a temporary directory";
		m_Path = pattern;
		std::filesystem::current_path(m_Path);
	}

	ScopedTempDir::~ScopedTempDir()
	{
		std::error_code ignored;
		std::filesystem::current_path(m_Previous, ignored);
		if (!std::getenv("FLOEBRAWL_KEEP_TEST_DIRS"))
			std::filesystem::remove_all(m_Path, ignored);
	}

	std::string ReadText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		return s.str();
	}

	std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void WriteText(const std::filesystem::path& path, const std::string& text)
	{
		if (path.has_parent_path())
			std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
	{
		if (path.has_parent_path())
			std::filesystem::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
		                                            static_cast<std::streamsize>(bytes.size()));
	}

	bool Exists(const std::filesystem::path& path)
	{
		return std::filesystem::exists(path);
	}
}
