#pragma once
// Internal to the concurrency layer: what a Scheduler holds. Only this layer's sources include it.
#include "platform/concurrency/Scheduler.h"
#include "platform/concurrency/internal/Backend.h"
#include "platform/concurrency/internal/WorkerPool.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace concurrency {

struct Scheduler::Impl {
  Impl(Scheduler* pOwner, const SchedulerPolicy& policy);

  Scheduler* m_pOwner;
  SchedulerPolicy m_policy;
  unsigned m_uConcurrency;
  std::atomic<unsigned> m_uRefs{1};
  internal::Arena m_arena;
  // Tasks of own-thread collections start here, apart from the parallel loops' arena, so that one
  // blocked in a wait never holds a slot a loop needs; initialised on first use.
  internal::Arena m_ownArena;
  internal::WorkerPool m_lightTasks;
  // Where the tasks of own-thread collections go when a thread running one of them blocks.
  internal::WorkerPool m_ownThreads;
  std::mutex m_eventsMutex;
  std::vector<Event*> m_vecShutdownEvents;

  // Finishes queued work, stops the threads, deletes the scheduler, then sets its events.
  void finishShutdown();
};

namespace internal {
// Makes a scheduler the calling thread's current one for a scope.
class CurrentScope {
public:
  explicit CurrentScope(Scheduler* pScheduler);
  ~CurrentScope();
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

private:
  Scheduler* m_pPrevious;
};
} // namespace internal

} // namespace concurrency
