#include "platform/concurrency/internal/WorkerPool.h"

#include <algorithm>

namespace concurrency::internal {

namespace {
thread_local WorkerPool* t_pCurrentPool = nullptr;
thread_local unsigned t_uOversubscribeDepth = 0;
} // namespace

WorkerPool::WorkerPool(unsigned uMinThreads, unsigned uMaxThreads,
                       std::function<void()> fnThreadStart)
    : m_fnThreadStart(std::move(fnThreadStart)), m_uMaxThreads(std::max(1u, uMaxThreads)) {
  std::lock_guard lock(m_mutex);
  for (unsigned i = 0; i < std::min(uMinThreads, m_uMaxThreads); ++i) spawnLocked();
}

WorkerPool::~WorkerPool() { stop(); }

unsigned WorkerPool::limitLocked() const {
  if (m_uMaxThreads == kUnlimited) return kUnlimited;
  return m_uMaxThreads + m_uOversubscribed;
}

void WorkerPool::spawnLocked() {
  m_vecThreads.emplace_back([this] { threadMain(); });
}

void WorkerPool::post(std::function<void()> fn) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(fn));
  // Every queued item beyond the parked threads needs a new thread, up to the limit. An item
  // of an unlimited pool therefore always gets a thread at once.
  if (m_queue.size() > m_uIdle && m_vecThreads.size() < limitLocked()) spawnLocked();
  m_cv.notify_one();
}

void WorkerPool::threadMain() {
  t_pCurrentPool = this;
  if (m_fnThreadStart) m_fnThreadStart();
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_uIdle;
    m_cvIdle.notify_all();
    // A thread above the limit (the limit fell when oversubscription ended) does not take work.
    m_cv.wait(lock, [this] {
      return m_bStopping || (!m_queue.empty() && m_uRunning < limitLocked());
    });
    --m_uIdle;
    if (m_queue.empty()) {
      if (m_bStopping) break;
      continue;
    }
    std::function<void()> fn = std::move(m_queue.front());
    m_queue.pop_front();
    ++m_uRunning;
    lock.unlock();
    fn();
    fn = nullptr;
    lock.lock();
    --m_uRunning;
    if (!m_queue.empty()) m_cv.notify_one();
  }
  t_pCurrentPool = nullptr;
}

void WorkerPool::stop() {
  std::vector<std::thread> vecThreads;
  {
    std::lock_guard lock(m_mutex);
    m_bStopping = true;
    m_cv.notify_all();
    vecThreads.swap(m_vecThreads);
  }
  for (std::thread& thread : vecThreads) thread.join();
}

bool WorkerPool::isPoolThread() const { return t_pCurrentPool == this; }

unsigned WorkerPool::getThreadCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned>(m_vecThreads.size());
}

WorkerPool* WorkerPool::current() { return t_pCurrentPool; }

void WorkerPool::beginOversubscription() {
  if (t_uOversubscribeDepth++ != 0) return;
  std::lock_guard lock(m_mutex);
  ++m_uOversubscribed;
  --m_uRunning;
  if (!m_queue.empty() && m_uIdle == 0 && m_vecThreads.size() < limitLocked()) spawnLocked();
  m_cv.notify_one();
}

void WorkerPool::endOversubscription() {
  if (t_uOversubscribeDepth == 0 || --t_uOversubscribeDepth != 0) return;
  std::lock_guard lock(m_mutex);
  --m_uOversubscribed;
  ++m_uRunning;
}

} // namespace concurrency::internal
