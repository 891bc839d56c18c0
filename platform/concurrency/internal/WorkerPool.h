#pragma once
// Internal to the concurrency layer: a FIFO pool of std::threads that grows on demand up to a
// limit. Threads announcing oversubscription raise the limit by one while they block. An item
// goes straight to one parked thread, which alone is woken: no herd of threads races for it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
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

  void post(std::function<void()> fn);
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
    std::binary_semaphore wake{0};
    std::function<void()> item; // handed over under the pool's mutex, run after the wake
  };

  void threadMain(Worker* pWorker);
  // Gives the next queued item to a parked thread or a new one while the limit allows.
  void dispatchLocked(std::unique_lock<std::mutex>& lock);
  Worker* spawnLocked();
  unsigned limitLocked() const;

  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::unique_ptr<Worker>> m_vecWorkers;
  std::vector<Worker*> m_vecParked; // last parked first: its caches are warm
  std::function<void()> m_fnThreadStart;
  unsigned m_uMaxThreads;
  unsigned m_uOversubscribed = 0; // threads blocking right now that announced it
  unsigned m_uRunning = 0;        // items being run (oversubscribed ones not counted)
  unsigned m_uStarting = 0;       // threads spawned for queued items, not yet looking for them
  bool m_bStopping = false;

  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};
};

} // namespace concurrency::internal
