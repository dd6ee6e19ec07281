# cmake --install build --prefix DIR: the game folder goes to DIR/lib/floebrawl as it is
# in the build (programs and content together), with a marker that tells the programs they
# are installed (game/CGameFolders.h); DIR/bin gets links to both programs, and
# DIR/share the desktop entries and the icon.
set(FLOEBRAWL_INSTALL_DIR lib/floebrawl)

# The content lives in folders and the programs have no extension: a loose file at the top
# (Settings.xml, the logs, screenshots or results of a run) is what running from the build
# folder left there, and belongs to that developer, not to the install.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" _game_dir_regex "${FLOEBRAWL_GAME_DIR}")
install(DIRECTORY ${FLOEBRAWL_GAME_DIR}/ DESTINATION ${FLOEBRAWL_INSTALL_DIR} USE_SOURCE_PERMISSIONS
  REGEX "^${_game_dir_regex}/[^/]*\\.[^/]*$" EXCLUDE)

set(FLOEBRAWL_MARKER ${CMAKE_BINARY_DIR}/generated/floebrawl-installed.txt)
file(WRITE ${FLOEBRAWL_MARKER}
  "This folder is an installed Floebrawl. Its programs read their content here and keep\n"
  "Settings.xml in ~/.config/floebrawl and their logs in ~/.local/state/floebrawl\n"
  "(or where XDG_CONFIG_HOME and XDG_STATE_HOME say).\n")
install(FILES ${FLOEBRAWL_MARKER} DESTINATION ${FLOEBRAWL_INSTALL_DIR})

if(DEFINED FLOEBRAWL_ICON_DIR)
  foreach(size 48 64 128 256)
    install(FILES ${FLOEBRAWL_ICON_DIR}/floebrawl-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME floebrawl.png)
  endforeach()
endif()

install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktop.cmake)
