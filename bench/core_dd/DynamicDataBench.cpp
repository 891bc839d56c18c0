// Dynamic data against the JSON library beneath it: reading a document through its template
// next to a bare parse, and recording an edit-history state next to the styled write plus LZ4
// it is made of.
#include "core/Util.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <lz4.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

// The name "Bench" in template_meta is the one Environment passes to findTemplate. The plain keys
// are the ones makeData writes, so a read goes through a string, an integer, a colour, an array of
// objects and a map; BM_PushUndoState also addresses "seed" by its hash.
constexpr const char* kTemplate = R"({
  "template_meta": {"name": "Bench", "pattern": "*.bench"},
  "name": "", "name_meta": {"type": "string", "allowEmpty": false},
  "seed": 0, "seed_meta": {"type": "uint"},
  "colour": [1, 1, 1, 1], "colour_meta": {"type": "color"},
  "tiles": [{"cell": [0, 0], "rotation": 0, "kind": "flat", "offset": [0, 0, 0]}],
  "tiles_meta": {"value_meta": {"type": "object"}},
  "labels": {"spawn": [0, 0, 0]}, "labels_meta": {"type": "map", "value_meta": {"type": "vec3"}}
})";

// Builds the JSON text shared by the benchmarks. The generator restarts from 7 on each call, so
// equal tile counts give the benchmarks the same document to work on. Cells fill rows of 32: tile
// 33 gets cell [1, 1]. A count of 0 leaves an empty but well-formed array.
std::string makeData(int iTiles) {
  std::mt19937 random(7);
  std::string sText =
      R"({"name": "bench world", "seed": 1234, "colour": [0.2, 0.4, 0.6, 1], "labels": {"a": [1, 2, 3]}, "tiles": [)";
  for (int i = 0; i < iTiles; ++i) {
    // The comma goes before every tile but the first, since JSON allows none after the last
    // element.
    if (i) sText += ", ";
    sText += "{\"cell\": [" + std::to_string(i % 32) + ", " + std::to_string(i / 32) +
             "], \"rotation\": " + std::to_string(random() % 4) +
             ", \"kind\": \"flat\", \"offset\": [0.5, 1.25, " + std::to_string(random() % 100) + ".5]}";
  }
  return sText + "]}";
}

// A data root with the template, and the manager over it, for the whole run.
struct Environment {
  // The order matters: both files are written and the key is registered before the manager is
  // built, because its list path and the template path inside that list start with $BENCH_DATA.
  // The ofstream temporaries close at the end of their statements, so the files are complete by
  // then.
  Environment() {
    // The random suffix keeps runs going on at the same time out of each other's directory.
    m_dir = std::filesystem::temp_directory_path() /
            ("rigwork-bench-dd-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(m_dir);
    std::ofstream(m_dir / "bench_template.json") << kTemplate;
    std::ofstream(m_dir / "list.json") << R"({"template_list": ["$BENCH_DATA/bench_template.json"]})";
    DirectoryManager::addKey("$BENCH_DATA", m_dir.string());
    m_pManager = std::make_unique<DynamicDataManager>("$BENCH_DATA/list.json");
    m_pRecord = m_pManager->findTemplate("Bench");
  }
  ~Environment() {
    // The manager goes before the directory it was built from. The error_code overload then keeps
    // a failed removal from throwing out of the destructor.
    m_pManager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  // Declared first, so it exists before the constructor body calls addKey and outlives the manager
  // on the way down.
  DirectoryManager m_directories;
  std::filesystem::path m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  // Not owned: it comes from m_pManager and is used while that manager lives.
  const DynamicDataManager::TemplateRecord* m_pRecord = nullptr;
};

// Built on the first call and kept until the program exits. The benchmarks call it ahead of their
// loops, so the file writing and template loading stay out of the timings.
Environment& environment() {
  static Environment s_environment;
  return s_environment;
}

Json::Value parse(const std::string& sText) {
  Json::Value json;
  std::string sErrors;
  parseJsonText(sText, json, sErrors);
  return json;
}

// The value is destroyed inside the loop, so freeing the tree is timed along with building it.
void BM_JsonParse(benchmark::State& state) {
  const std::string sText = makeData(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json::Value json = parse(sText);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sText.size()));
}

// The JSON is parsed once before the loop, so this measures the template read alone, to be set
// beside BM_JsonParse. Each pass starts from a fresh document and context, whose construction and
// destruction count too.
void BM_ReadDocument(benchmark::State& state) {
  Environment& env = environment();
  const Json::Value json = parse(makeData(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    DynamicData::Document document(env.m_pRecord);
    DynamicDataValidationContext context(&document);
    env.m_pManager->readDocument(document, json, &context);
    benchmark::DoNotOptimize(document.m_root.getObject());
  }
}

void BM_StyledWriterLz4(benchmark::State& state) {
  const Json::Value json = parse(makeData(static_cast<int>(state.range(0))));
  std::string sCompressed;
  for (auto _ : state) {
    const std::string sText = Json::StyledWriter().write(json);
    // LZ4_compressBound gives the worst-case size, so compression cannot fail for lack of room.
    // The text has the same length each pass, so only the first resize allocates.
    sCompressed.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(sText.size()))));
    const int iSize = LZ4_compress_default(sText.data(), sCompressed.data(), static_cast<int>(sText.size()),
                                           static_cast<int>(sCompressed.size()));
    benchmark::DoNotOptimize(iSize);
  }
}

void BM_PushUndoState(benchmark::State& state) {
  Environment& env = environment();
  auto pDocument = std::make_unique<DynamicData::Document>(env.m_pRecord);
  env.m_pManager->readDocument(*pDocument, parse(makeData(static_cast<int>(state.range(0)))), nullptr);
  auto pResource = env.m_pManager->createResource(nullptr);
  // The resource is created without a template, so the content read above is moved into its
  // document and the template record is set by hand.
  pResource->getDocument()->m_root = std::move(pDocument->m_root);
  pResource->getDocument()->m_pTemplate = env.m_pRecord;
  uint32_t uSeed = 0;
  for (auto _ : state) {
    // A different seed each time, so that every state is recorded.
    pResource->getDocument()->m_root.getObject()->set(DynamicData::nameHash("seed"),
                                                      DynamicData::Value::fromUint(++uSeed));
    pResource->pushUndoState(false);
  }
  // This function's hold on the resource is dropped first, so that the release of unused resources
  // that follows is not kept from it by this pointer.
  pResource.reset();
  DynamicDataManager::releaseUnusedResources();
}

// 512 tiles fill cells [0, 0] to [31, 15]; 16 tiles stay within the first row.
BENCHMARK(BM_JsonParse)->Arg(16)->Arg(512);
BENCHMARK(BM_ReadDocument)->Arg(16)->Arg(512);
BENCHMARK(BM_StyledWriterLz4)->Arg(16)->Arg(512);
BENCHMARK(BM_PushUndoState)->Arg(16)->Arg(512);

} // namespace
