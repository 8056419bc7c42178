# The modules' include rules, checked over every source file under src/:
# dependencies point down (runtime and screens at the top, the rules of
# races below the screens, then ui, model, sim, course, audio and render,
# then config and foundation), and the code that runs without a window
# names no GL header.
#
#   cmake -DSOURCE_DIR=<src> -P include_rules.cmake
#
# Prints every breach and fails when there is one.
cmake_minimum_required(VERSION 3.25)

# What each module may include besides itself.
set(allowed_foundation "")
set(allowed_config "foundation")
set(allowed_render "foundation;config")
set(allowed_audio "foundation;config")
set(allowed_course "foundation;config;render")
set(allowed_model "foundation;config;render;course")
set(allowed_sim "foundation;config;render;course;model")
set(allowed_ui "foundation;config;render")
set(allowed_race "foundation;config;render;course;model;sim;audio")
set(allowed_screens "foundation;config;render;course;model;sim;audio;ui;race;runtime")
set(allowed_runtime "foundation;config;render;course;model;sim;audio;ui;race;screens")
set(modules foundation config render audio course model sim ui race screens runtime)

set(breaches "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[a-z_]+" module "${file}")
  if(NOT module IN_LIST modules)
    list(APPEND breaches "${file}: not in a known module")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include [\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"([a-z_]+)/")
      set(target ${CMAKE_MATCH_1})
      if(NOT target STREQUAL module AND NOT target IN_LIST allowed_${module})
        list(APPEND breaches "${file}: ${line} (${module} may not include ${target})")
      endif()
    endif()
    # Course data, surface queries, physics, the camera's maths and the
    # model's pose run without a window: only files that draw see GL.
    if(line MATCHES "^#include <GL/" AND module MATCHES "^(course|sim|model)$")
      get_filename_component(name ${file} NAME_WE)
      if(NOT name MATCHES "(_draw|render)")
        list(APPEND breaches "${file}: ${line} (only files that draw use GL in ${module})")
      endif()
    endif()
  endforeach()
endforeach()

foreach(breach IN LISTS breaches)
  message("${breach}")
endforeach()
list(LENGTH breaches count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} include rule breaches")
endif()
list(LENGTH files checked)
message("${checked} files keep the include rules")
