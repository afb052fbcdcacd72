# SPDX-License-Identifier: MIT
# What a user downloads: a .deb of the Linux build (the programs, their
# manual pages, the copyright and changelog), a .zip of the Windows build (the
# exe and how to run it).
# Packing takes what the build made and builds nothing: the package checks
# run beside the other tests, and a build of the programs under them would
# take the programs from their feet.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_PACKAGE_NAME priority-trace)
set(CPACK_PACKAGE_VENDOR "the priority-trace authors")
set(CPACK_PACKAGE_CONTACT "${PRIORITY_TRACE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "threads at the seven Windows priority levels, and who got the processor")
set(CPACK_PACKAGE_DESCRIPTION
  "priority-trace runs seven busy threads, one at each of the seven Windows\n thread priority levels carried onto the Linux scheduler, and prints the\n order in which they got to append to a shared run log, a tally per thread\n and the process's priority class. priority-levels shows what each level\n becomes for a process and the share its weight gives it; trace-plot draws\n reports as a picture, or gives their figures as text; priority-lab runs\n the program many times under many set-ups, beside the model.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES docs/windows/README.txt LICENSE DESTINATION .)
else()
  include(cmake/ManPages.cmake)
  priority_trace_man_page(priority-trace)
  if(PRIORITY_TRACE_TOOLS)
    priority_trace_man_page(priority-levels)
    priority_trace_man_page(trace-plot)
  endif()
  if(TARGET priority-lab)
    priority_trace_man_page(priority-lab)
  endif()

  # Debian's place for the licence, in its machine-readable format, and the
  # changelog, made from CHANGELOG.md in Debian's format.
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/priority-trace)
  configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc})
  set(changelog ${PROJECT_BINARY_DIR}/changelog)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${changelog}
      "-DMAINTAINER=${PRIORITY_TRACE_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    COMMAND ${PRIORITY_TRACE_GZIP} -9 -n -f ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    COMMENT "Making the Debian changelog" VERBATIM)
  add_custom_target(debian-changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${doc})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
