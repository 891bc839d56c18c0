#pragma once
// Which part of the frame the calling thread is running; the physics request queues and other
// unlocked hand-overs check it.
#include <cstdint>

enum class ThreadContext : uint8_t {
  None = 0,
  Synchronized = 1,  // main thread while no frame task runs
  Physics = 2,       // a world's physics task
  PreRend = 4,
  Logic = 6,         // the game instance's logic task
  LogicSync = 7,     // the logic's synchronisation points
  Trigger = 8,       // the area-trigger task
};

ThreadContext getThreadContext();
void setThreadContext(ThreadContext eContext);

// Sets a context for a scope and restores the previous one.
class ScopedThreadContext {
public:
  explicit ScopedThreadContext(ThreadContext eContext) : m_ePrevious(getThreadContext()) {
    setThreadContext(eContext);
  }
  ~ScopedThreadContext() { setThreadContext(m_ePrevious); }
  ScopedThreadContext(const ScopedThreadContext&) = delete;
  ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

private:
  ThreadContext m_ePrevious;
};
