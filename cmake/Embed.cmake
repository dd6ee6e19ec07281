# Embed.cmake -- turns files of the source tree into C++ headers under generated/ at build
# time, so that built-in content (the engine's default effect) is compiled into the binaries.
#
#   floebrawl_embed(<target> <file>...)   engine/effects/x.fx -> generated/engine/effects/x.h with
#                                         kEmbedded_x (NUL-terminated bytes) and kEmbedded_xSize
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  get_filename_component(source_name "${EMBED_INPUT}" NAME)
  file(WRITE "${EMBED_OUTPUT}.tmp"
    "// ${EMBED_NAME}.h -- generated at build time from ${source_name}; do not edit.\n"
    "#pragma once\n#include <cstddef>\n"
    "inline constexpr unsigned char kEmbedded_${EMBED_NAME}[] = {\n${bytes}0};\n"
    "inline constexpr size_t kEmbedded_${EMBED_NAME}Size = ${size};\n")
  file(RENAME "${EMBED_OUTPUT}.tmp" "${EMBED_OUTPUT}")
  return()
endif()

set(FLOEBRAWL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(floebrawl_embed target)
  set(outputs)
  foreach(input ${ARGN})
    get_filename_component(name ${input} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${input})
    get_filename_component(reldir ${rel} DIRECTORY)
    set(output ${CMAKE_BINARY_DIR}/generated/${reldir}/${name}.h)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/${reldir}
      COMMAND ${CMAKE_COMMAND} -DEMBED_INPUT=${input} -DEMBED_OUTPUT=${output} -DEMBED_NAME=${name}
              -P ${FLOEBRAWL_EMBED_SCRIPT}
      DEPENDS ${input} ${FLOEBRAWL_EMBED_SCRIPT}
      COMMENT "Embedding ${rel}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  if(outputs)
    add_custom_target(${target}_embedded DEPENDS ${outputs})
    add_dependencies(${target} ${target}_embedded)
  endif()
endfunction()
