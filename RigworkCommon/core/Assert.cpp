#include "core/Assert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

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

} // namespace

bool isDebuggerAttached() {
  // Asked once: assertions in a loop must not each open and read a file.
  static const bool s_bAttached = readDebuggerAttached();
  return s_bAttached;
}

void breakIntoDebugger() { std::raise(SIGTRAP); }

} // namespace UTILS
