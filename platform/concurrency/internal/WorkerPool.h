#pragma once
// Internal to the concurrency layer: a FIFO pool of std::threads that grows on demand up to a
// limit. Threads announcing oversubscription raise the limit by one while they block.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace concurrency::internal {

class WorkerPool {
public:
  static constexpr unsigned kUnlimited = ~0u;

  // pfnThreadStart runs first on every thread of the pool (context set-up).
  WorkerPool(unsigned uMinThreads, unsigned uMaxThreads, std::function<void()> fnThreadStart);
  ~WorkerPool();  // stop() when still running
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> fn);
  // Runs every queued item to the end, then joins the threads. Must not run on a pool thread.
  void stop();

  bool isPoolThread() const;
  unsigned getThreadCount() const;

  // The pool whose item the calling thread runs, or null.
  static WorkerPool* current();
  void beginOversubscription();
  void endOversubscription();

private:
  void threadMain();
  void spawnLocked();
  unsigned limitLocked() const;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::condition_variable m_cvIdle;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_vecThreads;
  std::function<void()> m_fnThreadStart;
  unsigned m_uMaxThreads;
  unsigned m_uOversubscribed = 0;  // threads blocking right now that announced it
  unsigned m_uIdle = 0;            // threads parked waiting for an item
  unsigned m_uRunning = 0;         // threads inside an item (not counting oversubscribed ones)
  bool m_bStopping = false;
};

} // namespace concurrency::internal
