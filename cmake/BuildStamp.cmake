# valdrome_add_build_stamp(TARGET): compiles into TARGET the informational version (the project
# version, "+" and the commit checked out in the project's source folder), written as each build
# starts rather than at configure time, so that a build after a new commit names that commit.
# The written source changes only with the commit: an unchanged one rebuilds nothing.
find_package(Git QUIET)
set(VALDROME_BUILD_STAMP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake)

function(valdrome_add_build_stamp target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/BuildStamp.cpp)
  add_custom_target(${target}_build_stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -DGIT=${GIT_EXECUTABLE} -DOUTPUT=${stamp} -P ${VALDROME_BUILD_STAMP_SCRIPT}
    BYPRODUCTS ${stamp}
    COMMENT "Stamping the commit into the version"
    VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
  add_dependencies(${target} ${target}_build_stamp)
endfunction()
