# Writes OUTPUT, the C++ source that defines the informational version: VERSION, "+" and the
# commit checked out in SOURCE_DIR; empty when there is no git (GIT) or no commit there. The file
# is left untouched when its text is already that, so that nothing depending on it rebuilds.
#   cmake -DSOURCE_DIR=... -DVERSION=1.0.0 -DGIT=/usr/bin/git -DOUTPUT=.../BuildStamp.cpp -P WriteBuildStamp.cmake
cmake_minimum_required(VERSION 3.25)

set(stamp "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
    set(stamp "${VERSION}+${commit}")
  endif()
endif()

set(text "// Written by the build (cmake/WriteBuildStamp.cmake) from the commit checked out.
namespace Valdrome::Routes {
extern const char* const InformationalVersionStamp;
const char* const InformationalVersionStamp = \"${stamp}\";
}  // namespace Valdrome::Routes
")
set(written "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} written)
endif()
if(NOT written STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
