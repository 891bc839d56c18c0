// The clutter runs of the static culling groups without a GPU: what a group holds after its
// clutter of several kinds is added and removed (its kinds' runs, the runs of the kinds with a far
// picture, its flags and published mask), how one culling job merges the runs of its groups, and
// the cap on the runs it merges.
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "platform/concurrency/Scheduler.h"
#include "renderer/RenderQueue.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/StaticGroupCulling.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace clutter_runs_test {

namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>; // {type, count}

class ClutterRunsTest : public ::testing::Test {
protected:
  // Kinds 0 to 4; 0, 2 and 3 have far pictures, which take layers 0, 1 and 2.
  void SetUp() override {
    Terrain3ClutterManager::releaseClutterState();
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    std::ofstream((m_dir / "clutter.json").string()) << R"({"clutterList": [
      {"uuid": "00000000-0000-4000-8000-000000000001", "name": "grass", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/grass.tga", "impostor_texture": "$TEST_DATA/grass_far.tga"},
      {"uuid": "00000000-0000-4000-8000-000000000002", "name": "pebbles", "mesh": "$TEST_DATA/pebbles.mesh",
       "texture": "$TEST_DATA/pebbles.tga"},
      {"uuid": "00000000-0000-4000-8000-000000000003", "name": "flowers", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/flowers.tga", "impostor_texture": "$TEST_DATA/flowers_far.tga"},
      {"uuid": "00000000-0000-4000-8000-000000000004", "name": "ferns", "mesh": "$TEST_DATA/fern.mesh",
       "texture": "$TEST_DATA/fern.tga", "impostor_texture": "$TEST_DATA/fern_far.tga"},
      {"uuid": "00000000-0000-4000-8000-000000000005", "name": "twigs", "mesh": "$TEST_DATA/twig.mesh",
       "texture": "$TEST_DATA/twig.tga"}]})";
    Terrain3ClutterManager::loadClutterLists({"$TEST_DATA/clutter.json"});
    ASSERT_EQ(Terrain3ClutterManager::getKinds().size(), 5u) << m_log.all();
  }
  void TearDown() override { Terrain3ClutterManager::releaseClutterState(); }

  // A tuft of the kind, told apart from every other by where it stands.
  uint32_t grow(StaticCullingGroup& group, uint32_t uKind) {
    const float x = float(m_uGrown++);
    return group.allocateClutter(nullptr, uKind, Vec3(x, 0.5f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 0x40802000u,
                                 1.0f);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  StaticCullingGroupMap m_groups;
  StaticGroupCulling m_culling;
  uint32_t m_uGrown = 0;
};

// Each run's records, as where they stand.
std::multiset<float> positionsOf(const ClutterTypeRun& run) {
  std::multiset<float> set;
  for (uint32_t i = 0; i < run.uCount; ++i)
    set.insert(run.pStart[i].fX);
  return set;
}

TEST_F(ClutterRunsTest, AGroupHoldsOneRunPerKindAndOnePerFarPictureOfItsLiveClutter) {
  struct Case {
    const char* szName;
    std::vector<uint32_t> vecKinds;   // grown, in this order
    std::vector<size_t> vecRemoved;   // then these of them removed
    std::vector<uint32_t> vecRegrown; // then these grown
    bool bStatic;                     // the group holds a rock too
    Runs kinds, pictures;
    uint32_t uFlags;
  };
  const uint32_t kClutter = StaticCullingGroup::ClutterSlots::Flag_Clutter;
  const uint32_t kFar = StaticCullingGroup::ClutterSlots::Flag_FarClutter;
  const Case arrCases[] = {
      {"one kind with a picture", {0, 0, 0}, {}, {}, false, {{0, 3}}, {{0, 3}}, kClutter | kFar},
      {"one kind without", {1, 1}, {}, {}, false, {{1, 2}}, {}, kClutter},
      {"kinds grown interleaved are sorted",
       {2, 1, 0, 2, 4, 0, 3},
       {},
       {},
       false,
       {{0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 1}},
       {{0, 2}, {1, 2}, {2, 1}},
       kClutter | kFar},
      {"removing the last of a kind drops its runs", {0, 1, 1, 2}, {0, 3}, {}, false, {{1, 2}}, {}, kClutter},
      {"removing some of a kind shortens its runs",
       {2, 2, 2, 1},
       {1},
       {},
       false,
       {{1, 1}, {2, 2}},
       {{1, 2}},
       kClutter | kFar},
      {"freed slots take new kinds",
       {0, 1, 4},
       {0, 2},
       {3, 3, 0},
       false,
       {{0, 1}, {1, 1}, {3, 2}},
       {{0, 1}, {2, 2}},
       kClutter | kFar},
      {"a kind not loaded is drawn near only",
       {7, 0},
       {},
       {},
       false,
       {{0, 1}, {7, 1}},
       {{0, 1}},
       kClutter | kFar},
      {"all removed beside a rock", {0, 2}, {0, 1}, {}, true, {}, {}, 0},
  };
  Renderable rock(Renderable::Asset, 1, 1);
  rock.m_uPassMask = 0x10;
  rock.m_vecLods[0].m_vecSubMeshes[0].m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  rock.m_vecLods[0].m_vecSubMeshes[0].m_uPassMask = 0x10;
  uint32_t uId = 1;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    StaticCullingGroup& group = *m_groups.getOrCreate(uId++);
    Transform transform(Vec3(0.0f, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
    if (c.bStatic) group.allocateInstance(rock, transform);
    std::vector<StaticCullingGroup::ClutterItem> vecItems;
    for (const uint32_t uKind : c.vecKinds)
      vecItems.push_back({group.getId(), int32_t(grow(group, uKind))});
    m_culling.update(m_groups);
    std::vector<StaticCullingGroup::ClutterItem> vecGone;
    for (const size_t k : c.vecRemoved)
      vecGone.push_back(vecItems[k]);
    StaticCullingGroup::freeClutter(m_groups, vecGone);
    for (const uint32_t uKind : c.vecRegrown)
      grow(group, uKind);
    m_culling.update(m_groups);
    ASSERT_EQ(m_groups.find(group.getId()), &group);

    const StaticCullingGroup::ClutterSlots& clutter = group.m_clutter;
    Runs kinds, pictures;
    for (const ClutterTypeRun& run : clutter.typeRuns)
      kinds.emplace_back(run.uType, run.uCount);
    for (const ClutterTypeRun& run : clutter.farRuns)
      pictures.emplace_back(run.uType, run.uCount);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(clutter.uFlags, c.uFlags);
    EXPECT_EQ(clutter.nearData.size(), clutter.uCount) << "every live tuft once";

    // Each run holds exactly the live tufts of its kind, or of the kinds of its picture, the
    // picture's records naming their layer.
    for (const ClutterTypeRun& run : clutter.typeRuns) {
      std::multiset<float> setLive;
      for (uint32_t i = 0; i < clutter.vecInstance.size(); ++i)
        if (group.isClutterUsed(i) && clutter.vecKind[i] == run.uType)
          setLive.insert(clutter.vecInstance[i].fX);
      EXPECT_EQ(positionsOf(run), setLive) << "kind " << run.uType;
      EXPECT_TRUE(run.pStart >= clutter.nearData.begin() &&
                  run.pStart + run.uCount <= clutter.nearData.end());
      for (uint32_t i = 0; i < run.uCount; ++i)
        EXPECT_EQ(run.pStart[i].uKindColor, 0x40802000u | run.uType);
    }
    for (const ClutterTypeRun& run : clutter.farRuns) {
      std::multiset<float> setLive;
      for (uint32_t i = 0; i < clutter.vecInstance.size(); ++i)
        if (group.isClutterUsed(i) &&
            Terrain3ClutterManager::getFarIndex(clutter.vecKind[i]) == int32_t(run.uType))
          setLive.insert(clutter.vecInstance[i].fX);
      EXPECT_EQ(positionsOf(run), setLive) << "picture " << run.uType;
      EXPECT_TRUE(run.pStart >= clutter.farData.begin() && run.pStart + run.uCount <= clutter.farData.end());
      for (uint32_t i = 0; i < run.uCount; ++i) {
        uint8_t arrBytes[sizeof(ClutterInstance)];
        std::memcpy(arrBytes, &run.pStart[i], sizeof(arrBytes));
        EXPECT_EQ(arrBytes[16], run.uType) << "the picture's layer in the kind byte";
      }
    }

    uint32_t uIndex = 0;
    while (m_groups.getGroup(uIndex) != &group)
      ++uIndex;
    const StaticGroupCulling::Published& published = m_culling.getPublished()[uIndex];
    EXPECT_EQ(published.uFlags, c.uFlags | (c.bStatic ? StaticGroupCulling::Group_Static : 0u));
    EXPECT_EQ((published.uMask & StaticGroupCulling::kClutterQueue) != 0, (c.uFlags & kClutter) != 0);
  }
}

// A job merges at most 10,000 runs of near clutter and as many of far clutter. Its near groups
// below hold runs of kinds 0, 2 and 3 (pictured) and 1 (not), one tuft each; its far groups
// those of kinds 0, 2 and 3. One run past the cap on one side leaves that side empty, and the
// other drawn whole.
TEST_F(ClutterRunsTest, AJobOverTheCapOfRunsDrawsNoneOfThatClutter) {
  // Groups of one tuft of each of the kinds, then groups of a single tuft of the first kind.
  auto grownGroups = [&](uint32_t uGroups, const std::vector<uint32_t>& vecKinds, uint32_t uSingles) {
    std::vector<const StaticCullingGroup*> vec;
    for (uint32_t g = 0; g < uGroups + uSingles; ++g) {
      StaticCullingGroup& group = *m_groups.getOrCreate(m_groups.getGroupCount() + 1);
      for (size_t k = 0; k < (g < uGroups ? vecKinds.size() : 1); ++k)
        grow(group, vecKinds[k]);
      vec.push_back(&group);
    }
    return vec;
  };
  // Near: 2,500 groups of 4 runs and a single (10,001 runs); far: 3,333 groups of 3 pictures and
  // two singles (10,001 far runs). Without the last single each list is at the cap.
  const std::vector<const StaticCullingGroup*> vecNear = grownGroups(2500, {0, 1, 2, 3}, 1);
  const std::vector<const StaticCullingGroup*> vecFar = grownGroups(3333, {0, 2, 3}, 2);
  m_culling.update(m_groups);
  ASSERT_EQ(m_groups.getGroupCount(), 2501u + 3335u);

  struct Case {
    const char* szName;
    bool bNearOver, bFarOver;
  };
  for (const Case& c : {Case{"both at the cap", false, false}, Case{"near one over", true, false},
                        Case{"far one over", false, true}}) {
    SCOPED_TRACE(c.szName);
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    pSet->vecClutterGroups.assign(vecNear.begin(), vecNear.end() - (c.bNearOver ? 0 : 1));
    pSet->vecFarClutterGroups.assign(vecFar.begin(), vecFar.end() - (c.bFarOver ? 0 : 1));
    StaticGroupCulling::gatherNearClutter(*pSet);
    StaticGroupCulling::gatherFarClutter(*pSet);

    if (c.bNearOver) {
      EXPECT_TRUE(pSet->vecClutterDraws.empty());
      EXPECT_TRUE(pSet->vecClutterInstances.empty());
    } else {
      ASSERT_EQ(pSet->vecClutterDraws.size(), 4u) << "one run per kind";
      for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(pSet->vecClutterDraws[k].uMesh, k);
        EXPECT_EQ(pSet->vecClutterDraws[k].uInstanceCount, 2500u);
        EXPECT_EQ(pSet->vecClutterDraws[k].uFirstInstance, 2500u * k);
      }
      EXPECT_EQ(pSet->vecClutterInstances.size(), 10000u * rend::kClutterInstanceBytes);
    }
    if (c.bFarOver) {
      EXPECT_TRUE(pSet->vecClutterQuads.empty());
    } else {
      ASSERT_EQ(pSet->vecClutterQuads.size(), 10000u * rend::kClutterInstanceBytes);
      // By picture: 3,334 of layer 0 (the single's kind), then 3,333 each of layers 1 and 2.
      std::vector<uint32_t> vecLayers(3, 0);
      uint8_t uLast = 0;
      for (size_t at = 0; at < pSet->vecClutterQuads.size(); at += rend::kClutterInstanceBytes) {
        const uint8_t uLayer = pSet->vecClutterQuads[at + 16];
        ASSERT_LT(uLayer, 3u);
        EXPECT_GE(uLayer, uLast) << "in picture order";
        uLast = uLayer;
        ++vecLayers[uLayer];
      }
      EXPECT_EQ(vecLayers, (std::vector<uint32_t>{3334, 3333, 3333}));
    }
  }
}

// A job's near runs become one run per kind, and its far runs one list by picture: a kind's
// tufts group by group in the order of the job's list (here the reverse of the order the groups
// were made in), each group's in slot order, on one thread or on many.
TEST_F(ClutterRunsTest, AJobMergesItsGroupsRunsKindByKindInTheOrderOfItsList) {
  std::vector<const StaticCullingGroup*> vecList;
  for (uint32_t g = 0; g < 400; ++g) {
    StaticCullingGroup& group = *m_groups.getOrCreate(g + 1);
    for (uint32_t k = 0; k < 5 + g % 4; ++k)
      grow(group, (g + k * 3) % 5);
    vecList.insert(vecList.begin(), &group);
  }
  m_culling.update(m_groups);

  // Near: kind by kind, the groups in list order, each group's live slots in order. Far: the same
  // for each picture's kinds, the kind byte the picture's layer.
  auto expected = [&](bool bFar) {
    std::vector<uint8_t> vec;
    for (uint32_t uType = 0; uType < 5; ++uType)
      for (const StaticCullingGroup* pGroup : vecList)
        for (uint32_t i = 0; i < pGroup->m_clutter.vecInstance.size(); ++i) {
          const uint32_t uKind = pGroup->m_clutter.vecKind[i];
          if (!pGroup->isClutterUsed(i) ||
              (bFar ? Terrain3ClutterManager::getFarIndex(uKind) != int32_t(uType) : uKind != uType))
            continue;
          ClutterInstance datum = pGroup->m_clutter.vecInstance[i];
          if (bFar) datum.uKindColor = (datum.uKindColor & 0xFFFFFF00u) | uType;
          const auto* p = reinterpret_cast<const uint8_t*>(&datum);
          vec.insert(vec.end(), p, p + sizeof(datum));
        }
    return vec;
  };
  const std::vector<uint8_t> vecNear = expected(false), vecFar = expected(true);
  for (const unsigned uThreads : {1u, 8u}) {
    SCOPED_TRACE(testing::Message() << uThreads << " threads");
    concurrency::SchedulerPolicy policy;
    policy.uMaxConcurrency = uThreads;
    concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
    pScheduler->attach();
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    pSet->vecClutterGroups = vecList;
    pSet->vecFarClutterGroups = vecList;
    StaticGroupCulling::gatherNearClutter(*pSet);
    StaticGroupCulling::gatherFarClutter(*pSet);
    concurrency::CurrentScheduler::detach();
    pScheduler->release();

    EXPECT_TRUE(pSet->vecClutterInstances == vecNear);
    EXPECT_TRUE(pSet->vecClutterQuads == vecFar);
    ASSERT_EQ(pSet->vecClutterDraws.size(), 5u);
    uint32_t uStart = 0;
    for (uint32_t k = 0; k < 5; ++k) {
      const rend::ClutterDraw& draw = pSet->vecClutterDraws[k];
      EXPECT_EQ(draw.uMesh, k);
      EXPECT_EQ(draw.uFirstInstance, uStart);
      uStart += draw.uInstanceCount;
    }
    EXPECT_EQ(size_t(uStart) * rend::kClutterInstanceBytes, vecNear.size());
  }
}

} // namespace

} // namespace clutter_runs_test
