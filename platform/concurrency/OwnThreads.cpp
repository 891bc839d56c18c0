/*
 * Runs tasks and parallel loops on plain threads, which an arena starts as items arrive and which
 * then share one queue. TaskGroup counts a task as pending before it is queued and as ended after
 * it ran, so wait() returns once the count is back to zero and passes on the first error. A thread
 * holds one of the arena's slots while it runs queued work or stands inside an Inside scope. Where
 * both locks are needed, the arena's mutex is taken before the group's.
 */
#include "platform/concurrency/internal/OwnThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace concurrency::internal::own {

namespace {
// Set and put back as a pair by Inside and threadMain; the slot means something only while the
// arena pointer is set.
thread_local Arena* t_pArena = nullptr;
thread_local int t_iSlot = -1;
} // namespace

int currentSlot() { return t_pArena ? t_iSlot : -1; }

// Counts the CPUs the calling thread may run on, so a process bound to 4 of 16 gets 4. The
// fallback may report 0, hence the floor of 1.
int defaultConcurrency() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// ---------------------------------------------------------------------------------------------
// TaskHandle and TaskGroup

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
  if (this != &other) {
    // The task overwritten here will never run, so its count is given back; otherwise its group
    // would wait forever.
    if (m_pGroup) m_pGroup->finishOne(nullptr);
    m_pGroup = std::exchange(other.m_pGroup, nullptr);
    m_fn = std::move(other.m_fn);
  }
  return *this;
}

TaskHandle::~TaskHandle() {
  if (m_pGroup) m_pGroup->finishOne(nullptr);
}

// Waits only: unlike wait(), it runs no queued items and drops a stored error.
TaskGroup::~TaskGroup() {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [&] { return m_uPending == 0; });
}

void TaskGroup::run(std::function<void()> fn) {
  {
    std::lock_guard lock(m_mutex);
    ++m_uPending;
  }
  // Outside any arena the task runs here, before run() returns; an exception is still kept for
  // wait().
  if (t_pArena) {
    t_pArena->push(Arena::Item{std::move(fn), this});
    return;
  }
  Arena::Item item{std::move(fn), this};
  Arena::runItem(item);
}

// The task is pending from now on, before it is enqueued; destroying the handle unused gives the
// count back.
TaskHandle TaskGroup::defer(std::function<void()> fn) {
  {
    std::lock_guard lock(m_mutex);
    ++m_uPending;
  }
  return TaskHandle(this, std::move(fn));
}

void TaskGroup::finishOne(std::exception_ptr pError) {
  std::lock_guard lock(m_mutex);
  if (pError && !m_pError) m_pError = std::move(pError);
  --m_uPending;
  // Notified under the lock, because a waiter that sees zero may destroy the group as soon as it
  // gets the mutex.
  m_cv.notify_all();
}

void TaskGroup::wait() {
  // A thread inside the arena that holds this group's items runs them itself rather than only
  // waiting: an arena's threads may all be taken by work that blocks.
  Arena* pArena = t_pArena;
  for (;;) {
    Arena::Item item;
    if (pArena && pArena->takeOf(this, item)) {
      Arena::runItem(item);
      continue;
    }
    std::unique_lock lock(m_mutex);
    // Also wakes when running tasks queue more of this group's items in this thread's arena, so
    // that it goes back to help.
    m_cv.wait(lock, [&] { return m_uPending == 0 || (pArena && pArena == m_pArena && m_uQueued > 0); });
    if (m_uPending == 0) break;
  }
  std::exception_ptr pError;
  {
    std::lock_guard lock(m_mutex);
    // Clearing the error leaves the group ready for another round.
    pError = std::exchange(m_pError, nullptr);
  }
  if (pError) std::rethrow_exception(pError);
}

// ---------------------------------------------------------------------------------------------
// Arena

