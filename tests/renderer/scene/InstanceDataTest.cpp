// Instance records of renderables: what a new record holds so that the render scene rebuilds its
// matrix and bounds, ids from one counter, and the instance list sized for a freshly loaded
// renderable.
#include "renderer/Renderable.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(InstanceData, ANewRecordIsOutOfDateUntilTheSceneHasSeenIt) {
  std::vector<InstanceData> vec(2);
  const InstanceData& record = vec[0];
  EXPECT_EQ(record.m_transform.getRevision(), 2u);
  EXPECT_FALSE(record.m_transform.isMatrixValid());
  EXPECT_EQ(record.m_uBoundsRevision, 0u);
  EXPECT_EQ(record.m_transform.getPosition(), Vec3(0.0f));
  EXPECT_EQ(record.m_transform.getScale(), Vec3(1.0f));
  EXPECT_EQ(record.m_transform.getShearNormal(), Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(record.m_fBoundsRadius, 0.0f);
  EXPECT_EQ(record.m_arrWorldRows[0], Vec4(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(record.m_arrWorldRows[2], Vec4(0.0f, 0.0f, 1.0f, 0.0f));
  EXPECT_EQ(vec[1].m_uId, vec[0].m_uId + 1) << "records built in one call take ids in list order";

  const InstanceData copy(record);
  EXPECT_EQ(copy.m_uId, record.m_uId) << "a copy is the same instance";
  EXPECT_EQ(copy.m_transform.getRevision(), 2u);
}

TEST(InstanceData, AddedInstancesTakeTheirTransformValueAndNewIds) {
  Renderable renderable(Renderable::Asset, 1, 1);
  const Transform at(Vec3(1.0f, 2.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f));
  std::array<uint8_t, 16> value{};
  value[0] = 7;
  EXPECT_EQ(renderable.addInstance(at, value), 0u);
  value[0] = 9;
  EXPECT_EQ(renderable.addInstance(Transform::identity, value), 1u);
  ASSERT_EQ(renderable.m_vecInstances.size(), 2u);
  ASSERT_EQ(renderable.m_vecInstanceValues.size(), 2u);
  EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getPosition(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getScale(), Vec3(2.0f));
  EXPECT_EQ(renderable.m_vecInstanceValues[0][0], 7);
  EXPECT_EQ(renderable.m_vecInstanceValues[1][0], 9);
  EXPECT_GT(renderable.m_vecInstances[1].m_uId, renderable.m_vecInstances[0].m_uId);
  EXPECT_EQ(renderable.m_vecInstances[0].m_uBoundsRevision, 0u);
  EXPECT_NE(renderable.m_vecInstances[0].m_transform.getRevision(), 0u)
      << "the scene must see a revision its bounds were not made for";

  AssertCapture asserts;
  Renderable other(Renderable::Asset, 1, 1);
  other.m_uInstanceKind = 2;
  other.addInstance(at, value);
  EXPECT_TRUE(other.m_vecInstances.empty());
  EXPECT_EQ(asserts.count("ValidateInstanceData"), 1u);
}

TEST(InstanceData, SizingToOneInstanceKeepsTheFirstOrMakesOne) {
  struct Case {
    size_t uBefore;
  } arrCases[] = {{0}, {1}, {3}};
  for (const Case& c : arrCases) {
    Renderable renderable(Renderable::Characters, 1, 1);
    for (size_t i = 0; i < c.uBefore; ++i)
      renderable.addInstance(Transform::identity, {});
    const uint32_t uFirst = c.uBefore ? renderable.m_vecInstances[0].m_uId : 0;
    renderable.sizeInstancesToOne();
    ASSERT_EQ(renderable.m_vecInstances.size(), 1u) << c.uBefore;
    EXPECT_EQ(renderable.m_vecInstanceValues.size(), 1u) << c.uBefore;
    if (c.uBefore) {
      EXPECT_EQ(renderable.m_vecInstances[0].m_uId, uFirst) << c.uBefore;
    } else {
      EXPECT_EQ(renderable.m_vecInstances[0].m_transform.getRevision(), 2u);
    }
  }
}

} // namespace
