// The frame allocator against the heap and the standard monotonic resource. One iteration is one
// frame: allocations of the given size until 4 MiB are handed out, then everything is returned
// (reset, free of every block, release).
#include "core/memory/FrameAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>
#include <vector>

namespace {

// All three benchmarks divide this by the block size: 65,536 blocks of 64 bytes or 64 blocks of 64
// KiB. Both sizes divide it evenly, so a frame asks for exactly the full capacity.
constexpr uint64_t kFrameBytes = FrameAllocator::kCapacity;

void BM_FrameAllocator(benchmark::State& state) {
  const uint64_t uSize = static_cast<uint64_t>(state.range(0));
  const uint64_t uPerFrame = kFrameBytes / uSize;
  FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
  for (auto _ : state) {
    for (uint64_t i = 0; i < uPerFrame; ++i)
      benchmark::DoNotOptimize(pAllocator->allocate(uSize));
    // Resetting inside the loop gives every frame the whole capacity again; without it the second
    // frame would start with nothing left.
    FrameAllocator::resetAll();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uPerFrame));
}

void BM_Malloc(benchmark::State& state) {
  const size_t uSize = static_cast<size_t>(state.range(0));
  const uint64_t uPerFrame = kFrameBytes / uSize;
  // The heap needs each pointer back to free it, so they are kept here. The vector is sized before
  // the loop, which leaves its own allocation untimed.
  std::vector<void*> vecBlocks(uPerFrame);
  for (auto _ : state) {
    for (uint64_t i = 0; i < uPerFrame; ++i) {
      vecBlocks[i] = std::malloc(uSize);
      benchmark::DoNotOptimize(vecBlocks[i]);
    }
    for (void* pBlock : vecBlocks)
      std::free(pBlock);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uPerFrame));
}

void BM_MonotonicResource(benchmark::State& state) {
  const size_t uSize = static_cast<size_t>(state.range(0));
  const uint64_t uPerFrame = kFrameBytes / uSize;
  std::vector<std::byte> buffer(kFrameBytes);
  // With the null resource upstream, a request beyond the buffer throws instead of quietly going
  // to the heap and distorting the result. Both block sizes are multiples of the 16-byte
  // alignment, so no padding is needed between blocks.
  std::pmr::monotonic_buffer_resource resource(buffer.data(), buffer.size(),
                                               std::pmr::null_memory_resource());
  for (auto _ : state) {
    for (uint64_t i = 0; i < uPerFrame; ++i)
      benchmark::DoNotOptimize(resource.allocate(uSize, 16));
    // Goes back to the start of the same buffer, so the next frame reuses it.
    resource.release();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uPerFrame));
}

} // namespace

BENCHMARK(BM_FrameAllocator)->Arg(64)->Arg(64 * 1024);
BENCHMARK(BM_Malloc)->Arg(64)->Arg(64 * 1024);
BENCHMARK(BM_MonotonicResource)->Arg(64)->Arg(64 * 1024);
