# SPDX-License-Identifier: MIT
# Writes CHANGELOG.md (IN) in Debian's changelog format (OUT): a "## VERSION
# (YYYY-MM-DD)" heading opens an entry, "- " opens an item, indented lines go
# on with it.
# usage: cmake -DIN=CHANGELOG.md -DOUT=changelog -DMAINTAINER="Name <mail>" -P DebianChangelog.cmake
file(STRINGS ${IN} lines)
set(text "")
set(open FALSE)
macro(close_entry)
  if(open)
    string(APPEND text "\n -- ${MAINTAINER}  ${date}\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)")
    close_entry()
    if(open)
      string(APPEND text "\n")
    endif()
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
      OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "priority-trace (${version}) unstable; urgency=medium\n\n")
    set(open TRUE)
  elseif(open AND line MATCHES "^- (.*)")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(open AND line MATCHES "^  +(.*)")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
file(WRITE ${OUT} "${text}")
