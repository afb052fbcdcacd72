# SPDX-License-Identifier: MIT
# The Windows build's tests: GoogleTest from Debian's sources, built with the
# same cross compiler, and the program run on the real API under Wine.
if(NOT CMAKE_CROSSCOMPILING)
  message(STATUS "Not cross-compiled: the Windows tests run only under Wine")
  return()
endif()
include(${PROJECT_SOURCE_DIR}/cmake/Wine.cmake)
if(NOT PRIORITY_TRACE_WINE_FOUND)
  return()
endif()

# What a Windows user downloads, unpacked and run.
add_test(NAME package.zip
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/zip-installs.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package.zip PROPERTIES TIMEOUT 300)

if(NOT EXISTS ${PRIORITY_TRACE_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "GoogleTest sources not found (Debian: libgtest-dev): the Windows tests are not registered")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PRIORITY_TRACE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The program's own objects in an image whose every thread reserves 768 MiB
# of stack: the real system cannot make its workers beside the main thread.
add_executable(priority-trace-huge-stacks ${PRIORITY_TRACE_PROGRAM_OBJECTS})
target_link_libraries(priority-trace-huge-stacks PRIVATE
  priority_trace_tables priority_trace_platform)
target_link_options(priority-trace-huge-stacks PRIVATE -Wl,--stack,0x30000000)

add_executable(windows_tests
  app/program_test.cpp
  app/lost_output_test.cpp
  app/creation_failure_test.cpp
  app/windows_classes_test.cpp
  platform/contract_test.cpp
  support/subprocess_windows.cpp)
target_include_directories(windows_tests PRIVATE support)
target_link_libraries(windows_tests PRIVATE gtest_main priority_trace_report_parser)
target_link_options(windows_tests PRIVATE -static)
target_compile_definitions(windows_tests PRIVATE
  PRIORITY_TRACE_PROGRAM="$<TARGET_FILE:priority-trace>"
  PRIORITY_TRACE_HUGE_STACKS_PROGRAM="$<TARGET_FILE:priority-trace-huge-stacks>")
if(TARGET priority-levels)
  target_compile_definitions(windows_tests PRIVATE
    PRIORITY_LEVELS_PROGRAM="$<TARGET_FILE:priority-levels>")
  add_dependencies(windows_tests priority-levels)
endif()
priority_trace_warnings(windows_tests)
add_dependencies(windows_tests priority-trace priority-trace-huge-stacks wine-prefix)
gtest_discover_tests(windows_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
