# RIGWORK_SANITIZE: OFF, ON or "address" (AddressSanitizer with UndefinedBehaviorSanitizer), or
# "thread" (ThreadSanitizer; it cannot share a build with AddressSanitizer).
if(RIGWORK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The packaged work-stealing runtime is not instrumented: the sanitizer would see none of its
  # hand-offs. The concurrency layer runs on std::thread instead (RIGWORK_OWN_THREADS, set on that
  # library alone so that no other object changes).
  set(RIGWORK_OWN_THREADS ON)
elseif(RIGWORK_SANITIZE STREQUAL "address" OR RIGWORK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Mesa's software rasteriser unloads its driver when the last display closes, before the leak
  # check at exit: what the driver made once and keeps in its own globals is then reported as
  # leaked, from frames of no module. The tests keep the driver loaded to the end, so that its
  # globals are still seen (the sanitizer's runtime has to come first of what is preloaded).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _asanRuntime
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(RIGWORK_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
  if(IS_ABSOLUTE "${_asanRuntime}" AND EXISTS "${_asanRuntime}" AND RIGWORK_GL_DRIVER)
    set(RIGWORK_TEST_PRELOAD "LD_PRELOAD=${_asanRuntime}:${RIGWORK_GL_DRIVER}")
  endif()
endif()
