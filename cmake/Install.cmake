# cmake --install build --prefix DIR: the game folder goes to DIR/lib/floebrawl as it is
# in the build (programs and content together), with a marker that tells the programs they
# are installed (game/CGameFolders.h); DIR/bin gets links to both programs, and
# DIR/share the desktop entries and the icon.
set(FLOEBRAWL_INSTALL_DIR lib/floebrawl)

install(DIRECTORY ${FLOEBRAWL_GAME_DIR}/ DESTINATION ${FLOEBRAWL_INSTALL_DIR} USE_SOURCE_PERMISSIONS
  # What running from the build folder leaves there belongs to that developer, not the install.
  PATTERN "Settings.xml" EXCLUDE
  PATTERN "Settings.xml.*.tmp" EXCLUDE
  PATTERN "mx*.txt" EXCLUDE)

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
