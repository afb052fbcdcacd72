# SPDX-License-Identifier: MIT
# The release's facts, each kept once: the version in project(), its date in
# CHANGELOG.md's newest heading ("## VERSION (YYYY-MM-DD)", or with " HH:MM"
# in UTC where two releases share a day), which the .deb's changelog and the
# manual pages' dates come from. The two must name the same version, and each
# entry be dated after the one below it (as Debian's changelog must), or
# configuring stops. Sets PRIORITY_TRACE_RELEASE_DATE.
# Also a script, for the test of these checks:
# usage: cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P Release.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  set(changelog ${CHANGELOG})
  set(version ${VERSION})
else()
  set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(version ${PROJECT_VERSION})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
endif()
file(STRINGS ${changelog} headings REGEX "^## ")
if(NOT headings)
  message(FATAL_ERROR "${changelog}: no entry (\"## VERSION (YYYY-MM-DD)\")")
endif()
set(later "")
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])( [0-2][0-9]:[0-5][0-9])?\\)$")
    message(FATAL_ERROR "${changelog}: \"${heading}\" is not \"## VERSION (YYYY-MM-DD)\"")
  endif()
  if(NOT later)
    if(NOT CMAKE_MATCH_1 STREQUAL version)
      message(FATAL_ERROR "${changelog}: the newest entry is ${CMAKE_MATCH_1}, but project() says ${version}: give the release one version")
    endif()
    set(PRIORITY_TRACE_RELEASE_DATE ${CMAKE_MATCH_2})
  endif()
  set(moment "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  if(NOT CMAKE_MATCH_3)
    set(moment "${CMAKE_MATCH_2} 00:00")
  endif()
  if(later AND NOT moment STRLESS later)
    message(FATAL_ERROR "${changelog}: ${CMAKE_MATCH_1} of ${moment} is not older than the entry above it (${later})")
  endif()
  set(later ${moment})
endforeach()
