// Picking under the cursor in the tile editor: the editor's picking world (one pick sphere of
// radius 0.75 per entity, in Bullet's dynamic tree broadphase, as the entity manager registers
// them) answering the click's swept pick among 1,000 to 100,000 entities spread at a fixed density
// (one per 10 square metres, up to 10 m high, the tile growing with the count), against a brute
// force ray test of the same spheres. The rays come from a camera 200 m above the tile looking down
// at a slant, so the swept sphere's 100 m reach covers a fixed part of the scene.
#include "PlotsmithCommon/EditorPicking.h"

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kPickRadius = 0.75f;
constexpr float kAreaPerEntity = 10.0f;
constexpr int kRays = 64;

struct Scene {
  plotsmith::EditorCollisionWorld world;
  btSphereShape shape{kPickRadius};
  std::vector<std::unique_ptr<btCollisionObject>> vecObjects;
  std::vector<Vec3> vecCentres;
  std::vector<std::pair<Vec3, Vec3>> vecRays;

  explicit Scene(int iCount) {
    const float fSide = std::sqrt(float(iCount) * kAreaPerEntity);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, fSide), up(0.0f, 10.0f);
    for (int i = 0; i < iCount; ++i) {
      const Vec3 centre(across(random), across(random), up(random));
      auto pObject = std::make_unique<btCollisionObject>();
      pObject->setCollisionShape(&shape);
      btTransform transform;
      transform.setIdentity();
      transform.setOrigin(btVector3(centre.x, centre.y, centre.z));
      pObject->setWorldTransform(transform);
      pObject->setUserIndex(i + 1);
      // The asset kind's bit, as every asset's pick sphere has.
      world.getWorld()->addCollisionObject(pObject.get(), 0x04, -1);
      vecObjects.push_back(std::move(pObject));
      vecCentres.push_back(centre);
    }
    for (int i = 0; i < kRays; ++i) {
      const Vec3 target(across(random), across(random), 0.0f);
      const Vec3 from = target + Vec3(-60.0f, -60.0f, 200.0f);
      vecRays.emplace_back(from, from + glm::normalize(target - from) * 4000.0f);
    }
  }
};

Scene& sceneOf(int iCount) {
  static std::unique_ptr<Scene> s_pScene;
  static int s_iCount = -1;
  if (s_iCount != iCount) {
    s_pScene.reset();
    s_pScene = std::make_unique<Scene>(iCount);
    s_iCount = iCount;
  }
  return *s_pScene;
}

void BM_EditorPick(benchmark::State& state) {
  Scene& scene = sceneOf(int(state.range(0)));
  size_t uRay = 0, uHits = 0;
  for (auto _ : state) {
    const auto& [from, to] = scene.vecRays[uRay++ % scene.vecRays.size()];
    const btCollisionObject* pHit = scene.world.pickClosestToRay(from, to, 0x3FC);
    uHits += pHit != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(pHit);
  }
  state.counters["hits"] = double(uHits) / double(state.iterations());
  state.SetComplexityN(state.range(0));
}

// Every sphere tested against the ray; the nearest hit along it wins.
void BM_Raw_BruteForceRay(benchmark::State& state) {
  Scene& scene = sceneOf(int(state.range(0)));
  size_t uRay = 0, uHits = 0;
  for (auto _ : state) {
    const auto& [from, to] = scene.vecRays[uRay++ % scene.vecRays.size()];
    const Vec3 direction = glm::normalize(to - from);
    float fBest = 4000.0f;
    int iBest = -1;
    for (size_t i = 0; i < scene.vecCentres.size(); ++i) {
      const Vec3 offset = scene.vecCentres[i] - from;
      const float fAlong = glm::dot(offset, direction);
      const float fLine2 = glm::dot(offset, offset) - fAlong * fAlong;
      if (fLine2 > kPickRadius * kPickRadius) continue;
      const float fHit = fAlong - std::sqrt(kPickRadius * kPickRadius - fLine2);
      if (fHit >= 0.0f && fHit < fBest) {
        fBest = fHit;
        iBest = int(i);
      }
    }
    uHits += iBest >= 0 ? 1 : 0;
    benchmark::DoNotOptimize(iBest);
  }
  state.counters["hits"] = double(uHits) / double(state.iterations());
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_EditorPick)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Raw_BruteForceRay)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

} // namespace
