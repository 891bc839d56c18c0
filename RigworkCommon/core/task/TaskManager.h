#pragma once
// The owner of the program's worker threads: a standard scheduler for each frame's work (the
// main thread is attached to it), a background scheduler of 1 to 2 threads and a one-thread
// scheduler of the highest priority for submissions through task handles.
//
// The frame collection runs its tasks as a task group of the standard scheduler's own-thread
// collections, whose tasks move to a pool of threads once one of them blocks in an event wait;
// there a task that blocks lets the pool start a thread for the next one, so that tasks of one
// frame may wait for each other's events (the world tasks and the logic task meet between two
// ticks) however many of them there are; parallel loops inside them share the standard
// scheduler's threads.
#include <cstdint>
#include <memory>

class Task;
struct TaskHandle;

namespace concurrency {
class Event;
class Scheduler;
class TaskCollection;
} // namespace concurrency

class TaskManager {
public:
  static constexpr int kStartUnsupportedOs = 20;

  using ProcessorCountFn = unsigned (*)();

  TaskManager();
  ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // 0 on success, kStartUnsupportedOs when the processor count is unknown (nothing is created).
  // The calling thread is attached to the standard scheduler.
  int start();
  // Shuts the schedulers down and waits for them; call on the thread that started.
  void stop();
  bool isStarted() const { return m_bStarted; }

  uint32_t getThreadCount() const { return m_uThreadCount; }

  void setFrameTime(float fSeconds) { m_fFrameTime = fSeconds; }
  float getFrameTime() const { return m_fFrameTime; }

  // Adds a task to the frame collection; it runs task->run(frame time) on a thread of the pool
  // (or on the waiting thread) as soon as one is free.
  void runInCollection(Task* pTask);
  // Runs and waits until every task added to the frame collection has finished.
  void waitForCollection();

  // Runs handle.m_pTask->run(0) on the priority or the background scheduler. The handle must be
  // done; it stays not done until the run has ended, then its event is set.
  void submit(TaskHandle& handle, bool bUsePriorityScheduler);

  concurrency::Scheduler* getStandardScheduler() const { return m_pStandardScheduler; }
  concurrency::Scheduler* getBackgroundScheduler() const { return m_pBackgroundScheduler; }
  concurrency::Scheduler* getPriorityScheduler() const { return m_pPriorityScheduler; }

  // Where start() asks for the processor count; replaceable for tests.
  ProcessorCountFn m_pfnProcessorCount;

private:
  uint32_t m_uThreadCount = 1;
  concurrency::Scheduler* m_pStandardScheduler = nullptr;
  std::unique_ptr<concurrency::Event> m_pStandardShutdownEvent;
  concurrency::Scheduler* m_pBackgroundScheduler = nullptr;
  std::unique_ptr<concurrency::Event> m_pBackgroundShutdownEvent;
  concurrency::Scheduler* m_pPriorityScheduler = nullptr;
  std::unique_ptr<concurrency::Event> m_pPriorityShutdownEvent;
  float m_fFrameTime = 0.0f;
  std::unique_ptr<concurrency::TaskCollection> m_pFrameCollection;
  bool m_bStarted = false;
};

extern TaskManager* g_rigworkTaskManager;
