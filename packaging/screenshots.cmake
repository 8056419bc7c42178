# Makes the package's screenshots: one race of the race bench drawn at
# 1280x720, two of its shots turned into PNG files.
#   cmake -DBENCH=... -DTO_PNG=... -DDATA=... -DOUT=DIR -P screenshots.cmake
set(course first_tracks)
set(work ${OUT}/shots)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(
  COMMAND ${BENCH} --data ${DATA} --course ${course} --conditions sunny --draw 1280x720 --shots ${work}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the race bench could not draw the screenshots (${result}): ${errors}\n"
    "It needs a display or Xvfb; configure with -DGLISSORA_SCREENSHOTS=OFF to leave them out.")
endif()
# On the ice, then on the snow with the herring line ahead.
foreach(pair "012.0;race_ice" "020.0;race_snow")
  list(GET pair 0 time)
  list(GET pair 1 name)
  execute_process(COMMAND ${TO_PNG} ${work}/${course}_sunny_${time}.ppm ${OUT}/${name}.png RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "no screenshot ${name}.png from ${work}/${course}_sunny_${time}.ppm")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