Arena::Arena(int iConcurrency, unsigned uReserved, priority)
    : m_iConcurrency(std::max(1, iConcurrency)),
      m_uThreadLimit(std::max(1u, unsigned(m_iConcurrency) - std::min(uReserved, unsigned(m_iConcurrency)))),
      m_vecSlotTaken(size_t(m_iConcurrency), false) {}

Arena::~Arena() { terminate(); }

void Arena::terminate() {
  std::vector<std::thread> vecThreads;
  std::deque<Item> queDropped;
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
    m_cv.notify_all();
    vecThreads.swap(m_vecThreads);
  }
  // Joined without the lock, which the threads need in order to see the stop flag.
  for (std::thread& thread : vecThreads) {
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  std::lock_guard lock(m_mutex);
  queDropped.swap(m_queItems);
  // With the flag down and the thread list empty, a later push can start threads again.
  m_bStop = false;
}

// Entering blocks until a slot is free. Entering the arena the thread is already in keeps its
// slot, so nesting cannot wait on itself.
Arena::Inside::Inside(Arena* pArena)
    : m_pArena(pArena), m_pPreviousArena(t_pArena), m_iPreviousSlot(t_iSlot), m_bEntered(t_pArena != pArena) {
  if (!m_bEntered) return;
  std::unique_lock lock(pArena->m_mutex);
  t_iSlot = pArena->claimSlot(lock);
  t_pArena = pArena;
}

Arena::Inside::~Inside() {
  if (!m_bEntered) return;
  m_pArena->releaseSlot(t_iSlot);
  t_pArena = m_pPreviousArena;
  t_iSlot = m_iPreviousSlot;
}

// Needs the arena's lock, which the wait lets go while all slots are taken; returns the lowest
// free slot.
int Arena::claimSlot(std::unique_lock<std::mutex>& lock) {
  auto itFree = m_vecSlotTaken.end();
  m_cv.wait(lock, [&] {
    itFree = std::find(m_vecSlotTaken.begin(), m_vecSlotTaken.end(), false);
    return itFree != m_vecSlotTaken.end();
  });
  *itFree = true;
  return int(itFree - m_vecSlotTaken.begin());
}

void Arena::releaseSlot(int iSlot) {
  std::lock_guard lock(m_mutex);
  m_vecSlotTaken[size_t(iSlot)] = false;
  m_cv.notify_all();
}

void Arena::push(Item item) {
  TaskGroup* pGroup = item.pGroup;
  std::lock_guard lock(m_mutex);
  m_queItems.push_back(std::move(item));
  // A concurrency of 4 with 1 reserved allows 3 threads for 4 slots, leaving one for a thread that
  // enters through Inside.
  if (m_uIdle == 0 && m_vecThreads.size() < m_uThreadLimit)
    m_vecThreads.emplace_back([this] { threadMain(); });
  m_cv.notify_all();
  if (pGroup) {
    // Counted under the arena's lock too, so that takeOf never sees an item its count lacks.
    std::lock_guard groupLock(pGroup->m_mutex);
    ++pGroup->m_uQueued;
    pGroup->m_pArena = this;
    pGroup->m_cv.notify_all();
  }
}

void Arena::enqueue(TaskHandle&& handle) {
  // Emptying the handle's group keeps its destructor from ending the task a second time.
  TaskGroup* pGroup = std::exchange(handle.m_pGroup, nullptr);
  push(Item{std::move(handle.m_fn), pGroup});
}

bool Arena::takeOf(TaskGroup* pGroup, Item& item) {
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_queItems.begin(), m_queItems.end(),
                         [pGroup](const Item& queued) { return queued.pGroup == pGroup; });
  if (it == m_queItems.end()) return false;
  item = std::move(*it);
  m_queItems.erase(it);
  std::lock_guard groupLock(pGroup->m_mutex);
  --pGroup->m_uQueued;
  return true;
}

void Arena::runItem(Item& item) {
  std::exception_ptr pError;
  try {
    item.fn();
  } catch (...) {
    pError = std::current_exception();
  }
  // What the task holds goes before the group counts it ended.
  item.fn = nullptr;
  if (item.pGroup) item.pGroup->finishOne(std::move(pError));
}

