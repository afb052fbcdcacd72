# SPDX-License-Identifier: MIT
# The manual pages: docs/man/NAME.1.in with the project's version filled in
# (build/man/NAME.1, which the tests read), installed compressed.
find_program(PRIORITY_TRACE_GZIP gzip)
add_custom_target(man-pages ALL)

function(priority_trace_man_page name)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in ${page} @ONLY)
  if(NOT PRIORITY_TRACE_GZIP)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    return()
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${PRIORITY_TRACE_GZIP} -9 -n -k -f ${page}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}(1)" VERBATIM)
  add_custom_target(man-page-${name} DEPENDS ${page}.gz)
  add_dependencies(man-pages man-page-${name})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
