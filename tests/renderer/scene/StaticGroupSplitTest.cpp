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

  ASSERT_EQ(pSet->uImpostorCount, 1u);
  float fId = 0.0f;
  std::memcpy(&fId, pSet->vecImpostorItems.data(), 4);
  EXPECT_EQ(fId, 300.0f) << "the whole impostor id";
  EXPECT_EQ(pSet->vecImpostorItems[4], 255u) << "drawn whole";
  EXPECT_EQ(pictured.m_uImpostorRequests.load(), 1u);
  EXPECT_EQ(bare.m_uImpostorRequests.load(), 1u);

  const rend::RenderQueueBucket& bucket = pSet->arrBuckets[4];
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
  EXPECT_EQ(pSet->arrBuckets[5].vecStaticData.size(), 3u * rend::kStaticInstanceBytes)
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
    concurrency::CurrentScheduler::detach();
    pScheduler->release();
    Set set;
    for (const rend::RenderQueueBucket& bucket : pSet->arrBuckets) {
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
    uint32_t uCount = 0;
    for (const rend::StaticInstanceDraw& draw : pSet->arrBuckets[4].vecStaticDraws)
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

} // namespace
