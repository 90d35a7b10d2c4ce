# The informational version follows the commit at build time. In a git repository of its own, a
# small project that stamps its version as the service does is configured once, then built:
# after a first commit, after a second one (no new configure), once more with nothing changed
# (nothing may rebuild), once the folder is no checkout any more, and configured without git.
#   cmake -DVALDROME_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=Ninja -DMAKE_PROGRAM=... -DCXX=... \
#         -P VersionStampTest.cmake
cmake_minimum_required(VERSION 3.25)

find_program(GIT git)
if(NOT GIT)
  message("SKIPPED: git is not installed")
  return()
endif()

set(project ${WORK_DIR}/project)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/version_stamp/ DESTINATION ${project})
# The work folder lies in a build tree, which may lie in a checkout: git must not look above
# the project, nor read the user's own settings.
set(ENV{GIT_CEILING_DIRECTORIES} ${WORK_DIR})
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
set(ENV{GIT_CONFIG_NOSYSTEM} 1)

# Runs the command in the project folder; stops the test when it fails. Its output in `output`.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${project}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(commit message)
  run(${GIT} -c user.name=Test -c user.email=test@example.invalid commit -q --allow-empty -m ${message})
  run(${GIT} rev-parse HEAD)
  string(STRIP "${output}" head)
  set(head ${head} PARENT_SCOPE)
endfunction()

function(configure build)
  run(${CMAKE_COMMAND} -S ${project} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_CXX_COMPILER=${CXX} -DVALDROME_SOURCE_DIR=${VALDROME_SOURCE_DIR} ${ARGN})
endfunction()

# Builds, runs the program and compares what it prints; the build's output in `built`.
function(expect_version build expected)
  run(${CMAKE_COMMAND} --build ${build})
  set(built "${output}" PARENT_SCOPE)
  run(${build}/show_version)
  string(STRIP "${output}" version)
  if(NOT version STREQUAL expected)
    message(FATAL_ERROR "the build says \"${version}\", not \"${expected}\"")
  endif()
endfunction()

run(${GIT} init -q)
commit(first)
configure(${WORK_DIR}/build)
expect_version(${WORK_DIR}/build "1.2.3+${head}")

commit(second)
expect_version(${WORK_DIR}/build "1.2.3+${head}")

expect_version(${WORK_DIR}/build "1.2.3+${head}")
if(built MATCHES "Building|Linking")
  message(FATAL_ERROR "an unchanged commit rebuilt:\n${built}")
endif()

configure(${WORK_DIR}/without-git -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON)
expect_version(${WORK_DIR}/without-git "Unknown")

file(REMOVE_RECURSE ${project}/.git)
expect_version(${WORK_DIR}/build "Unknown")
