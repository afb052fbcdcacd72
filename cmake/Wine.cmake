# SPDX-License-Identifier: MIT
# The Windows build's tests run under Wine, where it is installed (Debian:
# wine and wine32:i386), through CMake's emulator for cross-built programs.
# Sets PRIORITY_TRACE_WINE_FOUND.
find_program(PRIORITY_TRACE_WINE wine)
if(NOT PRIORITY_TRACE_WINE)
  message(STATUS "Wine not found (Debian: wine wine32:i386): the Windows tests are not registered")
  set(PRIORITY_TRACE_WINE_FOUND FALSE)
  return()
endif()
set(PRIORITY_TRACE_WINE_FOUND TRUE)
set(PRIORITY_TRACE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The prefix is made once, in the build: its first start takes seconds and
# talks on standard error.
add_custom_command(OUTPUT ${PRIORITY_TRACE_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_BINARY_DIR}/wine-run wineboot --init
  COMMENT "Making the Wine prefix for the Windows tests")
add_custom_target(wine-prefix ALL DEPENDS ${PRIORITY_TRACE_WINEPREFIX}/system.reg)
