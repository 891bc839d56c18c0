// Shapes of standing bodies keep the ground clutter out of their boxes wherever they join a body
// (a host's request, a client's copy, a load): the box enters the world's terraforming index with
// the shape and leaves with it, follows a shape into another standing body, and stays out for a
// moving body, a world without an index and a change outside the synchronised phase.
#include "body/RigidBody.h"
#include "body/TerraformingManager.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace ground_box_tests {

namespace {

constexpr uint16_t kWorld = 3, kWorldWithoutIndex = 4;

class GroundBoxTest : public ::testing::Test {
protected:
  void SetUp() override { m_terraforming.addWorld(kWorld); }
  std::shared_ptr<RigidBody> addBody(bool bStatic, const Vec3& origin, uint16_t uWorldId = kWorld) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_ids.getNextId(0)), bStatic);
    p->setWorldId(uWorldId);
    p->setGridOrigin(origin);
    m_creations.addBody(p, nullptr);
    return p;
  }
  // A 1 m cube (4 cells) at the body's cell.
  std::shared_ptr<ChildShape> addBlock(const std::shared_ptr<RigidBody>& pBody, const Vec3i& cell) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), cell, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), Vec3i(4, 4, 4), 0u);
    NetObj::setSelf(p);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  // Whether a point just inside the ground margin beside the box around centre is kept free.
  bool keptFree(const Vec3& centre) {
    m_terraforming.publish();
    return m_terraforming.containsPoint(kWorld, centre + Vec3(0.6f, 0.0f, -0.4f));
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  NetObjManager m_netObjects;
  UniqueIdProvider m_ids;
  TerraformingManager m_terraforming;
  CreationManager m_creations;
};

TEST_F(GroundBoxTest, StandingShapesHoldTheirGroundBoxWhileInTheirBody) {
  ThreadContextScope context(ThreadContext::Synchronized);
  auto pStanding = addBody(true, Vec3(10.0f, 10.0f, 0.0f));
  auto pOther = addBody(true, Vec3(50.0f, 10.0f, 0.0f));
  auto pMoving = addBody(false, Vec3(90.0f, 10.0f, 0.0f));
  auto pElsewhere = addBody(true, Vec3(10.0f, 10.0f, 0.0f), kWorldWithoutIndex);
  auto pBlock = addBlock(pStanding, Vec3i(0, 0, 0));
  auto pCart = addBlock(pMoving, Vec3i(0, 0, 0));
  auto pFar = addBlock(pElsewhere, Vec3i(0, 0, 0));
  const Vec3 standing(10.5f, 10.5f, 0.5f), other(50.5f, 10.5f, 0.5f), moving(90.5f, 10.5f, 0.5f);

  struct Row {
    const char* szName;
    std::function<void()> fnChange;
    bool bStanding, bOther, bMoving;
  };
  const Row rows[] = {
      {"a block of a standing body", [] {}, true, false, false},
      {"into another standing body: the box follows it",
       [&] {
         m_creations.takeOutOfBody(pBlock->getId());
         m_creations.mergeIntoBody(pBlock, pOther);
       },
       false, true, false},
      {"into a moving body: no box",
       [&] {
         m_creations.takeOutOfBody(pBlock->getId());
         m_creations.mergeIntoBody(pBlock, pMoving);
       },
       false, false, false},
      {"back into a standing body",
       [&] {
         m_creations.takeOutOfBody(pBlock->getId());
         m_creations.mergeIntoBody(pBlock, pStanding);
       },
       true, false, false},
      {"removed: the box goes with it",
       [&] {
         m_creations.removeChildShape(pBlock->getId());
         m_creations.tick(1);
       },
       false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    row.fnChange();
    EXPECT_EQ(keptFree(standing), row.bStanding);
    EXPECT_EQ(keptFree(other), row.bOther);
    EXPECT_EQ(keptFree(moving), row.bMoving);
  }
  EXPECT_FALSE(m_terraforming.hasWorld(kWorldWithoutIndex));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
  (void)pCart;
  (void)pFar;
}

TEST_F(GroundBoxTest, OutsideTheSynchronisedPhaseTheIndexIsLeftAlone) {
  auto pStanding = addBody(true, Vec3(10.0f, 10.0f, 0.0f));
  addBlock(pStanding, Vec3i(0, 0, 0));
  EXPECT_FALSE(keptFree(Vec3(10.5f, 10.5f, 0.5f)));
}

} // namespace

} // namespace ground_box_tests
