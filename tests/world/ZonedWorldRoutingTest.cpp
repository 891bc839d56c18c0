// A zoned world's bodies and child shapes reach its portal shape group through the creation
// rendering: each shape lands in the zone where its body holds it, a group attached late takes
// what is already drawn, shapes and bodies that go leave it, and a world that goes takes its group
// out of the rendering. Joints go the same way, placed where they sit on their bodies, and a
// controller's visuals are shown on its host's entry.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/Renderable.h"
#include "renderer/TransformManager.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"
#include "support/TestShapeRendering.h"
#include "world/PortalShapeGroup.h"
#include "world/PortalShapeRenderSystem.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

namespace zoned_world_routing_test {

namespace {

constexpr uint16_t kWorld = 4;
constexpr uint8_t kBlock = 31, kPart = 32, kSlant = 40;

Zone box(Vec3i min, Vec3i max) {
  Zone zone;
  zone.min = min;
  zone.max = max;
  return zone;
}

// Zone 1 the 4 m cube at the origin, zone 2 the 4 m cube beside it along +x (quarter metres).
ZoneTree makeTree() {
  ZoneTree tree;
  tree.vecZones = {Zone{}, box({0, 0, 0}, {16, 16, 16}), box({16, 0, 0}, {32, 16, 16})};
  return tree;
}

class ZonedWorldRoutingTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_rigworkUniqueIdProvider = &m_ids;
    m_group.m_fnRenderable = [](const rend::PartDesc&, bool) { return std::make_shared<Renderable>(); };
    m_group.setZones(&m_tree);
  }
  void TearDown() override {
    rendering().setShapeGroup(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }

  CreationRendering::WorldInstance& rendering() { return *m_creations.getWorldRendering(kWorld); }

  std::shared_ptr<RigidBody> addBody(const Vec3& origin) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_ids.getNextId(0)), true);
    p->setWorldId(kWorld);
    p->setGridOrigin(origin);
    m_creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<ChildShape> addShape(const std::shared_ptr<RigidBody>& pBody, const Vec3i& cell,
                                       uint8_t uKind) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), cell, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFF0000FFu);
    NetObj::setSelf(p);
    p->setShapeKind(uKind);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  uint32_t shapesIn(uint32_t uZone) {
    return m_group.m_vecPartCollections[uZone].size() + m_group.m_vecSlantCollections[uZone].size();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TestShapeRendering m_shapes;
  NetObjManager m_netObjects;
  UniqueIdProvider m_ids;
  TransformManager m_transforms;
  DrawnWorlds m_drawn{kWorld};
  CreationManager m_creations;
  ZoneTree m_tree = makeTree();
  PortalShapeGroup m_group;
};

TEST_F(ZonedWorldRoutingTest, ShapesLandInTheZoneTheirBodyHoldsThemIn) {
  // Drawn before the group arrives: the group takes them when attached.
  auto pNear = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pNearPart = addShape(pNear, Vec3i(0, 0, 0), kPart);
  auto pNearBlock = addShape(pNear, Vec3i(1, 0, 0), kBlock);
  m_creations.tick(1);
  rendering().setShapeGroup(&m_group);
  // Drawn while it is attached: a body whose pose carries its shapes into zone 2.
  auto pFar = addBody(Vec3(5.0f, 1.0f, 1.0f));
  auto pFarSlant = addShape(pFar, Vec3i(2, 0, 0), kSlant);
  m_creations.tick(1);

  EXPECT_EQ(shapesIn(1), 1u);
  EXPECT_EQ(m_group.m_vecPartCollections[1].size(), 1u) << "the block is in the grid, not a shape";
  ASSERT_EQ(m_group.m_vecSlantCollections[2].size(), 1u);
  EXPECT_EQ(m_group.m_uPartShapeCount, 1u);
  EXPECT_EQ(m_group.m_uSlantShapeCount, 1u);

  const uint64_t uPartId = rendering().getGroupId(uint32_t(pNearPart->m_uRenderId));
  const uint64_t uSlantId = rendering().getGroupId(uint32_t(pFarSlant->m_uRenderId));
  EXPECT_EQ(PortalShapeGroup::zoneOf(uPartId), 1u);
  EXPECT_EQ(PortalShapeGroup::zoneOf(uSlantId), 2u);
  EXPECT_TRUE(PortalShapeGroup::isSlant(uSlantId));
  EXPECT_FALSE(PortalShapeGroup::isSlant(uPartId));
  // The instance sits where the shape is in its body: the centre of its cell.
  const zoned::ShapeInstance* pInstance = m_group.findInstance(uPartId);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->position, Vec3(0.125f));
  EXPECT_NE(pInstance->pRenderable, nullptr);
  // Both bodies hold the transform slot of their pose, and the near one its block grid.
  const uint64_t uNearBody = uPartId & 0xFFFFFFFFu;
  const zoned::BodyCollection::Slot& near = m_group.m_bodies.slot(PortalShapeGroup::bodyIndex(uNearBody));
  EXPECT_EQ(near.pGrid.get(), m_creations.getBlockGrid(pNear->getBodyId()));
  EXPECT_EQ(int32_t(near.uTransformIndex),
            int32_t(m_transforms.getTransformIndex(uint32_t(pNear->getBodyId()), TransformKind_Body)));
  EXPECT_EQ(Vec3(m_transforms.getMatrix(near.uTransformIndex)[3]), Vec3(1.0f));
  (void)pNearBlock;
}

