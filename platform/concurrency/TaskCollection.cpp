#include "platform/concurrency/TaskCollection.h"

#include "platform/concurrency/internal/SchedulerImpl.h"

#include <oneapi/tbb/task_group.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace concurrency {

struct TaskCollection::Impl {
  Threads eThreads;
  Scheduler* pFixedScheduler;

  std::mutex mutex;
  Scheduler* pBatchScheduler = nullptr;

  // Shared
  std::unique_ptr<tbb::task_group> pGroup;

  // Own: queued tasks, picked up by a runner on an own thread or by the waiting thread.
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    size_t uOutstanding = 0;
    std::exception_ptr pError;
  };
  std::shared_ptr<Shared> pOwn = std::make_shared<Shared>();
  static void runOne(const std::shared_ptr<Shared>& pShared);

  Scheduler* batchScheduler() {
    std::lock_guard lock(mutex);
    if (!pBatchScheduler) {
      pBatchScheduler = pFixedScheduler ? pFixedScheduler : CurrentScheduler::getOrDefault();
    }
    return pBatchScheduler;
  }
};

// Runs one queued task of an own-thread collection, if any is left.
void TaskCollection::Impl::runOne(const std::shared_ptr<Shared>& pShared) {
  std::function<void()> fn;
  {
    std::lock_guard lock(pShared->mutex);
    if (pShared->queue.empty()) return;
    fn = std::move(pShared->queue.front());
    pShared->queue.pop_front();
  }
  std::exception_ptr pError;
  try {
    fn();
  } catch (...) {
    pError = std::current_exception();
  }
  fn = nullptr;
  std::lock_guard lock(pShared->mutex);
  if (pError && !pShared->pError) pShared->pError = pError;
  if (--pShared->uOutstanding == 0) pShared->cv.notify_all();
}

TaskCollection::TaskCollection(Threads eThreads, Scheduler* pScheduler) : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->eThreads = eThreads;
  m_pImpl->pFixedScheduler = pScheduler;
  m_pImpl->pGroup = std::make_unique<tbb::task_group>();
}

TaskCollection::~TaskCollection() {
  try {
    wait();
  } catch (...) {
    // A task's failure was the waiter's to see; a collection destroyed unwaited drops it.
  }
}

TaskCollection::Threads TaskCollection::getThreads() const { return m_pImpl->eThreads; }

void TaskCollection::schedule(std::function<void()> fn) {
  Scheduler* pScheduler = m_pImpl->batchScheduler();
  Scheduler::Impl& sched = pScheduler->impl();
  if (m_pImpl->eThreads == Threads::Shared) {
    tbb::task_group& group = *m_pImpl->pGroup;
    sched.m_arena.execute([&] {
      group.run([pScheduler, fn = std::move(fn)] {
        internal::CurrentScope scope(pScheduler);
        fn();
      });
    });
    return;
  }
  auto pShared = m_pImpl->pOwn;
  {
    std::lock_guard lock(pShared->mutex);
    pShared->queue.push_back(std::move(fn));
    ++pShared->uOutstanding;
  }
  // One runner per task: whichever thread gets to the queue first runs the next task, so every
  // task has a thread free for it even when all the others block.
  sched.m_ownThreads.post([pShared] { Impl::runOne(pShared); });
}

void TaskCollection::wait() {
  Scheduler* pScheduler;
  {
    std::lock_guard lock(m_pImpl->mutex);
    pScheduler = m_pImpl->pBatchScheduler;
  }
  if (!pScheduler) return; // nothing scheduled in this batch

  std::exception_ptr pError;
  if (m_pImpl->eThreads == Threads::Shared) {
    try {
      tbb::task_group& group = *m_pImpl->pGroup;
      internal::CurrentScope scope(pScheduler);
      pScheduler->impl().m_arena.execute([&] { group.wait(); });
    } catch (...) {
      pError = std::current_exception();
      m_pImpl->pGroup = std::make_unique<tbb::task_group>(); // a cancelled group is not reused
    }
  } else {
    auto& shared = *m_pImpl->pOwn;
    for (;;) {
      {
        std::lock_guard lock(shared.mutex);
        if (shared.queue.empty()) break;
      }
      Impl::runOne(m_pImpl->pOwn);
    }
    std::unique_lock lock(shared.mutex);
    shared.cv.wait(lock, [&] { return shared.uOutstanding == 0; });
    pError = shared.pError;
    shared.pError = nullptr;
  }
  {
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->pBatchScheduler = nullptr;
  }
  if (pError) std::rethrow_exception(pError);
}

void TaskCollection::runAndWait(const std::function<void()>& fn) {
  std::exception_ptr pError;
  if (fn) {
    try {
      fn();
    } catch (...) {
      pError = std::current_exception();
    }
  }
  wait();
  if (pError) std::rethrow_exception(pError);
}

} // namespace concurrency
