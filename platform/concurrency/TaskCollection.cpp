#include "platform/concurrency/TaskCollection.h"

#include "platform/concurrency/internal/SchedulerImpl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace concurrency {

namespace {

// The tasks of an own-thread collection's batch by their index, in chunks that stay in place once
// made (chunk k holds 64 << k tasks), so that a thread takes the oldest waiting one without a lock
// while others are added. Chunks are kept from batch to batch.
class OwnSlots {
public:
  using Fn = std::function<void()>;

  // One adder at a time (under the collection's lock).
  void add(Fn fn) {
    const size_t uIndex = m_uAdded.load(std::memory_order_relaxed);
    const auto [uChunk, uOffset] = locate(uIndex);
    if (!m_arrChunks[uChunk]) m_arrChunks[uChunk] = std::make_unique<Fn[]>(kFirstChunk << uChunk);
    m_arrChunks[uChunk][uOffset] = std::move(fn);
    m_uAdded.store(uIndex + 1, std::memory_order_release);
  }
  // The oldest task not taken yet, taken; null when none waits.
  Fn* claim() {
    size_t uIndex = m_uClaimed.load(std::memory_order_relaxed);
    do {
      if (uIndex >= m_uAdded.load(std::memory_order_acquire)) return nullptr;
    } while (!m_uClaimed.compare_exchange_weak(uIndex, uIndex + 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed));
    const auto [uChunk, uOffset] = locate(uIndex);
    return &m_arrChunks[uChunk][uOffset];
  }
  size_t added() const { return m_uAdded.load(std::memory_order_acquire); }
  size_t claimed() const { return m_uClaimed.load(std::memory_order_acquire); }
  // Once no thread touches the batch: every task has been taken (and emptied by its run).
  void reset() {
    m_uAdded.store(0, std::memory_order_relaxed);
    m_uClaimed.store(0, std::memory_order_relaxed);
  }

private:
  static constexpr size_t kFirstChunk = 64;
  static std::pair<size_t, size_t> locate(size_t uIndex) {
    const size_t uChunk = size_t(std::bit_width(uIndex / kFirstChunk + 1)) - 1;
    return {uChunk, uIndex - kFirstChunk * ((size_t(1) << uChunk) - 1)};
  }
  std::array<std::unique_ptr<Fn[]>, 48> m_arrChunks;
  std::atomic<size_t> m_uAdded{0};
  std::atomic<size_t> m_uClaimed{0};
};

// Threads of no pool that block while running an own-thread collection's task.
std::atomic<int> g_iBlockedOutsidePools{0};
// How deeply the calling thread runs own-thread collections' tasks outside the pools.
thread_local int t_iOwnTaskDepth = 0;

// An own-thread collection with a batch under way.
struct ListedCollection {
  virtual void moveWaitingToPool() = 0;

protected:
  ~ListedCollection() = default;
};
std::mutex g_listedMutex;
std::vector<ListedCollection*> g_vecListed;

} // namespace

struct TaskCollection::Impl final : ListedCollection {
  Threads eThreads;
  Scheduler* pFixedScheduler;

  std::mutex mutex;
  Scheduler* pBatchScheduler = nullptr;

  // Shared
  std::unique_ptr<internal::TaskGroup> pGroup;

  // Own: each task starts in the scheduler's own arena, whose workers (and the waiting thread)
  // take them as a task group's. A blocked worker is never replaced, so when a thread running one
  // of these tasks blocks, the tasks not yet started also go to the scheduler's own-thread pool,
  // where a blocked thread lets the pool start another: however many tasks wait for each other,
  // each gets a thread.
  struct Own {
    std::mutex mutex;
    std::condition_variable cv;
    internal::TaskGroup group;
    OwnSlots slots;                      // this batch's tasks, added under the mutex
    size_t uNextToMove = 0;              // slots before it have been looked at for the pool
    std::atomic<size_t> uOutstanding{0}; // pool items not finished; changed under the mutex
    std::atomic<size_t> uDeferred{0};    // tasks handed to the arena in this batch
    std::exception_ptr pError;
    std::atomic<bool> bListed{false};
  } own;

