# Every file under src/ includes only its own area and the areas below it:
#   platform, resources   Boost and the standard library
#   contracts             on platform
#   config, logging       on those below
#   cache                 on those below and on config, whose file-source settings it is built from
#   access, endpoints     on those below; neither on the other
#   host                  on everything
# Run with -DSOURCE_DIR=<the repository>; fails with the list of includes that reach upward.
cmake_minimum_required(VERSION 3.25)
set(rank_platform 0)
set(rank_resources 0)
set(rank_contracts 1)
set(rank_config 2)
set(rank_logging 2)
set(rank_cache 3)
set(rank_access 4)
set(rank_endpoints 4)
set(rank_host 5)

# Includes that a change under way removes: the HTTP host names its workers itself.
set(pending
  "platform/http/HttpHost.cpp -> logging/ThreadExtension.hpp")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp)
set(violations "")
set(checked 0)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" area ${source})
  if(NOT DEFINED rank_${area})
    list(APPEND violations "${source}: the area ${area} has no place in the layers")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" target "${included}")
    math(EXPR checked "${checked} + 1")
    if(target STREQUAL area)
      continue()
    endif()
    if(DEFINED rank_${target} AND rank_${target} LESS rank_${area})
      continue()
    endif()
    if(NOT ("${source} -> ${included}" IN_LIST pending))
      list(APPEND violations "${source} includes ${included}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that do not go downward:\n  ${text}")
endif()
message(STATUS "${checked} includes checked; each stays in its area or goes downward")
