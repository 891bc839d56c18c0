// 10,000 container transactions, each moving one item between two 40-slot containers through the
// container manager (stage copies, checks, commit; and as transactions of one move in one call), against the
// same moves on two plain vectors of slots; and a scan of 1,000 content folders through the content manager
// (description read, local id check, kind, directory key) against reading the same descriptions with jsoncpp
// alone.
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ContainerManager2.h"
#include "ugc/UgcManager.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

// The allocations of the measuring thread, counted through the program's operator new, so that the
// transaction benchmarks report what a transaction allocates (0 once the manager's lists have
// reached their size). A plain per-thread count costs the other benchmarks next to nothing.
namespace {
thread_local uint64_t t_uAllocations = 0;
} // namespace

// The replacements pair malloc with free themselves; GCC sees the inlined free beside a new
// expression and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t uSize) {
  ++t_uAllocations;
  if (void* p = std::malloc(uSize ? uSize : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t uSize) { return operator new(uSize); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

// The allocations made while the transactions were timed, per transaction. The benchmark library's
// own few between rounds and the first round's growth of the manager's lists are among them, so
// transactions that allocate nothing show a few in a hundred million.
void reportAllocations(benchmark::State& state, uint64_t uAllocations) {
  state.counters["allocs_per_tx"] =
      double(uAllocations) / double(std::max<int64_t>(1, int64_t(state.iterations()) * kTransactions));
}

void BM_ContainerTransactions(benchmark::State& state) {
  ContainerManager2 containers;
  fillContainers(containers, state);
  uint64_t uCommitted = 0;
  const uint64_t uAllocationsBefore = t_uAllocations;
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
  reportAllocations(state, t_uAllocations - uAllocationsBefore);
  // Every move went through.
  if (uCommitted != uint64_t(state.iterations()) * kTransactions) state.SkipWithError("a transaction failed");
}
BENCHMARK(BM_ContainerTransactions)->Unit(benchmark::kMicrosecond);

// The same 10,000 transactions, each a transaction of one move made in one call.
void BM_ContainerMoveTransactions(benchmark::State& state) {
  ContainerManager2 containers;
  fillContainers(containers, state);
  uint64_t uCommitted = 0;
  const uint64_t uAllocationsBefore = t_uAllocations;
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      uCommitted += containers.moveTransaction(bBack ? 2 : 1, bBack ? 1 : 2, uSlot, uSlot, 1, true) ? 1 : 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  reportAllocations(state, t_uAllocations - uAllocationsBefore);
  if (uCommitted != uint64_t(state.iterations()) * kTransactions) state.SkipWithError("a transaction failed");
}
BENCHMARK(BM_ContainerMoveTransactions)->Unit(benchmark::kMicrosecond);

// The same moves on bare slots with the work a committed move must do and that a caller sees: the
// bounds, item, tool instance and room checks (the room against the container's own stack size, read
// from it as the manager reads it), the two slot writes, and the marks a commit leaves on both
// containers (the revision a watching window redraws by, the changed flag and tick the next update
// sends by). The total of the item is checked after the rounds: a move neither makes nor loses one.
struct PlainContainer {
  std::vector<ContainerSlot> vecSlots;
  uint16_t uStackSize = 256;
  uint32_t uRevision = 0;
  uint32_t uChangeTick = 0;
  bool bChanged = false;
};

[[gnu::always_inline]] inline bool plainMove(PlainContainer& from, PlainContainer& to, uint16_t uSlot,
                                             uint32_t uTick) {
  if (uSlot >= from.vecSlots.size() || uSlot >= to.vecSlots.size()) return false;
  ContainerSlot& source = from.vecSlots[uSlot];
  ContainerSlot& target = to.vecSlots[uSlot];
  if (source.isEmpty() ||
      (!target.isEmpty() && (!sameItem(target.uuid, source.uuid) || target.uInstance != source.uInstance)) ||
      (!target.isEmpty() && target.uQuantity >= to.uStackSize))
    return false;
  if (target.isEmpty()) target = ContainerSlot{source.uuid, 0, source.uInstance};
  ++target.uQuantity;
  if (--source.uQuantity == 0) source.empty();
  for (PlainContainer* p : {&from, &to}) {
    p->bChanged = true;
    p->uChangeTick = uTick;
    ++p->uRevision;
  }
  return true;
}

int64_t plainTotal(const PlainContainer& a, const PlainContainer& b) {
  int64_t iTotal = 0;
  for (const PlainContainer* p : {&a, &b})
    for (const ContainerSlot& slot : p->vecSlots)
      if (!slot.isEmpty() && sameItem(slot.uuid, kItem)) iTotal += slot.uQuantity;
  return iTotal;
}

void BM_PlainVectorMoves(benchmark::State& state) {
  PlainContainer a{std::vector<ContainerSlot>(kSlots, ContainerSlot{kItem, 200})};
  PlainContainer b{std::vector<ContainerSlot>(kSlots)};
  const int64_t iTotal = plainTotal(a, b);
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      benchmark::DoNotOptimize(bBack ? plainMove(b, a, uSlot, getRunningTick())
                                     : plainMove(a, b, uSlot, getRunningTick()));
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  if (plainTotal(a, b) != iTotal) state.SkipWithError("a move made or lost items");
}
BENCHMARK(BM_PlainVectorMoves)->Unit(benchmark::kMicrosecond);

// The plain moves as they would be inside a transaction that may still fail after them: each first
// keeps the two slots it overwrites, with their container and slot, so that they can be put back.
void BM_PlainVectorUndoableMoves(benchmark::State& state) {
  PlainContainer a{std::vector<ContainerSlot>(kSlots, ContainerSlot{kItem, 200})};
  PlainContainer b{std::vector<ContainerSlot>(kSlots)};
  struct Kept {
    PlainContainer* pContainer;
    uint32_t uSlot;
    ContainerSlot old;
  };
  // Filled in place, as the manager fills its own: an entry built aside and copied in would be
  // read back in wider words than it was written in and wait for the stores each time.
  std::vector<Kept> vecKept(2);
  const int64_t iTotal = plainTotal(a, b);
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      PlainContainer& from = bBack ? b : a;
      PlainContainer& to = bBack ? a : b;
      size_t uKept = 0;
      if (uSlot < from.vecSlots.size() && uSlot < to.vecSlots.size()) {
        for (PlainContainer* p : {&from, &to}) {
          Kept& kept = vecKept[uKept++];
          kept.pContainer = p;
          kept.uSlot = uSlot;
          kept.old = p->vecSlots[uSlot];
        }
      }
      benchmark::DoNotOptimize(plainMove(from, to, uSlot, getRunningTick()));
      benchmark::DoNotOptimize(uKept);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  if (plainTotal(a, b) != iTotal) state.SkipWithError("a move made or lost items");
}
BENCHMARK(BM_PlainVectorUndoableMoves)->Unit(benchmark::kMicrosecond);

// The undoable plain moves with what a transaction's move must also do and they leave out: each of
// the two slot writes tests the item against its container's filters (none here, as in the
// transactions above) and the source's new quantity against its stack size, and the moves run
// between a begin and an end that check and clear an open and a failed flag, the end committing
// only what did not fail. The container look-up by id is left out: it is this manager's own way
// of naming a container, where a caller could hold it.
struct FilteredPlainContainer : PlainContainer {
  std::vector<Uuid> vecFilters;
  bool accepts(const Uuid& uuid) const {
    return vecFilters.empty() || std::find(vecFilters.begin(), vecFilters.end(), uuid) != vecFilters.end();
  }
};

void BM_PlainVectorCheckedUndoableMoves(benchmark::State& state) {
  FilteredPlainContainer a, b;
  a.vecSlots.assign(kSlots, ContainerSlot{kItem, 200});
  b.vecSlots.assign(kSlots, ContainerSlot{});
  struct Kept {
    PlainContainer* pContainer;
    uint32_t uSlot;
    ContainerSlot old;
  };
  std::vector<Kept> vecKept(2);
  struct {
    bool bOpen = false;
    bool bFailed = false;
  } transaction;
  uint64_t uCommitted = 0;
  const int64_t iTotal = plainTotal(a, b);
  for (auto _ : state) {
    for (int i = 0; i < kTransactions; ++i) {
      const uint16_t uSlot = uint16_t(i % kSlots);
      const bool bBack = (i / kSlots) % 2 == 1;
      FilteredPlainContainer& from = bBack ? b : a;
      FilteredPlainContainer& to = bBack ? a : b;
      if (transaction.bOpen) continue;
      transaction.bOpen = true;
      transaction.bFailed = false;
      size_t uKept = 0;
      bool bWrites = false;
      if (uSlot < from.vecSlots.size() && uSlot < to.vecSlots.size()) {
        const ContainerSlot& source = from.vecSlots[uSlot];
        const uint16_t uLeft = uint16_t(source.uQuantity - 1);
        bWrites = !source.isEmpty() &&
                  (uLeft == 0 || (from.accepts(source.uuid) && uLeft <= from.uStackSize)) &&
                  to.accepts(source.uuid);
        for (PlainContainer* p : {static_cast<PlainContainer*>(&from), static_cast<PlainContainer*>(&to)}) {
          Kept& kept = vecKept[uKept++];
          kept.pContainer = p;
          kept.uSlot = uSlot;
          kept.old = p->vecSlots[uSlot];
        }
      }
      if (!bWrites || !plainMove(from, to, uSlot, getRunningTick())) transaction.bFailed = true;
      benchmark::DoNotOptimize(uKept);
      transaction.bOpen = false;
      uCommitted += transaction.bFailed ? 0 : 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTransactions);
  if (plainTotal(a, b) != iTotal) state.SkipWithError("a move made or lost items");
  if (uCommitted != uint64_t(state.iterations()) * kTransactions) state.SkipWithError("a move failed");
}
BENCHMARK(BM_PlainVectorCheckedUndoableMoves)->Unit(benchmark::kMicrosecond);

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
