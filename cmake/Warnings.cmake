# Warnings apply to our own targets only (third-party headers come in as SYSTEM).
function(rigwork_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter
    -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
  if(RIGWORK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
