// Culling renderables against a camera: the scene's culling job (per instance a sphere test, the
// level-of-detail choice, per sub-mesh a sphere and box test, the draw item and its sort key, the
// sorted buckets) over 10,000, 100,000 and 1,000,000 one-instance renderables spread over a
// square kilometre, against a plain loop of the same box-in-frustum test over the same boxes that
// lists what it keeps. Goal: within 1.5x per renderable on one thread, and linear in the count.
// The four-job case (four cameras culled in parallel, as the frame culls its main view and the
// sun's cascades) is reported against the same four jobs run one after another.
#include "Resources/Material.h"
#include "core/math/Transform.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderScene.h"
#include "renderer/Renderable.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// A perspective camera at the eye looking at the point.
Frustum cameraFrustum(const Vec3& eye, const Vec3& at) {
  const Mat4 view(glm::lookAt(glm::vec3(eye), glm::vec3(at), glm::vec3(0.0f, 0.0f, 1.0f)));
  const Mat4 projection = Mat4::perspectiveFov(60.0f, 1920.0f, 1080.0f, 0.1f, 400.0f);
  Frustum frustum;
  Frustum::build(frustum, view, projection, 400.0f, 0.1f, 1080.0f);
  return frustum;
}

struct CullingScene {
  Material material;
  std::vector<std::unique_ptr<rend::Renderable>> vecRenderables;
  rend::RenderScene scene;
  std::vector<Vec3> vecMin, vecMax;
  std::array<rend::CullingJob, 4> arrJobs{};
  std::array<rend::RenderQueueSet, 4> arrSets{};

  explicit CullingScene(size_t uCount) {
    material.eCategory = MaterialCategory_Asset;
    material.uInstanceStride = 48 + rend::InstanceDataAsset::kSize;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-500.0f, 500.0f), size(0.5f, 3.0f);
    vecRenderables.reserve(uCount);
    for (size_t i = 0; i < uCount; ++i) {
      auto pRenderable = std::make_unique<rend::Renderable>();
      pRenderable->m_uPassMask = 0x80;
      pRenderable->m_bCullInstances = 1;
      pRenderable->m_fSmallestVisibleSize = 1.0f;
      rend::RenderableLod& lod = pRenderable->m_vecLods.emplace_back();
      rend::RenderableSubMesh& subMesh = lod.m_vecSubMeshes.emplace_back();
      subMesh.m_pMaterial = &material;
      subMesh.m_uPassMask = 0x80;
      subMesh.m_uMaterialId = uint32_t(i % 64);
      subMesh.m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
      const Vec3 position(place(random), place(random), size(random));
      pRenderable->addInstance(Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(size(random))),
                               rend::InstanceDataAsset{});
      scene.addRenderable(pRenderable.get());
      vecRenderables.push_back(std::move(pRenderable));
    }
    scene.collect();
    for (const auto& pRenderable : vecRenderables) {
      const rend::SubMeshInstanceBounds& bounds =
          pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecInstanceBounds[0];
      vecMin.push_back(bounds.box.m_min);
      vecMax.push_back(bounds.box.m_max);
    }
    // Four cameras at the edges of the ground looking in, each seeing a wedge of 400 m.
    const std::array<Vec3, 4> arrEyes = {Vec3(0, -520, 60), Vec3(520, 0, 60), Vec3(0, 520, 60),
                                         Vec3(-520, 0, 60)};
    for (size_t i = 0; i < 4; ++i) {
      arrJobs[i].cullFrustum = arrJobs[i].lodFrustum = cameraFrustum(arrEyes[i], Vec3(0.0f));
      arrJobs[i].renderQueueMask = 0x80;
    }
  }
};

CullingScene& sceneOf(size_t uCount) {
  static std::unique_ptr<CullingScene> pScene;
  if (!pScene || pScene->vecRenderables.size() != uCount) {
    pScene.reset();
    pScene = std::make_unique<CullingScene>(uCount);
  }
  return *pScene;
}

void BM_SceneCullingJob(benchmark::State& state) {
  CullingScene& s = sceneOf(size_t(state.range(0)));
  for (auto _ : state) {
    s.scene.cullJob(s.arrJobs.data(), s.arrSets.data(), 0);
    benchmark::DoNotOptimize(s.arrSets[0].vecDrawItems.data());
  }
  state.counters["drawn"] = double(s.arrSets[0].vecDrawItems.size());
  state.counters["ns_per_renderable"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainBoxLoop(benchmark::State& state) {
  CullingScene& s = sceneOf(size_t(state.range(0)));
  std::vector<uint32_t> vecKept;
  vecKept.reserve(s.vecMin.size());
  const Frustum& frustum = s.arrJobs[0].cullFrustum;
  for (auto _ : state) {
    vecKept.clear();
    for (uint32_t i = 0; i < uint32_t(s.vecMin.size()); ++i)
      if (Frustum::testAabb(frustum, s.vecMin[i], s.vecMax[i]) != 0) vecKept.push_back(i);
    benchmark::DoNotOptimize(vecKept.data());
  }
  state.counters["drawn"] = double(vecKept.size());
  state.counters["ns_per_renderable"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Four jobs in parallel through the scene's workers, and the same four one after another.
void BM_FourJobsParallel(benchmark::State& state) {
  CullingScene& s = sceneOf(size_t(state.range(0)));
  for (auto _ : state) {
    s.scene.cullJobs(s.arrJobs.data(), s.arrSets.data(), 4);
    benchmark::DoNotOptimize(s.arrSets[3].vecDrawItems.data());
  }
}

void BM_FourJobsInTurn(benchmark::State& state) {
  CullingScene& s = sceneOf(size_t(state.range(0)));
  for (auto _ : state) {
    for (uint32_t i = 0; i < 4; ++i)
      s.scene.cullJob(s.arrJobs.data(), s.arrSets.data(), i);
    benchmark::DoNotOptimize(s.arrSets[3].vecDrawItems.data());
  }
}

} // namespace

BENCHMARK(BM_SceneCullingJob)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBoxLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourJobsParallel)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FourJobsInTurn)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
