# Portrait.cmake -- draws one character's portrait.tga with the engine itself (mxinspect
# render, offscreen on the software rasteriser, so the same sources give the same bytes),
# from the installed game folder as the game would load the model. Where no offscreen
# graphics can be had, meshgen's own preview picture stands in, with a warning.
#
#   cmake -DMXINSPECT=... -DGAME_DIR=... -DFOLDER=... -DOUT=... -DFALLBACK=... -P Portrait.cmake
foreach(var MXINSPECT GAME_DIR FOLDER OUT FALLBACK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Portrait.cmake: ${var} is not set")
  endif()
endforeach()

# The character seen from in front and a little above, turned slightly, on a clear ground.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0
          ${MXINSPECT} render players/${FOLDER}/model.mfm --game ${GAME_DIR} --out ${OUT}
          --size 256 256 --pitch 18 --yaw 200 --zoom 1.12 --background 00000000 --supersample 2
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "mxinspect[^\n]*" why "${err}")
  message(WARNING "Portrait of ${FOLDER}: the engine could not draw it (${why}); using meshgen's preview")
  file(COPY_FILE ${FALLBACK} ${OUT})
endif()