  // The oldest slot no thread has taken, taken; null when none waits. Every item (of the arena or
  // the pool) takes the oldest, so tasks start in the order they were added whichever item runs
  // first.
  OwnSlots::Fn* claim() { return own.slots.claim(); }
  // Runs a slot once claimed, catching its failure for the waiter.
  void runSlot(OwnSlots::Fn& fn);
  // The arena's item: runs the oldest waiting slot, if any.
  void runFromArena(Scheduler* pScheduler);
  // The pool's item: runs the oldest waiting slot, if any, and counts itself finished.
  void runFromPool();
  // Posts an item to the pool for every slot no thread has taken yet, and not posted before.
  void moveWaitingToPool() override;

  Scheduler* batchScheduler() {
    std::lock_guard lock(mutex);
    if (!pBatchScheduler) {
      pBatchScheduler = pFixedScheduler ? pFixedScheduler : CurrentScheduler::getOrDefault();
    }
    return pBatchScheduler;
  }
};

void TaskCollection::Impl::runSlot(OwnSlots::Fn& slot) {
  try {
    // Emptied as it runs: what the task holds goes with it.
    const OwnSlots::Fn fn = std::move(slot);
    slot = nullptr;
    fn();
  } catch (...) {
    std::lock_guard lock(own.mutex);
    if (!own.pError) own.pError = std::current_exception();
  }
}

void TaskCollection::Impl::runFromArena(Scheduler* pScheduler) {
  OwnSlots::Fn* pSlot = claim();
  if (!pSlot) return; // the pool took it
  internal::CurrentScope scope(pScheduler);
  ++t_iOwnTaskDepth;
  runSlot(*pSlot);
  --t_iOwnTaskDepth;
}

// The count is changed under the lock, so the waiter that sees it reach 0 knows that no pool item
// touches the collection again.
void TaskCollection::Impl::runFromPool() {
  if (OwnSlots::Fn* pSlot = claim()) runSlot(*pSlot);
  std::lock_guard lock(own.mutex);
  if (--own.uOutstanding == 0) own.cv.notify_all();
}

void TaskCollection::Impl::moveWaitingToPool() {
  std::lock_guard lock(own.mutex);
  own.uNextToMove = std::max(own.uNextToMove, own.slots.claimed());
  const size_t uAdded = own.slots.added();
  if (own.uNextToMove >= uAdded) return;
  internal::WorkerPool& pool = pBatchScheduler->impl().m_ownThreads;
  for (; own.uNextToMove < uAdded; ++own.uNextToMove) {
    ++own.uOutstanding;
    pool.post([this] { runFromPool(); }, this);
  }
}

namespace internal {

bool beginBlockingOutsidePools() {
  if (t_iOwnTaskDepth == 0) return false;
  // Counted first: a task scheduled after the look below sees the count and moves itself.
  g_iBlockedOutsidePools.fetch_add(1);
  std::lock_guard lock(g_listedMutex);
  for (ListedCollection* pCollection : g_vecListed)
    pCollection->moveWaitingToPool();
  return true;
}

void endBlockingOutsidePools() { g_iBlockedOutsidePools.fetch_sub(1); }

} // namespace internal

