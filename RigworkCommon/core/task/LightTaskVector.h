#pragma once
// Batches of small independent background jobs whose results go back to their owner later
// (resource loads, cache builds, shader compiles, cell work). Each instantiation names its input,
// output and work function; the work function computes task.m_output from task.m_input and may
// poll task.isCanceled() to stop early. The vector marks a job done and sets its event after the
// work function returns or throws, so that waits always return.
//
// The owner's thread adds, cancels, waits and collects; work functions touch only their own job.
// Jobs run on the vector's own scheduler when it was given one, else on the adding thread's
// current scheduler.
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/memory/MemoryManager.h"

#include "platform/concurrency/Event.h"
#include "platform/concurrency/Scheduler.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

template <typename Input, typename Output> class LightTask {
public:
  using Completion = std::function<void(Output&)>;

  bool isCanceled() const { return m_bCanceled.load(); }
  bool isDone() const { return m_bDone.load(); }
  uint32_t getId() const { return m_uId; }

  Input m_input;
  Output m_output{};
  Completion m_completion;
  uint32_t m_uId = 0;
  std::atomic<bool> m_bCanceled{false};
  std::atomic<bool> m_bDone{false};
  concurrency::Event m_finishedEvent;
};

template <typename Input, typename Output, auto WorkFn> class LightTaskVector {
public:
  using Job = LightTask<Input, Output>;
  using Completion = typename Job::Completion;

  // pScheduler: a scheduler the vector takes one reference of and releases when destroyed. The
  // destructor waits for that scheduler's shutdown, so it must not run on one of its threads.
  explicit LightTaskVector(concurrency::Scheduler* pScheduler = nullptr) : m_pScheduler(pScheduler) {
    if (m_pScheduler) {
      m_pShutdownEvent = new concurrency::Event(concurrency::Event::Reset::Auto);
      m_pScheduler->registerShutdownEvent(m_pShutdownEvent);
    }
  }

  ~LightTaskVector() {
    cancelAndWaitAll();
    if (m_pScheduler) {
      m_pScheduler->release();
      m_pShutdownEvent->wait();
      delete m_pShutdownEvent;
    }
  }

  LightTaskVector(const LightTaskVector&) = delete;
  LightTaskVector& operator=(const LightTaskVector&) = delete;

  // Returns the job's id, 0 when the job could not be allocated.
  uint32_t add(Input&& input, Completion completion = {}) {
    return addJob(allocateJob(), std::move(input), std::move(completion));
  }
  uint32_t add(const Input& input, Completion completion = {}) {
    Input copy(input);
    return addJob(allocateJob(), std::move(copy), std::move(completion));
  }
  // The same on another scheduler than the vector's (a caller's phase-dependent pool).
  uint32_t addOn(concurrency::Scheduler* pOn, Input&& input, Completion completion = {}) {
    return addJob(allocateJob(), std::move(input), std::move(completion), pOn);
  }

  void cancel(uint32_t uId) {
    std::shared_lock lock(m_lock);
    for (Job* pWork : m_vecJobs) {
      if (pWork->m_uId == uId) {
        pWork->m_bCanceled = true;
        return;
      }
    }
  }

  // Marks every job cancelled (their completions never run); waits for none of them.
  void cancelAll() {
    std::unique_lock lock(m_lock);
    for (Job* pWork : m_vecJobs)
      pWork->m_bCanceled = true;
  }

  void waitFor(uint32_t uId) {
    std::shared_lock lock(m_lock);
    for (Job* pWork : m_vecJobs) {
      if (pWork->m_uId == uId) {
        waitJob(pWork);
        return;
      }
    }
  }

  void waitAll() {
    if (m_uJobCount.load(std::memory_order_acquire) == 0) return;
    std::shared_lock lock(m_lock);
    // The newest first: the pool runs its jobs in order, so once the last one is done the others
    // almost always are, and the caller sleeps and wakes once rather than once per job.
    for (auto itr = m_vecJobs.rbegin(); itr != m_vecJobs.rend(); ++itr)
      waitJob(*itr);
  }

  // Removes the finished jobs and calls the completion of each one not cancelled, in the order
  // the jobs were added, on the calling thread; at most uMax of them (the first finished ones),
  // the others stay for a later call.
  void processFinished(size_t uMax = SIZE_MAX) {
    // Most calls find no job at all: they take no lock then. A job another thread adds meanwhile
    // is one that this call would also have missed had it locked first.
    if (m_uJobCount.load(std::memory_order_acquire) == 0) return;
    std::vector<Job*> vecFinished;
    {
      std::unique_lock lock(m_lock);
      size_t uKept = 0;
      for (Job* pWork : m_vecJobs) {
        if (vecFinished.size() < uMax && pWork->isDone()) {
          // Done is stored just before the event is set; the event orders the output's writes.
          pWork->m_finishedEvent.wait();
          vecFinished.push_back(pWork);
        } else {
          m_vecJobs[uKept++] = pWork;
        }
      }
      m_vecJobs.resize(uKept);
      m_uJobCount.store(uKept, std::memory_order_release);
    }
    for (Job* pWork : vecFinished) {
      if (!pWork->isCanceled() && pWork->m_completion) pWork->m_completion(pWork->m_output);
      delete pWork;
    }
  }

  // Cancels every job, waits for all of them and destroys them without calling completions.
  void cancelAndWaitAll() {
    std::unique_lock lock(m_lock);
    for (Job* pWork : m_vecJobs)
      pWork->m_bCanceled = true;
    for (Job* pWork : m_vecJobs) {
      const size_t uRet = pWork->m_finishedEvent.wait();
      if (uRet != 0) RW_ASSERT_TEXT("uRet == 0");
      delete pWork;
    }
    m_vecJobs.clear();
    m_uJobCount.store(0, std::memory_order_release);
  }

  size_t size() const { return m_uJobCount.load(std::memory_order_acquire); }

private:
  static inline std::atomic<uint32_t> s_uNextId{0};

  // A failure is logged by the memory manager with the job's size and this site.
  static Job* allocateJob() { return MemoryManager::allocateSingle<Job>("LightTaskVector", __LINE__); }

  uint32_t addJob(Job* pWork, Input&& input, Completion&& completion, concurrency::Scheduler* pOn = nullptr) {
    if (!pWork) return 0;
    pWork->m_input = std::move(input);
    pWork->m_completion = std::move(completion);
    pWork->m_uId = s_uNextId.fetch_add(1) + 1;
    std::unique_lock lock(m_lock);
    m_vecJobs.push_back(pWork);
    m_uJobCount.store(m_vecJobs.size(), std::memory_order_release);
    auto run = [pWork] { execute(*pWork); };
    if (pOn)
      pOn->scheduleTask(std::move(run));
    else if (m_pScheduler)
      m_pScheduler->scheduleTask(std::move(run));
    else
      concurrency::CurrentScheduler::scheduleTask(std::move(run));
    return pWork->m_uId;
  }

  static void execute(Job& work) {
    try {
      WorkFn(work);
    } catch (const LightTaskCancelException&) {
      // The work stopped early because it saw its job cancelled.
    } catch (const std::exception& e) {
      RW_LOG_ERROR("Light task ", work.m_uId, " failed: ", e.what());
    } catch (...) {
      RW_LOG_ERROR("Light task ", work.m_uId, " failed");
    }
    work.m_bDone = true;
    work.m_finishedEvent.set(); // the owner may destroy the job from here on
  }

  static void waitJob(Job* pWork) {
    const size_t uRet = pWork->m_finishedEvent.wait();
    if (uRet != 0) RW_ASSERT_TEXT("uRet == 0");
    if (!(pWork->isDone() || pWork->isCanceled())) RW_ASSERT_TEXT("pWork->isDone() || pWork->isCanceled()");
  }

  concurrency::Scheduler* m_pScheduler = nullptr;
  concurrency::Event* m_pShutdownEvent = nullptr;
  std::vector<Job*> m_vecJobs;
  // m_vecJobs.size(), stored under m_lock whenever it changes; read without it.
  std::atomic<size_t> m_uJobCount{0};
  mutable std::shared_mutex m_lock;
};