TEST_F(ZonedWorldRoutingTest, ShapesAndBodiesThatGoLeaveTheGroup) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pA = addShape(pBody, Vec3i(0, 0, 0), kPart);
  auto pB = addShape(pBody, Vec3i(1, 0, 0), kPart);
  auto pOther = addBody(Vec3(5.0f, 1.0f, 1.0f));
  auto pC = addShape(pOther, Vec3i(0, 0, 0), kPart);
  m_creations.tick(1);
  ASSERT_EQ(shapesIn(1), 2u);
  ASSERT_EQ(shapesIn(2), 1u);

  // The first of two shapes in a zone goes: the other stays findable at its new index.
  const uint64_t uB = rendering().getGroupId(uint32_t(pB->m_uRenderId));
  m_creations.removeChildShape(pA->getId());
  m_creations.tick(1);
  EXPECT_EQ(shapesIn(1), 1u);
  ASSERT_NE(m_group.findInstance(uB), nullptr);
  EXPECT_EQ(m_group.findInstance(uB)->uShapeId, uB);

  // The last shape of a body goes: the body's graphics go, and its slot with them.
  const uint64_t uOtherBody = rendering().getGroupId(uint32_t(pC->m_uRenderId)) & 0xFFFFFFFFu;
  m_creations.removeChildShape(pC->getId());
  m_creations.tick(1);
  EXPECT_EQ(shapesIn(2), 0u);
  EXPECT_FALSE(m_group.isValidBody(uOtherBody));
  EXPECT_EQ(m_group.m_uPartShapeCount, 1u);
  EXPECT_EQ(m_group.m_mapShapeIndices.size(), 1u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
  (void)pOther;
}

TEST_F(ZonedWorldRoutingTest, AShapeRebuiltElsewhereMovesZoneAndOutsideEveryZoneIsRefused) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pShape = addShape(pBody, Vec3i(0, 0, 0), kPart);
  m_creations.tick(1);
  ASSERT_EQ(shapesIn(1), 1u);

  // 16 cells along x is 4 m: the rebuilt shape is in zone 2.
  m_creations.takeOutOfBody(pShape->getId());
  pShape->setPosition(Vec3i(16, 0, 0));
  m_creations.mergeIntoBody(pShape, pBody);
  m_creations.tick(1);
  EXPECT_EQ(shapesIn(1), 0u);
  EXPECT_EQ(shapesIn(2), 1u);
  EXPECT_EQ(PortalShapeGroup::zoneOf(rendering().getGroupId(uint32_t(pShape->m_uRenderId))), 2u);

  // Past every zone: the group refuses it and the shape stays drawn outside it.
  auto pOutside = addShape(pBody, Vec3i(100, 0, 0), kPart);
  m_creations.tick(1);
  EXPECT_EQ(rendering().getGroupId(uint32_t(pOutside->m_uRenderId)), CreationRendering::kNoGroupId);
  EXPECT_NE(rendering().find(uint32_t(pOutside->m_uRenderId)), nullptr);
  EXPECT_TRUE(m_log.contains("Shape positioned outside of zone tree {"));
}

