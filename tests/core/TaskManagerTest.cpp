/*
 * Drives a real task manager through start, work and stop. Tasks travel two ways: runInCollection
 * queues the work of a frame, which waitForCollection then waits for, and submit hands a
 * TaskHandle to background work, which is waited for through the handle. Events hold tasks at
 * chosen points so that states in between can be observed, and atomic counters carry results back
 * to the test thread. The last test combines these into whole frames in which world tasks and a
 * logic task wait for each other.
 */
#include "core/task/TaskManager.h"
#include "core/task/Task.h"
#include "core/task/ThreadContext.h"

#include "platform/concurrency/Event.h"
#include "platform/concurrency/Parallel.h"
#include "platform/concurrency/Scheduler.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace task_manager_test {

using concurrency::Event;
using concurrency::kWaitTimeout;

namespace {

constexpr unsigned kSafetyMs = 60000; // a deadlock fails the test instead of hanging it

// These two take the place of the manager's processor query and must be assigned before start,
// which calls it.
unsigned oneProcessor() { return 1; }
unsigned noProcessorCount() { throw concurrency::UnsupportedOs("unsupported operating system"); }

// Wraps a callable as a task. It runs on another thread, so whatever it captures by reference must
// live until the task has finished; an exception it throws leaves through run.
class FunctionTask : public Task {
public:
  explicit FunctionTask(std::function<void(float)> fn) : m_fn(std::move(fn)) {}
  void run(float fFrameTime) override { m_fn(fFrameTime); }

private:
  std::function<void(float)> m_fn;
};

TEST(TaskManagerTest, StartsWithAtLeastTwoStandardThreadsAndLogsTheReportedCount) {
  // Declared before the manager and so destroyed after it, which lets it take in reports made
  // while the manager shuts down.
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  manager.m_pfnProcessorCount = &oneProcessor;
  EXPECT_EQ(manager.getThreadCount(), 1u);
  ASSERT_EQ(manager.start(), 0);
  EXPECT_TRUE(manager.isStarted());
  EXPECT_EQ(reports.count("Starting task manager with 1 threads"), 1u);
  EXPECT_EQ(manager.getThreadCount(), 1u);
  ASSERT_NE(manager.getStandardScheduler(), nullptr);
  // One reported processor still gives two virtual ones here, while getThreadCount keeps the
  // reported 1.
  EXPECT_EQ(manager.getStandardScheduler()->getNumberOfVirtualProcessors(), 2u);
  EXPECT_EQ(manager.getBackgroundScheduler()->getPolicy().uMinConcurrency, 1u);
  EXPECT_EQ(manager.getBackgroundScheduler()->getPolicy().uMaxConcurrency, 2u);
  EXPECT_EQ(manager.getPriorityScheduler()->getNumberOfVirtualProcessors(), 1u);
  EXPECT_EQ(manager.getPriorityScheduler()->getPolicy().ePriority, concurrency::ThreadPriority::Highest);
  // start makes the standard scheduler current on the calling thread, and stop must undo that, as
  // checked below.
  EXPECT_EQ(concurrency::CurrentScheduler::get(), manager.getStandardScheduler());

  manager.stop();
  EXPECT_FALSE(manager.isStarted());
  EXPECT_EQ(manager.getStandardScheduler(), nullptr);
  EXPECT_EQ(manager.getBackgroundScheduler(), nullptr);
  EXPECT_EQ(manager.getPriorityScheduler(), nullptr);
  EXPECT_EQ(concurrency::CurrentScheduler::get(), nullptr);
  EXPECT_EQ(reports.asserts().size(), 0u);
}

TEST(TaskManagerTest, StandardSchedulerMatchesTheProcessorCount) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  const unsigned uCount = concurrency::getProcessorCount();
  EXPECT_EQ(manager.getThreadCount(), uCount);
  // With 8 processors both numbers are 8; with 1 the scheduler has 2.
  EXPECT_EQ(manager.getStandardScheduler()->getNumberOfVirtualProcessors(), std::max(2u, uCount));
  manager.stop();
}

