// The particle editor's document against the raw JSON work beneath it: every structural edit (and
// every undo snapshot) writes the whole document and reads it back, so these are the costs of an
// edit. Documents of 10 emitters (each with two effects) and the most the limits allow at the root
// (32 emitters, each with 8 sub-emitters of 4 effects).
//  - BM_WriteDocument, BM_ReadDocument: the document to its file text and back;
//  - BM_StructuralEdit: one new effect (write, change the JSON, read back);
//  - BM_Raw_ParseAndWrite: a bare jsoncpp parse and compact write of the same text.
// Goal: an edit within 3x of the raw parse and write of its text.
#include "Sparkbench/ParticleSystemData.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <string>

namespace {

std::string emitterText(int iEffects, const std::string& sSub) {
  std::string s = R"({"name": "e", "max_particles": 64, "emission_rate": 40, "time_to_live": [0.7, 0.2],
      "velocity": [1.5, 0.5], "type": "sphere", "sphere_radius": 0.3, "color": [1, 0.7, 0.3, 1],
      "direction_type": "constant", "direction": [0, 0, 1], "rotation_speed": [0, 40])";
  if (!sSub.empty()) s += R"(, "sub": )" + sSub;
  s += R"(, "effects": [)";
  for (int i = 0; i < iEffects; ++i)
    s += std::string(i ? "," : "") +
         (i % 2 ? R"({"name": "Scale", "control_point": [[0, 0.6], [0.5, 1.4], [1, 2.2]]})"
                : R"({"name": "Color", "control_point": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]]})");
  return s + "]}";
}

std::string documentText(int iRoots, int iSubs, int iEffects) {
  std::string sSub;
  if (iSubs > 0) {
    sSub = "[";
    for (int i = 0; i < iSubs; ++i)
      sSub += (i ? "," : "") + emitterText(iEffects, {});
    sSub += "]";
  }
  std::string s = R"({"system": {"emitters": [)";
  for (int i = 0; i < iRoots; ++i)
    s += (i ? "," : "") + emitterText(iEffects, sSub);
  return s + "]}}";
}

std::string textFor(int64_t iCase) { return iCase == 0 ? documentText(10, 0, 2) : documentText(32, 8, 4); }

ParticleSystemData* documentFor(int64_t iCase) {
  static ParticleSystemData* s_arrDocuments[2] = {};
  if (s_arrDocuments[iCase] == nullptr) {
    s_arrDocuments[iCase] = new ParticleSystemData();
    std::string sError;
    s_arrDocuments[iCase]->readFileText(textFor(iCase), "bench.json", sError);
  }
  return s_arrDocuments[iCase];
}

void BM_WriteDocument(benchmark::State& state) {
  ParticleSystemData& document = *documentFor(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(document.writeFileText());
}

void BM_ReadDocument(benchmark::State& state) {
  ParticleSystemData& document = *documentFor(state.range(0));
  const std::string sText = document.writeFileText();
  for (auto _ : state) {
    std::string sError;
    benchmark::DoNotOptimize(document.readFileText(sText, "bench.json", sError));
  }
  state.SetBytesProcessed(int64_t(sText.size()) * int64_t(state.iterations()));
}

void BM_StructuralEdit(benchmark::State& state) {
  ParticleSystemData& document = *documentFor(state.range(0));
  const std::string sText = document.writeFileText();
  for (auto _ : state) {
    int32_t iGuid = -1;
    document.newEffect(document.getSystem()->emitters[0].guid, "Cutoff", iGuid);
    state.PauseTiming();
    std::string sError;
    document.readFileText(sText, "bench.json", sError);
    state.ResumeTiming();
  }
}

void BM_Raw_ParseAndWrite(benchmark::State& state) {
  const std::string sText = documentFor(state.range(0))->writeFileText();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  for (auto _ : state) {
    Json::Value root;
    Json::Reader().parse(sText, root);
    benchmark::DoNotOptimize(Json::writeString(builder, root));
  }
  state.SetBytesProcessed(int64_t(sText.size()) * int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_WriteDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructuralEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_ParseAndWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