TEST_F(ZonedWorldRoutingTest, ADetachedGroupIsNotTouchedAgain) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pShape = addShape(pBody, Vec3i(0, 0, 0), kPart);
  m_creations.tick(1);
  ASSERT_EQ(shapesIn(1), 1u);
  rendering().setShapeGroup(nullptr);
  m_creations.removeChildShape(pShape->getId());
  m_creations.tick(1);
  EXPECT_EQ(shapesIn(1), 1u) << "the owner destroys the group with what it holds";
  EXPECT_EQ(m_group.m_mapShapeIndices.size(), 1u);
}

TEST(ZonedWorldRouting, AWorldAttachesItsGroupWhenItHasZonesAndTakesItAwayWhenItGoes) {
  LogCapture log(LogCapture::Asserts::Apart);
  DrawnWorlds drawn{kWorld};
  CreationManager creations;
  {
    World world(kWorld);
    EXPECT_EQ(drawn.world(kWorld).getShapeGroup(), nullptr);
    world.setZones(makeTree());
    ASSERT_NE(world.getPortalShapeGroup(), nullptr);
    EXPECT_EQ(drawn.world(kWorld).getShapeGroup(), world.getPortalShapeGroup());
    // The world keeps its group and render system; the system is on only while the world is shown.
    ASSERT_EQ(drawn.world(kWorld).getShapeGroupRenderSystem(), world.getPortalRenderSystem());
    EXPECT_FALSE(world.getPortalRenderSystem()->isEnabled());
    drawn.rendering().setVisibleWorld(int16_t(kWorld));
    EXPECT_TRUE(world.getPortalRenderSystem()->isEnabled());
    drawn.rendering().setVisibleWorld(-1);
    EXPECT_FALSE(world.getPortalRenderSystem()->isEnabled());
  }
  EXPECT_EQ(drawn.world(kWorld).getShapeGroup(), nullptr);
  EXPECT_EQ(drawn.world(kWorld).getShapeGroupRenderSystem(), nullptr);
}

// Joints are drawn by the group as parts where they sit on their body (at end A), and the visuals
// of a controller on the entry of its host. Controllers are found through the hooks the
// controller classes register; here the test answers for them.
class ZonedPlacedRoutingTest : public ZonedWorldRoutingTest {
protected:
  void SetUp() override {
    ZonedWorldRoutingTest::SetUp();
    m_savedHooks = getCreationControllerHooks();
    CreationControllerHooks hooks;
    hooks.fnGetBody = [this](const ControllerBase& controller) {
      std::shared_ptr<ChildShape> pHost = m_creations.getChildShape(m_mapHosts[controller.getId()]);
      return pHost ? pHost->getBody() : nullptr;
    };
    hooks.fnRedrawVisuals = [](ControllerBase& controller) { controller.m_bVisualsChanged = true; };
    hooks.fnHostInfo = [this](const ControllerBase& controller) {
      ControllerHostInfo info;
      info.iHostKind = 1;
      std::shared_ptr<ChildShape> pHost = m_creations.getChildShape(m_mapHosts[controller.getId()]);
      info.bHostPresent = pHost != nullptr;
      info.uHostId = pHost ? pHost->getId() : 0;
      return info;
    };
    setCreationControllerHooks(hooks);
  }
  void TearDown() override {
    setCreationControllerHooks(m_savedHooks);
    ZonedWorldRoutingTest::TearDown();
  }
  std::shared_ptr<Joint> addBearing(const std::shared_ptr<ChildShape>& pA,
                                    const std::shared_ptr<ChildShape>& pB) {
    return addJoint<RotationalJoint>(pA, pB);
  }
  template <typename T>
  std::shared_ptr<T> addJoint(const std::shared_ptr<ChildShape>& pA, const std::shared_ptr<ChildShape>& pB) {
    auto p = std::make_shared<T>(uint32_t(m_ids.getNextId(1)), Uuid(), 0u);
    NetObj::setSelf(p);
    p->setBodyA(pA->getBody());
    p->setChildShapeA(pA->getId());
    p->setChildShapeB(pB->getId());
    p->m_posA = pA->getPosition();
    pA->addJoint(p->getId(), pA->getPosition());
    pB->addJoint(p->getId(), pB->getPosition());
    m_creations.addJoint(p);
    return p;
  }
  std::shared_ptr<ControllerBase> addController(const std::shared_ptr<ChildShape>& pHost) {
    auto p = std::make_shared<ControllerBase>(uint32_t(m_ids.getNextId(5)), 1);
    NetObj::setSelf(p);
    m_mapHosts[p->getId()] = pHost->getId();
    m_creations.addController(p->getId(), p);
    return p;
  }