TEST(TaskManagerTest, UnknownProcessorCountFailsWithCode20AndCreatesNothing) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  manager.m_pfnProcessorCount = &noProcessorCount;
  // The exception from the processor query does not leave start: its text is logged and the code
  // returned. It comes before the "Starting" line and before any scheduler exists.
  EXPECT_EQ(manager.start(), 20);
  EXPECT_FALSE(manager.isStarted());
  EXPECT_EQ(manager.getStandardScheduler(), nullptr);
  EXPECT_EQ(reports.count("unsupported operating system"), 1u);
  EXPECT_EQ(reports.count("Starting task manager"), 0u);
  manager.stop(); // does nothing
  EXPECT_EQ(concurrency::CurrentScheduler::get(), nullptr);
}

TEST(TaskManagerTest, IsASingleton) {
  LogCapture reports{LogCapture::Asserts::Apart};
  {
    TaskManager first;
    EXPECT_EQ(g_rigworkTaskManager, &first);
    EXPECT_EQ(reports.exactAssertCount("g_rigworkTaskManager == nullptr"), 0u);
  }
  EXPECT_EQ(g_rigworkTaskManager, nullptr);
  TaskManager first;
  {
    // The second manager triggers the assertion once but still takes over the global pointer.
    TaskManager second;
    EXPECT_EQ(reports.exactAssertCount("g_rigworkTaskManager == nullptr"), 1u);
    EXPECT_EQ(g_rigworkTaskManager, &second);
  }
}

TEST(TaskManagerTest, FrameCollectionRunsEveryTaskWithTheFrameTime) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  std::atomic<int> iRan{0}, iWrongTime{0};
  std::vector<std::unique_ptr<FunctionTask>> vecTasks;
  for (int i = 0; i < 10; ++i) {
    // Exact comparison of floats works because the value is only passed along, never computed.
    // Mismatches are counted and checked later on the test thread.
    vecTasks.push_back(std::make_unique<FunctionTask>([&](float fTime) {
      if (fTime != 0.0125f) ++iWrongTime;
      ++iRan;
    }));
  }
  // The same ten tasks are queued again each frame. waitForCollection returns only when all have
  // run, so the count reads 10, 20 and 30.
  for (int iFrame = 0; iFrame < 3; ++iFrame) {
    manager.setFrameTime(0.0125f);
    for (auto& pTask : vecTasks)
      manager.runInCollection(pTask.get());
    manager.waitForCollection();
    EXPECT_EQ(iRan.load(), 10 * (iFrame + 1));
  }
  EXPECT_EQ(iWrongTime.load(), 0);
  manager.stop();
}

// Holds its worker at the gate so that the test can look at the handle while the task is
// unfinished. The two plain fields are written before the gate and read by the test only after the
// handle's wait has succeeded.
class HandleTask : public Task {
public:
  void run(float fFrameTime) override {
    m_fSeenTime = fFrameTime;
    m_threadId = std::this_thread::get_id();
    m_gate.wait(kSafetyMs);
  }
  // A negative start value tells a task that never ran from one that was given a frame time of 0.
  float m_fSeenTime = -1.0f;
  std::thread::id m_threadId;
  Event m_gate;
};

TEST(TaskManagerTest, SubmitCyclesTheHandleThroughNotDoneToDone) {
  for (bool bPriority : {false, true}) {
    LogCapture reports{LogCapture::Asserts::Apart};
    TaskManager manager;
    ASSERT_EQ(manager.start(), 0);
    HandleTask task;
    TaskHandle handle(&task);
    // A handle that was never submitted counts as done, so waiting on it returns at once.
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(0), 0u);

    manager.submit(handle, bPriority);
    EXPECT_FALSE(handle.isDone());
    // The gate is still closed, so this short wait must run out. Only then is the task let go.
    EXPECT_EQ(handle.wait(10), kWaitTimeout);
    task.m_gate.set();
    ASSERT_EQ(handle.wait(kSafetyMs), 0u);
    EXPECT_TRUE(handle.isDone());
    // No frame time was set on this manager, so the task sees 0.
    EXPECT_EQ(task.m_fSeenTime, 0.0f);
    EXPECT_NE(task.m_threadId, std::this_thread::get_id());
    EXPECT_EQ(reports.asserts().size(), 0u);
    manager.stop();
  }
}

