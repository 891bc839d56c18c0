// 10,000 container transactions, each moving one item between two 40-slot containers through the
// container manager (stage copies, checks, commit; and as transactions of one move in one call), against the
// same moves on two plain vectors of slots; and a scan of 1,000 content folders through the content manager
// (description read, local id check, kind, directory key) against reading the same descriptions with jsoncpp
// alone.
#include "core/io/DirectoryManager.h"
#include "gameplay/ContainerManager2.h"
#include "ugc/UgcManager.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTransactions = 10000;
constexpr uint16_t kSlots = 40;
constexpr int kContents = 1000;
const Uuid kItem = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");

// Containers 1 and 2 of kSlots slots, 200 in every slot of the first, as the plain vectors start:
// a collect of the same total would fill the first slots to their stack size and leave the last
// eight empty, so that one move in five would fail and be undone, work the plain moves never do.
void fillContainers(ContainerManager2& containers, benchmark::State& state) {
  containers.createContainer(1, kSlots, 256);
  containers.createContainer(2, kSlots, 256);
  containers.beginTransaction();
  for (uint16_t u = 0; u < kSlots; ++u)
    containers.collectToSlot(1, u, kItem, 200, true);
  if (!containers.endTransaction()) state.SkipWithError("the containers could not be filled");
}

void BM_ContainerTransactions(benchmark::State& state) {
  ContainerManager2 containers;
  fillContainers(containers, state);
  uint64_t uCommitted = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      containers.beginTransaction();
      containers.move(bBack ? 2 : 1, bBack ? 1 : 2, uSlot, uSlot, 1, true);
      uCommitted += containers.endTransaction() ? 1 : 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  // Every move went through.
  if (uCommitted != uint64_t(state.iterations()) * kTransactions) state.SkipWithError("a transaction failed");
}
BENCHMARK(BM_ContainerTransactions)->Unit(benchmark::kMicrosecond);

// The same 10,000 transactions, each a transaction of one move made in one call.
void BM_ContainerMoveTransactions(benchmark::State& state) {
  ContainerManager2 containers;
  fillContainers(containers, state);
  uint64_t uCommitted = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      uCommitted += containers.moveTransaction(bBack ? 2 : 1, bBack ? 1 : 2, uSlot, uSlot, 1, true) ? 1 : 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  if (uCommitted != uint64_t(state.iterations()) * kTransactions) state.SkipWithError("a transaction failed");
}
BENCHMARK(BM_ContainerMoveTransactions)->Unit(benchmark::kMicrosecond);

// The same moves on bare slots: bounds, item and room checks, no staging.
void BM_PlainVectorMoves(benchmark::State& state) {
  std::vector<ContainerSlot> a(kSlots, ContainerSlot{kItem, 200}), b(kSlots);
  auto move = [](std::vector<ContainerSlot>& from, std::vector<ContainerSlot>& to, uint16_t uSlot) {
    if (uSlot >= from.size() || uSlot >= to.size()) return false;
    ContainerSlot& source = from[uSlot];
    ContainerSlot& target = to[uSlot];
    if (source.isEmpty() || (!target.isEmpty() && target.uuid != source.uuid) || target.uQuantity >= 256)
      return false;
    if (target.isEmpty()) target = ContainerSlot{source.uuid, 0};
    ++target.uQuantity;
    if (--source.uQuantity == 0) source = ContainerSlot{};
    return true;
  };
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      benchmark::DoNotOptimize(bBack ? move(b, a, uSlot) : move(a, b, uSlot));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
}
BENCHMARK(BM_PlainVectorMoves)->Unit(benchmark::kMicrosecond);

// 1,000 content folders, each a description with a valid local id.
const std::filesystem::path& contentFolder() {
  static const std::filesystem::path s_folder = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "rigwork-bench-contents";
    std::filesystem::remove_all(folder);
    for (int i = 0; i < kContents; ++i) {
      const std::filesystem::path item = folder / ("item" + std::to_string(i));
      std::filesystem::create_directories(item);
      char szId[37];
      std::snprintf(szId, sizeof(szId), "6f1b1f0e-8d47-4f4e-9a36-%012d", i);
      std::ofstream(item / "description.json")
          << "{ \"name\": \"Item " << i << "\", \"type\": 4, \"version\": 0, \"localId\": \"" << szId
          << "\" }";
    }
    return folder;
  }();
  return s_folder;
}

void BM_ContentScan(benchmark::State& state) {
  const std::string sFolder = contentFolder().string();
  DirectoryManager directories;
  for (auto _ : state) {
    UgcManager contents("", "");
    contents.registerContentFolder(sFolder);
    benchmark::DoNotOptimize(contents.getActiveContents().size());
  }
  state.SetItemsProcessed(state.iterations() * kContents);
}
BENCHMARK(BM_ContentScan)->Unit(benchmark::kMillisecond);

void BM_PlainDescriptionReads(benchmark::State& state) {
  const std::filesystem::path& folder = contentFolder();
  for (auto _ : state) {
    size_t uRead = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path() / "description.json");
      Json::Value root;
      in >> root;
      uRead += root.isObject() ? 1 : 0;
    }
    benchmark::DoNotOptimize(uRead);
  }
  state.SetItemsProcessed(state.iterations() * kContents);
}
BENCHMARK(BM_PlainDescriptionReads)->Unit(benchmark::kMillisecond);

} // namespace
