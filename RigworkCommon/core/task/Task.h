#pragma once
// Work units of the task manager, and the handle of a submission that outlives a frame.
#include "platform/concurrency/Event.h"

#include <atomic>

class Task {
public:
  virtual ~Task() = default;
  // The task's body; fFrameTime is the frame time in seconds (0 for background submissions).
  virtual void run(float fFrameTime) = 0;
};

// The state of one background submission, embedded in the task's owner. A new handle is done
// and its event is set; owners wait on the event for the previous run before submitting again.
struct TaskHandle {
  explicit TaskHandle(Task* pTask = nullptr) : m_pTask(pTask) {}
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

  bool isDone() const { return m_bIsDone.load(); }
  // Waits for the submission to finish: 0 when it has, concurrency::kWaitTimeout on time-out.
  size_t wait(unsigned uTimeoutMs = concurrency::kInfinite) { return m_event.wait(uTimeoutMs); }

  Task* m_pTask;
  std::atomic<bool> m_bIsDone{true};
  concurrency::Event m_event{concurrency::Event::Reset::Manual, true};
};
