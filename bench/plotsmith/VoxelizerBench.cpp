// The voxeliser over a rolling sheet of half-unit triangles (its area, and so its cells, grow with
// the triangle count: linear work) at 10,000 and 100,000 triangles, against the least a pass over
// the same triangles costs (their world positions, areas and snapped cell boxes); and a moved mesh
// among 50 voxelised incrementally against the cold run of all 50.
#include "PlotsmithCommon/VoxelTask.h"
#include "PlotsmithCommon/Voxelizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace plotsmith;

// About iTriangles triangles over a square of side 0.5 * sqrt(iTriangles / 2), heights rolling
// by two units.
std::vector<float> sheet(int iTriangles) {
  const int iSide = int(std::sqrt(double(iTriangles) / 2.0));
  auto height = [](float x, float y) { return 2.0f * std::sin(x * 0.3f) * std::cos(y * 0.2f); };
  std::vector<float> v;
  v.reserve(size_t(iSide) * size_t(iSide) * 18);
  auto add = [&](float x, float y) { v.insert(v.end(), {x, y, height(x, y)}); };
  for (int i = 0; i < iSide; ++i) {
    for (int j = 0; j < iSide; ++j) {
      const float x0 = 0.5f * float(i), y0 = 0.5f * float(j), x1 = x0 + 0.5f, y1 = y0 + 0.5f;
      add(x0, y0), add(x1, y0), add(x1, y1);
      add(x0, y0), add(x1, y1), add(x0, y1);
    }
  }
  return v;
}

Aabb boundsOf(const std::vector<float>& v) {
  Aabb box;
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    box.addPoint(glm::vec3(v[i], v[i + 1], v[i + 2]));
  return box;
}

void BM_Voxelize(benchmark::State& state) {
  const std::vector<float> vecMesh = sheet(int(state.range(0)));
  const Aabb bounds = boundsOf(vecMesh);
  const glm::mat4 mTransform = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -2.0f, 10.0f));
  size_t uSamples = 0;
  for (auto _ : state) {
    const std::vector<VoxelSample> vecOut =
        Voxelizer::voxelize(vecMesh, Aabb::transform(bounds, mTransform), mTransform, 0, nullptr);
    uSamples = vecOut.size();
    benchmark::DoNotOptimize(vecOut.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(vecMesh.size() / 9));
  state.counters["samples"] = double(uSamples);
}

// The floor: every triangle transformed, measured and snapped to its cells, nothing tested.
void BM_Raw_TrianglePass(benchmark::State& state) {
  const std::vector<float> vecMesh = sheet(int(state.range(0)));
  const glm::mat4 mTransform = glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, -2.0f, 10.0f));
  for (auto _ : state) {
    int64_t iCells = 0;
    for (size_t i = 0; i + 8 < vecMesh.size(); i += 9) {
      glm::vec3 p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = glm::vec3(mTransform *
                         glm::vec4(vecMesh[i + 3 * k], vecMesh[i + 3 * k + 1], vecMesh[i + 3 * k + 2], 1.0f));
      const glm::vec3 c = glm::cross(p[2] - p[0], p[1] - p[0]);
      if (glm::length(c) < 2e-7f) continue;
      const glm::vec3 lo = glm::floor(glm::min(p[0], glm::min(p[1], p[2])) - 0.5f);
      const glm::vec3 hi = glm::ceil(glm::max(p[0], glm::max(p[1], p[2])) + 0.5f);
      const glm::vec3 n = hi - lo + 1.0f;
      iCells += int64_t(n.x * n.y * n.z);
    }
    benchmark::DoNotOptimize(iCells);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(vecMesh.size() / 9));
}

// 50 closed boxes of 8 units on a 4 x 4-cell tile; one moved per run, against all 50 from cold.
std::vector<VoxelInstanceData> fiftyMeshes(float fShift) {
  auto pBox = std::make_shared<const std::vector<float>>([] {
    std::vector<float> v;
    const float a = 0.3f, b = 7.7f;
    const float quads[6][4][3] = {
        {{a, a, a}, {a, b, a}, {b, b, a}, {b, a, a}}, {{a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}},
        {{a, a, a}, {b, a, a}, {b, a, b}, {a, a, b}}, {{a, b, a}, {a, b, b}, {b, b, b}, {b, b, a}},
        {{a, a, a}, {a, a, b}, {a, b, b}, {a, b, a}}, {{b, a, a}, {b, b, a}, {b, b, b}, {b, a, b}}};
    for (const auto& q : quads)
      for (int t : {0, 1, 2, 0, 2, 3})
        v.insert(v.end(), {q[t][0], q[t][1], q[t][2]});
    return v;
  }());
  std::vector<VoxelInstanceData> vec;
  for (int i = 0; i < 50; ++i) {
    VoxelInstanceData d;
    d.pVertices = pBox;
    const glm::vec3 vAt(float(i % 10) * 20.0f + (i == 0 ? fShift : 0.0f), float(i / 10) * 20.0f, 0.0f);
    d.mTransform = glm::translate(glm::mat4(1.0f), vAt);
    d.worldBounds = Aabb::transform(Aabb::fromMinMax(glm::vec3(0.3f), glm::vec3(7.7f)), d.mTransform);
    d.iEntityId = i + 1;
    vec.push_back(d);
  }
  return vec;
}

VoxelTaskResult runOnce(VoxelCaches& caches, std::vector<VoxelInstanceData> vecInstances) {
  VoxelTask task;
  task.m_vecInstances = std::move(vecInstances);
  task.m_vChunkMin = {0.0f, 0.0f, -64.0f};
  task.m_vChunkMax = {16.0f, 16.0f, 64.0f};
  task.m_pCaches = &caches;
  static const VoxelTask::CancelFlag s_bNever{false};
  task.m_pIsCanceled = &s_bNever;
  VoxelTaskResult result = task.run();
  VoxelTask::commit(caches, result);
  return result;
}

void BM_VoxelTaskMoveOneOfFifty(benchmark::State& state) {
  VoxelCaches caches;
  runOnce(caches, fiftyMeshes(0.0f));
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(runOnce(caches, fiftyMeshes(float(++i % 2))).vecChunks.size());
}

void BM_VoxelTaskColdFifty(benchmark::State& state) {
  for (auto _ : state) {
    VoxelCaches caches;
    benchmark::DoNotOptimize(runOnce(caches, fiftyMeshes(0.0f)).vecChunks.size());
  }
}

} // namespace

BENCHMARK(BM_Voxelize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_TrianglePass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelTaskMoveOneOfFifty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoxelTaskColdFifty)->Unit(benchmark::kMillisecond);
