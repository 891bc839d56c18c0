/*
 * Creates and tears down three schedulers and routes work to them by two paths. Frame tasks gather
 * in one collection that waitForCollection drains; handle submissions go straight to a scheduler
 * and report back through the handle's flag and event. start binds the collection to the standard
 * scheduler, and stop swaps in an unbound one before releasing it. Both belong on one thread,
 * which start attaches and stop detaches.
 */
#include "core/task/TaskManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/task/Task.h"
#include "core/task/ThreadContext.h"

#include "platform/concurrency/Event.h"
#include "platform/concurrency/Scheduler.h"
#include "platform/concurrency/TaskCollection.h"

#include <algorithm>
#include <exception>

using concurrency::Event;
using concurrency::Scheduler;
using concurrency::SchedulerPolicy;
using concurrency::TaskCollection;

TaskManager* g_rigworkTaskManager = nullptr;

namespace {

// The caller owns the event and must keep it until releaseScheduler has waited on it.
Scheduler* createScheduler(const SchedulerPolicy& policy, std::unique_ptr<Event>& pOutEvent) {
  Scheduler* pScheduler = Scheduler::create(policy);
  pOutEvent = std::make_unique<Event>(Event::Reset::Auto, false);
  pScheduler->registerShutdownEvent(pOutEvent.get());
  return pScheduler;
}

// Blocks until the scheduler signals its shutdown; the event is destroyed only after that wait,
// because it is still registered until then.
void releaseScheduler(Scheduler*& pScheduler, std::unique_ptr<Event>& pEvent) {
  pScheduler->release();
  pEvent->wait();
  pEvent.reset();
  pScheduler = nullptr;
}

} // namespace

TaskManager::TaskManager()
    : m_pfnProcessorCount(&concurrency::getProcessorCount),
      m_pFrameCollection(std::make_unique<TaskCollection>(TaskCollection::Threads::Own)) {
  if (g_rigworkTaskManager != nullptr) RW_ASSERT_TEXT("g_rigworkTaskManager == nullptr");
  g_rigworkTaskManager = this;
}

TaskManager::~TaskManager() {
  // Shutting down threads that still run would leave them touching freed schedulers.
  if (m_bStarted) stop();
  m_pFrameCollection.reset();
  RW_ASSERT(g_rigworkTaskManager == this);
  if (g_rigworkTaskManager == this) g_rigworkTaskManager = nullptr;
}

int TaskManager::start() {
  unsigned uCount = 0;
  try {
    uCount = m_pfnProcessorCount();
  } catch (const std::exception& e) {
    RW_LOG_ERROR(e.what());
    return kStartUnsupportedOs;
  }
  m_uThreadCount = uCount;
  RW_LOG(UTILS::LogFlag::Default, "Starting task manager with ", uCount, " threads");

  using concurrency::SchedulingProtocol;
  using concurrency::ThreadPriority;
  // One processor still gives two threads here, while getThreadCount reports 1; eight give eight
  // in both.
  const unsigned uStandard = std::max(2u, uCount);
  m_pStandardScheduler = createScheduler({.uMinConcurrency = uStandard,
                                          .uMaxConcurrency = uStandard,
                                          .ePriority = ThreadPriority::RuntimeDefault,
                                          .eProtocol = SchedulingProtocol::ScheduleGroupLocality},
                                         m_pStandardShutdownEvent);
  m_pBackgroundScheduler = createScheduler({.uMinConcurrency = 1,
                                            .uMaxConcurrency = 2,
                                            .ePriority = ThreadPriority::Normal,
                                            .eProtocol = SchedulingProtocol::ForwardProgress},
                                           m_pBackgroundShutdownEvent);
  m_pPriorityScheduler = createScheduler({.uMinConcurrency = 1,
                                          .uMaxConcurrency = 1,
                                          .ePriority = ThreadPriority::Highest,
                                          .eProtocol = SchedulingProtocol::ForwardProgress},
                                         m_pPriorityShutdownEvent);

  m_pStandardScheduler->attach();
  if (concurrency::CurrentScheduler::get() != m_pStandardScheduler)
    RW_ASSERT_TEXT("CurrentScheduler::Get() == m_pStandardScheduler");

  // Drain anything queued before start, then bind the frame collection to the frame scheduler.
  m_pFrameCollection->wait();
  m_pFrameCollection = std::make_unique<TaskCollection>(TaskCollection::Threads::Own, m_pStandardScheduler);
  m_bStarted = true;
  return 0;
}

void TaskManager::stop() {
  if (!m_bStarted) return;
  // A task's exception can surface from this wait; it is logged so that the schedulers are still
  // released.
  try {
    m_pFrameCollection->wait();
  } catch (const std::exception& e) {
    RW_LOG_ERROR("A frame task failed: ", e.what());
  }
  m_pFrameCollection = std::make_unique<TaskCollection>(TaskCollection::Threads::Own);

  releaseScheduler(m_pBackgroundScheduler, m_pBackgroundShutdownEvent);
  releaseScheduler(m_pPriorityScheduler, m_pPriorityShutdownEvent);

  if (concurrency::CurrentScheduler::get() != m_pStandardScheduler)
    RW_ASSERT_TEXT("CurrentScheduler::Get() == m_pStandardScheduler");
  // The thread leaves the standard scheduler first, so that it does not wait for the shutdown
  // while still attached.
  concurrency::CurrentScheduler::detach();
  releaseScheduler(m_pStandardScheduler, m_pStandardShutdownEvent);
  m_bStarted = false;
}

void TaskManager::runInCollection(Task* pTask) {
  // The frame time is read when the task runs, not when it is added, so set it beforehand and
  // leave it until waitForCollection returns. The task is held by bare pointer and must live that
  // long too.
  m_pFrameCollection->schedule([this, pTask] { pTask->run(m_fFrameTime); });
}

void TaskManager::waitForCollection() { m_pFrameCollection->runAndWait(); }

void TaskManager::submit(TaskHandle& handle, bool bUsePriorityScheduler) {
  if (!handle.m_bIsDone.load()) RW_ASSERT_TEXT("m_bIsDone");
  handle.m_bIsDone = false;
  // Reset before scheduling, so that a wait right after submit blocks for this run instead of
  // passing on the previous one's signal.
  handle.m_event.reset();
  Scheduler* pScheduler = bUsePriorityScheduler ? m_pPriorityScheduler : m_pBackgroundScheduler;
  auto work = [&handle] {
    // Background work blocks on events and locks; let the scheduler run more meanwhile.
    concurrency::oversubscribe(true);
    try {
      handle.m_pTask->run(0.0f);
    } catch (const std::exception& e) {
      RW_LOG_ERROR("Background task failed: ", e.what());
    } catch (...) {
      RW_LOG_ERROR("Background task failed");
    }
    concurrency::oversubscribe(false);
    // Flag first, then event: whoever wakes from the handle's wait finds isDone true. The handlers
    // above let a run that threw get here too.
    handle.m_bIsDone = true;
    handle.m_event.set();
  };
  // Before start and after stop the pointers are null, and the work goes to the calling thread's
  // current scheduler.
  if (pScheduler)
    pScheduler->scheduleTask(work);
  else
    concurrency::CurrentScheduler::scheduleTask(work);
}