TEST(TaskManagerTest, SubmittingARunningHandleReportsAndStillRuns) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  std::atomic<int> iRuns{0};
  Event gate;
  FunctionTask task([&](float) {
    ++iRuns;
    gate.wait(kSafetyMs);
  });
  TaskHandle handle(&task);
  manager.submit(handle, false);
  // The first run cannot finish while the gate is closed, so the handle is certain to be
  // unfinished here. The assertion only reports it: the task is queued a second time and runs
  // twice.
  manager.submit(handle, false);
  EXPECT_EQ(reports.exactAssertCount("m_bIsDone"), 1u);
  // Must come before stop, which waits for both runs. The event stays set, so one call frees them
  // both, even if the second starts later.
  gate.set();
  manager.stop(); // waits for the background scheduler's work
  EXPECT_EQ(iRuns.load(), 2);
  EXPECT_TRUE(handle.isDone());
}

TEST(TaskManagerTest, AFailingBackgroundTaskIsLoggedAndItsHandleStillCompletes) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  FunctionTask task([](float) { throw std::runtime_error("store failed"); });
  TaskHandle handle(&task);
  manager.submit(handle, true);
  // Completion has to be signalled even though run threw, or whoever waits on the handle would sit
  // out the full timeout.
  ASSERT_EQ(handle.wait(kSafetyMs), 0u);
  EXPECT_TRUE(handle.isDone());
  EXPECT_EQ(reports.count("store failed"), 1u);
  manager.stop();
}

// Background work that blocks does not hold back the rest of the background scheduler.
TEST(TaskManagerTest, BlockingBackgroundTasksDoNotStarveLaterOnes) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  Event release;
  // All four wait for an event that only the task submitted after them sets. On one processor the
  // background limit is 2, as the first test shows, so blocked tasks that kept their places would
  // leave none for the fifth, and the waits would time out.
  constexpr int kBlockers = 4;
  std::vector<std::unique_ptr<FunctionTask>> vecTasks;
  std::vector<std::unique_ptr<TaskHandle>> vecHandles;
  for (int i = 0; i < kBlockers; ++i) {
    vecTasks.push_back(std::make_unique<FunctionTask>([&](float) { release.wait(kSafetyMs); }));
    vecHandles.push_back(std::make_unique<TaskHandle>(vecTasks.back().get()));
    manager.submit(*vecHandles.back(), false);
  }
  FunctionTask releaser([&](float) { release.set(); });
  TaskHandle releaserHandle(&releaser);
  manager.submit(releaserHandle, false);
  for (auto& pHandle : vecHandles)
    EXPECT_EQ(pHandle->wait(kSafetyMs), 0u);
  EXPECT_EQ(releaserHandle.wait(kSafetyMs), 0u);
  manager.stop();
}

// The world tasks and the logic task of a frame meet between the frame's two ticks: each world
// task does its first step, sets its done-event and waits for the logic tick event; the logic
// task waits for every done-event, runs its synchronised step and sets the logic tick event. With
// far more worlds than processors this must neither deadlock nor let a world run its second
// step before the synchronised step.
class WorldTask : public Task {
public:
  WorldTask(Event& logicTick, std::atomic<int>& iSyncCount, std::atomic<int>& iFailures)
      : m_logicTick(logicTick), m_iSyncCount(iSyncCount), m_iFailures(iFailures) {}

  void run(float) override {
    ThreadContextScope context(ThreadContext::Physics);
    // Read before the done-event is set: until then the logic task cannot move on, so the count is
    // still that of the previous frames. In the third frame it is 2 here and must be 3 after the
    // wait. Read later, it might already include this frame's step.
    const int iSyncsBefore = m_iSyncCount.load();
    step();
    m_done.set();
    // Anything but 0 means the wait failed. The task counts that and returns, so the frame's
    // collection can still complete.
    if (m_logicTick.wait(kSafetyMs) != 0) {
      ++m_iFailures;
      return;
    }
    if (m_iSyncCount.load() != iSyncsBefore + 1) ++m_iFailures;
    step();
  }
  // A physics step fans out like the real one does.
  void step() {
    concurrency::parallelFor(0, 8, [this](int64_t) { m_iWork.fetch_add(1); });
  }

