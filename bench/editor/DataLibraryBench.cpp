// The data library indexing the shipped data roots (one scan task per root, the merge and the
// release step), on schedulers of 1, 2, 4 and 8 processors and of every processor (the speed-up is
// the ratio of the last to the first; the steps between show where it stops growing), and a bare
// single-threaded recursive directory walk of the same roots as the floor.
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "platform/concurrency/Scheduler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kRoots = {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA"};

void addRoots() {
  DirectoryManager::addKey("$GAME_DATA", RIGWORK_DATA_DIR "/Data");
  DirectoryManager::addKey("$SURVIVAL_DATA", RIGWORK_DATA_DIR "/Survival");
  DirectoryManager::addKey("$CHALLENGE_DATA", RIGWORK_DATA_DIR "/ChallengeData");
}

// state.range(0): the scheduler's processors, 0 for all of them.
void BM_DataLibraryLoad(benchmark::State& state) {
  DirectoryManager manager;
  addRoots();
  concurrency::SchedulerPolicy policy;
  policy.uMaxConcurrency = unsigned(state.range(0));
  policy.eProtocol = concurrency::SchedulingProtocol::ForwardProgress;
  concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
  size_t uFiles = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto us = [t0] {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    {
      DataLibrary library(pScheduler);
      library.loadAsync(kRoots);
      std::fprintf(stderr, "B async %.0f\n", us());
      library.finishLoad();
      std::fprintf(stderr, "B finished %.0f\n", us());
      uFiles = library.getFiles().size();
    }
    std::fprintf(stderr, "B destroyed %.0f\n", us());
  }
  state.counters["files"] = double(uFiles);
  state.counters["processors"] = double(pScheduler->getNumberOfVirtualProcessors());
  pScheduler->release();
}

void BM_Raw_RecursiveWalk(benchmark::State& state) {
  DirectoryManager manager;
  addRoots();
  size_t uFiles = 0;
  for (auto _ : state) {
    std::vector<std::string> vecPaths;
    for (const std::string& sRoot : kRoots)
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(DirectoryManager::resolvePath(sRoot)))
        if (entry.is_regular_file()) vecPaths.push_back(entry.path().string());
    uFiles = vecPaths.size();
    benchmark::DoNotOptimize(vecPaths.data());
  }
  state.counters["files"] = double(uFiles);
}

} // namespace

BENCHMARK(BM_DataLibraryLoad)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_RecursiveWalk)->UseRealTime()->Unit(benchmark::kMicrosecond);
