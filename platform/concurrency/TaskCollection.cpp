#include "platform/concurrency/TaskCollection.h"

#include "platform/concurrency/internal/SchedulerImpl.h"

#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

  // Own: each task is an item of the scheduler's own-thread pool, tagged with this collection,
  // so that the waiting thread can take the ones no thread has started yet.
  struct Own {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<size_t> uOutstanding{0}; // changed under the mutex
    std::exception_ptr pError;
  } own;
  void runOwn(const std::function<void()>& fn);

  Scheduler* batchScheduler() {
    std::lock_guard lock(mutex);
    if (!pBatchScheduler) {
      pBatchScheduler = pFixedScheduler ? pFixedScheduler : CurrentScheduler::getOrDefault();
    }
    return pBatchScheduler;
  }
};

// Runs one task of an own-thread collection and counts it finished; the count is changed under
// the lock, so the waiter that sees it reach 0 knows that no task touches the collection again.
void TaskCollection::Impl::runOwn(const std::function<void()>& fn) {
  std::exception_ptr pError;
  try {
    fn();
  } catch (...) {
    pError = std::current_exception();
  }
  std::lock_guard lock(own.mutex);
  if (pError && !own.pError) own.pError = pError;
  if (--own.uOutstanding == 0) own.cv.notify_all();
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
  Impl* pImpl = m_pImpl.get();
  {
    std::lock_guard lock(pImpl->own.mutex);
    ++pImpl->own.uOutstanding;
  }
  // Every task is an item of the pool, so it has a thread when all the others block: a thread
  // that blocks in a wait lets the pool start another.
  sched.m_ownThreads.post([pImpl, fn = std::move(fn)] { pImpl->runOwn(fn); }, pImpl);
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
    // The waiting thread runs the tasks no thread has started, one at a time: the others stay
    // items of the pool, for its threads to take while a task run here blocks.
    Impl& impl = *m_pImpl;
    internal::WorkerPool& pool = pScheduler->impl().m_ownThreads;
    std::function<void()> fn;
    while (pool.takeOne(&impl, fn)) {
      std::function<void()> item = std::move(fn);
      fn = nullptr;
      item();
    }
    // Tasks still running on other threads are often about to end: look a short while before
    // sleeping. Seeing the count at 0 is not enough to leave; the lock below is, since the last
    // task counts itself finished under it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    for (unsigned uSpin = 1; impl.own.uOutstanding.load(std::memory_order_acquire) != 0; ++uSpin) {
      if ((uSpin & 63) == 0 && std::chrono::steady_clock::now() >= deadline) break;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    std::unique_lock lock(impl.own.mutex);
    if (impl.own.uOutstanding != 0) {
      lock.unlock();
      internal::BlockingScope blocking;
      lock.lock();
      impl.own.cv.wait(lock, [&] { return impl.own.uOutstanding == 0; });
    }
    pError = impl.own.pError;
    impl.own.pError = nullptr;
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
