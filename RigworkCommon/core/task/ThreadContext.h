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

// Local-exec: every program links the engine statically. The default model's offset load is
// turned by the linker into an instruction that sets no flags, and the undefined-behaviour
// sanitizer's null check right after it then reads stale flags and reports a null store.
extern thread_local ThreadContext tls_threadContext __attribute__((tls_model("local-exec")));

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
