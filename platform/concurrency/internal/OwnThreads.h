#pragma once
// Internal to the concurrency layer: task arenas, task groups and parallel loops made of
// std::thread, std::mutex and std::condition_variable only, with the interface the layer uses of
// the work-stealing runtime. The thread-sanitizer build runs on these (RIGWORK_OWN_THREADS): the
// runtime's packaged library is not instrumented, so every hand-off through it would be invisible
// to the sanitizer and its reports could not be told from real races. Plain and lock-based on
// purpose: no work stealing, one queue per arena.
//
// An arena has as many slots as its concurrency; a thread inside it (an external thread in
// execute, or one of its own threads running a queued item) holds one, and its index is what
// currentSlot() answers. The arena's own threads are its concurrency less the slots reserved for
// external threads (at least one), started as items are queued. An external thread that finds
// every slot taken waits for one.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace concurrency::internal::own {

class Arena;
class TaskGroup;

// The slot of the calling thread in the arena it runs in, -1 outside every arena.
int currentSlot();
// The processors the calling process may run on.
int defaultConcurrency();

// A task of a group made but not started yet (TaskGroup::defer); Arena::enqueue starts it.
class TaskHandle {
public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&& other) noexcept = default;
  TaskHandle& operator=(TaskHandle&& other) noexcept;
  ~TaskHandle(); // a handle never enqueued counts its task finished
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

private:
  friend class Arena;
  friend class TaskGroup;
  TaskHandle(TaskGroup* pGroup, std::function<void()> fn) : m_pGroup(pGroup), m_fn(std::move(fn)) {}
  TaskGroup* m_pGroup = nullptr;
  std::function<void()> m_fn;
};

// Tasks counted together: wait returns once every task run or deferred has ended, helping to
// run those still queued, and rethrows the first failure.
class TaskGroup {
public:
  TaskGroup() = default;
  ~TaskGroup(); // waits for what is left, dropping a failure
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Queues fn in the calling thread's arena (runs it at once on a thread in none).
  void run(std::function<void()> fn);
  TaskHandle defer(std::function<void()> fn);
  void wait();

private:
  friend class Arena;
  friend class TaskHandle;
  void finishOne(std::exception_ptr pError);

  std::mutex m_mutex;
  std::condition_variable m_cv;
  size_t m_uPending = 0;     // tasks run or deferred and not ended
  size_t m_uQueued = 0;      // of those, queued and not taken; changed under m_mutex
  Arena* m_pArena = nullptr; // where they were queued
  std::exception_ptr m_pError;
};

class Arena {
public:
  enum class priority { normal, high }; // spelled as the work-stealing runtime's

  Arena(int iConcurrency, unsigned uReserved, priority ePriority = priority::normal);
  ~Arena(); // terminate()
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void initialize() {}
  // Stops the arena's threads; items still queued are dropped. Nothing may use the arena meanwhile.
  void terminate();
  int maxConcurrency() const { return m_iConcurrency; }

  // Runs fn on the calling thread inside the arena (at once when it is inside already).
  template <typename F> auto execute(F&& fn) -> decltype(fn()) {
    Inside inside(this);
    return fn();
  }
  void enqueue(TaskHandle&& handle);

  // body(begin, end) over [iFirst, iLast) in pieces of at most iPiece indices, the calling thread
  // (inside the arena) taking part; returns when all are done and rethrows the first failure,
  // after which pieces not started are skipped.
  void loop(int64_t iFirst, int64_t iLast, int64_t iPiece, const std::function<void(int64_t, int64_t)>& body);

private:
  friend class TaskGroup;
  struct Item {
    std::function<void()> fn;
    TaskGroup* pGroup; // null for a loop's helper
  };
  struct LoopState;

  // Holds a slot of the arena for the calling thread for a scope (none when it holds one already).
  class Inside {
  public:
    explicit Inside(Arena* pArena);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

  private:
    Arena* m_pArena;
    Arena* m_pPreviousArena;
    int m_iPreviousSlot;
    bool m_bEntered;
  };

  void push(Item item);
  // The oldest queued item of a group, out of the queue; false when none waits.
  bool takeOf(TaskGroup* pGroup, Item& item);
  static void runItem(Item& item);
  int claimSlot(std::unique_lock<std::mutex>& lock);
  void releaseSlot(int iSlot);
  void threadMain();
  static void work(LoopState& state);

  int m_iConcurrency;
  unsigned m_uThreadLimit;
  std::mutex m_mutex;
  std::condition_variable m_cv; // items queued, slots freed, stop
  std::deque<Item> m_queItems;
  std::vector<bool> m_vecSlotTaken;
  std::vector<std::thread> m_vecThreads;
  unsigned m_uIdle = 0; // threads waiting for an item
  bool m_bStop = false;
};

} // namespace concurrency::internal::own
