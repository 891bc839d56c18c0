// A culling job's split of the static groups it sees into near and far static instances and near
// and far clutter, by its flags and where its eye stands; far groups drawn as their impostors or
// their last level; and the same set for the same view whatever the number of threads.
#include "Resources/MeshResource.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "platform/concurrency/Scheduler.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/StaticGroupCulling.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/LogCapture.h"
#include "support/QueueSetMarks.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace static_group_split_test {

namespace {

using List = StaticGroupCulling::SplitList;

Renderable boxIn(uint64_t uMask, uint32_t uLods) {
  Renderable renderable(Renderable::Asset, uLods, 1);
  renderable.m_uPassMask = uMask;
  for (Renderable::Lod& lod : renderable.m_vecLods) {
    lod.m_vecSubMeshes[0].m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
    lod.m_vecSubMeshes[0].m_uPassMask = uMask;
  }
  return renderable;
}

Transform at(float x, float y, float z) {
  return Transform(Vec3(x, y, z), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// From the eye, 10 m up, looking along -y, seeing 5 km.
Frustum viewFrom(float fEyeY) {
  const Mat4 look(glm::lookAt(glm::vec3(0, fEyeY, 10), glm::vec3(0, fEyeY - 1.0f, 10), glm::vec3(0, 0, 1)));
  Frustum frustum;
  Frustum::build(frustum, look, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 5000.0f), 5000.0f, 0.1f,
                 720.0f);
  return frustum;
}

rend::CullingJob jobWith(uint32_t uFlags, float fLodEyeY = 0.0f) {
  rend::CullingJob job;
  job.cullFrustum = viewFrom(0.0f);
  job.lodFrustum = viewFrom(fLodEyeY);
  job.renderQueueMask = ~0ull;
  job.cullFlags = uFlags;
  job.minScreenSize = 1.0f / 11.0f;
  return job;
}

class StaticGroupSplitTest : public ::testing::Test {
protected:
  StaticGroupSplitTest() { m_mesh.m_vecSubMeshBounds = {Aabb::fromMinMax(Vec3(-1, -1, 0), Vec3(1, 1, 2))}; }
  // Two clutter kinds: the first without a far picture, the second with one.
  void SetUp() override {
    Terrain3ClutterManager::releaseClutterState();
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    std::ofstream((m_dir / "clutter.json").string()) << R"({"clutterList": [
      {"uuid": "00000000-0000-4000-8000-000000000001", "name": "bare", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/bare.tga"},
      {"uuid": "00000000-0000-4000-8000-000000000002", "name": "pictured", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/pictured.tga", "impostor_texture": "$TEST_DATA/pictured_far.tga"}]})";
    Terrain3ClutterManager::loadClutterLists({"$TEST_DATA/clutter.json"});
    ASSERT_TRUE(Terrain3ClutterManager::hasFarPicture(1) && !Terrain3ClutterManager::hasFarPicture(0));
  }
  void TearDown() override { Terrain3ClutterManager::releaseClutterState(); }

  StaticCullingGroup& group(const char* szName) {
    StaticCullingGroup& group = *m_groups.getOrCreate(uint32_t(m_mapNames.size() + 1));
    m_mapNames[&group] = szName;
    return group;
  }
  void place(StaticCullingGroup& group, const Renderable& renderable, float y) {
    Transform transform = at(0.0f, y, 10.0f);
    group.allocateInstance(renderable, transform);
  }
  void grow(StaticCullingGroup& group, float y, uint32_t uKind = 0) {
    group.allocateClutter(&m_mesh, uKind, Vec3(0.0f, y, 9.0f), Vec3(0.0f, 0.0f, 1.0f), 0, 1.0f);
  }
  std::vector<std::string> namesOf(const std::vector<uint16_t>& vecGroups) const {
    std::vector<std::string> vec;
    for (const uint16_t g : vecGroups)
      vec.push_back(m_mapNames.at(m_groups.getGroup(g)));
    return vec;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  MeshResource m_mesh;
  StaticCullingGroupMap m_groups;
  std::map<const StaticCullingGroup*, std::string> m_mapNames;
  StaticGroupCulling m_culling;
  Renderable m_box = boxIn(0x30, 1);
};

TEST_F(StaticGroupSplitTest, EachVisibleGroupGoesToTheListsItsFlagsAndTheEyeGive) {
  place(group("near"), m_box, -20.0f);
  place(group("far"), m_box, -1500.0f); // beyond 1000 m of the eye
  place(group("behind"), m_box, 20.0f);
  grow(group("tufts"), -50.0f);               // within 100 m
  grow(group("far tufts"), -300.0f, 1);       // their kind has a far picture
  grow(group("far bare tufts"), -320.0f);     // theirs has none
  StaticCullingGroup& mixed = group("mixed"); // a near rock with far tufts
  place(mixed, m_box, -60.0f);
  grow(mixed, -400.0f, 1);
  m_culling.update(m_groups);

  using Names = std::vector<std::string>;
  struct Case {
    const char* szName;
    rend::CullingJob job;
    Names near, far, nearClutter, farClutter;
  };
  const Case arrCases[] = {
      {"the main view", jobWith(0x180), {"near", "mixed"}, {"far"}, {"tufts"}, {"far tufts", "mixed"}},
      {"no clutter culled: clutter-only groups unseen", jobWith(0x80), {"near", "mixed"}, {"far"}, {}, {}},
      {"no impostors: all near",
       jobWith(0x1AC),
       {"near", "far", "mixed"},
       {},
       {"tufts", "far tufts", "far bare tufts", "mixed"},
       {}},
      {"no impostors, no clutter", jobWith(0x88), {"near", "far", "mixed"}, {}, {}, {}},
      {"all far, no clutter", jobWith(0x90), {}, {"near", "far", "mixed"}, {}, {}},
      {"all far with clutter: only pictured clutter",
       jobWith(0x190),
       {},
       {"near", "far", "mixed"},
       {},
       {"far tufts", "mixed"}},
      {"the level-of-detail eye decides, not the culling one",
       jobWith(0x180, -1500.0f),
       {"far"},
       {"near", "mixed"},
       {},
       {"far tufts", "mixed"}},
  };
  StaticGroupCulling::Split split;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_culling.split(m_groups.getGroupCount(), c.job, split);
    EXPECT_EQ(std::find(split.vecVisible.begin(), split.vecVisible.end(), 2), split.vecVisible.end())
        << "the group behind the eye is not seen";
    EXPECT_EQ(namesOf(split.arrLists[List::List_NearStatic]), c.near);
    EXPECT_EQ(namesOf(split.arrLists[List::List_FarStatic]), c.far);
    EXPECT_EQ(namesOf(split.arrLists[List::List_NearClutter]), c.nearClutter);
    EXPECT_EQ(namesOf(split.arrLists[List::List_FarClutter]), c.farClutter);
  }
}

// A far group's instances are their impostors, whole, or their coarsest level when they have
// none; a near one of the same renderables is its finest mesh.
TEST_F(StaticGroupSplitTest, AFarGroupDrawsImpostorsOrTheLastLevel) {
  Renderable pictured = boxIn(0x30, 3), bare = boxIn(0x30, 3);
  pictured.m_iImpostorIndex = 300; // more than the byte a near impostor keeps
  pictured.m_fImpostorThreshold = 1.0f;
  bare.m_fImpostorThreshold = 1.0f;
  for (Renderable* pRenderable : {&pictured, &bare})
    pRenderable->m_fSmallestVisibleSize = 2.0f; // whole and in every queue at 40 m
  StaticCullingGroup& near = group("near");
  place(near, pictured, -40.0f);
  place(near, bare, -42.0f);
  StaticCullingGroup& far = group("far");
  place(far, pictured, -1500.0f);
  place(far, bare, -1502.0f);
  m_culling.update(m_groups);
  auto pSet = std::make_unique<rend::RenderQueueSet>();
  m_culling.cullJob(m_groups, jobWith(0x180), *pSet);
  EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);

  ASSERT_EQ(pSet->uImpostorCount, 1u);
  float fId = 0.0f;
  std::memcpy(&fId, pSet->vecImpostorItems.data(), 4);
  EXPECT_EQ(fId, 300.0f) << "the whole impostor id";
  EXPECT_EQ(pSet->vecImpostorItems[4], 255u) << "drawn whole";
  EXPECT_EQ(pictured.m_uImpostorRequests.load(), 1u);
  EXPECT_EQ(bare.m_uImpostorRequests.load(), 1u);

  const rend::RenderQueueBucket& bucket = pSet->bucket(4);
  std::multiset<const Renderable::SubMesh*> setDrawn;
  for (const rend::StaticInstanceDraw& draw : bucket.vecStaticDraws)
    for (uint32_t i = 0; i < draw.uInstanceCount; ++i)
      setDrawn.insert(draw.pSubMesh);
  const std::multiset<const Renderable::SubMesh*> setExpected = {&pictured.m_vecLods[0].m_vecSubMeshes[0],
                                                                 &bare.m_vecLods[0].m_vecSubMeshes[0],
                                                                 &bare.m_vecLods[2].m_vecSubMeshes[0]};
  EXPECT_EQ(setDrawn, setExpected);
  EXPECT_EQ(bucket.vecStaticData.size(), 3u * rend::kStaticInstanceBytes);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(bucket.vecStaticData[i * rend::kStaticInstanceBytes + 95], 0u) << "no fade";
  EXPECT_EQ(pSet->bucket(5).vecStaticData.size(), 3u * rend::kStaticInstanceBytes)
      << "the far mesh keeps its queues";
}

// Many groups near and far, culled on one thread and on several: the same draws, impostors and
// clutter lists in the same order.
TEST_F(StaticGroupSplitTest, TheSameViewGivesTheSameSetOnOneAndOnManyThreads) {
  std::vector<std::unique_ptr<Renderable>> vecRenderables;
  for (uint32_t k = 0; k < 6; ++k) {
    auto pRenderable = std::make_unique<Renderable>(boxIn(k % 2 ? 0x30 : 0x10, 1 + k % 3));
    pRenderable->m_iImpostorIndex = k % 3 == 0 ? -1 : int32_t(k);
    pRenderable->m_fImpostorThreshold = 20.0f + 10.0f * float(k);
    pRenderable->m_fSmallestVisibleSize = 2.0f;
    pRenderable->m_vecLodMinViewSize = {120.0f, 60.0f};
    vecRenderables.push_back(std::move(pRenderable));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-300.0f, 300.0f), along(10.0f, 3000.0f);
  for (uint32_t g = 0; g < 60; ++g) {
    StaticCullingGroup& group = *m_groups.getOrCreate(g + 1);
    const float fY = g == 0 ? -30.0f : -along(random);
    for (uint32_t i = 0; i < 150; ++i) {
      Transform transform = at(across(random), fY - 20.0f * float(i % 7), 10.0f);
      group.allocateInstance(*vecRenderables[random() % vecRenderables.size()], transform);
    }
    if (g % 3 == 0) {
      grow(group, fY, g % 2);
      grow(group, fY - 1.0f, 0);
    }
  }
  m_culling.update(m_groups);

  struct Set {
    std::vector<std::vector<uint8_t>> vecData;
    std::vector<std::vector<std::pair<const void*, uint32_t>>> vecRuns;
    std::vector<uint8_t> vecImpostors;
    std::vector<const StaticCullingGroup*> vecNearClutter;
    std::vector<uint8_t> vecClutter;
    std::vector<std::array<uint32_t, 3>> vecClutterRuns;
  };
  auto cullOn = [&](unsigned uThreads) {
    concurrency::SchedulerPolicy policy;
    policy.uMaxConcurrency = uThreads;
    concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
    pScheduler->attach();
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    m_culling.cullJob(m_groups, jobWith(0x180), *pSet);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
    concurrency::CurrentScheduler::detach();
    pScheduler->release();
    Set set;
    for (const rend::RenderQueueBucket& bucket : pSet->buckets()) {
      set.vecData.push_back(bucket.vecStaticData);
      auto& vecRuns = set.vecRuns.emplace_back();
      for (const rend::StaticInstanceDraw& draw : bucket.vecStaticDraws)
        vecRuns.emplace_back(draw.pSubMesh, draw.uInstanceCount);
    }
    set.vecImpostors.assign(pSet->vecImpostorItems.begin(),
                            pSet->vecImpostorItems.begin() + pSet->uImpostorCount * rend::kImpostorItemBytes);
    set.vecNearClutter = pSet->vecClutterGroups;
    set.vecClutter = pSet->vecClutterInstances;
    for (const rend::ClutterDraw& draw : pSet->vecClutterDraws)
      set.vecClutterRuns.push_back({draw.uMesh, draw.uInstanceCount, draw.uFirstInstance});
    return set;
  };
  const Set one = cullOn(1), many = cullOn(8);
  EXPECT_GT(one.vecData[4].size(), 500u * rend::kStaticInstanceBytes);
  EXPECT_GT(one.vecImpostors.size(), 500u * rend::kImpostorItemBytes);
  EXPECT_FALSE(one.vecNearClutter.empty());
  EXPECT_EQ(one.vecClutter.size(), 2 * one.vecNearClutter.size() * rend::kClutterInstanceBytes);
  EXPECT_EQ(one.vecData, many.vecData);
  EXPECT_EQ(one.vecRuns, many.vecRuns);
  EXPECT_EQ(one.vecImpostors, many.vecImpostors);
  EXPECT_EQ(one.vecNearClutter, many.vecNearClutter);
  EXPECT_EQ(one.vecClutter, many.vecClutter);
  EXPECT_EQ(one.vecClutterRuns, many.vecClutterRuns);
}

} // namespace

namespace {

// Every record the bucket draws, by its sub-mesh and its slot (found by where it stands: the
// rows' last column), in the order drawn; a draw where no instance stands is a failure.
void drawnSlots(const rend::RenderQueueBucket& bucket,
                const std::map<std::pair<float, float>, uint32_t>& mapSlotAt,
                std::vector<std::pair<const Renderable::SubMesh*, uint32_t>>& vecDrawn) {
  for (const rend::StaticInstanceDraw& draw : bucket.vecStaticDraws)
    for (uint32_t k = 0; k < draw.uInstanceCount; ++k) {
      const uint8_t* pRecord =
          bucket.vecStaticData.data() + size_t(draw.uFirstInstance + k) * rend::kStaticInstanceBytes;
      float fX = 0.0f, fY = 0.0f;
      std::memcpy(&fX, pRecord + 12, 4);
      std::memcpy(&fY, pRecord + 28, 4);
      const auto it = mapSlotAt.find({fX, fY});
      if (it == mapSlotAt.end()) {
        ADD_FAILURE() << "a draw where no instance stands: " << fX << ", " << fY;
        continue;
      }
      vecDrawn.emplace_back(draw.pSubMesh, it->second);
    }
}

// One group of many instances, a few chunks of them wholly behind the eye: a chunk is passed over
// only when none of its instances can be seen, including one whose own reach (a large instance
// standing behind) comes into the view, and an instance moved into view in a chunk left behind.
TEST_F(StaticGroupSplitTest, AGroupsInstancesAreDrawnWhereverTheyStandInItsSlots) {
  const uint32_t uChunk = StaticCullingGroup::InstanceSlots::kChunkSlots;
  StaticCullingGroup& many = group("many");
  // Chunks 0 and 2 ahead, 1 and 3 behind.
  std::vector<uint32_t> vecSlots;
  for (uint32_t i = 0; i < 4 * uChunk; ++i) {
    const bool bAhead = (i / uChunk) % 2 == 0;
    Transform transform =
        at(float(i % 8) - 4.0f, bAhead ? -30.0f - float(i % 16) : 40.0f + float(i % 16), 10.0f);
    vecSlots.push_back(many.allocateInstance(m_box, transform));
  }
  // The last slot of chunk 1 is a box 80 m wide standing 30 m behind the eye: it reaches ahead.
  many.freeInstance(vecSlots[2 * uChunk - 1]);
  Transform large(Vec3(0.0f, 30.0f, 10.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(80.0f));
  ASSERT_EQ(many.allocateInstance(m_box, large), vecSlots[2 * uChunk - 1]);
  auto drawn = [&] {
    m_culling.update(m_groups);
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    m_culling.cullJob(m_groups, jobWith(0x180), *pSet);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
    uint32_t uCount = 0;
    for (const rend::StaticInstanceDraw& draw : pSet->bucket(4).vecStaticDraws)
      uCount += draw.uInstanceCount;
    return uCount;
  };
  EXPECT_EQ(drawn(), 2 * uChunk + 1);
  // One of chunk 3 moved ahead (freed and placed again, in the same slot).
  many.freeInstance(vecSlots[3 * uChunk + 5]);
  Transform ahead = at(0.0f, -25.0f, 10.0f);
  ASSERT_EQ(many.allocateInstance(m_box, ahead), vecSlots[3 * uChunk + 5]);
  EXPECT_EQ(drawn(), 2 * uChunk + 2);
}

// A chunk of slots whose sphere lies wholly in the view is taken without each instance's own
// tests: what it draws must be what those tests draw, sub-meshes without extent left out, and a
// chunk that only reaches into the view must still test every instance.
// A chunk of slots whose sphere lies wholly in the view is taken without each instance's own
// tests: what is drawn must be what those tests draw (sub-meshes without extent and freed slots
// left out, a chunk that only reaches into the view still tested instance by instance), each
// sub-mesh's run in slot order.
TEST_F(StaticGroupSplitTest, AChunkWhollyInViewDrawsWhatItsInstancesOwnTestsDraw) {
  Renderable twoParts(Renderable::Asset, 1, 2);
  twoParts.m_uPassMask = 0x10;
  twoParts.m_vecLods[0].m_vecSubMeshes[0].m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  twoParts.m_vecLods[0].m_vecSubMeshes[1].m_bounds = Aabb(); // no extent: never drawn
  for (Renderable::SubMesh& subMesh : twoParts.m_vecLods[0].m_vecSubMeshes)
    subMesh.m_uPassMask = 0x10;
  const Renderable box = boxIn(0x10, 1);
  constexpr uint32_t uChunk = StaticCullingGroup::InstanceSlots::kChunkSlots;
  struct Case {
    const char* szName;
    float fSpread;  // across x, in metres, from 100 m ahead
    uint32_t uRows; // of 2 chunks each, 4 m apart going away
    float fEyeY;    // the cull frustum's eye
  };
  const Case cases[] = {
      {"a cluster wholly in view", 8.0f, 1, 0.0f},
      {"a row reaching past both edges", 600.0f, 1, 0.0f},
      {"a cluster at the view's side", 8.0f, 1, -95.0f},
      {"a tile of 2,048 across the view, some slots freed", 300.0f, 16, 0.0f},
      {"a tile of 2,048 seen from within", 300.0f, 16, -120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    StaticCullingGroupMap groups;
    StaticGroupCulling culling;
    StaticCullingGroup& many = *groups.getOrCreate(1);
    std::vector<Vec3> vecPlaced;
    std::vector<uint32_t> vecSlots;
    const uint32_t uCount = 2 * uChunk * c.uRows;
    for (uint32_t i = 0; i < uCount; ++i) {
      const float fColumn = float(i % (2 * uChunk)) / float(2 * uChunk - 1);
      Transform transform = at(c.fSpread * (fColumn - 0.5f), -100.0f - 4.0f * float(i / (2 * uChunk)), 10.0f);
      vecSlots.push_back(many.allocateInstance(i % 3 == 0 ? twoParts : box, transform));
      vecPlaced.push_back(transform.getPosition());
    }
    std::vector<bool> vecLive(uCount, true);
    for (uint32_t i = 5; c.uRows > 1 && i < uCount; i += 7) {
      many.freeInstance(vecSlots[i]);
      vecLive[i] = false;
    }
    culling.update(groups);
    rend::CullingJob job =
        jobWith(rend::CullFlag_NoImpostors | rend::CullFlag_FinestLod | rend::CullFlag_NoSizeFade);
    job.cullFrustum = viewFrom(c.fEyeY);
    job.lodFrustum = job.cullFrustum;
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    culling.cullJob(groups, job, *pSet);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);

    // Every drawn record by its sub-mesh and its slot (found by where it stands: the rows' last
    // column), in the order drawn.
    std::map<std::pair<float, float>, uint32_t> mapSlotAt;
    for (uint32_t i = 0; i < uCount; ++i)
      mapSlotAt[{vecPlaced[i].x, vecPlaced[i].y}] = vecSlots[i];
    std::vector<std::pair<const Renderable::SubMesh*, uint32_t>> vecDrawn, vecExpected;
    drawnSlots(pSet->bucket(4), mapSlotAt, vecDrawn);
    // Each instance's own sphere, then each sub-mesh's sphere and box.
    for (uint32_t i = 0; i < uCount; ++i) {
      const Renderable& r = i % 3 == 0 ? twoParts : box;
      const Vec3 p = vecPlaced[i];
      if (!vecLive[i] || !Frustum::testSphere(job.cullFrustum, p, std::sqrt(0.75f))) continue;
      for (const Renderable::SubMesh& subMesh : r.m_vecLods[0].m_vecSubMeshes) {
        if (subMesh.m_bounds.m_uState == Aabb::Empty) continue;
        if (Frustum::testAabb(job.cullFrustum, p - Vec3(0.5f), p + Vec3(0.5f)) == 0) continue;
        vecExpected.emplace_back(&subMesh, vecSlots[i]);
      }
    }
    EXPECT_FALSE(vecExpected.empty());
    for (size_t k = 1; k < vecDrawn.size(); ++k)
      if (vecDrawn[k].first == vecDrawn[k - 1].first) {
        EXPECT_LT(vecDrawn[k - 1].second, vecDrawn[k].second);
      }
    std::sort(vecDrawn.begin(), vecDrawn.end());
    std::sort(vecExpected.begin(), vecExpected.end());
    EXPECT_EQ(vecDrawn, vecExpected);
  }
}

// What a group draws at each level it can be drawn at equals each instance's own tests over the
// sub-meshes of that level, wherever its slot stands: instances of kinds with different levels and
// parts in turn, freed slots taken again by another kind, and instances moved, freed and placed
// since the scene's last update (the culling must see where they stand now).
TEST_F(StaticGroupSplitTest, EachLevelDrawsWhatItsInstancesOwnTestsDrawWhereverTheirSlotsStand) {
  // Kinds of 3 levels of 1, 2 and 1 parts; of 1 level, its second part without extent; of 2
  // levels of 3 parts and 1. Each part a unit box, the k-th 1.5 m along x from the first.
  auto kind = [](const std::vector<uint32_t>& vecParts) {
    Renderable renderable(Renderable::Asset, uint32_t(vecParts.size()), 1);
    renderable.m_uPassMask = 0x10;
    for (size_t l = 0; l < vecParts.size(); ++l) {
      Renderable::Lod& lod = renderable.m_vecLods[l];
      lod.m_vecSubMeshes.resize(vecParts[l]);
      for (uint32_t k = 0; k < vecParts[l]; ++k) {
        lod.m_vecSubMeshes[k].m_bounds = Aabb::fromMinMax(Vec3(1.5f * float(k) - 0.5f, -0.5f, -0.5f),
                                                          Vec3(1.5f * float(k) + 0.5f, 0.5f, 0.5f));
        lod.m_vecSubMeshes[k].m_uPassMask = 0x10;
      }
    }
    return renderable;
  };
  std::array<Renderable, 3> arrKinds = {kind({1, 2, 1}), kind({2}), kind({3, 1})};
  arrKinds[1].m_vecLods[0].m_vecSubMeshes[1].m_bounds = Aabb();
  constexpr uint32_t kCount = 600;
  // What happens after the first update: nothing; 40 moved, 20 freed and 10 placed; 40 moved only;
  // 40 moved, every 4th of them as another kind.
  enum class Change { None, Mixed, Moved, MovedAsAnotherKind };
  struct Case {
    const char* szName;
    uint32_t uFlags;
    bool bFreed; // every 5th freed, then every other one of them taken by another kind
    Change eChange;
    bool bUpdatedAgain; // the scene's update runs once more after the change
    // Placed in slot order along the spread, so that each run of slots the culling passes over
    // stands close together, and a moved instance leaves its run's sphere.
    bool bInRows = false;
  };
  constexpr uint32_t kNear = rend::CullFlag_NoImpostors | rend::CullFlag_NoSizeFade;
  constexpr uint32_t kFinest = kNear | rend::CullFlag_FinestLod;
  const Case cases[] = {
      {"finest level", kFinest, false, Change::None, false},
      {"coarsest level", kNear | rend::CullFlag_CoarsestLod, false, Change::None, false},
      {"far: the last level", rend::CullFlag_AllFar, false, Change::None, false},
      {"finest level, slots freed and taken again", kFinest, true, Change::None, false},
      {"coarsest level, slots freed and taken again", kNear | rend::CullFlag_CoarsestLod, true, Change::None,
       false},
      {"far, slots freed and taken again", rend::CullFlag_AllFar, true, Change::None, false},
      {"finest level, changed since the update", kFinest, true, Change::Mixed, false},
      {"far, changed since the update", rend::CullFlag_AllFar, true, Change::Mixed, false},
      {"finest level, moved, then updated", kFinest, true, Change::Moved, true},
      {"far, moved, then updated", rend::CullFlag_AllFar, true, Change::Moved, true},
      {"finest level, placed in rows, moved, then updated", kFinest, false, Change::Moved, true, true},
      {"far, placed in rows, moved, then updated", rend::CullFlag_AllFar, false, Change::Moved, true, true},
      {"finest level, moved, freed and placed, then updated", kFinest, true, Change::Mixed, true},
      {"finest level, moved as another kind, then updated", kFinest, false, Change::MovedAsAnotherKind, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    StaticCullingGroupMap groups;
    StaticGroupCulling culling;
    StaticCullingGroup& many = *groups.getOrCreate(1);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-400.0f, 400.0f), along(-600.0f, 100.0f);
    struct Placed {
      uint32_t uSlot;
      uint32_t uKind;
      Vec3 position;
    };
    std::map<uint32_t, Placed> mapLive; // by slot
    uint32_t uPlaced = 0;
    auto placeOne = [&](uint32_t uKind) {
      const float fAlong = -600.0f + 700.0f * float(uPlaced++) / float(kCount);
      Transform transform =
          c.bInRows ? at(0.05f * across(random), fAlong, 10.0f) : at(across(random), along(random), 10.0f);
      const uint32_t uSlot = many.allocateInstance(arrKinds[uKind], transform);
      mapLive[uSlot] = Placed{uSlot, uKind, transform.getPosition()};
    };
    for (uint32_t i = 0; i < kCount; ++i)
      placeOne(i % 3);
    if (c.bFreed) {
      for (uint32_t uSlot = 4; uSlot < kCount; uSlot += 5) {
        many.freeInstance(uSlot);
        mapLive.erase(uSlot);
      }
      for (uint32_t i = 0; i < kCount / 10; ++i)
        placeOne((i + 1) % 3);
    }
    culling.update(groups);
    if (c.eChange != Change::None) {
      const uint32_t uToFree = c.eChange == Change::Mixed ? 20 : 0;
      uint32_t uMoved = 0, uFreed = 0;
      for (auto it = mapLive.begin(); it != mapLive.end() && (uMoved < 40 || uFreed < uToFree);) {
        if (uMoved < 40) {
          // Anywhere over the whole spread, so that a moved instance leaves its chunk's sphere.
          Transform transform = at(across(random), along(random), 10.0f);
          if (c.eChange == Change::MovedAsAnotherKind && uMoved % 4 == 0)
            it->second.uKind = (it->second.uKind + 1) % 3;
          many.setInstance(it->first, arrKinds[it->second.uKind], transform, false);
          it->second.position = transform.getPosition();
          ++uMoved;
          std::advance(it, std::min<ptrdiff_t>(7, std::distance(it, mapLive.end())));
          continue;
        }
        many.freeInstance(it->first);
        it = mapLive.erase(it);
        ++uFreed;
      }
      if (c.eChange == Change::Mixed)
        for (uint32_t i = 0; i < 10; ++i)
          placeOne(i % 3);
    }
    if (c.bUpdatedAgain) culling.update(groups);
    rend::CullingJob job = jobWith(c.uFlags);
    job.lodFrustum = job.cullFrustum;
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    culling.cullJob(groups, job, *pSet);
    EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);

    std::map<std::pair<float, float>, uint32_t> mapSlotAt;
    for (const auto& [uSlot, placed] : mapLive)
      mapSlotAt[{placed.position.x, placed.position.y}] = uSlot;
    std::vector<std::pair<const Renderable::SubMesh*, uint32_t>> vecDrawn, vecExpected;
    drawnSlots(pSet->bucket(4), mapSlotAt, vecDrawn);
    // Each instance's sphere holding its parts at every level, then each part's sphere and box.
    for (const auto& [uSlot, placed] : mapLive) {
      const Renderable& r = arrKinds[placed.uKind];
      Aabb whole;
      for (const Renderable::Lod& lod : r.m_vecLods)
        for (const Renderable::SubMesh& subMesh : lod.m_vecSubMeshes)
          if (subMesh.m_bounds.m_uState == Aabb::Finite)
            whole.merge(Aabb::fromMinMax(subMesh.m_bounds.m_min + placed.position,
                                         subMesh.m_bounds.m_max + placed.position));
      const Vec3 centre = (whole.m_min + whole.m_max) * 0.5f;
      if (!Frustum::testSphere(job.cullFrustum, centre, 0.5f * glm::length(whole.m_max - whole.m_min)))
        continue;
      const bool bFinest = (c.uFlags & rend::CullFlag_FinestLod) != 0;
      const Renderable::Lod& lod = r.m_vecLods[bFinest ? 0 : r.m_vecLods.size() - 1];
      for (const Renderable::SubMesh& subMesh : lod.m_vecSubMeshes) {
        if (subMesh.m_bounds.m_uState != Aabb::Finite) continue;
        const Vec3 lo = subMesh.m_bounds.m_min + placed.position,
                   hi = subMesh.m_bounds.m_max + placed.position;
        if (!Frustum::testSphere(job.cullFrustum, (lo + hi) * 0.5f, 0.5f * glm::length(hi - lo)) ||
            Frustum::testAabb(job.cullFrustum, lo, hi) == 0)
          continue;
        vecExpected.emplace_back(&subMesh, uSlot);
      }
    }
    EXPECT_GT(vecExpected.size(), 100u);
    for (size_t k = 1; k < vecDrawn.size(); ++k)
      if (vecDrawn[k].first == vecDrawn[k - 1].first) {
        EXPECT_LT(vecDrawn[k - 1].second, vecDrawn[k].second);
      }
    std::sort(vecDrawn.begin(), vecDrawn.end());
    std::sort(vecExpected.begin(), vecExpected.end());
    EXPECT_EQ(vecDrawn, vecExpected);
  }
}

// Every one of the 64 queues gets the draws of the instances whose sub-meshes go to it, from one
// group or from the many pieces a big group is culled in; a view that then sees no static instance
// lists no impostor, even in a set that held some.
TEST_F(StaticGroupSplitTest, EachQueueGetsTheStaticDrawsOfItsSubMeshesAndAnEmptyViewNoImpostors) {
  struct Case {
    const char* szName;
    uint32_t uQueue;
    uint32_t uInstances;
  };
  const Case arrCases[] = {{"the first queue", 0, 1},
                           {"the last of the low half", 31, 1},
                           {"the first of the high half", 32, 1},
                           {"a high queue, from many pieces of one group", 47, 300},
                           {"the last queue", 63, 2}};
  std::vector<std::unique_ptr<Renderable>> vecRenderables;
  for (const Case& c : arrCases) {
    vecRenderables.push_back(std::make_unique<Renderable>(boxIn(1ull << c.uQueue, 1)));
    StaticCullingGroup& g = group(c.szName);
    for (uint32_t i = 0; i < c.uInstances; ++i) {
      Transform transform = at(float(i % 20) - 10.0f, -30.0f - float(i / 20), 10.0f);
      g.allocateInstance(*vecRenderables.back(), transform);
    }
  }
  Renderable pictured = boxIn(0x30, 1);
  pictured.m_iImpostorIndex = 3;
  place(group("far"), pictured, -1500.0f);
  m_culling.update(m_groups);
  auto pSet = std::make_unique<rend::RenderQueueSet>();
  m_culling.cullJob(m_groups, jobWith(0x180), *pSet);
  EXPECT_EQ(unmarkedFilledBuckets(*pSet), 0u);
  for (size_t k = 0; k < std::size(arrCases); ++k) {
    const Case& c = arrCases[k];
    SCOPED_TRACE(c.szName);
    const rend::RenderQueueBucket& bucket = pSet->bucket(c.uQueue);
    ASSERT_EQ(bucket.vecStaticDraws.size(), 1u);
    EXPECT_EQ(bucket.vecStaticDraws[0].pSubMesh, &vecRenderables[k]->m_vecLods[0].m_vecSubMeshes[0]);
    EXPECT_EQ(bucket.vecStaticDraws[0].uInstanceCount, c.uInstances);
    EXPECT_EQ(bucket.vecStaticData.size(), c.uInstances * rend::kStaticInstanceBytes);
  }
  ASSERT_EQ(pSet->uImpostorCount, 1u);

  rend::CullingJob away = jobWith(0x180);
  const Mat4 look(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, 1, 10), glm::vec3(0, 0, 1)));
  Frustum::build(away.cullFrustum, look, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 5000.0f), 5000.0f,
                 0.1f, 720.0f);
  m_culling.cullJob(m_groups, away, *pSet);
  EXPECT_EQ(pSet->uImpostorCount, 0u);
  EXPECT_TRUE(pSet->vecImpostorItems.empty());
  EXPECT_EQ(pSet->uImpostorCapacity, rend::kImpostorCapacity);
}

} // namespace

} // namespace static_group_split_test
