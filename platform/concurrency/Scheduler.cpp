#include "platform/concurrency/Scheduler.h"

#include "platform/concurrency/Event.h"
#include "platform/concurrency/internal/SchedulerImpl.h"

#if !defined(RIGWORK_OWN_THREADS)
#include <oneapi/tbb/global_control.h>
#endif

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace concurrency {

namespace {

thread_local Scheduler* t_pCurrent = nullptr;
thread_local std::vector<Scheduler*> t_vecAttached; // previous current scheduler per attach

#if defined(RIGWORK_OWN_THREADS)
// Every arena of the std::thread backend has threads of its own: there is no shared limit.
class WorkerLimit {
public:
  void add(int) {}
};
#else
// The runtime's default worker limit is the hardware concurrency. Schedulers together may ask
// for more (two threads on one processor, background schedulers beside the frame scheduler),
// so the limit follows the sum of the live arenas.
class WorkerLimit {
public:
  void add(int iWorkers) {
    std::lock_guard lock(m_mutex);
    m_iWorkers += iWorkers;
    const size_t uWanted = std::max<size_t>(m_uDefault, size_t(std::max(0, m_iWorkers)) + 1);
    if (!m_pControl || uWanted != m_uCurrent) {
      // A lower limit of an older control would win, so the old one goes first.
      m_pControl.reset();
      m_pControl =
          std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, uWanted);
      m_uCurrent = uWanted;
    }
  }

private:
  std::mutex m_mutex;
  int m_iWorkers = 0;
  size_t m_uDefault = size_t(std::max(1, internal::defaultConcurrency()));
  size_t m_uCurrent = 0;
  std::unique_ptr<tbb::global_control> m_pControl;
};
#endif

WorkerLimit& workerLimit() {
  static WorkerLimit* s_pLimit = new WorkerLimit(); // outlives every scheduler
  return *s_pLimit;
}

unsigned resolveConcurrency(const SchedulerPolicy& policy) {
  unsigned uMax = policy.uMaxConcurrency ? policy.uMaxConcurrency : getProcessorCount();
  return std::max(1u, std::max(uMax, policy.uMinConcurrency));
}

internal::Arena::priority arenaPriority(ThreadPriority ePriority) {
  switch (ePriority) {
  case ThreadPriority::Highest:
  case ThreadPriority::AboveNormal:
    return internal::Arena::priority::high;
  default:
    return internal::Arena::priority::normal;
  }
}

// Raising a thread's priority needs privileges on this platform; without them the thread keeps
// the default, which changes timing only. Lowering is always allowed: below normal is five nice
// steps under the thread it started from, so a game started with nice stays below it too.
void applyThreadPriority(ThreadPriority ePriority) {
  if (ePriority == ThreadPriority::RuntimeDefault || ePriority == ThreadPriority::Normal) return;
  if (ePriority == ThreadPriority::BelowNormal) {
    errno = 0;
    const int iNice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(iNice + 5, 19)); // the calling thread on Linux
    return;
  }
  const int iNice = ePriority == ThreadPriority::Highest ? -10 : -5;
  setpriority(PRIO_PROCESS, 0, iNice); // applies to the calling thread on Linux
}

} // namespace

unsigned getProcessorCount() {
  const int iCount = internal::defaultConcurrency();
  if (iCount > 0) return unsigned(iCount);
  const unsigned uHardware = std::thread::hardware_concurrency();
  if (uHardware > 0) return uHardware;
  const long lOnline = sysconf(_SC_NPROCESSORS_ONLN);
  if (lOnline > 0) return unsigned(lOnline);
  throw UnsupportedOs("the processor count of this system is unknown");
}

Scheduler::Impl::Impl(Scheduler* pOwner, const SchedulerPolicy& policy)
    : m_pOwner(pOwner), m_policy(policy), m_uConcurrency(resolveConcurrency(policy)),
      // One slot is kept for an external thread: the attached main thread, or whichever light-task
      // or own thread starts a parallel loop.
      m_arena(int(m_uConcurrency), 1, arenaPriority(policy.ePriority)),
      // As many workers as the concurrency, beside the collection's waiting thread.
      m_ownArena(int(m_uConcurrency) + 1, 1, arenaPriority(policy.ePriority)),
      m_lightTasks(std::min(policy.uMinConcurrency, m_uConcurrency), m_uConcurrency,
                   [pOwner, ePriority = policy.ePriority] {
                     t_pCurrent = pOwner;
                     applyThreadPriority(ePriority);
                   }),
      // As many own threads as processors, and one more for each that blocks in a wait.
      m_ownThreads(0, m_uConcurrency, [pOwner] { t_pCurrent = pOwner; }) {}

