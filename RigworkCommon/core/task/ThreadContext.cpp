#include "core/task/ThreadContext.h"

thread_local ThreadContext tls_threadContext = ThreadContext::None;
