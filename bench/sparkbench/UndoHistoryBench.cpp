// The particle editor's undo history: 1,000 settled edits of a ten-emitter document taken as
// snapshots (hash, compression) and undone and redone again, at 100, 250, 500 and 1,000 edits to
// show it grows linearly; the same texts hashed and compressed with XXH3 and raw LZ4 alone as the
// floor.
#include "Sparkbench/SparkbenchUndoStack.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <xxhash.h>

#include <string>
#include <vector>

namespace {

// A document's file text of ten emitters whose first scale differs per edit.
std::vector<std::string> editTexts(int64_t iEdits) {
  std::vector<std::string> vecTexts;
  for (int64_t i = 0; i <= iEdits; ++i) {
    std::string s = "{\"system\":{\"scale\":" + std::to_string(1.0 + double(i) * 0.001) + ",\"emitters\":[";
    for (int e = 0; e < 10; ++e)
      s += std::string(e ? "," : "") + "{\"name\":\"emitter " + std::to_string(e) +
           "\",\"emission_rate\":40,\"max_particles\":256,\"time_to_live\":[1.4,0.4],\"velocity\":[6,1.5]," +
           "\"color\":[0.75,0.75,0.78,0.55],\"effects\":[{\"name\":\"Scale\",\"control_point\":[[0,0.5],[1,3]"
           "]}]}";
    vecTexts.push_back(s + "]}}\n");
  }
  return vecTexts;
}

void BM_UndoRedoEdits(benchmark::State& state) {
  const std::vector<std::string> vecTexts = editTexts(state.range(0));
  for (auto _ : state) {
    SparkbenchUndoStack stack;
    stack.push(vecTexts[0], true);
    for (size_t i = 1; i < vecTexts.size(); ++i)
      stack.push(vecTexts[i], false);
    size_t uBytes = 0;
    while (stack.undo())
      uBytes += stack.currentText().size();
    while (stack.redo())
      uBytes += stack.currentText().size();
    benchmark::DoNotOptimize(uBytes);
  }
  state.SetComplexityN(state.range(0));
}

void BM_Raw_HashCompressDecompress(benchmark::State& state) {
  const std::vector<std::string> vecTexts = editTexts(state.range(0));
  std::vector<char> vecBlock(size_t(LZ4_compressBound(int(vecTexts.back().size()))));
  std::string sOut(vecTexts.back().size() + 64, '\0');
  for (auto _ : state) {
    uint64_t uHash = 0;
    for (const std::string& s : vecTexts) {
      uHash ^= XXH3_64bits(s.data(), s.size());
      const int iSize = LZ4_compress_default(s.data(), vecBlock.data(), int(s.size()), int(vecBlock.size()));
      // An undo and a redo of each step: two decompressions.
      for (int k = 0; k < 2; ++k)
        benchmark::DoNotOptimize(LZ4_decompress_safe(vecBlock.data(), sOut.data(), iSize, int(sOut.size())));
    }
    benchmark::DoNotOptimize(uHash);
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_UndoRedoEdits)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Raw_HashCompressDecompress)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
