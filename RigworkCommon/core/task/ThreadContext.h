#pragma once
// The role of the calling thread in the frame, set by the main loop and by each task for the
// duration of its run (and restored afterwards). Immediate script calls check it.

enum class ThreadContext : int {
  None = 0,
  Synchronized = 1, // main thread outside the frame's tasks
  Physics = 2,      // a world's physics task
  Audio = 3,        // the audio task
  PreRend = 4,      // main thread during the state's frame update
  Render = 5,       // main thread from the game task's start through present
  Logic = 6,        // the game instance's task
  LogicSync = 7,    // the logic's synchronisation points
  Trigger = 8,      // the area trigger task
};

extern thread_local ThreadContext tls_threadContext;

// Sets the calling thread's context for a scope and restores the previous one.
class ThreadContextScope {
public:
  explicit ThreadContextScope(ThreadContext eContext) : m_ePrevious(tls_threadContext) {
    tls_threadContext = eContext;
  }
  ~ThreadContextScope() { tls_threadContext = m_ePrevious; }
  ThreadContextScope(const ThreadContextScope&) = delete;
  ThreadContextScope& operator=(const ThreadContextScope&) = delete;

private:
  ThreadContext m_ePrevious;
};
