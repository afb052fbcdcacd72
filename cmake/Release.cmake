# SPDX-License-Identifier: MIT
# The release's facts, each kept once: the version in project(), its date in
# CHANGELOG.md's newest heading ("## VERSION (YYYY-MM-DD)"), which the .deb's
# changelog and the manual pages' dates come from. The two must name the same
# version, and each entry be dated after the one below it (as Debian's
# changelog must), or configuring stops. Sets PRIORITY_TRACE_RELEASE_DATE.
set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "CHANGELOG.md: the newest heading \"${newest}\" is not \"## VERSION (YYYY-MM-DD)\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest entry is ${CMAKE_MATCH_1}, but project() says ${PROJECT_VERSION}: give the release one version")
endif()
set(PRIORITY_TRACE_RELEASE_DATE ${CMAKE_MATCH_2})
set(later "")
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    message(FATAL_ERROR "CHANGELOG.md: \"${heading}\" is not \"## VERSION (YYYY-MM-DD)\"")
  endif()
  if(later AND NOT CMAKE_MATCH_2 STRLESS later)
    message(FATAL_ERROR "CHANGELOG.md: ${CMAKE_MATCH_1} of ${CMAKE_MATCH_2} is not older than the entry above it (${later})")
  endif()
  set(later ${CMAKE_MATCH_2})
endforeach()
