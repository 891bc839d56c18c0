// The scene's culling of renderables whose instances are culled. A job walks the records collect
// listed; when the list changed after collect it walks the renderables themselves. Both must keep
// the same draws: the same sub-mesh, renderable, instance and key in every bucket of the mask.
#include "Resources/Material.h"
#include "core/math/Transform.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderScene.h"
#include "renderer/Renderable.h"
#include "support/QueueSetMarks.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace render_scene_culling_test {

namespace {

using Draw =
    std::tuple<uint32_t, const rend::RenderableSubMesh*, const rend::Renderable*, uint32_t, uint64_t>;

Frustum cameraFrustum(const Vec3& eye, const Vec3& at) {
  const Mat4 view(glm::lookAt(glm::vec3(eye), glm::vec3(at), glm::vec3(0.0f, 0.0f, 1.0f)));
  const Mat4 projection = Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 300.0f);
  Frustum frustum;
  Frustum::build(frustum, view, projection, 300.0f, 0.1f, 720.0f);
  return frustum;
}

// An asset renderable of one unit box drawn into the queues of the mask, its instances culled one by
// one, an instance at each distance along y from the origin.
void addUnitBoxInstances(rend::Renderable& renderable, Material& material, uint64_t uMask,
                         const std::vector<float>& vecPlaces) {
  material.eCategory = MaterialCategory_Asset;
  material.uInstanceStride = 48 + rend::InstanceDataAsset::kSize;
  renderable.m_uPassMask = uMask;
  renderable.m_bCullInstances = 1;
  rend::RenderableSubMesh& subMesh = renderable.m_vecLods.emplace_back().m_vecSubMeshes.emplace_back();
  subMesh.m_pMaterial = &material;
  subMesh.m_uPassMask = uMask;
  subMesh.m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  for (const float fDistance : vecPlaces)
    renderable.addInstance(Transform(Vec3(0, fDistance, 0), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)),
                           rend::InstanceDataAsset{});
}
// A job from the origin looking along +y, culling and choosing levels by the same frustum.
rend::CullingJob jobLookingAlongY(uint64_t uMask) {
  rend::CullingJob job;
  job.cullFrustum = job.lodFrustum = cameraFrustum(Vec3(0.0f), Vec3(0, 1, 0));
  job.renderQueueMask = uMask;
  return job;
}

// Every draw of the set in the buckets of the mask, sorted (equal keys may come in either order).
std::vector<Draw> drawsOf(const rend::RenderQueueSet& set, uint64_t uMask) {
  std::vector<Draw> vec;
  for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q) {
    if (!(uMask >> q & 1)) continue;
    for (const rend::SortEntry& entry : set.bucket(q).vecSort) {
      const rend::DrawItem& item = set.vecDrawItems[entry.uDrawItem];
      vec.emplace_back(q, item.pSubMesh, item.pRenderable, item.uInstanceIndex, entry.uKey);
    }
  }
  std::sort(vec.begin(), vec.end());
  return vec;
}

struct RandomScene {
  std::vector<std::unique_ptr<Material>> vecMaterials;
  std::vector<std::unique_ptr<rend::Renderable>> vecRenderables;
  rend::RenderScene scene;

  // Renderables of 1 to 6 levels (more than a record holds) with 1 to 3 sub-meshes each, minimum
  // view sizes, several instances, pass masks of two queues, some pickable, spread round the
  // camera.
  explicit RandomScene(uint32_t uSeed, uint32_t uCount) {
    std::mt19937 random(uSeed);
    std::uniform_real_distribution<float> place(-120.0f, 120.0f), size(0.2f, 6.0f), unit(0.0f, 1.0f);
    for (uint32_t m = 0; m < 4; ++m) {
      auto pMaterial = std::make_unique<Material>();
      pMaterial->eCategory = MaterialCategory_Asset;
      pMaterial->uInstanceStride = 48 + rend::InstanceDataAsset::kSize;
      vecMaterials.push_back(std::move(pMaterial));
    }
    for (uint32_t i = 0; i < uCount; ++i) {
      auto pRenderable = std::make_unique<rend::Renderable>();
      pRenderable->m_uPassMask = (random() & 1) ? 0x80 : 0x81;
      pRenderable->m_bCullInstances = 1;
      pRenderable->m_fSmallestVisibleSize = unit(random) * 4.0f;
      if (random() % 5 == 0) pRenderable->m_uFlags |= rend::RenderableFlag_Pickable;
      const uint32_t uLods = 1 + random() % 6;
      for (uint32_t l = 0; l < uLods; ++l) {
        rend::RenderableLod& lod = pRenderable->m_vecLods.emplace_back();
        const uint32_t uSubMeshes = 1 + random() % 3;
        for (uint32_t s = 0; s < uSubMeshes; ++s) {
          rend::RenderableSubMesh& subMesh = lod.m_vecSubMeshes.emplace_back();
          subMesh.m_pMaterial = vecMaterials[random() % 4].get();
          subMesh.m_uPassMask = (random() % 3 == 0) ? 0x1 : 0x81;
          subMesh.m_uMaterialId = random() % 8;
          const Vec3 half(0.2f + unit(random), 0.2f + unit(random), 0.2f + unit(random));
          subMesh.m_bounds = Aabb::fromMinMax(-half, half);
        }
      }
      for (uint32_t l = 0; l + 1 < uLods && random() % 4 != 0; ++l)
        pRenderable->m_vecLodMinViewSize.push_back(200.0f / float(l + 1));
      const uint32_t uInstances = 1 + random() % 4;
      for (uint32_t k = 0; k < uInstances; ++k)
        pRenderable->addInstance(Transform(Vec3(place(random), place(random), place(random) * 0.1f),
                                           Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(size(random))),
                                 rend::InstanceDataAsset{});
      scene.addRenderable(pRenderable.get());
      vecRenderables.push_back(std::move(pRenderable));
    }
    scene.collect();
  }
};