void Arena::threadMain() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_uIdle;
    // An item alone is not enough, as entered threads may hold every slot. Both are checked under
    // the lock, so claimSlot returns at once. A stop goes before queued items.
    m_cv.wait(lock, [&] {
      return m_bStop || (!m_queItems.empty() && std::find(m_vecSlotTaken.begin(), m_vecSlotTaken.end(),
                                                          false) != m_vecSlotTaken.end());
    });
    --m_uIdle;
    if (m_bStop) return;
    const int iSlot = claimSlot(lock);
    Item item = std::move(m_queItems.front());
    m_queItems.pop_front();
    if (item.pGroup) {
      std::lock_guard groupLock(item.pGroup->m_mutex);
      --item.pGroup->m_uQueued;
    }
    lock.unlock();
    t_pArena = this;
    t_iSlot = iSlot;
    runItem(item);
    t_pArena = nullptr;
    t_iSlot = -1;
    lock.lock();
    m_vecSlotTaken[size_t(iSlot)] = false;
    m_cv.notify_all();
  }
}

// ---------------------------------------------------------------------------------------------
// Loops

struct Arena::LoopState {
  int64_t iFirst;
  int64_t iLast;
  int64_t iPiece;
  int64_t iCount;
  const std::function<void(int64_t, int64_t)>* pBody;
  std::atomic<int64_t> iNext{0};
  std::atomic<int64_t> iFinished{0};
  std::atomic<bool> bCancelled{false};
  std::mutex mutex;
  std::condition_variable cv;
  std::exception_ptr pError;
};

// Takes pieces until none is left. The body is touched only for a piece taken, which its caller
// waits for, so a helper that comes late touches nothing of the caller's.
void Arena::work(LoopState& state) {
  for (;;) {
    const int64_t iPiece = state.iNext.fetch_add(1);
    if (iPiece >= state.iCount) return;
    // After an exception the remaining pieces are still taken and counted, only not run, so
    // iFinished reaches iCount.
    if (!state.bCancelled.load()) {
      const int64_t iBegin = state.iFirst + iPiece * state.iPiece;
      try {
        (*state.pBody)(iBegin, std::min(state.iLast, iBegin + state.iPiece));
      } catch (...) {
        std::lock_guard lock(state.mutex);
        if (!state.pError) state.pError = std::current_exception();
        state.bCancelled = true;
      }
    }
    if (state.iFinished.fetch_add(1) + 1 == state.iCount) {
      // iFinished changes outside the mutex; taking it here keeps the notification from falling
      // between the caller's check and its sleep.
      std::lock_guard lock(state.mutex);
      state.cv.notify_all();
    }
  }
}

void Arena::loop(int64_t iFirst, int64_t iLast, int64_t iPiece,
                 const std::function<void(int64_t, int64_t)>& body) {
  if (iLast <= iFirst) return;
  iPiece = std::max<int64_t>(1, iPiece);
  auto pState = std::make_shared<LoopState>();
  pState->iFirst = iFirst;
  pState->iLast = iLast;
  pState->iPiece = iPiece;
  // Rounded up: 10 indices in pieces of 4 make 3 pieces, the last with 2 indices, and at most 2
  // helpers.
  pState->iCount = (iLast - iFirst + iPiece - 1) / iPiece;
  pState->pBody = &body;
  const int64_t iHelpers = std::min<int64_t>(pState->iCount - 1, int64_t(m_uThreadLimit));
  for (int64_t i = 0; i < iHelpers; ++i)
    push(Item{[pState] { work(*pState); }, nullptr});
  // The caller takes pieces too, so the loop ends even when no helper gets a thread.
  work(*pState);
  std::unique_lock lock(pState->mutex);
  pState->cv.wait(lock, [&] { return pState->iFinished.load() == pState->iCount; });
  if (pState->pError) std::rethrow_exception(pState->pError);
}

} // namespace concurrency::internal::own
