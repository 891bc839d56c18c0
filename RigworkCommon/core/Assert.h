#pragma once
// The program's one assertion handler. A failed check passes its expression text, source file
// and line to the handler, breaks into an attached debugger, and execution continues.

namespace UTILS {

using AssertHandler = void (*)(const char* szExpression, const char* szFile, int iLine);

// Installs a handler and returns the one it replaced; null installs the silent handler.
AssertHandler setAssertHandler(AssertHandler handler);
AssertHandler getAssertHandler();

// Calls the installed handler, then traps into a debugger when one is attached.
void reportAssert(const char* szExpression, const char* szFile, int iLine);

// Whether a debugger was attached when this process first asked (the process status is read once
// per process).
bool isDebuggerAttached();
void breakIntoDebugger();

} // namespace UTILS

#define RW_ASSERT(expr)                                                                                      \
  do {                                                                                                       \
    if (!(expr)) ::UTILS::reportAssert(#expr, __FILE__, __LINE__);                                           \
  } while (0)

// Reports a failed check whose text is given verbatim (for example "success" or "0").
#define RW_ASSERT_TEXT(text) ::UTILS::reportAssert(text, __FILE__, __LINE__)
