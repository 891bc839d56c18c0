// The creation rendering's per-object operations: bodies, child shapes, joints and controllers
// given as the creation manager sees them, each keeping the render id written back, the world's
// instances and groups following their adds, syncs and removals, and the choice of group a body's
// kind makes.
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/TransformManager.h"
#include "support/LogCapture.h"
#include "support/TestShapeRendering.h"

#include <gtest/gtest.h>

namespace creation_rendering_objects_test {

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

// A child shape stands on its body's instance: one synced without it is refused with the error
// line and leaves no instance behind, whether it was new or drawn before on a body now gone; synced
// again once its body is drawn it is drawn.
TEST_F(CreationRenderingObjectsTest, AChildShapeWithoutItsBodysInstanceIsRefusedAndDrawnOnceTheBodyIs) {
  struct Case {
    const char* szName;
    bool bDrawnBefore;  // the shape was drawn on its body, which was then taken down
    bool bMovedToOther; // and it now names another body that has no instance
    size_t uErrors, uAsserts;
  } arrCases[] = {
      {"new shape, body not drawn yet", false, false, 1, 0},
      {"drawn shape whose body was taken down", true, false, 0, 1},
      {"drawn shape moved onto a body not drawn", true, true, 0, 1},
  };
  uint32_t uBodyObject = 100;
  for (const Case& c : arrCases) {
    m_log.clear();
    const uint32_t uBodyId = uBodyObject++;
    uint64_t uShape = CreationRendering::kNone;
    CreationRendering::ChildShapeView shape = shapeView(uBodyId + 1000, uBodyId);
    uint32_t uBody = CreationRendering::kNone;
    if (c.bDrawnBefore) {
      m_rendering.addBody(bodyView(uBodyId), uBody);
      m_rendering.syncChildShape(shape, uShape);
      ASSERT_NE(uShape, uint64_t(CreationRendering::kNone)) << c.szName;
      if (c.bMovedToOther)
        shape.uParentBodyId = uBodyObject++;
      else
        m_rendering.removeBody(1, uBody);
      shape.iRevision = 2;
    }
    m_rendering.syncChildShape(shape, uShape);
    EXPECT_EQ(uShape, uint64_t(CreationRendering::kNone)) << c.szName;
    EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Part), 0u) << c.szName;
    EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << c.szName;
    EXPECT_EQ(m_log.count("Attempt to add child shape to non existing body"), c.uErrors)
        << c.szName << m_log.all();
    EXPECT_EQ(m_log.errorCount(), c.uErrors) << c.szName << m_log.all();
    EXPECT_EQ(m_log.exactAssertCount("!\"Unimplemented ShapeGroupType\""), c.uAsserts) << c.szName;

    // Its body drawn, the shape synced again is drawn on it.
    uint32_t uNewBody = CreationRendering::kNone;
    m_rendering.addBody(bodyView(shape.uParentBodyId), uNewBody);
    m_rendering.syncChildShape(shape, uShape);
    ASSERT_NE(uShape, uint64_t(CreationRendering::kNone)) << c.szName;
    EXPECT_EQ(m_pWorld->getGroupOf(uint32_t(uShape)), &dynamicGroup()) << c.szName;
    EXPECT_EQ(dynamicGroup().m_uPartCount, 1u) << c.szName;
    m_rendering.removeChildShape(1, uShape);
    m_rendering.removeBody(1, uNewBody);
    if (uBody != CreationRendering::kNone) m_rendering.removeBody(1, uBody);
    EXPECT_EQ(m_pWorld->getInstanceCount(), 0u) << c.szName;
  }
}

// Within a world's instance a shape made before its body's instance waits for it (the attached
// group, a body the group could not take yet) and is routed with the body.
TEST_F(CreationRenderingObjectsTest, AShapeInstanceMadeBeforeItsBodyIsRoutedWithTheBody) {
  CreationRendering::Description shape;
  shape.eKind = Kind::Part;
  shape.uObjectId = 21;
  shape.uParentBodyId = 11;
  shape.bChildShape = true;
  shape.uuid = Uuid::fromString("0e0c6f2a-4a5b-4c2d-9e3f-101112131415");
  const uint32_t uShape = m_pWorld->create(shape);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << "no body to stand on yet";
  uint32_t uBody = CreationRendering::kNone;
  m_rendering.addBody(bodyView(11), uBody);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 1u);
  EXPECT_NE(m_pWorld->getGroupId(uShape), CreationRendering::kNoGroupId);
  m_rendering.removeBody(1, uBody);
  EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << "a body takes its shapes out with it";
}