  CreationControllerHooks m_savedHooks;
  std::map<uint32_t, uint32_t> m_mapHosts; // controller id -> host shape id
};

TEST_F(ZonedPlacedRoutingTest, JointsAndControllersLandInTheZoneOfWhereTheySit) {
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pNear = addShape(pBody, Vec3i(0, 0, 0), kPart);
  auto pFar = addShape(pBody, Vec3i(16, 0, 0), kPart); // 4 m along x: zone 2
  auto pOther = addBody(Vec3(1.0f, 3.0f, 1.0f));
  auto pOtherShape = addShape(pOther, Vec3i(0, 0, 0), kPart);
  auto pJointNear = addBearing(pNear, pOtherShape);
  auto pJointFar = addBearing(pFar, pOtherShape);
  auto pControllerFar = addController(pFar);
  m_creations.tick(1);
  // Made before the group: attaching it takes them along with the shapes.
  rendering().setShapeGroup(&m_group);
  ASSERT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Joint), 2u);

  struct Row {
    const char* sWhat;
    uint32_t uRenderId;
    uint32_t uZone;
    Vec3 position;
  };
  const Row rows[] = {
      {"joint at its end A in zone 1", m_creations.getJointRenderId(pJointNear->getId()), 1u, Vec3(0.125f)},
      {"joint at its end A in zone 2", m_creations.getJointRenderId(pJointFar->getId()), 2u,
       Vec3(4.125f, 0.125f, 0.125f)},
      {"controller at its host in zone 2", m_creations.getControllerRenderId(pControllerFar->getId()), 2u,
       Vec3(4.125f, 0.125f, 0.125f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sWhat);
    ASSERT_NE(row.uRenderId, CreationRendering::kNone);
    const uint64_t uId = rendering().getGroupId(row.uRenderId);
    ASSERT_NE(uId, CreationRendering::kNoGroupId);
    EXPECT_EQ(PortalShapeGroup::zoneOf(uId), row.uZone);
    EXPECT_FALSE(PortalShapeGroup::isSlant(uId));
    EXPECT_EQ(uId & 0xFFFFFFFFu, rendering().getGroupId(uint32_t(pNear->m_uRenderId)) & 0xFFFFFFFFu)
        << "drawn on its own body";
    const zoned::ShapeInstance* pInstance = m_group.findInstance(uId);
    ASSERT_NE(pInstance, nullptr);
    EXPECT_NEAR(pInstance->position.x, row.position.x, 1e-5f);
    EXPECT_NEAR(pInstance->position.y, row.position.y, 1e-5f);
    EXPECT_NEAR(pInstance->position.z, row.position.z, 1e-5f);
  }
  // The controller is shown on its host's entry, not drawn a second time.
  EXPECT_EQ(rendering().getGroupId(m_creations.getControllerRenderId(pControllerFar->getId())),
            rendering().getGroupId(uint32_t(pFar->m_uRenderId)));
  // Zone 1: the near shape, its joint and the other body's shape; zone 2: the far shape and its
  // joint.
  EXPECT_EQ(shapesIn(1), 3u);
  EXPECT_EQ(shapesIn(2), 2u);
  EXPECT_EQ(m_group.m_uPartShapeCount, 5u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// The instance outlives the manager: removing everything leaves no part, joint or controller
// visual behind in it or in its group, so a later body drawn under the same id gets none of them.
TEST_F(ZonedPlacedRoutingTest, RemovingEverythingEmptiesTheInstanceAndItsGroup) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pNear = addShape(pBody, Vec3i(0, 0, 0), kPart);
  auto pFar = addShape(pBody, Vec3i(16, 0, 0), kPart);
  addBearing(pNear, pFar);
  addController(pFar);
  m_creations.tick(1);
  ASSERT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Part), 3u)
      << "two parts, a controller";
  ASSERT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Joint), 1u);
  ASSERT_EQ(shapesIn(1) + shapesIn(2), 3u) << "the controller is drawn as its part";

  m_creations.removeAll();
  EXPECT_EQ(rendering().getInstanceCount(), 0u);
  EXPECT_EQ(shapesIn(1) + shapesIn(2), 0u);
  EXPECT_TRUE(m_group.m_mapShapeIndices.empty());
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// A world's instance made again: each object is drawn once into the new one, and the controller
// pushes its visuals again since what it pushed went with the old instance.
TEST_F(ZonedPlacedRoutingTest, AnInstanceMadeAgainGetsEachObjectOnceAndTheVisualsAgain) {
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pNear = addShape(pBody, Vec3i(0, 0, 0), kPart);
  auto pFar = addShape(pBody, Vec3i(16, 0, 0), kPart);
  auto pJoint = addBearing(pNear, pFar);
  auto pController = addController(pFar);
  m_creations.tick(1);
  pController->m_bVisualsChanged = false; // as pushed by the controller frame

  m_drawn.rendering().removeWorld(kWorld);
  m_drawn.world(kWorld);
  m_creations.redrawWorld(kWorld);
  m_creations.tick(1);
  EXPECT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Body), 1u);
  EXPECT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Part), 3u);
  EXPECT_EQ(rendering().getInstanceCount(CreationRendering::GroupKind::Joint), 1u);
  EXPECT_NE(rendering().find(m_creations.getJointRenderId(pJoint->getId())), nullptr);
  EXPECT_NE(rendering().find(m_creations.getControllerRenderId(pController->getId())), nullptr);
  EXPECT_TRUE(pController->m_bVisualsChanged);

  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(ZonedPlacedRoutingTest, AJointThatGoesLeavesTheGroupAndAnUnplacedControllerStaysOut) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pA = addShape(pBody, Vec3i(0, 0, 0), kPart);
  auto pOther = addBody(Vec3(1.0f, 3.0f, 1.0f));
  auto pB = addShape(pOther, Vec3i(0, 0, 0), kPart);
  auto pJoint = addBearing(pA, pB);
  m_creations.tick(1);
  const uint64_t uJoint = rendering().getGroupId(m_creations.getJointRenderId(pJoint->getId()));
  ASSERT_NE(uJoint, CreationRendering::kNoGroupId);
  ASSERT_EQ(shapesIn(1), 3u);

  m_creations.removeJoint(pJoint->getId());
  m_creations.tick(1);
  EXPECT_EQ(shapesIn(1), 2u);
  EXPECT_EQ(m_group.findInstance(uJoint), nullptr);
  EXPECT_EQ(m_group.m_mapShapeIndices.count(uJoint), 0u);

  // A controller whose host is gone knows no place: it is kept as an instance, not in the group.
  auto pController = std::make_shared<ControllerBase>(uint32_t(m_ids.getNextId(5)), 1);
  NetObj::setSelf(pController);
  m_mapHosts[pController->getId()] = pA->getId();
  m_creations.addController(pController->getId(), pController);
  CreationControllerHooks hooks = getCreationControllerHooks();
  hooks.fnHostInfo = [](const ControllerBase&) { return ControllerHostInfo{}; };
  setCreationControllerHooks(hooks);
  m_creations.tick(1);
  const uint32_t uControllerRender = m_creations.getControllerRenderId(pController->getId());
  ASSERT_NE(uControllerRender, CreationRendering::kNone);
  const CreationRendering::Description* pDescription = rendering().find(uControllerRender);
  ASSERT_NE(pDescription, nullptr);
  EXPECT_FALSE(pDescription->bPlaced);
  EXPECT_EQ(rendering().getGroupId(uControllerRender), CreationRendering::kNoGroupId);
  EXPECT_EQ(shapesIn(1), 2u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// What a controller pushes reaches the draw record of its instance in the group: pose weights,
// UV frame, glow, and sub-meshes by name in every level that has them; pushed before the
// instance entered the group, it arrives on entry.
TEST_F(ZonedPlacedRoutingTest, PushedVisualsReachTheDrawRecord) {
  m_group.m_fnRenderable = [](const rend::PartDesc&, bool) {
    auto p = std::make_shared<Renderable>(Renderable::Parts, 2, 2);
    p->m_vecLods[0].m_vecSubMeshes[0].m_sName = "lamp";
    p->m_vecLods[0].m_vecSubMeshes[1].m_sName = "frame";
    p->m_vecLods[1].m_vecSubMeshes[0].m_sName = "frame";
    p->m_vecLods[1].m_vecSubMeshes[1].m_sName = "lamp";
    return p;
  };
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pEarly = addController(addShape(pBody, Vec3i(0, 0, 0), kPart));
  auto pLate = addController(addShape(pBody, Vec3i(2, 0, 0), kPart));
  m_creations.tick(1);
  const uint32_t uEarly = m_creations.getControllerRenderId(pEarly->getId());
  const uint32_t uLate = m_creations.getControllerRenderId(pLate->getId());
  ASSERT_NE(uEarly, CreationRendering::kNone);
  ASSERT_NE(uLate, CreationRendering::kNone);

  CreationRendering::PartVisuals lit;
  lit.vecPoseWeights = {0.5f, 1.0f};
  lit.bHasUvFrame = true;
  lit.uUvFrame = 7;
  lit.fGlow = 0.2f;
  lit.vecSubMeshes = {{rend::subMeshNameHash("lamp"), false}};
  ASSERT_TRUE(rendering().setPartVisuals(uEarly, lit)); // not in a group yet
  rendering().setShapeGroup(&m_group);
  CreationRendering::PartVisuals shown = lit;
  shown.vecPoseWeights = {0.25f};
  shown.bHasUvFrame = false; // the frame stays what it was
  shown.fGlow = 1.0f;
  shown.vecSubMeshes = {{rend::subMeshNameHash("lamp"), false},
                        {rend::subMeshNameHash("frame"), false},
                        {rend::subMeshNameHash("lamp"), true},
                        {rend::subMeshNameHash("nothing"), false}};
  ASSERT_TRUE(rendering().setPartVisuals(uLate, lit));
  ASSERT_TRUE(rendering().setPartVisuals(uLate, shown)); // in the group: at once

  struct Row {
    const char* sWhat;
    uint32_t uRenderId;
    std::array<uint16_t, 3> arrWeights;
    uint16_t uUvFrame;
    uint8_t uGlow;
    uint32_t uLod0Mask, uLod1Mask; // of the two sub-meshes
  };
  const Row rows[] = {
      {"pushed before the group: taken on entry", uEarly, {32767, 65535, 0}, 7, 51, 0x2, 0x1},
      {"pushed twice in the group: the last push", uLate, {16383, 65535, 0}, 7, 255, 0x1, 0x2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sWhat);
    const uint64_t uId = rendering().getGroupId(row.uRenderId);
    ASSERT_NE(uId, CreationRendering::kNoGroupId);
    const zoned::ShapeInstance* pInstance = m_group.findInstance(uId);
    ASSERT_NE(pInstance, nullptr);
    EXPECT_EQ(pInstance->arrPoseWeights, row.arrWeights);
    EXPECT_EQ(pInstance->uUvFrame, row.uUvFrame);
    EXPECT_EQ(pInstance->uGlow, row.uGlow);
    EXPECT_EQ(pInstance->arrSubMeshMasks[0] & 0x3u, row.uLod0Mask);
    EXPECT_EQ(pInstance->arrSubMeshMasks[1] & 0x3u, row.uLod1Mask);
  }
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// Each frame a spring's drawn instance shows how far it is pressed together and a piston's how far
// it is pushed out, as their first pose weight, in whichever group draws its body; a bearing shows
// nothing that way, and a joint whose end A stands on a lift shows 0.
TEST_F(ZonedPlacedRoutingTest, SpringsAndPistonsArePosedByHowFarTheyMoved) {
  rendering().setShapeGroup(&m_group);
  auto pBody = addBody(Vec3(1.0f, 1.0f, 1.0f));
  auto pOther = addBody(Vec3(1.0f, 3.0f, 1.0f));
  auto pLifted = addBody(Vec3(2.0f, 1.0f, 1.0f));
  pLifted->m_iLiftId = 3;
  std::shared_ptr<RigidBody> pMoving = makeRigidBody(uint32_t(m_ids.getNextId(0)), false);
  pMoving->setWorldId(kWorld);
  pMoving->setGridOrigin(Vec3(1.0f, 2.0f, 1.0f));
  m_creations.addBody(pMoving, nullptr);
  auto pOtherShape = addShape(pOther, Vec3i(0, 0, 0), kPart);
  auto pSpring = addJoint<SpringJoint>(addShape(pBody, Vec3i(0, 0, 0), kPart), pOtherShape);
  auto pPiston = addJoint<PistonJoint>(addShape(pBody, Vec3i(2, 0, 0), kPart), pOtherShape);
  auto pBearing = addBearing(addShape(pBody, Vec3i(4, 0, 0), kPart), pOtherShape);
  auto pLiftedSpring = addJoint<SpringJoint>(addShape(pLifted, Vec3i(0, 0, 0), kPart), pOtherShape);
  auto pLiftedPiston = addJoint<PistonJoint>(addShape(pLifted, Vec3i(2, 0, 0), kPart), pOtherShape);
  auto pMovingSpring = addJoint<SpringJoint>(addShape(pMoving, Vec3i(0, 0, 0), kPart), pOtherShape);
  m_creations.tick(1);
  const auto weightOf = [&](const Joint& joint) -> int32_t {
    const uint64_t uId = rendering().getGroupId(m_creations.getJointRenderId(joint.getId()));
    // What stands on a lift moves with it: it is drawn by the moving bodies' group.
    const RigidBody& body = *joint.getBodyA();
    if (body.isOnLift() || body.isDynamicBody()) {
      const rend::PartInstance* pInstance = rendering().getDynamicGroup().findPartInstance(uId);
      return pInstance ? int32_t(pInstance->arrPoseWeights[0]) : -1;
    }
    const zoned::ShapeInstance* pInstance = m_group.findInstance(uId);
    return pInstance ? int32_t(pInstance->arrPoseWeights[0]) : -1;
  };
  struct Step {
    const char* szName;
    float fCompression, fExtension;
    int32_t iSpring, iPiston;
  };
  // Without physics the joints keep the values measured last.
  const Step arrSteps[] = {
      {"half pressed, a quarter out", 0.5f, 0.25f, 32767, 16383},
      {"relaxed and fully out", 0.0f, 1.0f, 0, 65535},
  };
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    for (SpringJoint* p : {pSpring.get(), pLiftedSpring.get(), pMovingSpring.get()})
      p->m_fCompression = step.fCompression;
    for (PistonJoint* p : {pPiston.get(), pLiftedPiston.get()})
      p->m_fExtension = step.fExtension;
    m_creations.frameUpdate(1.0 / 60.0, 0);
    // The client world's frame update poses every world's joints.
    m_drawn.rendering().update(1.0f / 60.0f);
    EXPECT_EQ(weightOf(*pSpring), step.iSpring);
    EXPECT_EQ(weightOf(*pMovingSpring), step.iSpring) << "drawn by the moving bodies' group";
    EXPECT_EQ(weightOf(*pPiston), step.iPiston);
    EXPECT_EQ(weightOf(*pBearing), 0) << "a bearing has no such pose";
    EXPECT_EQ(weightOf(*pLiftedSpring), 0) << "end A on a lift";
    EXPECT_EQ(weightOf(*pLiftedPiston), 0) << "end A on a lift";
  }
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

} // namespace

} // namespace zoned_world_routing_test
