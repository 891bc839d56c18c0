// The local player's removal logic: a part goes once its removal time has passed (never on the
// update that passes it), long holds report their start, end and abandonment, a box dragged over a
// body's blocks is asked for whole and clamped to the reach, and a drag that loses its plane ends
// without a request.
#include "Boltvale/Destruction.h"
#include "Boltvale/Client2ServerEvents.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class DestructionTest : public ::testing::Test {
protected:
  // Builds static body 5 with a block, shape 11, in cell x 0 and two parts, shapes 12 and 13, in
  // cells x 4 and 6.
  DestructionTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    // The Block flag is the one difference in flags between the two definitions, and it decides
    // what a press does in these tests: a block starts a box drag, a part starts a timed hold.
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& part = m_shapes.m_shapeMap[m_part];
    part.m_uuid = m_part;
    part.m_uFlags = ShapeFlag::BoxCollision;
    auto pBody = std::make_shared<StaticBody>(5);
    NetObj::setSelf(pBody);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    for (const auto& [uId, uuid, x] :
         {std::tuple{11u, m_block, 0}, std::tuple{12u, m_part, 4}, std::tuple{13u, m_part, 6}}) {
      auto pShape = std::make_shared<ChildShape>(uId, uuid, Vec3i(x, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(1, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    m_destruction.m_eventCallback = [this](uint8_t uEvent) { m_vecEvents.push_back(uEvent); };
  }

  // A hit on the child shape at index uChild of body 5, from straight above its cell.
  RaycastResult shapeHit(uint32_t uChild) const {
    const auto& vecShapes = m_creations.getBodyChildShapes(5);
    const Vec3i cell = vecShapes.at(uChild)->getPosition();
    RaycastResult hit;
    hit.valid = 1;
    hit.type = PhysicsProxyType::Body;
    hit.objectId = 5;
    hit.childIndex = uChild;
    // A cell is 0.25 wide, so the middle of cell 4 lies at 4 * 0.25 + 0.125 = 1.125. The height
    // 0.25 is the top face of a cell at z 0.
    const btVector3 top(float(cell.x) * 0.25f + 0.125f, 0.125f, 0.25f);
    hit.pointWorld = hit.pointLocal = top;
    hit.normalWorld = hit.normalLocal = btVector3(0, 0, 1);
    // The ray starts 2 above the face and points 5 down, so it crosses the face at two fifths of
    // its length. The drag tests change the origin or the direction and leave the hit point alone.
    hit.originWorld = top + btVector3(0, 0, 2);
    hit.directionWorld = btVector3(0, 0, -5);
    return hit;
  }
  // Looks the index up by id, so the tests do not depend on the order in which merging stores the
  // shapes. An id that is not in the body gives 0, which is also a real index, so pass only ids
  // the constructor made.
  uint32_t indexOf(uint32_t uShapeId) const {
    const auto& vecShapes = m_creations.getBodyChildShapes(5);
    for (uint32_t i = 0; i < vecShapes.size(); ++i)
      if (vecShapes[i] && vecShapes[i]->getId() == uShapeId) return i;
    return 0;
  }

  const Uuid m_block = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  const Uuid m_part = Uuid::fromString("5ae6a1c9-0000-4000-8000-00000000000a");
  ShapeManager m_shapes;
  CreationManager m_creations;
  // Never handed to m_destruction, yet its requests arrive here; the tests read the queue to see
  // what was asked for.
  Client2ServerEvents m_queues;
  Destruction m_destruction;
  std::vector<uint8_t> m_vecEvents;
};

TEST_F(DestructionTest, APartGoesOnTheFirstUpdateAfterItsRemovalTimeHasPassed) {
  m_destruction.m_removalTime = [](const Uuid&) { return 0.5f; };
  const RaycastResult hit = shapeHit(indexOf(12));
  EXPECT_TRUE(m_destruction.update(Destruction::Pressed, hit, 0.1f)); // starts the hold
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f)); // 0.5 s held: not yet more than 0.5
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f)); // 0.6 s
  // The held time passed 0.5 s only during this update, and an update acts on the time gathered
  // before it, so the request comes with the next one.
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  EXPECT_TRUE(m_destruction.update(Destruction::Held, hit, 0.1f));
  const auto& queued = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().uBodyId, 5u);
  EXPECT_EQ(queued.front().uShapeId, 12u);
  EXPECT_EQ(queued.front().uTargetType, 4);
  // A hold of 0.5 s reports its completion alone; the 2 s holds in the next test report their
  // start too.
  EXPECT_EQ(m_vecEvents, std::vector<uint8_t>{Destruction::ShortHoldCompleted});
}

