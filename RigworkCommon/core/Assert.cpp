#include "core/Assert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace UTILS {
namespace {

void silentHandler(const char*, const char*, int) {}

std::atomic<AssertHandler> s_assertHandler{&silentHandler};

} // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
  return s_assertHandler.exchange(handler ? handler : &silentHandler);
}

AssertHandler getAssertHandler() { return s_assertHandler.load(); }

void reportAssert(const char* szExpression, const char* szFile, int iLine) {
  s_assertHandler.load()(szExpression, szFile, iLine);
  if (isDebuggerAttached()) breakIntoDebugger();
}

namespace {

bool readDebuggerAttached() {
  // A tracer shows up as a non-zero TracerPid in the process status.
  FILE* pFile = std::fopen("/proc/self/status", "r");
  if (!pFile) return false;
  char line[256];
  bool bAttached = false;
  while (std::fgets(line, sizeof(line), pFile)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      bAttached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(pFile);
  return bAttached;
}

// -1 until asked. A forked child asks again: it may be traced where its parent was not.
std::atomic<int> s_iDebuggerAttached{-1};

void forgetDebuggerAttached() { s_iDebuggerAttached.store(-1, std::memory_order_relaxed); }

} // namespace

bool isDebuggerAttached() {
  // Asked once per process: assertions in a loop must not each open and read a file.
  int iAttached = s_iDebuggerAttached.load(std::memory_order_relaxed);
  if (iAttached < 0) {
    static const bool s_bForkHook = pthread_atfork(nullptr, nullptr, &forgetDebuggerAttached) == 0;
    (void)s_bForkHook;
    iAttached = readDebuggerAttached() ? 1 : 0;
    s_iDebuggerAttached.store(iAttached, std::memory_order_relaxed);
  }
  return iAttached != 0;
}

void breakIntoDebugger() { std::raise(SIGTRAP); }

} // namespace UTILS
