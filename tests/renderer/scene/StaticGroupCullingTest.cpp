// The scene's pass over the static culling groups: bounds brought up to date only for groups that
// changed, empty groups compacted away, groups, instances and sub-meshes culled against the view,
// and each queue's records grouped into one run per sub-mesh.
#include "renderer/StaticGroupCulling.h"
#include "core/math/Transform.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/RenderStateManager.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <set>

namespace static_group_culling_test {

namespace {

// Two sub-meshes of one metre each, drawn in the queues of the mask.
Renderable renderableIn(uint64_t uMask) {
  Renderable renderable(Renderable::Asset, 1, 2);
  renderable.m_vecLods[0].m_vecSubMeshes[0].m_bounds = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  renderable.m_vecLods[0].m_vecSubMeshes[1].m_bounds =
      Aabb::fromMinMax(Vec3(-0.5f, -0.5f, 0.5f), Vec3(0.5f, 0.5f, 1.5f));
  renderable.m_uPassMask = uMask;
  for (Renderable::SubMesh& subMesh : renderable.m_vecLods[0].m_vecSubMeshes)
    subMesh.m_uPassMask = uMask;
  return renderable;
}

Transform at(float x, float y, float z) {
  return Transform(Vec3(x, y, z), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// From 10 m up, looking along -y.
Frustum view() {
  const Mat4 look(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  Frustum frustum;
  Frustum::build(frustum, look, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f), 100.0f, 0.1f,
                 720.0f);
  return frustum;
}

class StaticGroupCullingTest : public ::testing::Test {
protected:
  LogCapture m_log{LogCapture::Asserts::Apart};
  StaticCullingGroupMap m_groups;
  StaticGroupCulling m_culling;
  StaticGroupCulling::Result m_result;
  Renderable m_lit = renderableIn(0x30);  // queues 4 and 5
  Renderable m_glass = renderableIn(0x4); // queue 2
};

TEST_F(StaticGroupCullingTest, GroupsInstancesAndSubMeshesInViewMakeOneRunPerSubMeshAndQueue) {
  StaticCullingGroup& ahead = *m_groups.getOrCreate(1);
  Transform first = at(0, -20, 10), second = at(3, -20, 10), third = at(-2, -25, 9);
  ahead.allocateInstance(m_lit, first);
  ahead.allocateInstance(m_lit, second);
  ahead.allocateInstance(m_glass, third);
  StaticCullingGroup& behind = *m_groups.getOrCreate(2);
  Transform back = at(0, 20, 10);
  behind.allocateInstance(m_lit, back);
  StaticCullingGroup& gone = *m_groups.getOrCreate(3);
  Transform there = at(0, -30, 10);
  gone.freeInstance(gone.allocateInstance(m_lit, there));

  m_culling.update(m_groups);
  ASSERT_EQ(m_groups.getGroupCount(), 2u) << "the empty group is compacted away";
  ASSERT_EQ(m_culling.getPublished().size(), 2u);
  const StaticGroupCulling::Published& published = m_culling.getPublished()[0];
  EXPECT_EQ(published.uMask, 0x34u);
  EXPECT_EQ(published.uFlags, uint32_t(StaticGroupCulling::Group_Static));
  EXPECT_FLOAT_EQ(published.box.m_max.x, 3.5f);
  EXPECT_FLOAT_EQ(published.box.m_min.y, -25.5f);
  EXPECT_LT(published.sphere.w, 0.0f) << "the radius is kept negated";

  struct Case {
    const char* szName;
    uint64_t uQueues;
    size_t uBucket;
    size_t uRecords;
    size_t uRuns;
  };
  const Case arrCases[] = {
      {"both lit queues: queue 4", ~0ull, 4, 4, 2},
      {"both lit queues: queue 5", ~0ull, 5, 4, 2},
      {"glass alone", ~0ull, 2, 2, 2},
      {"queue 4 asked for alone", 0x10, 4, 4, 2},
      {"queue 5 not asked for", 0x10, 5, 0, 0},
      {"nothing drawn where nothing is", ~0ull, 7, 0, 0},
  };
  const Frustum frustum = view();
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_culling.cull(m_groups, frustum, c.uQueues, m_result);
    ASSERT_EQ(m_result.vecVisibleGroups, std::vector<uint16_t>{0}) << "the group behind is not seen";
    const StaticGroupCulling::Bucket& bucket = m_result.arrBuckets[c.uBucket];
    EXPECT_EQ(bucket.vecRecords.size(), c.uRecords);
    ASSERT_EQ(bucket.vecRuns.size(), c.uRuns);
    std::set<const Renderable::SubMesh*> setSubMeshes;
    uint32_t uNext = 0;
    for (const StaticGroupCulling::Run& run : bucket.vecRuns) {
      EXPECT_EQ(run.uStart, uNext) << "runs follow each other";
      EXPECT_TRUE(setSubMeshes.insert(run.pSubMesh).second) << "one run per sub-mesh";
      for (uint32_t i = run.uStart; i < run.uStart + run.uCount; ++i)
        EXPECT_EQ(bucket.vecRecords[i].pSubMesh, run.pSubMesh);
      uNext += run.uCount;
    }
    EXPECT_EQ(uNext, c.uRecords);
  }
}

// A queue's runs are ordered by the sub-meshes' materials, whatever order the instances were placed
// in: one material's runs follow each other.
TEST_F(StaticGroupCullingTest, RunsOfOneMaterialFollowEachOther) {
  Renderable rock = renderableIn(0x10), moss = renderableIn(0x10);
  // The rock's sub-meshes use materials 9 and 4, the moss's 4 and 9.
  rock.m_vecLods[0].m_vecSubMeshes[0].m_uMaterialId = 9;
  rock.m_vecLods[0].m_vecSubMeshes[1].m_uMaterialId = 4;
  moss.m_vecLods[0].m_vecSubMeshes[0].m_uMaterialId = 4;
  moss.m_vecLods[0].m_vecSubMeshes[1].m_uMaterialId = 9;
  StaticCullingGroup& group = *m_groups.getOrCreate(1);
  Transform first = at(0, -20, 10), second = at(3, -20, 10), third = at(-3, -20, 10);
  group.allocateInstance(rock, first);
  group.allocateInstance(moss, second);
  group.allocateInstance(rock, third);
  m_culling.update(m_groups);
  m_culling.cull(m_groups, view(), ~0ull, m_result);
  const StaticGroupCulling::Bucket& bucket = m_result.arrBuckets[4];
  ASSERT_EQ(bucket.vecRuns.size(), 4u);
  const uint32_t arrMaterials[] = {4, 4, 9, 9};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(bucket.vecRuns[i].pSubMesh->m_uMaterialId, arrMaterials[i]) << i;
  EXPECT_EQ(bucket.vecRecords.size(), 6u);
}

// A renderable's sub-meshes of different materials are each drawn in their own queues: a mesh decal
// over a surface is listed in the decal queue only and the surface in its G-buffer queue only.
TEST_F(StaticGroupCullingTest, EachSubMeshIsListedInItsOwnQueuesOnly) {
  Renderable decorated = renderableIn(0x800 | 0x20000);
  decorated.m_vecLods[0].m_vecSubMeshes[0].m_uPassMask = 0x800;
  decorated.m_vecLods[0].m_vecSubMeshes[1].m_uPassMask = 0x20000;
  StaticCullingGroup& group = *m_groups.getOrCreate(1);
  Transform ahead = at(0, -20, 10);
  group.allocateInstance(decorated, ahead);
  m_culling.update(m_groups);
  m_culling.cull(m_groups, view(), ~0ull, m_result);
  for (const auto& [uQueue, uSubMesh] : {std::pair<size_t, size_t>{11, 0}, {17, 1}}) {
    SCOPED_TRACE(uQueue);
    const StaticGroupCulling::Bucket& bucket = m_result.arrBuckets[uQueue];
    ASSERT_EQ(bucket.vecRecords.size(), 1u);
    EXPECT_EQ(bucket.vecRecords[0].pSubMesh, &decorated.m_vecLods[0].m_vecSubMeshes[uSubMesh]);
  }
}

TEST_F(StaticGroupCullingTest, OnlyAChangedGroupHasItsBoundsMadeAgain) {
  StaticCullingGroup& group = *m_groups.getOrCreate(1);
  Transform near = at(0, -10, 10), far = at(0, -40, 10);
  group.allocateInstance(m_lit, near);
  const uint32_t uFar = group.allocateInstance(m_lit, far);
  m_culling.update(m_groups);
  EXPECT_FLOAT_EQ(m_culling.getPublished()[0].box.m_min.y, -40.5f);
  EXPECT_EQ(group.m_instance.uSecondCount, uFar) << "the highest slot in use";

  // Bounds written behind the group's back are kept until it reports a change.
  group.m_instance.vecAabb[uFar] = Aabb::fromMinMax(Vec3(0, -90, 0), Vec3(1, -89, 1));
  m_culling.update(m_groups);
  EXPECT_FLOAT_EQ(m_culling.getPublished()[0].box.m_min.y, -40.5f);
  group.freeInstance(uFar);
  m_culling.update(m_groups);
  EXPECT_FLOAT_EQ(m_culling.getPublished()[0].box.m_min.y, -10.5f);

  // A moved instance is culled where it stands now.
  Transform behind = at(0, 30, 10);
  group.setInstance(0, m_lit, behind, false);
  m_culling.update(m_groups);
  m_culling.cull(m_groups, view(), ~0ull, m_result);
  EXPECT_TRUE(m_result.vecVisibleGroups.empty());
  EXPECT_TRUE(m_result.arrBuckets[4].vecRecords.empty());
}

TEST_F(StaticGroupCullingTest, TheFrameCullsTheScenesGroupsForTheMainView) {
  RenderStateManager render;
  render.setViewSize(1280, 720);
  Transform ahead = at(0, -20, 10);
  render.getStaticCullingGroups().getOrCreate(1)->allocateInstance(m_lit, ahead);
  FrameSettings settings;
  settings.m_fNearPlane = 0.1f;
  settings.m_fFarPlane = 100.0f;
  const Mat4 look(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, -1, 10), glm::vec3(0, 0, 1)));
  render.render(0.0f, look, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f), settings);
  EXPECT_EQ(render.getStaticGroupResult().arrBuckets[5].vecRecords.size(), 2u);
  // Looking the other way nothing is drawn.
  const Mat4 away(glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, 1, 10), glm::vec3(0, 0, 1)));
  render.render(0.0f, away, Mat4::perspectiveFov(60.0f, 1280.0f, 720.0f, 0.1f, 100.0f), settings);
  EXPECT_TRUE(render.getStaticGroupResult().arrBuckets[5].vecRecords.empty());
}

} // namespace

} // namespace static_group_culling_test
