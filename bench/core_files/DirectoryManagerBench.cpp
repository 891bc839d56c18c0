// Data path resolution against the bare map lookup and concatenation it stands on.
#include "core/io/DirectoryManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

namespace {

const char* const kPath = "$GAME_DATA/Objects/Database/ShapeSets/blocks.json";

void BM_ResolvePath(benchmark::State& state) {
  // The static calls below work through the instance this object provides, so it has to live as
  // long as the loop.
  DirectoryManager manager;
  DirectoryManager::addKey("$GAME_DATA", "/opt/boltvale/data/Data");
  const std::string sPath = kPath;
  for (auto _ : state)
    benchmark::DoNotOptimize(DirectoryManager::resolvePath(sPath));
}

// The path is cut at its first slash, at index 10: "$GAME_DATA" is looked up, and
// "/Objects/Database/ShapeSets/blocks.json" is appended to the directory found. Neither search
// result is checked, as the constant path holds a slash and its key is in the map.
void BM_MapLookupAndConcat(benchmark::State& state) {
  const std::unordered_map<std::string, std::string> map{{"$GAME_DATA", "/opt/boltvale/data/Data"}};
  const std::string sPath = kPath;
  for (auto _ : state) {
    const size_t uSlash = sPath.find('/');
    const auto it = map.find(sPath.substr(0, uSlash));
    benchmark::DoNotOptimize(it->second + sPath.substr(uSlash));
  }
}

void BM_ValidatePath(benchmark::State& state) {
  DirectoryManager manager;
  DirectoryManager::addKey("$GAME_DATA", "/opt/boltvale/data/Data");
  // The ".." steps back over Scripts, so this names the same file as kPath but gives the
  // validation a parent step to deal with.
  const std::string sPath = "$GAME_DATA/Scripts/../Objects/Database/ShapeSets/blocks.json";
  for (auto _ : state)
    benchmark::DoNotOptimize(DirectoryManager::validatePath(sPath, ""));
}

} // namespace

BENCHMARK(BM_ResolvePath);
BENCHMARK(BM_MapLookupAndConcat);
BENCHMARK(BM_ValidatePath);
