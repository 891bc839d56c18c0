// The creation rendering's per-object operations: bodies, child shapes, joints and controllers
// given as the creation manager sees them, each keeping the render id written back, the world's
// instances and groups following their adds, syncs and removals, and the choice of group a body's
// kind makes.
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "support/LogCapture.h"
#include "support/TestShapeRendering.h"

#include <gtest/gtest.h>

namespace {

using Kind = CreationRendering::GroupKind;
using rend::DynamicShapeGroup;

TEST(CreationRenderingGroupChoice, ABodysStateChoosesItsGroupAndKind) {
  struct Case {
    const char* szName;
    bool bDynamic, bOnLift, bLiftMarker, bGhost, bPortalGroup;
    rend::ShapeGroupType eType;
    uint8_t uKind;
  } arrCases[] = {
      {"plain, no portal group", false, false, false, false, false, rend::ShapeGroupType_Dynamic, 0},
      {"plain, portal group", false, false, false, false, true, rend::ShapeGroupType_Portal, 0},
      {"dynamic, portal group", true, false, false, false, true, rend::ShapeGroupType_Dynamic, 1},
      {"on a lift, portal group", false, true, false, false, true, rend::ShapeGroupType_Dynamic, 1},
      {"lift-marked, portal group", false, false, true, false, true, rend::ShapeGroupType_Dynamic, 0},
      {"ghost, portal group", false, false, false, true, true, rend::ShapeGroupType_Ghost, 2},
      {"ghost, no portal group", false, false, false, true, false, rend::ShapeGroupType_Ghost, 2},
      {"dynamic before ghost", true, false, false, true, false, rend::ShapeGroupType_Dynamic, 1},
  };
  for (const Case& c : arrCases) {
    CreationRendering::BodyView body;
    body.bDynamic = c.bDynamic;
    body.bOnLift = c.bOnLift;
    body.bLiftMarker = c.bLiftMarker;
    body.bGhost = c.bGhost;
    EXPECT_EQ(CreationRendering::getShapeGroupType(body, c.bPortalGroup), c.eType) << c.szName;
    EXPECT_EQ(CreationRendering::bodyKindOf(body), c.uKind) << c.szName;
  }
}

class CreationRenderingObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_rendering.addWorld(1, false);
    m_pWorld = m_rendering.getWorldInstance(1);
    ASSERT_NE(m_pWorld, nullptr);
  }
  static CreationRendering::BodyView bodyView(uint32_t uObject) {
    CreationRendering::BodyView view;
    view.uWorldId = 1;
    view.uObjectId = uObject;
    view.iRevision = 1;
    return view;
  }
  static CreationRendering::ChildShapeView shapeView(uint32_t uObject, uint32_t uBody) {
    CreationRendering::ChildShapeView view;
    view.uWorldId = 1;
    view.uObjectId = uObject;
    view.iRevision = 1;
    view.uParentBodyId = uBody;
    view.uuid = Uuid::fromString("0e0c6f2a-4a5b-4c2d-9e3f-101112131415");
    view.uColor = 0xFF2020FFu;
    view.position = Vec3(0.25f, 0.5f, 0.75f);
    return view;
  }
  static CreationRendering::JointView jointView(uint32_t uObject, uint32_t uBodyA) {
    CreationRendering::JointView view;
    view.uWorldId = 1;
    view.uObjectId = uObject;
    view.iRevision = 1;
    view.uBodyAId = uBodyA;
    view.uuid = Uuid::fromString("1e0c6f2a-4a5b-4c2d-9e3f-101112131415");
    view.position = Vec3(0.5f);
    return view;
  }
  DynamicShapeGroup& dynamicGroup() { return m_pWorld->getDynamicGroup(); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TestShapeRendering m_shapes;
  CreationRendering m_rendering;
  CreationRendering::WorldInstance* m_pWorld = nullptr;
};