TEST(RenderSceneCullingTest, TheListedRecordsKeepTheDrawsOfAWalkOverTheRenderables) {
  struct Case {
    const char* szName;
    uint32_t uSeed;
    uint32_t uFlags;
    Vec3 eye;
  };
  const Case arrCases[] = {
      {"sized levels", 1, 0, Vec3(0, -60, 20)},
      {"sized levels, pickables left out", 2, rend::CullFlag_SkipPickable, Vec3(30, 40, 10)},
      {"coarsest level", 3, rend::CullFlag_CoarsestLod, Vec3(-50, 0, 5)},
      {"finest level, seen by the camera", 4, rend::CullFlag_FinestLod | rend::CullFlag_SeenByCamera,
       Vec3(0, 0, 60)},
      {"inside the scene", 5, 0, Vec3(1, 2, 1)},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    RandomScene s(c.uSeed, 600);
    rend::CullingJob job;
    job.cullFrustum = job.lodFrustum = cameraFrustum(c.eye, Vec3(0.0f));
    job.renderQueueMask = 0x81;
    job.cullFlags = c.uFlags;
    rend::RenderQueueSet listed, walked;
    s.scene.cullJob(&job, &listed, 0);
    EXPECT_EQ(unmarkedFilledBuckets(listed), 0u);
    const std::vector<Draw> vecListed = drawsOf(listed, job.renderQueueMask);
    // Taken out and put back: the list is not the one collect saw, so the job walks it.
    rend::Renderable* pFirst = s.vecRenderables[0].get();
    s.scene.removeRenderable(pFirst);
    s.scene.addRenderable(pFirst);
    s.scene.cullJob(&job, &walked, 0);
    EXPECT_EQ(unmarkedFilledBuckets(walked), 0u);
    const std::vector<Draw> vecWalked = drawsOf(walked, job.renderQueueMask);
    EXPECT_GT(vecWalked.size(), 50u) << "the camera sees a good part of the scene";
    EXPECT_LT(vecWalked.size(), s.vecRenderables.size() * 6) << "and not all of it";
    EXPECT_EQ(vecListed, vecWalked);
    for (uint32_t q : {0u, 7u})
      EXPECT_TRUE(
          std::is_sorted(listed.bucket(q).vecSort.begin(), listed.bucket(q).vecSort.end(),
                         [](const rend::SortEntry& a, const rend::SortEntry& b) { return a.uKey < b.uKey; }));
  }
}

// An instance behind the camera, or too small to see at its distance, is not drawn; in front it
// is, in both queues of its mask.
TEST(RenderSceneCullingTest, AnInstanceIsDrawnOnlyWhereTheCameraSeesItLargeEnough) {
  Material material;
  rend::Renderable renderable;
  renderable.m_fSmallestVisibleSize = 4.0f;
  addUnitBoxInstances(renderable, material, 0x81, {10.0f, -10.0f, 280.0f});
  rend::RenderScene scene;
  scene.addRenderable(&renderable);
  scene.collect();
  rend::CullingJob job = jobLookingAlongY(0x81);
  rend::RenderQueueSet set;
  scene.cullJob(&job, &set, 0);
  EXPECT_EQ(unmarkedFilledBuckets(set), 0u);
  ASSERT_EQ(set.vecDrawItems.size(), 1u) << "behind the camera and too small far off: culled";
  EXPECT_EQ(set.vecDrawItems[0].uInstanceIndex, 0u);
  EXPECT_EQ(set.bucket(0).vecSort.size(), 1u);
  EXPECT_EQ(set.bucket(7).vecSort.size(), 1u);
  scene.removeRenderable(&renderable);
}

// Each bucket a job fills, low or high among the 64, has its entries sorted by key: instances
// placed farthest first come out nearest first (the key's low bits are the distance).
TEST(RenderSceneCullingTest, EveryFilledBucketIsSortedByKey) {
  Material material;
  const uint64_t uMask = (1ull << 2) | (1ull << 33) | (1ull << 63);
  rend::Renderable renderable;
  const std::vector<float> vecDistances = {50.0f, 40.0f, 45.0f, 10.0f, 30.0f, 20.0f};
  addUnitBoxInstances(renderable, material, uMask, vecDistances);
  rend::RenderScene scene;
  scene.addRenderable(&renderable);
  scene.collect();
  rend::CullingJob job = jobLookingAlongY(uMask);
  rend::RenderQueueSet set;
  scene.cullJob(&job, &set, 0);
  for (const uint32_t q : {2u, 33u, 63u}) {
    SCOPED_TRACE(q);
    const std::vector<rend::SortEntry>& vec = set.bucket(q).vecSort;
    ASSERT_EQ(vec.size(), vecDistances.size());
    std::vector<float> vecNearestFirst;
    for (const rend::SortEntry& entry : vec)
      vecNearestFirst.push_back(vecDistances[set.vecDrawItems[entry.uDrawItem].uInstanceIndex]);
    EXPECT_EQ(vecNearestFirst, (std::vector<float>{10, 20, 30, 40, 45, 50}));
  }
  scene.removeRenderable(&renderable);
}

} // namespace

} // namespace render_scene_culling_test
