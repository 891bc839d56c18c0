// Blob data storing and reading against the raw LZ4 calls beneath them, at 64 KiB values.
#include "core/blob/BlobDataManager.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchData.h"

namespace {

const Uuid kChannel = Uuid::parse("44ac020c-aec7-4f8b-b230-34d2e3bd23eb");

// Storing needs the host role; the manager never dereferences the marker.
struct HostRole {
  // The global gets the address of a static byte, which is non-null and outlives every HostRole.
  // The destructor sets it to null instead of restoring an earlier value, so two overlapping
  // instances would lose the role as soon as the first one ends.
  HostRole() { g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker); }
  ~HostRole() { g_rigworkNetObjManager = nullptr; }
  static inline char s_marker = 0;
};

void BM_Raw_Lz4CompressAndKeep(benchmark::State& state) {
  const std::vector<uint8_t> payloads[2] = {makePayload(1), makePayload(2)};
  // LZ4_compressBound gives the worst-case size for 64 KiB, so the compressor cannot run out of
  // room here.
  std::vector<char> scratch(LZ4_compressBound(int(kPayloadBytes)));
  size_t i = 0;
  for (auto _ : state) {
    // The index alternates 0, 1, 0, 1, so no iteration works on the same bytes as the one before
    // it.
    const std::vector<uint8_t>& in = payloads[i++ & 1];
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), scratch.data(),
                                       int(in.size()), int(scratch.size()));
    // The kept copy is allocated at exactly the compressed size, and the allocation, copy and free
    // are all timed.
    void* pKept = std::malloc(size_t(n));
    std::memcpy(pKept, scratch.data(), size_t(n));
    benchmark::DoNotOptimize(pKept);
    std::free(pKept);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BlobData_SetRawData(benchmark::State& state) {
  // Declared before the manager so that it is destroyed after it: the role is held for the
  // manager's whole life.
  HostRole host;
  BlobDataManager manager(13, 14, 27, 28);
  const std::vector<uint8_t> payloads[2] = {makePayload(1), makePayload(2)};
  const BlobDataKey key(kChannel, 1);
  size_t i = 0;
  for (auto _ : state) {
    // Every call uses the same key, but the alternating payload means it never passes the bytes
    // handed over by the call before.
    const std::vector<uint8_t>& in = payloads[i++ & 1];
    benchmark::DoNotOptimize(manager.setRawData(key, 0, 0, in.data(), uint32_t(in.size())));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_Raw_Lz4Decompress(benchmark::State& state) {
  const std::vector<uint8_t> in = makePayload(1);
  std::vector<char> compressed(LZ4_compressBound(int(kPayloadBytes)));
  // Compressed once ahead of the loop, so only decompression is timed.
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), compressed.data(),
                                     int(in.size()), int(compressed.size()));
  std::vector<char> out(MemoryManager::kThreadScratchBufferSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LZ4_decompress_safe(compressed.data(), out.data(), n, int(out.size())));
    benchmark::ClobberMemory();
  }
  // Throughput counts the 64 KiB that come out, not the n compressed bytes that go in.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_BlobData_GetData(benchmark::State& state) {
  HostRole host;
  BlobDataManager manager(13, 14, 27, 28);
  const std::vector<uint8_t> in = makePayload(1);
  const BlobDataKey key(kChannel, 1);
  manager.setRawData(key, 0, 0, in.data(), uint32_t(in.size()));
  for (auto _ : state) {
    const uint8_t* p = nullptr;
    uint32_t n = 0;
    benchmark::DoNotOptimize(manager.getData(key, p, n));
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

} // namespace

BENCHMARK(BM_Raw_Lz4CompressAndKeep);
BENCHMARK(BM_BlobData_SetRawData);
BENCHMARK(BM_Raw_Lz4Decompress);
BENCHMARK(BM_BlobData_GetData);
