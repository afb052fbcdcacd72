# SPDX-License-Identifier: MIT
function(priority_trace_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PRIORITY_TRACE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
