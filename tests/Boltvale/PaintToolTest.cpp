// The local player's paint tool: a press on a part paints it at once, a press on a block starts a box
// that the drag stretches (up to the reach) and the release paints; the secondary button erases
// (colour 0); both buttons at once cancel both; the box is clamped to the body's cells.
#include "Boltvale/PaintTool.h"
#include "Boltvale/Client2ServerEvents.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "physics/PhysicsTypes.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

TEST(PaintToolCells, TheHitCellAndFaceAxisFollowThePointAndNormal) {
  struct Case {
    Vec3 point, normal;
    Vec3i cell, axis;
  } const cases[] = {
      {{0.125f, 0.125f, 0.25f}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}},     // the top of cell 0
      {{0.125f, 0.125f, 0.0f}, {0, 0, -1}, {0, 0, 0}, {0, 0, -1}},    // its bottom
      {{0.5f, 0.3f, 0.1f}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}},          // the +x face of cell 1
      {{-0.25f, 0.1f, 0.1f}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}},     // the -x face of cell -1
      {{0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.2f}, {0, 0, 0}, {1, 0, 0}}, // equal: x first
      {{0.1f, 0.1f, 0.1f}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},          // no normal: +x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaintTool::hitCell(c.point, c.normal), c.cell)
        << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(PaintTool::faceAxis(c.normal), c.axis);
  }
}

class PaintToolTest : public ::testing::Test {
protected:
  PaintToolTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& part = m_shapes.m_shapeMap[m_part];
    part.m_uuid = m_part;
    part.m_uFlags = ShapeFlag::BoxCollision;
    auto pBody = std::make_shared<StaticBody>(5);
    NetObj::setSelf(pBody);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    // A row of 40 blocks along x and a part at its end.
    for (const auto& [uId, uuid, x, size] :
         {std::tuple{11u, m_block, 0, 40}, std::tuple{12u, m_part, 40, 1}}) {
      auto pShape = std::make_shared<ChildShape>(uId, uuid, Vec3i(x, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(size, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    pBody->recalculateLocalAabb();
    m_tool.setRequestQueues(&m_queues);
    m_tool.setColor(0xFF112233u);
  }

  // A hit from above on the top of cell x of the row (the shape at index uChild).
  RaycastResult topHit(int32_t x, uint32_t uChild) const {
    RaycastResult hit;
    hit.valid = 1;
    hit.type = PhysicsProxyType::Body;
    hit.objectId = 5;
    hit.childIndex = uChild;
    const btVector3 top(float(x) * 0.25f + 0.125f, 0.125f, 0.25f);
    hit.pointWorld = hit.pointLocal = top;
    hit.normalWorld = hit.normalLocal = btVector3(0, 0, 1);
    hit.originWorld = top + btVector3(0, 0, 2);
    hit.directionWorld = btVector3(0, 0, -5);
    return hit;
  }
  uint32_t childOf(uint32_t uShapeId) const {
    const auto& vec = m_creations.getBodyChildShapes(5);
    for (uint32_t i = 0; i < vec.size(); ++i)
      if (vec[i]->getId() == uShapeId) return i;
    return 0;
  }
  const std::deque<ShapeTargetRecord>& painted() {
    return m_queues.getQueued<ID_R_PAINT_SHAPE_CLIENT2SERVER>();
  }

  Uuid m_block = Uuid::fromString("00000000-0000-0000-0000-0000000000b1");
  Uuid m_part = Uuid::fromString("00000000-0000-0000-0000-0000000000c1");
  ShapeManager m_shapes;
  CreationManager m_creations;
  Client2ServerEvents m_queues;
  PaintTool m_tool;
};

TEST_F(PaintToolTest, APartIsPaintedAtThePress) {
  m_tool.onEquippedUpdate(0, 1, topHit(40, childOf(12)));
  ASSERT_EQ(painted().size(), 1u);
  EXPECT_EQ(painted()[0].uShapeId, 12u);
  EXPECT_EQ(painted()[0].uColor, 0xFF112233u);
  EXPECT_EQ(painted()[0].areaStart, Vec3i(0, 0, 0));
  // The secondary button erases it: colour 0.
  m_tool.onEquippedUpdate(1, 0, topHit(40, childOf(12)));
  ASSERT_EQ(painted().size(), 2u);
  EXPECT_EQ(painted()[1].uColor, 0u);
}

TEST_F(PaintToolTest, ABlockBoxIsDraggedAndPaintedAtTheReleaseWithinItsReach) {
  const uint32_t uRow = childOf(11);
  m_tool.onEquippedUpdate(0, 1, topHit(2, uRow));
  EXPECT_TRUE(painted().empty()) << "a block waits for the release";
  EXPECT_TRUE(m_tool.getPaintSelection().isActive());
  m_tool.onEquippedUpdate(0, 2, topHit(5, uRow));
  EXPECT_EQ(m_tool.getPaintSelection().endCell, Vec3i(5, 0, 0));
  m_tool.onEquippedUpdate(0, 3, topHit(5, uRow));
  ASSERT_EQ(painted().size(), 1u);
  EXPECT_EQ(painted()[0].uShapeId, 0u);
  EXPECT_EQ(painted()[0].areaStart, Vec3i(2, 0, 0));
  EXPECT_EQ(painted()[0].areaEnd, Vec3i(6, 1, 1));
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());

  // Dragged 30 cells, the box stops 15 cells on (its exclusive end at 17); the builder reaches 63.
  for (const auto& [bBuilder, iEnd] : {std::pair{false, 17}, std::pair{true, 32}}) {
    m_tool.setBuilderCharacter(bBuilder);
    m_tool.onEquippedUpdate(0, 1, topHit(1, uRow));
    m_tool.onEquippedUpdate(0, 3, topHit(31, uRow));
    EXPECT_EQ(painted().back().areaEnd.x, iEnd) << bBuilder;
  }
  m_tool.setBuilderCharacter(true);
  m_tool.onEquippedUpdate(0, 1, topHit(0, uRow));
  m_tool.onEquippedUpdate(0, 3, topHit(39, uRow));
  EXPECT_EQ(painted().back().areaEnd.x, 40) << "the body's own cells bound the box";
}

TEST_F(PaintToolTest, BothButtonsCancelBothAndAnAimAwayEndsTheBox) {
  const uint32_t uRow = childOf(11);
  m_tool.onEquippedUpdate(0, 1, topHit(2, uRow));
  m_tool.onEquippedUpdate(1, 2, topHit(3, uRow));
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());
  m_tool.onEquippedUpdate(0, 3, topHit(3, uRow));
  EXPECT_TRUE(painted().empty());
  // A ray that runs away from the face's plane gives up the box without a request.
  m_tool.onEquippedUpdate(0, 1, topHit(2, uRow));
  RaycastResult up = topHit(3, uRow);
  up.directionWorld = btVector3(0, 0, 5);
  m_tool.onEquippedUpdate(0, 3, up);
  EXPECT_TRUE(painted().empty());
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

} // namespace
