#pragma once
// Internal to the concurrency layer: a FIFO pool of std::threads that grows on demand up to a
// limit. Threads announcing oversubscription raise the limit by one while they block.
//
// Items wait in one queue. A thread that runs out of items keeps looking at the queue for a short
// while (without system calls) before it sleeps, but only two threads look at a time: idle
// threads do not take the processors from busy ones. Each queued item that no thread is already on
// its way to (looking, just woken or starting) wakes one sleeping thread at once, so a burst of
// items has as many threads coming as it has items (up to the limit) without waiting for one
// woken thread to wake the next; no herd races for an item, since a thread is woken only for an
// item no other thread is coming for.
#include "platform/concurrency/internal/Spin.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace concurrency::internal {

class WorkerPool {
public:
  static constexpr unsigned kUnlimited = ~0u;

  // fnThreadStart runs first on every thread of the pool (context set-up).
  WorkerPool(unsigned uMinThreads, unsigned uMaxThreads, std::function<void()> fnThreadStart);
  ~WorkerPool(); // stop() when still running
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // pOwner tags the item, so that its owner may take it back to run it itself (takeOne).
  void post(std::function<void()> fn, const void* pOwner = nullptr);
  // Takes the oldest queued item of an owner out of the queue for the caller to run; false when
  // none waits.
  bool takeOne(const void* pOwner, std::function<void()>& fnOut);
  // Runs every queued item to the end, then joins the threads. Must not run on a pool thread.
  void stop();

  bool isPoolThread() const;
  unsigned getThreadCount() const;

  // The pool whose thread the caller is, or null.
  static WorkerPool* current();
  void beginOversubscription();
  void endOversubscription();

private:
  struct Worker {
    std::thread thread;
    // kIdle while awake, kSleeping once asleep, kSignalled when woken; the waker calls the kernel
    // only for a sleeping thread.
    std::atomic<uint32_t> uWake{0};
  };
  static constexpr uint32_t kIdle = 0, kSignalled = 1, kSleeping = 2;

  void threadMain(Worker* pWorker);
  // The sleeping threads a call under the lock picked, signalled once the lock is let go.
  struct WakeList {
    static constexpr unsigned kSize = 16;
    Worker* arrWorkers[kSize];
    unsigned uCount = 0;
    void add(Worker* pWorker);
    void signalAll();
  };
  // Picks sleeping threads, or starts threads while the limit allows, until the threads on their
  // way to the queued items are as many as the items.
  void wakeForQueueLocked(WakeList& wake);
  Worker* spawnLocked();
  unsigned limitLocked() const;
  // True when an item was claimed before the span ran out.
  bool lookForItem(std::chrono::microseconds span);
  bool tryClaim();
  static void signal(Worker* pWorker);
  static void sleepUntilSignalled(Worker* pWorker);

  struct Item {
    std::function<void()> fn;
    const void* pOwner = nullptr;
  };
  mutable SpinLock m_mutex;
  std::deque<Item> m_queue;
  // Queued items no thread has claimed yet. A thread takes an item out of the queue only with a
  // claim, and looking threads claim one before they take the lock, so that one item posted to
  // several looking threads brings one of them to the lock, not all. The queue holds as many items
  // as there are claims held and unclaimed items together.
  std::atomic<size_t> m_uUnclaimed{0};
  std::vector<std::unique_ptr<Worker>> m_vecWorkers;
  std::vector<Worker*> m_vecSleeping; // last asleep first: its caches are warm
  std::function<void()> m_fnThreadStart;
  unsigned m_uMaxThreads;
  unsigned m_uOversubscribed = 0; // threads blocking right now that announced it
  unsigned m_uRunning = 0;        // items being run (oversubscribed ones not counted)
  unsigned m_uComing = 0;         // threads looking, woken or starting: on their way to an item
  unsigned m_uLooking = 0;        // threads looking at the queue
  bool m_bStopping = false;

  // How long a thread out of work looks at the queue before it sleeps: the first two for about
  // what a wake-up costs, the others for the gap between the items of a burst.
  static constexpr std::chrono::microseconds kLookLong{50}, kLookShort{25};
  static constexpr unsigned kMaxLongLooking = 2;
};

// A thread of no pool is about to block. When it runs a task of an own-thread collection (a
// worker of the collection's arena, or its waiting thread), nothing would replace it, so the tasks
// of such collections that no thread has started yet move to their pools, where a thread that
// blocks lets the pool start another. True when the caller must end it after the wait.
bool beginBlockingOutsidePools();
void endBlockingOutsidePools();

// Around a wait that blocks: on a thread of a pool, the pool may start another thread meanwhile,
// so work that the waiter needs can run (nested scopes count once).
class BlockingScope {
public:
  BlockingScope() : m_pPool(WorkerPool::current()) {
    if (m_pPool)
      m_pPool->beginOversubscription();
    else
      m_bOutside = beginBlockingOutsidePools();
  }
  ~BlockingScope() {
    if (m_pPool)
      m_pPool->endOversubscription();
    else if (m_bOutside)
      endBlockingOutsidePools();
  }
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

private:
  WorkerPool* m_pPool;
  bool m_bOutside = false;
};

} // namespace concurrency::internal
