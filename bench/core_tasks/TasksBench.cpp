// The frame collection (a task group that hands its waiting tasks to threads of their own once one
// of them blocks) against a plain task group on the same number of
// threads, and a light task vector against enqueueing into an arena, so that the cost of the
// guarantees (no starvation on blocking waits; ids, events and ordered collection) is visible.
#include "core/task/LightTaskVector.h"
#include "core/task/Task.h"
#include "core/task/TaskManager.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// About a microsecond of arithmetic, opaque to the optimiser.
uint64_t spin(uint64_t uSeed) {
  uint64_t x = uSeed | 1;
  for (int i = 0; i < 400; ++i)
    x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

class SpinTask : public Task {
public:
  void run(float) override { benchmark::DoNotOptimize(m_uResult = spin(m_uResult)); }
  uint64_t m_uResult = 1;
};

void BM_FrameCollection(benchmark::State& state) {
  TaskManager manager;
  manager.start();
  std::vector<SpinTask> vecTasks(size_t(state.range(0)));
  for (auto _ : state) {
    for (SpinTask& task : vecTasks)
      manager.runInCollection(&task);
    manager.waitForCollection();
  }
  manager.stop();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TbbTaskGroup(benchmark::State& state) {
  tbb::task_arena arena(int(std::max(2, tbb::info::default_concurrency())), 1);
  std::vector<SpinTask> vecTasks(size_t(state.range(0)));
  tbb::task_group group;
  for (auto _ : state) {
    arena.execute([&] {
      for (SpinTask& task : vecTasks)
        group.run([&task] { task.run(0.0f); });
      group.wait();
    });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void spinWork(LightTask<uint64_t, uint64_t>& task) { task.m_output = spin(task.m_input); }

void BM_LightTaskVector(benchmark::State& state) {
  LightTaskVector<uint64_t, uint64_t, &spinWork> vec;
  uint64_t uSum = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i)
      vec.add(uint64_t(i), [&](uint64_t& u) { uSum += u; });
    vec.waitAll();
    vec.processFinished();
  }
  benchmark::DoNotOptimize(uSum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TbbArenaEnqueue(benchmark::State& state) {
  tbb::task_arena arena;
  std::atomic<int64_t> iDone{0};
  std::vector<uint64_t> vecOut(size_t(state.range(0)));
  for (auto _ : state) {
    iDone = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
      arena.enqueue([&, i] {
        vecOut[size_t(i)] = spin(uint64_t(i));
        ++iDone;
      });
    }
    while (iDone.load() != state.range(0)) {
    }
  }
  benchmark::DoNotOptimize(vecOut.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FrameCollection)->Arg(8)->Arg(64)->UseRealTime();
BENCHMARK(BM_TbbTaskGroup)->Arg(8)->Arg(64)->UseRealTime();
BENCHMARK(BM_LightTaskVector)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_TbbArenaEnqueue)->Arg(64)->Arg(1024)->UseRealTime();
