# SPDX-License-Identifier: MIT
# What a user downloads: a .deb of the Linux build (both programs and their
# manual pages), a .zip of the Windows build (the exe and how to run it).
set(CPACK_PACKAGE_NAME priority-trace)
set(CPACK_PACKAGE_VENDOR "priority-trace")
set(CPACK_PACKAGE_CONTACT "priority-trace developers <priority-trace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Seven threads at seven priority levels, and which got the processor when")
set(CPACK_PACKAGE_DESCRIPTION
  "priority-trace runs seven busy threads at the seven Windows thread priority\nlevels, carried onto the Linux scheduler, and prints the order in which they\ngot to append to a shared run log. trace-plot draws such reports.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES docs/windows/README.txt DESTINATION .)
else()
  install(FILES docs/man/priority-trace.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(PRIORITY_TRACE_TOOLS)
    install(FILES docs/man/trace-plot.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
