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
endif()