TEST_F(CreationRenderingObjectsTest, ABodyAndAChildShapeAreDrawnSyncedAndTakenDown) {
  uint32_t uBody = CreationRendering::kNone;
  m_rendering.addBody(bodyView(10), uBody);
  ASSERT_NE(uBody, CreationRendering::kNone);
  const CreationRendering::Description* pBody = m_pWorld->find(uBody);
  ASSERT_NE(pBody, nullptr);
  EXPECT_EQ(pBody->eKind, Kind::Body);
  EXPECT_EQ(pBody->uObjectId, 10u);
  EXPECT_EQ(m_pWorld->getGroupOf(uBody), &dynamicGroup());

  uint64_t uShape = CreationRendering::kNone;
  CreationRendering::ChildShapeView shape = shapeView(20, 10);
  m_rendering.syncChildShape(shape, uShape);
  ASSERT_NE(uShape, uint64_t(CreationRendering::kNone));
  const CreationRendering::Description* pShape = m_pWorld->find(uint32_t(uShape));
  ASSERT_NE(pShape, nullptr);
  EXPECT_TRUE(pShape->bChildShape);
  EXPECT_EQ(pShape->uParentBodyId, 10u);
  EXPECT_EQ(pShape->uuid, shape.uuid);
  EXPECT_EQ(pShape->position, shape.position);
  EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Part), 1u);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);

  // Synced again, repainted: the same instance shows the new colour, still drawn once.
  const uint64_t uFirst = uShape;
  shape.uColor = 0xFF20FF20u;
  shape.iRevision = 2;
  m_rendering.syncChildShape(shape, uShape);
  EXPECT_EQ(uShape, uFirst);
  EXPECT_EQ(m_pWorld->find(uint32_t(uShape))->uColor, 0xFF20FF20u);
  EXPECT_EQ(m_pWorld->find(uint32_t(uShape))->iRevision, 2);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);

  // An id whose instance is gone (the world was drawn afresh) gets a new instance.
  ASSERT_TRUE(m_pWorld->remove(uint32_t(uShape)));
  m_rendering.syncChildShape(shape, uShape);
  EXPECT_NE(uShape, uFirst);
  EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Part), 1u);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);

  m_rendering.removeChildShape(1, uShape);
  EXPECT_EQ(uShape, uint64_t(CreationRendering::kNone));
  EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Part), 0u);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();

  m_rendering.removeChildShape(1, uShape);
  EXPECT_EQ(m_log.exactAssertCount("pChildShape->m_renderId != ~0u"), 1u) << "a shape without an id";
  m_rendering.removeBody(1, uBody);
  EXPECT_EQ(uBody, CreationRendering::kNone);
  EXPECT_EQ(m_pWorld->getInstanceCount(), 0u);
  m_rendering.removeBody(1, uBody);
  EXPECT_EQ(m_log.exactAssertCount("pRigidBody->m_renderId != ~0u"), 1u);
}

TEST_F(CreationRenderingObjectsTest, AShapeSyncedBeforeItsBodyIsDrawnOnceTheBodyIs) {
  uint64_t uShape = CreationRendering::kNone;
  m_rendering.syncChildShape(shapeView(21, 11), uShape);
  ASSERT_NE(uShape, uint64_t(CreationRendering::kNone));
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << "no body to stand on yet";
  uint32_t uBody = CreationRendering::kNone;
  m_rendering.addBody(bodyView(11), uBody);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);
  EXPECT_NE(m_pWorld->getGroupId(uint32_t(uShape)), CreationRendering::kNoGroupId);
  m_rendering.removeBody(1, uBody);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << "a body takes its shapes out with it";
}

