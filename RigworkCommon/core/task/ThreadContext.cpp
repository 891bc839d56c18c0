/*
 * Gives each thread its own role variable, starting as None.
 */
#include "core/task/ThreadContext.h"

thread_local ThreadContext tls_threadContext __attribute__((tls_model("local-exec"))) = ThreadContext::None;