TEST_F(DestructionTest, LongHoldsReportTheirStartCompletionAndAbandonment) {
  m_destruction.m_removalTime = [](const Uuid&) { return 2.0f; };
  const RaycastResult first = shapeHit(indexOf(12));
  m_destruction.update(Destruction::Pressed, first, 0.5f);
  m_destruction.update(Destruction::Held, first, 0.5f);
  // Another part: the long hold is abandoned.
  EXPECT_FALSE(m_destruction.update(Destruction::Held, shapeHit(indexOf(13)), 0.5f));
  EXPECT_EQ(m_vecEvents,
            (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::LongHoldAbandoned}));
  m_vecEvents.clear();
  const RaycastResult second = shapeHit(indexOf(13));
  // Held is enough here, without a new press: the update that abandoned part 12 returned false and
  // did not yet start on part 13.
  m_destruction.update(Destruction::Held, second, 0.5f); // starts the hold
  // Held 2.5 s after five more; the next update completes it.
  for (int i = 0; i < 5; ++i)
    m_destruction.update(Destruction::Held, second, 0.5f);
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
  m_destruction.update(Destruction::Held, second, 0.5f);
  EXPECT_EQ(m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>().size(), 1u);
  EXPECT_EQ(m_vecEvents,
            (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::LongHoldCompleted}));
}

TEST_F(DestructionTest, ABoxDraggedOverTheBlocksIsAskedForWholeWithinTheReach) {
  const RaycastResult press = shapeHit(indexOf(11));
  EXPECT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
  EXPECT_EQ(m_destruction.getDrag().iValid, 1);
  // The ray now meets the top plane 20 cells along x.
  RaycastResult drag = press;
  // Only the ray's origin moves, so the corner must come from where the ray crosses the pressed
  // plane, not from the hit point. x is 5.125, which is cell 20; the reach cuts that to cell 15, a
  // box of 16 cells counting both ends.
  drag.originWorld = btVector3(20.0f * 0.25f + 0.125f, 0.125f, 2.25f);
  EXPECT_TRUE(m_destruction.update(Destruction::Held, drag, 0.025f));
  EXPECT_EQ(m_destruction.getDrag().secondCorner, Vec3i(15, 0, 0));
  EXPECT_TRUE(m_destruction.update(Destruction::Released, drag, 0.025f));
  const auto& queued = m_queues.getQueued<ID_R_REMOVE_SHAPE_CLIENT2SERVER>();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().uBodyId, 5u);
  // A box request carries shape id 0 and gives its extent as an area instead.
  EXPECT_EQ(queued.front().uShapeId, 0u);
  EXPECT_EQ(queued.front().areaStart, Vec3i(0, 0, 0));
  // The end is exclusive, one past the last cell on each axis: corner (15, 0, 0) becomes (16, 1,
  // 1).
  EXPECT_EQ(queued.front().areaEnd, Vec3i(16, 1, 1));
  EXPECT_EQ(m_vecEvents,
            (std::vector<uint8_t>{Destruction::LongHoldStarted, Destruction::ShortHoldCompleted}));
  EXPECT_EQ(m_destruction.getDrag().iValid, 0);
}

TEST_F(DestructionTest, ADragWhoseRayLeavesItsPlaneEndsWithoutARequest) {
  const RaycastResult press = shapeHit(indexOf(11));
  ASSERT_TRUE(m_destruction.update(Destruction::Pressed, press, 0.025f));
  RaycastResult away = press;
  away.directionWorld = btVector3(0, 0, 5); // looking up, away from the plane below
  EXPECT_FALSE(m_destruction.update(Destruction::Held, away, 0.025f));
  EXPECT_EQ(m_destruction.getDrag().iValid, 0);
  // The release comes after the drag has ended, so it must find nothing to finish; a drag left
  // over would still send its box.
  EXPECT_FALSE(m_destruction.update(Destruction::Released, away, 0.025f));
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

// What counts as the same target depends on the kind. None and terrain match whatever the ids, a
// body needs object and child to agree, and a joint ignores the child. Lifts and harvestables with
// different ids differ, and a BodyJoint does not match even with equal ids.
TEST(DestructionTargets, SameTargetByKind) {
  struct Case {
    PhysicsProxyType eType;
    uint32_t a, aChild, b, bChild;
    bool bSame;
  };
  for (const Case& c :
       {Case{PhysicsProxyType::None, 1, 1, 2, 2, true},
        Case{PhysicsProxyType::TerrainSurface, 1, 0, 2, 0, true},
        Case{PhysicsProxyType::Body, 5, 1, 5, 1, true}, Case{PhysicsProxyType::Body, 5, 1, 5, 2, false},
        Case{PhysicsProxyType::Lift, 3, 0, 4, 0, false}, Case{PhysicsProxyType::Joint, 7, 1, 7, 9, true},
        Case{PhysicsProxyType::Harvestable, 7, 0, 8, 0, false},
        Case{PhysicsProxyType::BodyJoint, 7, 0, 7, 0, false}})
    EXPECT_EQ(Destruction::isSameTarget(c.eType, c.a, c.aChild, c.b, c.bChild), c.bSame) << int(c.eType);
}

} // namespace