  Event m_done;
  std::atomic<int> m_iWork{0};

private:
  // Shared with the logic task and owned by the test, which must keep them alive until the last
  // frame has been waited for.
  Event& m_logicTick;
  std::atomic<int>& m_iSyncCount;
  std::atomic<int>& m_iFailures;
};

class LogicTask : public Task {
public:
  LogicTask(std::vector<std::unique_ptr<WorldTask>>& vecWorlds, Event& logicTick,
            std::atomic<int>& iSyncCount, std::atomic<int>& iFailures)
      : m_vecWorlds(vecWorlds), m_logicTick(logicTick), m_iSyncCount(iSyncCount), m_iFailures(iFailures) {}

  void run(float) override {
    ThreadContextScope context(ThreadContext::Logic);
    // The two sides meet only after the first tick. The second tick may overlap with the second
    // steps of the worlds.
    for (int iTick = 0; iTick < 2; ++iTick) {
      concurrency::parallelFor(0, 4, [](int64_t) {});
      if (iTick == 0) {
        std::vector<Event*> vecEvents;
        for (auto& pWorld : m_vecWorlds)
          vecEvents.push_back(&pWorld->m_done);
        // The second argument asks for all events, not just one of them.
        if (Event::waitForMultiple(vecEvents, true, kSafetyMs) != 0) {
          ++m_iFailures;
          m_logicTick.set(); // let the worlds go so that the failure ends the test
          return;
        }
        {
          ThreadContextScope sync(ThreadContext::LogicSync);
          // Counted before the logic tick event is set, so a world that wakes up finds the new
          // number.
          ++m_iSyncCount;
        }
        m_logicTick.set();
      }
    }
  }

private:
  std::vector<std::unique_ptr<WorldTask>>& m_vecWorlds;
  Event& m_logicTick;
  std::atomic<int>& m_iSyncCount;
  std::atomic<int>& m_iFailures;
};

TEST(TaskManagerFrameTest, TwoTickRendezvousWithMoreWorldsThanProcessorsNeverDeadlocks) {
  LogCapture reports{LogCapture::Asserts::Apart};
  TaskManager manager;
  ASSERT_EQ(manager.start(), 0);
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1. With
  // 8 processors there are 32 worlds, far more than can run at once.
  const size_t uWorlds = 4 * std::max(1u, std::thread::hardware_concurrency());
  Event logicTick; // manual reset
  std::atomic<int> iSyncCount{0}, iFailures{0};
  std::vector<std::unique_ptr<WorldTask>> vecWorlds;
  for (size_t i = 0; i < uWorlds; ++i)
    vecWorlds.push_back(std::make_unique<WorldTask>(logicTick, iSyncCount, iFailures));
  LogicTask logic(vecWorlds, logicTick, iSyncCount, iFailures);

  constexpr int kFrames = 60;
  // Stops at the first failure, so that a broken rendezvous does not cost a full timeout in every
  // remaining frame.
  for (int iFrame = 0; iFrame < kFrames && iFailures.load() == 0; ++iFrame) {
    // The post-render step of the previous frame resets the events.
    logicTick.reset();
    // Must be done before the tasks are queued. A done-event left set from the previous frame
    // would let the logic task run its synchronised step before that world's first step.
    for (auto& pWorld : vecWorlds)
      pWorld->m_done.reset();
    manager.setFrameTime(0.05f);
    for (auto& pWorld : vecWorlds)
      manager.runInCollection(pWorld.get());
    // Queued last, behind worlds that will all block waiting for it, so the frame ends only if
    // blocked tasks make room for others.
    manager.runInCollection(&logic);
    manager.waitForCollection();
  }
  EXPECT_EQ(iFailures.load(), 0);
  EXPECT_EQ(iSyncCount.load(), kFrames);
  // Two steps of 8 increments in each of 60 frames make 960 for each world, so no part of a step
  // was lost or repeated.
  for (auto& pWorld : vecWorlds)
    EXPECT_EQ(pWorld->m_iWork.load(), kFrames * 2 * 8);
  EXPECT_EQ(tls_threadContext, ThreadContext::None);
  manager.stop();
}

} // namespace

} // namespace task_manager_test