Scheduler::Scheduler(const SchedulerPolicy& policy) : m_pImpl(std::make_unique<Impl>(this, policy)) {
  workerLimit().add(int(m_pImpl->m_uConcurrency) - 1);
  m_pImpl->m_arena.initialize();
}

Scheduler::~Scheduler() = default;

Scheduler* Scheduler::create(const SchedulerPolicy& policy) { return new Scheduler(policy); }

Scheduler* Scheduler::getDefault() {
  // Never released: threads without a scheduler of their own may use it until the process ends.
  static Scheduler* s_pDefault = [] {
    SchedulerPolicy policy;
    policy.uMinConcurrency = 0;
    return new Scheduler(policy);
  }();
  return s_pDefault;
}

unsigned Scheduler::reference() { return ++m_pImpl->m_uRefs; }

unsigned Scheduler::release() {
  const unsigned uLeft = --m_pImpl->m_uRefs;
  if (uLeft != 0) return uLeft;
  Impl* pImpl = m_pImpl.get();
  const bool bOwnThread =
      pImpl->m_lightTasks.isPoolThread() || pImpl->m_ownThreads.isPoolThread() || t_pCurrent == this;
  if (bOwnThread) {
    // A thread cannot join itself or leave an arena it is inside: finish from a thread of its own.
    std::thread([pImpl] { pImpl->finishShutdown(); }).detach();
  } else {
    pImpl->finishShutdown();
  }
  return 0;
}

void Scheduler::Impl::finishShutdown() {
  m_lightTasks.stop();
  m_ownThreads.stop();
  m_ownArena.terminate();
  m_arena.terminate();
  workerLimit().add(-(int(m_uConcurrency) - 1));
  std::vector<Event*> vecEvents;
  {
    std::lock_guard lock(m_eventsMutex);
    vecEvents.swap(m_vecShutdownEvents);
  }
  delete m_pOwner; // destroys this Impl too
  for (Event* pEvent : vecEvents)
    pEvent->set();
}

void Scheduler::attach() {
  reference();
  t_vecAttached.push_back(t_pCurrent);
  t_pCurrent = this;
}

void Scheduler::registerShutdownEvent(Event* pEvent) {
  std::lock_guard lock(m_pImpl->m_eventsMutex);
  m_pImpl->m_vecShutdownEvents.push_back(pEvent);
}

void Scheduler::scheduleTask(TaskProc pfnProc, void* pData) {
  m_pImpl->m_lightTasks.post([pfnProc, pData] { pfnProc(pData); });
}

void Scheduler::scheduleTask(std::function<void()> fn) { m_pImpl->m_lightTasks.post(std::move(fn)); }

const SchedulerPolicy& Scheduler::getPolicy() const { return m_pImpl->m_policy; }

unsigned Scheduler::getNumberOfVirtualProcessors() const { return m_pImpl->m_uConcurrency; }

namespace internal {
CurrentScope::CurrentScope(Scheduler* pScheduler) : m_pPrevious(t_pCurrent) { t_pCurrent = pScheduler; }
CurrentScope::~CurrentScope() { t_pCurrent = m_pPrevious; }
} // namespace internal

namespace CurrentScheduler {

Scheduler* get() { return t_pCurrent; }

Scheduler* getOrDefault() { return t_pCurrent ? t_pCurrent : Scheduler::getDefault(); }

bool detach() {
  if (t_vecAttached.empty()) return false;
  Scheduler* pScheduler = t_pCurrent;
  t_pCurrent = t_vecAttached.back();
  t_vecAttached.pop_back();
  if (pScheduler) pScheduler->release();
  return true;
}

void scheduleTask(TaskProc pfnProc, void* pData) { getOrDefault()->scheduleTask(pfnProc, pData); }
void scheduleTask(std::function<void()> fn) { getOrDefault()->scheduleTask(std::move(fn)); }

} // namespace CurrentScheduler

void oversubscribe(bool bBegin) {
  internal::WorkerPool* pPool = internal::WorkerPool::current();
  if (!pPool) {
    // Other threads of their own starve nothing by blocking; one running a collection's task
    // outside the pools hands the collections' waiting tasks to them.
    thread_local unsigned t_uDepth = 0;
    thread_local bool t_bOutside = false;
    if (bBegin) {
      if (t_uDepth++ == 0) t_bOutside = internal::beginBlockingOutsidePools();
    } else if (t_uDepth != 0 && --t_uDepth == 0 && t_bOutside) {
      t_bOutside = false;
      internal::endBlockingOutsidePools();
    }
    return;
  }
  if (bBegin)
    pPool->beginOversubscription();
  else
    pPool->endOversubscription();
}

} // namespace concurrency