TaskCollection::TaskCollection(Threads eThreads, Scheduler* pScheduler) : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->eThreads = eThreads;
  m_pImpl->pFixedScheduler = pScheduler;
  m_pImpl->pGroup = std::make_unique<internal::TaskGroup>();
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
    internal::TaskGroup& group = *m_pImpl->pGroup;
    sched.m_arena.execute([&] {
      group.run([pScheduler, fn = std::move(fn)] {
        internal::CurrentScope scope(pScheduler);
        fn();
      });
    });
    return;
  }
  Impl* pImpl = m_pImpl.get();
  if (!pImpl->own.bListed.exchange(true)) {
    std::lock_guard lock(g_listedMutex);
    g_vecListed.push_back(pImpl);
  }
  {
    std::lock_guard lock(pImpl->own.mutex);
    pImpl->own.slots.add(std::move(fn));
  }
  auto run = [pImpl, pScheduler] { pImpl->runFromArena(pScheduler); };
  // Joining the arena to spawn is the cheapest start, but a thread that cannot join waits for a
  // slot, and while threads running these tasks block, their slots may never come free: a pool
  // thread (which runs tasks only once such threads block) and any thread meanwhile only queue it.
  if (internal::WorkerPool::current() == nullptr && g_iBlockedOutsidePools.load() == 0)
    sched.m_ownArena.execute([&] { pImpl->own.group.run(std::move(run)); });
  else
    sched.m_ownArena.enqueue(pImpl->own.group.defer(std::move(run)));
  // Counted once in the group, so that the waiter that sees the count unchanged across its wait
  // for the group knows that none was added meanwhile.
  pImpl->own.uDeferred.fetch_add(1);
  // A thread running one of these tasks blocks now: this one may be what it waits for.
  if (g_iBlockedOutsidePools.load() != 0) pImpl->moveWaitingToPool();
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
      internal::TaskGroup& group = *m_pImpl->pGroup;
      internal::CurrentScope scope(pScheduler);
      pScheduler->impl().m_arena.execute([&] { group.wait(); });
    } catch (...) {
      pError = std::current_exception();
      m_pImpl->pGroup = std::make_unique<internal::TaskGroup>(); // a cancelled group is not reused
    }
  } else {
    // The waiting thread helps the arena run the tasks, then runs those posted to the pool that
    // no pool thread has started, one at a time: the others stay items of the pool, for its
    // threads to take while a task run here blocks.
    Impl& impl = *m_pImpl;
    Scheduler::Impl& sched = pScheduler->impl();
    internal::WorkerPool& pool = sched.m_ownThreads;
    std::unique_lock lock(impl.own.mutex, std::defer_lock);
    for (;;) {
      const size_t uDeferred = impl.own.uDeferred.load();
      if (internal::WorkerPool::current() == nullptr) {
        sched.m_ownArena.execute([&] { impl.own.group.wait(); });
      } else {
        // A pool thread waits without joining the arena (see schedule): what no thread has
        // started goes to the pool, which this thread helps below; the arena's items of those
        // tasks only end when its threads come to them.
        impl.moveWaitingToPool();
        std::function<void()> fn;
        while (pool.takeOne(&impl, fn)) {
          std::function<void()> item = std::move(fn);
          fn = nullptr;
          item();
        }
        internal::BlockingScope blocking;
        impl.own.group.wait();
      }
      std::function<void()> fn;
      while (impl.own.uOutstanding.load(std::memory_order_acquire) != 0 && pool.takeOne(&impl, fn)) {
        std::function<void()> item = std::move(fn);
        fn = nullptr;
        item();
      }
      // Tasks still running on pool threads are often about to end: look a short while before
      // sleeping. Seeing the count at 0 is not enough to leave; the lock below is, since the last
      // pool item counts itself finished under it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
      for (unsigned uSpin = 1; impl.own.uOutstanding.load(std::memory_order_acquire) != 0; ++uSpin) {
        if ((uSpin & 63) == 0 && std::chrono::steady_clock::now() >= deadline) break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      lock.lock();
      if (impl.own.uOutstanding != 0) {
        lock.unlock();
        internal::BlockingScope blocking;
        lock.lock();
        impl.own.cv.wait(lock, [&] { return impl.own.uOutstanding == 0; });
      }
      // Every item has taken a slot or found none: none is left, unless a task that ran meanwhile
      // added another (which has an item of its own to wait for).
      if (impl.own.uDeferred.load() == uDeferred) break;
      lock.unlock();
    }
    lock.unlock();
    if (impl.own.bListed.exchange(false)) {
      std::lock_guard listed(g_listedMutex);
      g_vecListed.erase(std::find(g_vecListed.begin(), g_vecListed.end(), &impl));
    }
    lock.lock();
    impl.own.slots.reset();
    impl.own.uNextToMove = 0;
    impl.own.uDeferred = 0;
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
