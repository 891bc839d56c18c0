# RIGWORK_SANITIZE: OFF, ON or "address" (AddressSanitizer with UndefinedBehaviorSanitizer), or
# "thread" (ThreadSanitizer; it cannot share a build with AddressSanitizer).
if(RIGWORK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(RIGWORK_SANITIZE STREQUAL "address" OR RIGWORK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
