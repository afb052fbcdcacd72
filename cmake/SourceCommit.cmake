# SPDX-License-Identifier: MIT
# Which source the build is of: the commit of the checkout it was built
# from, and whether its tracked files had changes, or "unknown" where the
# sources are no git checkout of their own or git is not at hand. Run as a
# script at every build, not once at configure time, so that a commit made
# since cmake last ran is named; the header is written only when what it
# says changes, so that nothing is compiled again for nothing (and ccache
# sees the same text).
# usage: cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P SourceCommit.cmake
# Included instead, it defines the target that runs it and
# priority_trace_identify(), which gives a program its identity.
if(CMAKE_SCRIPT_MODE_FILE)
  set(commit unknown)
  set(changed 0)
  find_program(git_program git)
  if(git_program)
    # --no-optional-locks: a build never holds the index's lock against
    # the developer's own git.
    set(git ${git_program} --no-optional-locks -C ${SOURCE_DIR})
    execute_process(COMMAND ${git} rev-parse --show-toplevel
      RESULT_VARIABLE top_status OUTPUT_VARIABLE top
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${git} rev-parse --verify --quiet HEAD
      RESULT_VARIABLE head_status OUTPUT_VARIABLE head
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no
      RESULT_VARIABLE status_status OUTPUT_VARIABLE changes ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top_status EQUAL 0 AND top)
      file(REAL_PATH "${top}" top)
    endif()
    # Only the project's own checkout: sources unpacked inside another
    # repository would name that one's commit.
    if(top_status EQUAL 0 AND top STREQUAL source AND head_status EQUAL 0 AND
        head MATCHES "^[0-9a-f]+$" AND status_status EQUAL 0)
      set(commit ${head})
      if(changes)
        set(changed 1)
      endif()
    endif()
  endif()
  set(text "// Written at each build by cmake/SourceCommit.cmake.\n"
    "#define PRIORITY_TRACE_COMMIT \"${commit}\"\n"
    "#define PRIORITY_TRACE_TREE_CHANGED ${changed}\n")
  string(JOIN "" text ${text})
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
  endif()
  return()
endif()

set(PRIORITY_TRACE_COMMIT_DIR ${PROJECT_BINARY_DIR}/source-commit)
add_custom_target(priority_trace_source_commit
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${PRIORITY_TRACE_COMMIT_DIR}/source_commit_found.h
    -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${PRIORITY_TRACE_COMMIT_DIR}/source_commit_found.h
  VERBATIM)

# The target's identity, one constant in the file that the lab finds
# there: "priority-trace-build: NAME VERSION COMMIT[+changes]".
function(priority_trace_identify target name)
  add_library(${target}_identity OBJECT
    ${PROJECT_SOURCE_DIR}/src/identity/program_identity.cpp)
  target_include_directories(${target}_identity PRIVATE ${PRIORITY_TRACE_COMMIT_DIR})
  target_compile_definitions(${target}_identity PRIVATE
    PRIORITY_TRACE_PROGRAM="${name}" PRIORITY_TRACE_VERSION="${PROJECT_VERSION}")
  add_dependencies(${target}_identity priority_trace_source_commit)
  priority_trace_warnings(${target}_identity)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_identity>)
endfunction()
