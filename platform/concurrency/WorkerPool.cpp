#include "platform/concurrency/internal/WorkerPool.h"

#include "platform/concurrency/internal/Spin.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace concurrency::internal {

namespace {
thread_local WorkerPool* t_pCurrentPool = nullptr;
thread_local unsigned t_uOversubscribeDepth = 0;

void futexWait(std::atomic<uint32_t>& word, uint32_t uExpected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, uExpected, nullptr, nullptr, 0);
}
void futexWakeOne(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
} // namespace

WorkerPool::WorkerPool(unsigned uMinThreads, unsigned uMaxThreads, std::function<void()> fnThreadStart)
    : m_fnThreadStart(std::move(fnThreadStart)), m_uMaxThreads(std::max(1u, uMaxThreads)) {
  std::lock_guard lock(m_mutex);
  for (unsigned i = 0; i < std::min(uMinThreads, m_uMaxThreads); ++i)
    spawnLocked();
}

WorkerPool::~WorkerPool() { stop(); }

unsigned WorkerPool::limitLocked() const {
  if (m_uMaxThreads == kUnlimited) return kUnlimited;
  return m_uMaxThreads + m_uOversubscribed;
}

WorkerPool::Worker* WorkerPool::spawnLocked() {
  m_vecWorkers.push_back(std::make_unique<Worker>());
  Worker* pWorker = m_vecWorkers.back().get();
  ++m_uComing; // it looks at the queue when it starts
  pWorker->thread = std::thread([this, pWorker] { threadMain(pWorker); });
  return pWorker;
}

void WorkerPool::signal(Worker* pWorker) {
  if (pWorker->uWake.exchange(kSignalled, std::memory_order_acq_rel) == kSleeping)
    futexWakeOne(pWorker->uWake);
}

void WorkerPool::sleepUntilSignalled(Worker* pWorker) {
  uint32_t uExpected = kIdle;
  if (pWorker->uWake.compare_exchange_strong(uExpected, kSleeping, std::memory_order_acq_rel)) {
    while (pWorker->uWake.load(std::memory_order_acquire) == kSleeping)
      futexWait(pWorker->uWake, kSleeping);
  }
  pWorker->uWake.store(kIdle, std::memory_order_relaxed);
}

void WorkerPool::wakeForQueueLocked(WakeList& wake) {
  // Every queued item that no thread is on its way to gets one now, all of them woken together:
  // woken one after another (each by the thread before it), a burst of short items would be run
  // by the first threads before the last ones arrive.
  while (m_queue.size() > m_uComing && m_uRunning + m_uComing < limitLocked()) {
    if (!m_vecSleeping.empty()) {
      Worker* pWorker = m_vecSleeping.back();
      m_vecSleeping.pop_back();
      ++m_uComing;
      wake.add(pWorker);
    } else if (m_vecWorkers.size() < limitLocked()) {
      spawnLocked();
    } else {
      return;
    }
  }
}

void WorkerPool::WakeList::add(Worker* pWorker) {
  if (uCount < kSize)
    arrWorkers[uCount++] = pWorker;
  else
    signal(pWorker); // more than a list holds: the rest under the lock
}

void WorkerPool::WakeList::signalAll() {
  for (unsigned i = 0; i < uCount; ++i)
    signal(arrWorkers[i]);
  uCount = 0;
}

void WorkerPool::post(std::function<void()> fn, const void* pOwner) {
  WakeList wake;
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({std::move(fn), pOwner});
    m_uUnclaimed.fetch_add(1, std::memory_order_release);
    wakeForQueueLocked(wake);
  }
  // Outside the lock: a wake-up is a system call, and the threads it wakes want the lock first.
  wake.signalAll();
}

bool WorkerPool::takeOne(const void* pOwner, std::function<void()>& fnOut) {
  std::lock_guard lock(m_mutex);
  for (auto itr = m_queue.begin(); itr != m_queue.end(); ++itr) {
    if (itr->pOwner != pOwner) continue;
    // Every queued item may be promised to a looking thread already: then it is left to it.
    if (!tryClaim()) return false;
    fnOut = std::move(itr->fn);
    m_queue.erase(itr);
    return true;
  }
  return false;
}

bool WorkerPool::lookForItem(std::chrono::microseconds span) {
  // Work comes in bursts (a frame's tasks, a batch of loads): keep looking a short while before
  // sleeping, since waking a sleeping thread costs far more than a small item.
  return spinUntil([this] { return tryClaim(); }, span);
}