// A drawn body holds a slot of the GPU transform store under its object id from the time it is
// drawn until it is taken down, changing group in between without changing slot; the slot it gave
// back is handed out again.
TEST_F(CreationRenderingObjectsTest, ARemovedBodyGivesItsTransformBack) {
  TransformManager transforms;
  DynamicShapeGroup own;
  m_pWorld->setShapeGroup(&own);
  uint32_t uBody = CreationRendering::kNone;
  CreationRendering::BodyView body = bodyView(16);
  m_rendering.addBody(body, uBody);
  ASSERT_TRUE(transforms.hasTransform(16));
  const uint32_t uSlot = transforms.getTransformIndex(16, TransformKind_Body);
  body.bDynamic = true;
  m_rendering.syncBody(body, uBody);
  ASSERT_EQ(m_pWorld->getGroupOf(uBody), &dynamicGroup());
  EXPECT_EQ(transforms.getTransformIndex(16, TransformKind_Body), uSlot) << "a group change keeps the slot";

  m_rendering.removeBody(1, uBody);
  EXPECT_FALSE(transforms.hasTransform(16));
  EXPECT_EQ(transforms.allocateIndex(), uSlot) << "the freed slot comes back first";
  // Taken down twice: reported, and no transform is asked for again.
  m_rendering.removeBody(1, uBody);
  EXPECT_EQ(m_log.exactAssertCount("pRigidBody->m_renderId != ~0u"), 1u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  m_pWorld->setShapeGroup(nullptr);
}

// Generic rotational joints are not drawn: their sync makes nothing and their removal, with no id
// to take, reports nothing; every other joint is drawn and taken down.
TEST_F(CreationRenderingObjectsTest, GenericRotationalJointsAreNeitherDrawnNorTakenDown) {
  struct Case {
    const char* szName;
    bool bGenericRotational;
    bool bDrawn;
  } arrCases[] = {
      {"bearing", false, true},
      {"generic rotational joint", true, false},
  };
  uint32_t uBody = CreationRendering::kNone;
  m_rendering.addBody(bodyView(17), uBody);
  uint32_t uObject = 50;
  for (const Case& c : arrCases) {
    CreationRendering::JointView joint = jointView(uObject++, 17);
    joint.bGenericRotational = c.bGenericRotational;
    uint32_t uJoint = CreationRendering::kNone;
    m_rendering.syncJoint(joint, uJoint);
    EXPECT_EQ(uJoint != CreationRendering::kNone, c.bDrawn) << c.szName;
    EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Joint), c.bDrawn ? 1u : 0u) << c.szName;
    EXPECT_EQ(dynamicGroup().m_uPartCount, c.bDrawn ? 1u : 0u) << c.szName;
    // Synced again after a change: still drawn in place, or still not drawn.
    const uint32_t uFirst = uJoint;
    joint.iRevision = 2;
    m_rendering.syncJoint(joint, uJoint);
    EXPECT_EQ(uJoint, uFirst) << c.szName;
    EXPECT_EQ(dynamicGroup().m_uPartCount, c.bDrawn ? 1u : 0u) << c.szName;
    m_rendering.removeJoint(joint, uJoint);
    EXPECT_EQ(uJoint, CreationRendering::kNone) << c.szName;
    EXPECT_EQ(m_pWorld->getInstanceCount(Kind::Joint), 0u) << c.szName;
    EXPECT_EQ(dynamicGroup().m_uPartCount, 0u) << c.szName;
  }
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
  m_rendering.removeBody(1, uBody);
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
  m_rendering.removeJoint(jointView(30, 12), uJoint);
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

} // namespace creation_rendering_objects_test
