#include "platform/concurrency/internal/WorkerPool.h"

#include <algorithm>

namespace concurrency::internal {

namespace {
thread_local WorkerPool* t_pCurrentPool = nullptr;
thread_local unsigned t_uOversubscribeDepth = 0;
} // namespace

WorkerPool::WorkerPool(unsigned uMinThreads, unsigned uMaxThreads, std::function<void()> fnThreadStart)
    : m_fnThreadStart(std::move(fnThreadStart)), m_uMaxThreads(std::max(1u, uMaxThreads)) {
  std::lock_guard lock(m_mutex);
  for (unsigned i = 0; i < std::min(uMinThreads, m_uMaxThreads); ++i) {
    ++m_uStarting;
    spawnLocked();
  }
}

WorkerPool::~WorkerPool() { stop(); }

unsigned WorkerPool::limitLocked() const {
  if (m_uMaxThreads == kUnlimited) return kUnlimited;
  return m_uMaxThreads + m_uOversubscribed;
}

WorkerPool::Worker* WorkerPool::spawnLocked() {
  m_vecWorkers.push_back(std::make_unique<Worker>());
  Worker* pWorker = m_vecWorkers.back().get();
  pWorker->thread = std::thread([this, pWorker] { threadMain(pWorker); });
  return pWorker;
}

void WorkerPool::dispatchLocked(std::unique_lock<std::mutex>& lock) {
  while (!m_queue.empty() && m_uRunning < limitLocked()) {
    if (m_vecParked.empty()) {
      // A new thread takes the front item at its loop's first look; no wake-up is owed to it.
      if (m_vecWorkers.size() < limitLocked() && m_uStarting < m_queue.size()) {
        ++m_uStarting;
        spawnLocked();
        continue;
      }
      return; // every thread is busy or starting; the next free one takes the item
    }
    Worker* pWorker = m_vecParked.back();
    m_vecParked.pop_back();
    pWorker->item = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_uRunning;
    // Only a parked thread waits on its semaphore, so every release is consumed by one wake.
    lock.unlock();
    pWorker->wake.release();
    lock.lock();
  }
}

void WorkerPool::post(std::function<void()> fn) {
  std::unique_lock lock(m_mutex);
  m_queue.push_back(std::move(fn));
  dispatchLocked(lock);
}

void WorkerPool::threadMain(Worker* pWorker) {
  t_pCurrentPool = this;
  if (m_fnThreadStart) m_fnThreadStart();
  std::unique_lock lock(m_mutex);
  if (m_uStarting > 0) --m_uStarting;
  for (;;) {
    if (!pWorker->item && !m_queue.empty() && m_uRunning < limitLocked()) {
      // Items queued while this thread started, or while every thread was busy.
      pWorker->item = std::move(m_queue.front());
      m_queue.pop_front();
      ++m_uRunning;
    }
    if (!pWorker->item && m_bStopping) break;
    if (!pWorker->item) {
      m_vecParked.push_back(pWorker);
      lock.unlock();
      // Work comes in bursts (a frame's tasks, a batch of loads): keep looking a short while
      // before sleeping, since waking a sleeping thread costs far more than a small item.
      const auto deadline = std::chrono::steady_clock::now() + kSpinBeforeSleep;
      bool bWoken = false;
      for (unsigned uSpin = 1; !bWoken; ++uSpin) {
        bWoken = pWorker->wake.try_acquire();
        if (!bWoken && (uSpin & 15) == 0 && std::chrono::steady_clock::now() >= deadline) break;
        if (!bWoken) std::this_thread::yield();
      }
      if (!bWoken) pWorker->wake.acquire();
      lock.lock();
      continue; // an item was handed over, or the pool is stopping
    }
    std::function<void()> fn = std::move(pWorker->item);
    pWorker->item = nullptr;
    lock.unlock();
    fn();
    fn = nullptr;
    lock.lock();
    --m_uRunning;
    // The loop's top takes the next queued item; the others may go to parked threads.
    if (m_queue.size() > 1) dispatchLocked(lock);
  }
  t_pCurrentPool = nullptr;
}

void WorkerPool::stop() {
  for (;;) {
    std::vector<std::unique_ptr<Worker>> vecWorkers;
    {
      std::unique_lock lock(m_mutex);
      if (!m_bStopping) {
        m_bStopping = true;
        // Queued items still run: lift the limit so that parked threads take them.
        m_uOversubscribed = kUnlimited / 2;
        dispatchLocked(lock);
      }
      for (Worker* pWorker : m_vecParked)
        pWorker->wake.release();
      m_vecParked.clear();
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
  std::unique_lock lock(m_mutex);
  ++m_uOversubscribed;
  --m_uRunning;
  dispatchLocked(lock);
}

void WorkerPool::endOversubscription() {
  if (t_uOversubscribeDepth == 0 || --t_uOversubscribeDepth != 0) return;
  std::lock_guard lock(m_mutex);
  --m_uOversubscribed;
  ++m_uRunning;
}

} // namespace concurrency::internal