bool WorkerPool::tryClaim() {
  size_t uUnclaimed = m_uUnclaimed.load(std::memory_order_acquire);
  while (uUnclaimed != 0) {
    if (m_uUnclaimed.compare_exchange_weak(uUnclaimed, uUnclaimed - 1, std::memory_order_acq_rel))
      return true;
  }
  return false;
}

void WorkerPool::threadMain(Worker* pWorker) {
  t_pCurrentPool = this;
  if (m_fnThreadStart) m_fnThreadStart();
  std::unique_lock lock(m_mutex);
  bool bComing = true;   // counted in m_uComing until it takes an item or goes to sleep
  bool bClaimed = false; // holds one of the queued items' claims (see m_uUnclaimed)
  for (;;) {
    const bool bRoom = m_uRunning < limitLocked();
    if (bClaimed && !bRoom) {
      // The limit fell while it looked: the item goes back to whoever finds room first.
      m_uUnclaimed.fetch_add(1, std::memory_order_release);
      bClaimed = false;
    }
    if (bRoom && (bClaimed || tryClaim())) {
      bClaimed = false;
      std::function<void()> fn = std::move(m_queue.front().fn);
      m_queue.pop_front();
      ++m_uRunning;
      if (bComing) {
        --m_uComing;
        bComing = false;
      }
      // Items the limit held back may be runnable now.
      WakeList wake;
      wakeForQueueLocked(wake);
      lock.unlock();
      wake.signalAll();
      fn();
      fn = nullptr;
      lock.lock();
      --m_uRunning;
      continue;
    }
    if (m_bStopping) break;
    // Items that wait only for the limit are taken by the threads that run now, as they finish.
    // Every thread out of work looks at the queue before it sleeps: one that slept at once would
    // be woken again for the burst's next item, a system call on both sides for each. Beyond the
    // first two, a thread looks only long enough to bridge the gap between a burst's items.
    if (m_queue.empty()) {
      const std::chrono::microseconds span = m_uLooking < kMaxLongLooking ? kLookLong : kLookShort;
      ++m_uLooking;
      if (!bComing) {
        ++m_uComing;
        bComing = true;
      }
      lock.unlock();
      bClaimed = lookForItem(span);
      lock.lock();
      --m_uLooking;
      if (bClaimed) continue;
    }
    if (m_uUnclaimed.load(std::memory_order_acquire) != 0 && m_uRunning < limitLocked()) continue;
    if (m_bStopping) break;
    if (bComing) {
      --m_uComing;
      bComing = false;
    }
    m_vecSleeping.push_back(pWorker);
    lock.unlock();
    sleepUntilSignalled(pWorker);
    lock.lock();
    bComing = true; // whoever woke it counted it as coming
  }
  if (bComing) --m_uComing;
  t_pCurrentPool = nullptr;
}

void WorkerPool::stop() {
  for (;;) {
    std::vector<std::unique_ptr<Worker>> vecWorkers;
    {
      std::unique_lock lock(m_mutex);
      if (!m_bStopping) {
        m_bStopping = true;
        // Queued items still run: lift the limit so that every thread takes them.
        m_uOversubscribed = kUnlimited / 2;
        WakeList wake;
        wakeForQueueLocked(wake);
        wake.signalAll();
      }
      for (Worker* pWorker : m_vecSleeping) {
        ++m_uComing;
        signal(pWorker);
      }
      m_vecSleeping.clear();
      vecWorkers.swap(m_vecWorkers);
    }
    if (vecWorkers.empty()) return;
    // Items that post further items while the pool stops may start new threads: join those too.
    for (auto& pWorker : vecWorkers)
      pWorker->thread.join();
  }
}

bool WorkerPool::isPoolThread() const { return t_pCurrentPool == this; }

unsigned WorkerPool::getThreadCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned>(m_vecWorkers.size());
}

WorkerPool* WorkerPool::current() { return t_pCurrentPool; }

void WorkerPool::beginOversubscription() {
  if (t_uOversubscribeDepth++ != 0) return;
  WakeList wake;
  {
    std::lock_guard lock(m_mutex);
    ++m_uOversubscribed;
    --m_uRunning;
    wakeForQueueLocked(wake);
  }
  wake.signalAll();
}

void WorkerPool::endOversubscription() {
  if (t_uOversubscribeDepth == 0 || --t_uOversubscribeDepth != 0) return;
  std::lock_guard lock(m_mutex);
  --m_uOversubscribed;
  ++m_uRunning;
}

} // namespace concurrency::internal
