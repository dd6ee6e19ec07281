# Run by cmake --install: the links in bin/ and the desktop entries, which name the
# programs and the icon by their absolute installed paths (the prefix is known only now).
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_prefix "${CMAKE_INSTALL_PREFIX}")

file(MAKE_DIRECTORY "${_root}/bin" "${_root}/share/applications")
foreach(_program floebrawl floebrawl-launcher)
  file(REMOVE "${_root}/bin/${_program}")
  file(CREATE_LINK "../lib/floebrawl/${_program}" "${_root}/bin/${_program}" SYMBOLIC)
  message(STATUS "Installing: ${_root}/bin/${_program}")
endforeach()

# An Exec argument in double quotes, with the characters the desktop entry rules escape.
function(_quoted out path)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(REPLACE "`" "\\`" path "${path}")
  string(REPLACE "$" "\\$" path "${path}")
  # The entry's own escaping of backslashes comes on top of the quoting rules.
  string(REPLACE "\\" "\\\\" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()

_quoted(_launcher "${_prefix}/bin/floebrawl-launcher")
_quoted(_game "${_prefix}/bin/floebrawl")
set(_icon "${_prefix}/share/icons/hicolor/256x256/apps/floebrawl.png")

# The launcher is the entry a player clicks; the game's own starts it with the saved settings.
file(WRITE "${_root}/share/applications/floebrawl-launcher.desktop"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Floebrawl\n"
  "GenericName=Party game\n"
  "Comment=Choose the screen and everyone's controls, then play Floebrawl\n"
  "Exec=${_launcher}\n"
  "Icon=${_icon}\n"
  "Terminal=false\n"
  "Categories=Game;ActionGame;\n")
file(WRITE "${_root}/share/applications/floebrawl.desktop"
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Floebrawl (play now)\n"
  "GenericName=Party game\n"
  "Comment=Start Floebrawl at once with the saved settings\n"
  "Exec=${_game}\n"
  "Icon=${_icon}\n"
  "Terminal=false\n"
  "Categories=Game;ActionGame;\n")
message(STATUS "Installing: ${_root}/share/applications/floebrawl-launcher.desktop")
message(STATUS "Installing: ${_root}/share/applications/floebrawl.desktop")
