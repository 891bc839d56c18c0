#pragma once
// A reader-writer lock without an owner: any thread may release a hold that another thread took,
// so a chain of tasks can take it in one step and let it go in a later one that runs elsewhere
// (std::shared_mutex forbids that). Writers are preferred: once one waits, new readers wait too.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace concurrency {

class SharedLock {
public:
  SharedLock() = default;
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

  void lockExclusive() {
    std::unique_lock<std::mutex> guard(m_mutex);
    ++m_uWaitingWriters;
    m_condition.wait(guard, [this] { return !m_bWriter && m_uReaders == 0; });
    --m_uWaitingWriters;
    m_bWriter = true;
  }
  void unlockExclusive() {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_bWriter = false;
    }
    m_condition.notify_all();
  }
  void lockShared() {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_condition.wait(guard, [this] { return !m_bWriter && m_uWaitingWriters == 0; });
    ++m_uReaders;
  }
  void unlockShared() {
    bool bLast = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      bLast = --m_uReaders == 0;
    }
    if (bLast) m_condition.notify_all();
  }
  // Whether some thread holds it exclusively right now (for checks; the answer may be stale).
  bool isHeldExclusive() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bWriter;
  }

  // Scoped holds, released by whichever thread ends the scope.
  class Shared {
  public:
    explicit Shared(SharedLock& lock) : m_lock(lock) { m_lock.lockShared(); }
    ~Shared() { m_lock.unlockShared(); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

  private:
    SharedLock& m_lock;
  };
  class Exclusive {
  public:
    explicit Exclusive(SharedLock& lock) : m_lock(lock) { m_lock.lockExclusive(); }
    ~Exclusive() { m_lock.unlockExclusive(); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

  private:
    SharedLock& m_lock;
  };

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_condition;
  uint32_t m_uReaders = 0;
  uint32_t m_uWaitingWriters = 0;
  bool m_bWriter = false;
};

} // namespace concurrency
