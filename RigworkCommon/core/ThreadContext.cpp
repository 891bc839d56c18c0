/*
 * Gives each thread its own context, starting at None.
 */
#include "core/ThreadContext.h"

thread_local ThreadContext tls_threadContext = ThreadContext::None;
