// The data library indexing the shipped data roots (one scan task per root, the merge and the
// release step), on a scheduler of every processor against one of a single processor, and a bare
// single-threaded recursive directory walk of the same roots as the floor.
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "platform/concurrency/Scheduler.h"

#include <benchmark/benchmark.h>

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
    DataLibrary library(pScheduler);
    library.loadAsync(kRoots);
    library.finishLoad();
    uFiles = library.getFiles().size();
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

BENCHMARK(BM_DataLibraryLoad)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_RecursiveWalk)->UseRealTime()->Unit(benchmark::kMicrosecond);