TEST_F(CreationRenderingObjectsTest, AControllerIsShownOnItsJointAndNowhereWithoutAHostOnTheBody) {
  uint32_t uBody = CreationRendering::kNone, uJoint = CreationRendering::kNone;
  m_rendering.addBody(bodyView(12), uBody);
  m_rendering.syncJoint(jointView(30, 12), uJoint);
  ASSERT_NE(uJoint, CreationRendering::kNone);
  EXPECT_EQ(m_pWorld->find(uJoint)->eKind, Kind::Joint);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);

  CreationRendering::ControllerView controller;
  controller.uWorldId = 1;
  controller.uObjectId = 40;
  controller.iRevision = 1;
  controller.uBodyId = 12;
  uint32_t uController = CreationRendering::kNone;
  m_rendering.syncController(controller, uController);
  ASSERT_NE(uController, CreationRendering::kNone);
  EXPECT_EQ(m_pWorld->getGroupId(uController), CreationRendering::kNoGroupId) << "no host on the body";

  controller.bHostOnBody = true;
  controller.bHostIsJoint = true;
  controller.uHostObjectId = 30;
  controller.position = Vec3(0.5f);
  const uint32_t uFirst = uController;
  m_rendering.syncController(controller, uController);
  EXPECT_EQ(uController, uFirst);
  EXPECT_EQ(m_pWorld->getGroupId(uController), m_pWorld->getGroupId(uJoint)) << "shown on the joint's entry";
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u) << "and not drawn a second time";

  m_rendering.removeController(1, uController);
  m_rendering.removeJoint(1, uJoint);
  EXPECT_EQ(uController, CreationRendering::kNone);
  EXPECT_EQ(uJoint, CreationRendering::kNone);
  EXPECT_EQ(m_pWorld->getInstanceCount(), 1u) << "only the body is left";
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(CreationRenderingObjectsTest, ObjectsOfAWorldWithoutInstanceAreNotDrawn) {
  CreationRendering::BodyView body = bodyView(13);
  body.uWorldId = 2;
  uint32_t uBody = CreationRendering::kNone;
  m_rendering.addBody(body, uBody);
  EXPECT_EQ(uBody, CreationRendering::kNone);
  CreationRendering::JointView joint = jointView(31, 13);
  joint.uWorldId = 2;
  uint32_t uJoint = CreationRendering::kNone;
  m_rendering.syncJoint(joint, uJoint);
  EXPECT_EQ(uJoint, CreationRendering::kNone);
  EXPECT_EQ(m_pWorld->getInstanceCount(), 0u);
  EXPECT_TRUE(m_log.asserts().empty());
  // An object of no world is reported.
  body.uWorldId = 0xFFFF;
  m_rendering.addBody(body, uBody);
  EXPECT_EQ(uBody, CreationRendering::kNone);
  EXPECT_EQ(m_log.exactAssertCount("uWorldId != 0xffffui16"), 1u);
}

TEST_F(CreationRenderingObjectsTest, ALiftMarkedBodyStaysOutOfTheWorldsOwnGroup) {
  DynamicShapeGroup own;
  m_pWorld->setShapeGroup(&own);
  uint32_t uPlain = CreationRendering::kNone, uMarked = CreationRendering::kNone;
  m_rendering.addBody(bodyView(14), uPlain);
  CreationRendering::BodyView marked = bodyView(15);
  marked.bLiftMarker = true;
  m_rendering.addBody(marked, uMarked);
  EXPECT_EQ(m_pWorld->getGroupOf(uPlain), &own);
  EXPECT_EQ(m_pWorld->getGroupOf(uMarked), &dynamicGroup());
  uint64_t uShape = CreationRendering::kNone;
  m_rendering.syncChildShape(shapeView(22, 15), uShape);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);

  // The marker taken off: the body and its shape move into the world's own group.
  marked.bLiftMarker = false;
  m_rendering.syncBody(marked, uMarked);
  EXPECT_EQ(m_pWorld->getGroupOf(uMarked), &own);
  EXPECT_EQ(m_pWorld->getGroupOf(uint32_t(uShape)), &own);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u);
  EXPECT_EQ(own.m_uPartCount, 1u);
  m_pWorld->setShapeGroup(nullptr);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

} // namespace
