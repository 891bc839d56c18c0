#include "core/ThreadContext.h"

namespace {
thread_local ThreadContext tls_threadContext = ThreadContext::Synchronized;
}

ThreadContext getThreadContext() { return tls_threadContext; }
void setThreadContext(ThreadContext eContext) { tls_threadContext = eContext; }
