// The data library indexing the shipped data roots (a scan task per folder, the merge walking the
// scanned tree in walk order, the release step), on schedulers of 1, 2, 4 and 8 processors and of
// every processor (the speed-up is the ratio of the first to the last; the steps between show where
// it stops growing), and a bare single-threaded recursive directory walk of the same roots as the
// floor. Each load reports its steps (means over the iterations, in microseconds: `start_us` until
// its first task ran, `scan_us` listing every folder and naming its files, `join_us` (nothing is
// left to join: the merge walks the tree), `merge_us`, `release_us` until the lock was given back)
// and `best_us`, the fastest iteration (load and destruction), the figure least disturbed by other
// work on the machine.
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "platform/concurrency/Scheduler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
  DataLibrary::LoadTimes sum;
  double fBestUs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      DataLibrary library(pScheduler);
      library.loadAsync(kRoots);
      library.finishLoad();
      uFiles = library.getFiles().size();
      const DataLibrary::LoadTimes& times = library.getLastLoadTimes();
      sum.fStartUs += times.fStartUs;
      sum.fScannedUs += times.fScannedUs - times.fStartUs;
      sum.fJoinedUs += times.fJoinedUs - times.fScannedUs;
      sum.fMergedUs += times.fMergedUs - times.fJoinedUs;
      sum.fReleasedUs += times.fReleasedUs - times.fMergedUs;
    }
    const double fUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    fBestUs = fBestUs == 0.0 ? fUs : std::min(fBestUs, fUs);
  }
  const double fRuns = double(std::max<int64_t>(1, state.iterations()));
  state.counters["start_us"] = sum.fStartUs / fRuns;
  state.counters["scan_us"] = sum.fScannedUs / fRuns;
  state.counters["join_us"] = sum.fJoinedUs / fRuns;
  state.counters["merge_us"] = sum.fMergedUs / fRuns;
  state.counters["release_us"] = sum.fReleasedUs / fRuns;
  state.counters["best_us"] = fBestUs;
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
