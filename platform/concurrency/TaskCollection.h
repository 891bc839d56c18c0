#pragma once
// Collections of tasks that one thread fills and then runs-and-waits on.
//
// Threads::Shared: tasks run on the scheduler's work-stealing workers; the waiting thread helps
// run them. Tasks must not block on events that other tasks of the scheduler set.
// Threads::Own: tasks run as a task group in the scheduler's arena for such collections (apart
// from its parallel loops), as many at once as its concurrency besides the waiting thread, which
// helps. Once a thread running one of them blocks in an event wait, the tasks no thread has started
// also go to the scheduler's own-thread pool, where a task that blocks lets the pool start another
// thread, so tasks may block on each other's events in any number.
//
// The scheduler is the one given, else the filling thread's current scheduler (the default one
// when it has none) at the first schedule of each batch.
#include <functional>
#include <memory>

namespace concurrency {

class Scheduler;

class TaskCollection {
public:
  enum class Threads { Shared, Own };

  explicit TaskCollection(Threads eThreads = Threads::Shared, Scheduler* pScheduler = nullptr);
  ~TaskCollection(); // waits for outstanding tasks
  TaskCollection(const TaskCollection&) = delete;
  TaskCollection& operator=(const TaskCollection&) = delete;

  // Starts a task. Any thread may schedule.
  void schedule(std::function<void()> fn);
  // Returns when every scheduled task has finished; rethrows the first exception of a task.
  void wait();
  // Runs fn on the calling thread (when given), then waits.
  void runAndWait(const std::function<void()>& fn = {});

  Threads getThreads() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

// A task group used by one thread at a time: run up to a few tasks, then run-and-wait.
class StructuredTaskGroup {
public:
  explicit StructuredTaskGroup(Scheduler* pScheduler = nullptr)
      : m_collection(TaskCollection::Threads::Shared, pScheduler) {}

  void run(std::function<void()> fn) { m_collection.schedule(std::move(fn)); }
  void wait() { m_collection.wait(); }
  void runAndWait(const std::function<void()>& fn = {}) { m_collection.runAndWait(fn); }

private:
  TaskCollection m_collection;
};

} // namespace concurrency
