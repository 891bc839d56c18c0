// The generic cache against what it wraps: LZ4 HC with a plain fwrite, and fread with LZ4
// decompression, for a 64 KiB payload in a temporary cache folder.
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"

#include <benchmark/benchmark.h>

#include <lz4.h>
#include <lz4hc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchData.h"

namespace {

namespace fs = std::filesystem;

// A temporary install with a source file and a cache root, for the length of one benchmark.
struct CacheRoot {
  // Only Data is created on disk here; the Cache folder is just registered as a key. Members are
  // constructed before this body runs, so m_directories already exists when the keys are added.
  CacheRoot() {
    std::random_device device;
    m_path = fs::temp_directory_path() / ("rigwork-bench-" + std::to_string(device()));
    fs::create_directories(m_path / "Data");
    DirectoryManager::addKey("$GAME_DATA", (m_path / "Data").string());
    DirectoryManager::addKey("$CACHE_DATA", (m_path / "Cache").string());
    // The stream is a temporary, so the 4096-byte source file is flushed and closed by the end of
    // this statement, before a benchmark can use it.
    std::ofstream(m_path / "Data/source.png", std::ios::binary) << std::string(4096, 's');
  }
  ~CacheRoot() {
    std::error_code error;
    // The error_code overload reports a failed removal through error instead of throwing a
    // filesystem error, which would end the program if it left a destructor.
    fs::remove_all(m_path, error);
  }
  DirectoryManager m_directories;
  fs::path m_path;
};

const std::string kKey = "settings:mip=4,srgb=1,format=bc7";

void BM_Raw_Lz4HcFwrite(benchmark::State& state) {
  CacheRoot root;
  const std::vector<uint8_t> payload = makePayload(3);
  const std::string sFile = (root.m_path / "raw.bin").string();
  std::vector<char> compressed(LZ4_compressBound(int(payload.size())));
  for (auto _ : state) {
    const int n = LZ4_compress_HC(reinterpret_cast<const char*>(payload.data()), compressed.data(),
                                  int(payload.size()), int(compressed.size()), LZ4HC_CLEVEL_DEFAULT);
    // Mode "wb" truncates, so each iteration rewrites the file from the start and it stays at the
    // key plus n compressed bytes.
    std::FILE* pFile = std::fopen(sFile.c_str(), "wb");
    std::fwrite(kKey.data(), 1, kKey.size(), pFile);
    std::fwrite(compressed.data(), 1, size_t(n), pFile);
    std::fclose(pFile);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_GenericCache_Write(benchmark::State& state) {
  CacheRoot root;
  const std::vector<uint8_t> payload = makePayload(3);
  for (auto _ : state) {
    uint32_t uHash = 0;
    // Both paths begin with keys that CacheRoot registers, so root has to stay alive for as long
    // as the cache is called.
    benchmark::DoNotOptimize(GenericCache::write("$CACHE_DATA/Textures/a.tco", "$GAME_DATA/source.png",
                                                 kKey.data(), uint32_t(kKey.size()), payload.data(),
                                                 uint32_t(payload.size()), uHash));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_Raw_FreadLz4(benchmark::State& state) {
  CacheRoot root;
  const std::vector<uint8_t> payload = makePayload(3);
  const std::string sFile = (root.m_path / "raw.bin").string();
  std::vector<char> compressed(LZ4_compressBound(int(payload.size())));
  const int n = LZ4_compress_HC(reinterpret_cast<const char*>(payload.data()), compressed.data(),
                                int(payload.size()), int(compressed.size()), LZ4HC_CLEVEL_DEFAULT);
  {
    // The file is closed before the loop starts, so its buffered bytes are written out by the time
    // the first iteration opens it for reading.
    std::FILE* pFile = std::fopen(sFile.c_str(), "wb");
    std::fwrite(compressed.data(), 1, size_t(n), pFile);
    std::fclose(pFile);
  }
  // One byte more than the file holds: fread asks for n + 1 bytes, meets the end of the file and
  // returns n, so the compressed length comes from the read itself without a separate size query.
  std::vector<char> in(size_t(n) + 1);
  for (auto _ : state) {
    std::FILE* pFile = std::fopen(sFile.c_str(), "rb");
    const size_t uRead = std::fread(in.data(), 1, in.size(), pFile);
    std::fclose(pFile);
    // Allocated and freed in each iteration, as the cache's read case also ends each round by
    // freeing the buffer it was given.
    char* pOut = static_cast<char*>(std::malloc(payload.size()));
    benchmark::DoNotOptimize(LZ4_decompress_safe(in.data(), pOut, int(uRead), int(payload.size())));
    std::free(pOut);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

void BM_GenericCache_Read(benchmark::State& state) {
  CacheRoot root;
  const std::vector<uint8_t> payload = makePayload(3);
  uint32_t uHash = 0;
  // Fills the entry once, untimed, with the same paths and key that the loop passes to read.
  GenericCache::write("$CACHE_DATA/Textures/a.tco", "$GAME_DATA/source.png", kKey.data(),
                      uint32_t(kKey.size()), payload.data(), uint32_t(payload.size()), uHash);
  for (auto _ : state) {
    // Reset to null each round, so the free below does nothing if read leaves the pointer
    // untouched, and never frees the previous round's buffer again.
    uint8_t* pOut = nullptr;
    uint32_t uSize = 0;
    benchmark::DoNotOptimize(GenericCache::read("$CACHE_DATA/Textures/a.tco", "$GAME_DATA/source.png",
                                                kKey.data(), uint32_t(kKey.size()), pOut, uSize, uHash));
    std::free(pOut);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayloadBytes));
}

} // namespace

BENCHMARK(BM_Raw_Lz4HcFwrite);
BENCHMARK(BM_GenericCache_Write);
BENCHMARK(BM_Raw_FreadLz4);
BENCHMARK(BM_GenericCache_Read);
