#pragma once
// Schedulers of the concurrency layer. A scheduler owns
//  - a work-stealing arena for parallel loops, invokes, task groups and shared task collections,
//    sized by its maximum concurrency;
//  - a pool of light-task threads (minimum..maximum concurrency, plus one spare thread for every
//    thread that announced oversubscription while it blocks);
//  - a second arena and threads of their own for tasks of collections created with
//    TaskCollection::Threads::Own,
//    which may block on each other's events.
// Schedulers are reference counted: create() hands out one reference, attach() adds one for the
// attached thread, release() and CurrentScheduler::detach() drop one. When the last reference
// goes the scheduler finishes its queued work, stops its threads and sets its shutdown events.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace concurrency {

class Event;

// The processor count could not be found out.
class UnsupportedOs : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Number of hardware threads of this machine (at least 1). Throws UnsupportedOs when unknown.
unsigned getProcessorCount();

// BelowNormal: background work that must leave the frame's threads their share of the cores.
enum class ThreadPriority : int {
  RuntimeDefault = -100,
  BelowNormal = -1,
  Normal = 0,
  AboveNormal = 1,
  Highest = 2
};

enum class SchedulingProtocol {
  ScheduleGroupLocality, // parallel work stays near the thread that made it (frame work)
  ForwardProgress,       // light tasks run in submission order (background work)
};

struct SchedulerPolicy {
  unsigned uMinConcurrency = 1;
  unsigned uMaxConcurrency = 0; // 0: the processor count
  ThreadPriority ePriority = ThreadPriority::RuntimeDefault;
  SchedulingProtocol eProtocol = SchedulingProtocol::ScheduleGroupLocality;
};

using TaskProc = void (*)(void*);

class Scheduler {
public:
  static Scheduler* create(const SchedulerPolicy& policy);

  // The scheduler of threads that have none: created on first use, lives for the process.
  static Scheduler* getDefault();

  unsigned reference();
  // Drops a reference; at zero the scheduler shuts down (asynchronously when called from one of
  // its own threads). Returns the remaining count.
  unsigned release();

  // Makes this the calling thread's current scheduler (and takes a reference) until detach.
  void attach();

  // Set (once) after the scheduler has shut down; the event must outlive the scheduler.
  void registerShutdownEvent(Event* pEvent);

  // A light task: runs once on one of the light-task threads, in submission order.
  void scheduleTask(TaskProc pfnProc, void* pData);
  void scheduleTask(std::function<void()> fn);

  const SchedulerPolicy& getPolicy() const;
  // Threads that run this scheduler's parallel work (the arena's concurrency).
  unsigned getNumberOfVirtualProcessors() const;

  struct Impl;
  Impl& impl() { return *m_pImpl; }

private:
  explicit Scheduler(const SchedulerPolicy& policy);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  friend struct Impl;

  std::unique_ptr<Impl> m_pImpl;
};

namespace CurrentScheduler {
// The scheduler of the calling thread: the one it attached to, or the one whose task it runs;
// null when it has none.
Scheduler* get();
// get(), or the default scheduler when the thread has none.
Scheduler* getOrDefault();
// Detaches the calling thread from the scheduler it attached to last; false when none.
bool detach();
void scheduleTask(TaskProc pfnProc, void* pData);
void scheduleTask(std::function<void()> fn);
} // namespace CurrentScheduler

// Announces that the calling thread is about to block (true) or has stopped blocking (false).
// On a light-task thread the scheduler may run one more light task meanwhile. Calls nest.
void oversubscribe(bool bBegin);

// RAII form of oversubscribe.
class OversubscribeScope {
public:
  OversubscribeScope() { oversubscribe(true); }
  ~OversubscribeScope() { oversubscribe(false); }
  OversubscribeScope(const OversubscribeScope&) = delete;
  OversubscribeScope& operator=(const OversubscribeScope&) = delete;
};

} // namespace concurrency
