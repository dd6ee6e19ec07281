# The libraries of the platform layer, gathered into one interface target so that every
# program links the same set. zlib is deliberately absent: the engine opens it at run time.
pkg_check_modules(SDL2      REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY     REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL    REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE   REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(TINYXML   REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE  REQUIRED IMPORTED_TARGET freetype2)
find_package(Boost REQUIRED)
# Debian builds stb into libstb: link it, never define STB_*_IMPLEMENTATION in our sources.
pkg_check_modules(STB       REQUIRED IMPORTED_TARGET stb)

add_library(floebrawl_deps INTERFACE)
target_link_libraries(floebrawl_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::OPENAL PkgConfig::SNDFILE
  PkgConfig::TINYXML PkgConfig::FONTCONFIG PkgConfig::FREETYPE PkgConfig::STB Boost::boost)
