// The weld tool's rules: where a picked creation lands against an aimed face, which creations a
// face pick grabs, when two lift bodies attach, and the frame's state machine (cases, cancel,
// turns) with the requests it queues for the host.
#include "Boltvale/player/WeldTool.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "network/RequestRecords.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "visualization/Visualization.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace weld_tool_test {

namespace {

const Vec3i kAxes[] = {Vec3i(1, 0, 0),  Vec3i(-1, 0, 0), Vec3i(0, 1, 0),
                       Vec3i(0, -1, 0), Vec3i(0, 0, 1),  Vec3i(0, 0, -1)};

// For every picked and aimed face and every turn: the picked cell lands on the aimed cell, the
// picked face looks back at the aimed one, and the turns go round in four.
TEST(WeldPlacement, ThePickedCellLandsOnTheAimedCellWithItsFaceAgainstTheAimedFace) {
  const Vec3i pickCell(3, -2, 5), aimedCell(-7, 4, 1);
  for (const Vec3i& p : kAxes)
    for (const Vec3i& n : kAxes) {
      // Each turn places the creation differently.
      std::set<std::tuple<int, int, int, int, int, int>> setTurns;
      for (int32_t iSteps = 0; iSteps < 4; ++iSteps) {
        const GridTransform t = WeldTool::placementTransform(p, pickCell, n, aimedCell, iSteps);
        setTurns.insert({t.xAxis.x, t.xAxis.y, t.xAxis.z, t.yAxis.x, t.yAxis.y, t.yAxis.z});
      }
      EXPECT_EQ(setTurns.size(), 4u);
      for (int32_t iSteps = 0; iSteps < 4; ++iSteps) {
        SCOPED_TRACE(testing::Message()
                     << "pick " << p.x << p.y << p.z << " aim " << n.x << n.y << n.z << " steps " << iSteps);
        const GridTransform m = WeldTool::placementTransform(p, pickCell, n, aimedCell, iSteps);
        ASSERT_TRUE(m.isValid());
        EXPECT_EQ(m.applyToCell(pickCell), aimedCell);
        EXPECT_EQ(m.rotate(p), Vec3i(-n));
        EXPECT_EQ(WeldTool::placementTransform(p, pickCell, n, aimedCell, iSteps + 4), m);
      }
    }
  // Opposite normals keep the creation's turn; equal normals turn it half round.
  const GridTransform same =
      WeldTool::placementTransform(Vec3i(0, 0, -1), pickCell, Vec3i(0, 0, 1), aimedCell, 0);
  EXPECT_EQ(same.xAxis, Vec3i(1, 0, 0));
  EXPECT_EQ(same.yAxis, Vec3i(0, 1, 0));
  const GridTransform half =
      WeldTool::placementTransform(Vec3i(0, 0, 1), pickCell, Vec3i(0, 0, 1), aimedCell, 0);
  EXPECT_EQ(half.xAxis, Vec3i(-1, 0, 0)) << "about +y";
  EXPECT_EQ(half.yAxis, Vec3i(0, 1, 0));
}

TEST(WeldPlacement, FaceBitsAndTheListHash) {
  const uint8_t expected[] = {8, 1, 16, 2, 32, 4};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(WeldTool::faceBit(kAxes[i]), expected[i]);
  EXPECT_EQ(WeldTool::faceBit(Vec3i(0, 0, 0)), 0);
  EXPECT_EQ(WeldTool::listHash({}), 0u);
  const uint32_t uHash = WeldTool::listHash({{5, 2, 0}});
  EXPECT_NE(uHash, WeldTool::listHash({{5, 2, 1}})) << "the kind counts";
  EXPECT_NE(uHash, WeldTool::listHash({{5, 3, 0}})) << "the revision counts";
}

class WeldToolTest : public ::testing::Test {
protected:
  std::shared_ptr<RigidBody> body(uint32_t uId, bool bStatic, int32_t iLift = -1,
                                  const Vec3& origin = Vec3(0.0f)) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, bStatic);
    pBody->setWorldId(1);
    pBody->setGridOrigin(origin);
    pBody->m_iLiftId = iLift;
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
    return pBody;
  }
  std::shared_ptr<ChildShape> shape(const std::shared_ptr<RigidBody>& pBody, uint32_t uId,
                                    const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1),
                                    const Uuid& uuid = Uuid()) {
    auto pShape =
        std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, pBody);
    return pShape;
  }
  // The look ray on a face of a body's shape: the hit point in the middle of the face of cell c.
  static RaycastResult aim(const RigidBody& body, uint32_t uChild, const Vec3i& cell, const Vec3i& normal) {
    RaycastResult look;
    look.valid = 1;
    look.type = PhysicsProxyType::Body;
    look.objectId = uint32_t(body.getBodyId());
    look.childIndex = uChild;
    look.normalLocal = btVector3(float(normal.x), float(normal.y), float(normal.z));
    const Vec3 centre = (Vec3(cell) + Vec3(0.5f) + Vec3(normal) * 0.5f) * 0.25f;
    look.pointLocal = btVector3(centre.x, centre.y, centre.z);
    return look;
  }

  ShapeManager m_shapes;
  CreationManager m_creations;
  Client2ServerEvents m_requests;
  WeldTool m_tool;
};

// A face pick grabs a free creation: not one with a static body or a body on a lift, nor one with
// a shape that forbids building, nor through a face the shape cannot touch through; the pick's
// cell is the shape's own under the aimed face.
TEST_F(WeldToolTest, AFacePickGrabsOnlyAFreeCreation) {
  const Uuid kForbidding = Uuid::fromString("c0000000-0000-4000-8000-0000000000c1");
  const Uuid kSlant = Uuid::fromString("c0000000-0000-4000-8000-0000000000c2");
  ShapeDefinition& forbidding = m_shapes.m_shapeMap[kForbidding];
  forbidding.m_uuid = kForbidding;
  forbidding.m_uRestrictionMask = forbidding.m_uRestrictions = 0x02;
  ShapeDefinition& slant = m_shapes.m_shapeMap[kSlant];
  slant.m_uuid = kSlant;
  slant.m_uFlags = ShapeFlag::Slant;
  // The game enforces restrictions.
  const CreationRuleHooks before = getCreationRuleHooks();
  CreationRuleHooks hooks = before;
  hooks.fnRestrictionsEnabled = [] { return true; };
  setCreationRuleHooks(hooks);
  struct Row {
    const char* szName;
    bool bStatic;
    int32_t iLift;
    Uuid uuid;
    Vec3i normal;
    bool bPicked;
  };
  const Row rows[] = {
      {"a dynamic body's top", false, -1, Uuid(), Vec3i(0, 0, 1), true},
      {"a static body", true, -1, Uuid(), Vec3i(0, 0, 1), false},
      {"a body on a lift", true, 7, Uuid(), Vec3i(0, 0, 1), false},
      {"a shape that forbids building", false, -1, kForbidding, Vec3i(0, 0, 1), false},
      {"a slant's closed face", false, -1, kSlant, Vec3i(0, 1, 0), false},
      {"a slant's open face", false, -1, kSlant, Vec3i(-1, 0, 0), true},
  };
  uint32_t uId = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::shared_ptr<RigidBody> pBody = body(uId++, row.bStatic, row.iLift);
    std::shared_ptr<ChildShape> pShape = shape(pBody, uId++, Vec3i(0, 0, 0), Vec3i(2, 1, 1), row.uuid);
    m_tool.reset(false);
    const Vec3i aimed = Vec3i(1, 0, 0) + row.normal; // the cell before the face of the shape's second cell
    EXPECT_EQ(m_tool.evaluatePick(*pShape, nullptr, aimed, row.normal), row.bPicked);
    if (!row.bPicked) continue;
    EXPECT_EQ(m_tool.getPick().iShapeId, int32_t(pShape->getId()));
    EXPECT_EQ(m_tool.getPick().cell, Vec3i(row.normal.x < 0 ? 0 : 1, 0, 0));
    EXPECT_EQ(m_tool.getPick().normal, row.normal);
    ASSERT_EQ(m_tool.getPick().vecBodies.size(), 1u);
    EXPECT_EQ(m_tool.getPick().vecBodies[0].uId, uint32_t(pBody->getBodyId()));
  }
  setCreationRuleHooks(before);
}

// Two lift bodies attach when some shapes of theirs touch face to face and none overlap; the
// sparks run around each contact face.
TEST_F(WeldToolTest, TwoLiftBodiesAttachOnlyTouchingFaceToFace) {
  LogCapture log(LogCapture::Asserts::Apart);
  struct Row {
    const char* szName;
    std::vector<Vec3i> vecSecond; // the second body's one-cell shapes
    bool bAttach;
    size_t uPoints;
  };
  const Row rows[] = {
      {"one face", {Vec3i(1, 0, 0)}, true, 4},
      {"two faces", {Vec3i(1, 0, 0), Vec3i(0, 1, 0)}, true, 8},
      {"along an edge only", {Vec3i(1, 1, 0)}, false, 0},
      {"a face and an overlap", {Vec3i(1, 0, 0), Vec3i(0, 0, 0)}, false, 0},
      {"apart", {Vec3i(3, 0, 0)}, false, 0},
  };
  uint32_t uId = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::shared_ptr<RigidBody> pFirst = body(uId++, true, 9);
    shape(pFirst, uId++, Vec3i(0, 0, 0));
    std::shared_ptr<RigidBody> pSecond = body(uId++, true, 9);
    for (const Vec3i& cell : row.vecSecond)
      shape(pSecond, uId++, cell);
    EXPECT_EQ(m_tool.canAttachBodies(*pFirst, *pSecond), row.bAttach);
    EXPECT_EQ(m_tool.getWeldPoints().size(), row.uPoints);
  }
}

// The frame's state machine through the look target and the two buttons.
TEST_F(WeldToolTest, TheCasesStartEndAndCancelByTheButtonsAndQueueTheHostsRequests) {
  LogCapture log(LogCapture::Asserts::Apart);
  const RaycastResult nothing;
  std::shared_ptr<RigidBody> pFree = body(301, false, -1, Vec3(0.0f, 0.0f, 2.0f));
  std::shared_ptr<ChildShape> pFreeShape = shape(pFree, 302, Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pStanding = body(303, true, -1, Vec3(3.0f, 0.0f, 0.0f));
  std::shared_ptr<ChildShape> pStandingShape = shape(pStanding, 304, Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pLiftA = body(305, true, 9, Vec3(-3.0f, 0.0f, 0.0f));
  shape(pLiftA, 306, Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pLiftB = body(307, true, 9, Vec3(-3.0f, 0.0f, 0.0f));
  shape(pLiftB, 308, Vec3i(1, 0, 0));
  const RaycastResult onFree = aim(*pFree, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  const RaycastResult onStanding = aim(*pStanding, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  const RaycastResult onLiftA = aim(*pLiftA, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  const RaycastResult onLiftB = aim(*pLiftB, 0, Vec3i(1, 0, 0), Vec3i(0, 0, 1));
  const auto& attaches = m_requests.getQueued<ID_R_ATTACH_BODIES_CLIENT2SERVER>();
  const auto& welds = m_requests.getQueued<ID_R_CREATE_JOINT_CLIENT2SERVER>();

  // Idle: the free creation is picked; a cancel there takes the removal only while a case runs.
  WeldTool::EquippedUpdate result = m_tool.step(0, 0, onFree, 0.02f);
  EXPECT_TRUE(result.bTookOver);
  EXPECT_EQ(m_tool.getPick().iShapeId, 302);
  EXPECT_EQ(m_tool.getShown().vecBodies, (std::vector<WeldTool::BodyEntry>{{301, pFree->getRevision(), 0}}));
  result = m_tool.step(1, 0, onFree, 0.02f);
  EXPECT_TRUE(result.bTookOver);
  EXPECT_FALSE(result.bSuppressDestruction);
  EXPECT_FALSE(m_tool.onToggle(false) && m_tool.getRotationSteps() != 0) << "no turns outside a move";

  // A press with the ray on nothing starts the move with the last frame's pick.
  m_tool.step(0, 0, onFree, 0.02f);
  result = m_tool.step(0, 1, nothing, 0.02f);
  EXPECT_EQ(m_tool.getState(), WeldTool::kMoving);
  EXPECT_TRUE(result.bSuppressDestruction);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(m_tool.onToggle(false));
  EXPECT_EQ(m_tool.getRotationSteps(), 0) << "four turns go round";
  m_tool.onToggle(true);
  EXPECT_EQ(m_tool.getRotationSteps(), 3);
  m_tool.onToggle(false);
  // Aimed at the creation itself: no valid place, a release does nothing.
  m_tool.step(0, 3, onFree, 0.02f);
  EXPECT_FALSE(m_tool.getShown().bPlacementValid);
  EXPECT_EQ(m_tool.getState(), WeldTool::kMoving);
  EXPECT_TRUE(welds.empty());
  // Cancelled while moving.
  result = m_tool.step(2, 0, onFree, 0.02f);
  EXPECT_TRUE(result.bSuppressDestruction);
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);

  // Moved onto the standing block's top and let go there: the host is asked to weld it.
  m_tool.step(0, 0, onFree, 0.02f);
  m_tool.step(0, 1, onFree, 0.02f);
  ASSERT_EQ(m_tool.getState(), WeldTool::kMoving);
  m_tool.step(0, 2, onStanding, 0.02f);
  EXPECT_TRUE(m_tool.getShown().bPlacementValid);
  m_tool.step(0, 3, onStanding, 0.02f);
  ASSERT_EQ(welds.size(), 1u);
  EXPECT_EQ(welds[0].uFirstShapeId, 304u);
  EXPECT_EQ(welds[0].uSecondShapeId, 302u);
  // The free block's top cell goes on the cell above the standing one, upside down.
  EXPECT_EQ(welds[0].placement.grid.applyToCell(Vec3i(0, 0, 0)), Vec3i(0, 0, 1));
  EXPECT_EQ(welds[0].placement.grid.rotate(Vec3i(0, 0, 1)), Vec3i(0, 0, -1));
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);
  EXPECT_TRUE(m_tool.getWeldPoints().empty()) << "the sparks spent them";

  // A press on a standing body off a lift starts nothing.
  m_tool.step(0, 0, onStanding, 0.02f);
  m_tool.step(0, 1, onStanding, 0.02f);
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);

  // On a lift body: attaching. Let go over the same body, nothing; over the touching one, asked.
  m_tool.step(0, 1, onLiftA, 0.02f);
  ASSERT_EQ(m_tool.getState(), WeldTool::kAttaching);
  EXPECT_EQ(m_tool.getFirstBodyId(), 305);
  m_tool.step(0, 3, onLiftA, 0.02f);
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);
  EXPECT_TRUE(attaches.empty());
  m_tool.step(0, 1, onLiftA, 0.02f);
  m_tool.step(0, 2, onLiftB, 0.02f);
  m_tool.step(0, 3, onLiftB, 0.02f);
  ASSERT_EQ(attaches.size(), 1u);
  EXPECT_EQ(attaches[0].uReceivingId, 305u);
  EXPECT_EQ(attaches[0].uAbsorbedId, 307u);
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);
}

// A face with a joint before it shows nothing, but a release over it still ends the attach the
// press began: the tool does not stay attaching with the button up.
TEST_F(WeldToolTest, AnAttachLetGoOverAFaceWithAJointEnds) {
  LogCapture log(LogCapture::Asserts::Apart);
  std::shared_ptr<RigidBody> pLiftA = body(305, true, 9, Vec3(-3.0f, 0.0f, 0.0f));
  shape(pLiftA, 306, Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pLiftB = body(307, true, 9, Vec3(-3.0f, 0.0f, 0.0f));
  std::shared_ptr<ChildShape> pJointed = shape(pLiftB, 308, Vec3i(1, 0, 0));
  pJointed->addJoint(999, Vec3i(1, 0, 1)); // on the cell above its top face
  const RaycastResult onLiftA = aim(*pLiftA, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  const RaycastResult onJointed = aim(*pLiftB, 0, Vec3i(1, 0, 0), Vec3i(0, 0, 1));
  m_tool.step(0, 1, onLiftA, 0.02f);
  ASSERT_EQ(m_tool.getState(), WeldTool::kAttaching);
  m_tool.step(0, 2, onJointed, 0.02f);
  EXPECT_TRUE(m_tool.getShown().vecBodies.empty()) << "the occupied face shows nothing";
  EXPECT_EQ(m_tool.getState(), WeldTool::kAttaching);
  m_tool.step(0, 3, onJointed, 0.02f);
  EXPECT_EQ(m_tool.getState(), WeldTool::kIdle);
  EXPECT_TRUE(m_requests.getQueued<ID_R_ATTACH_BODIES_CLIENT2SERVER>().empty());
}

} // namespace

namespace {

// The marker's turn takes the -Z face of cell 0 onto the face of each axis, about the cell's
// middle (which stays where it is).
TEST(WeldPlacement, TheMarkerTurnTakesTheLowFaceOfCellZeroOntoEachFace) {
  const Vec3 middle(0.125f);
  for (const Vec3i& a : kAxes) {
    SCOPED_TRACE(testing::Message() << a.x << a.y << a.z);
    const Mat4 m = WeldTool::cellRotationFromAxis(a);
    const Vec3 faceMiddle = Vec3(m * Vec4(0.125f, 0.125f, 0.0f, 1.0f));
    const Vec3 expected = middle + Vec3(a) * 0.125f;
    EXPECT_NEAR(glm::length(faceMiddle - expected), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(Vec3(m * Vec4(middle, 1.0f)) - middle), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(Vec3(m * Vec4(0.0f, 0.0f, -1.0f, 0.0f)) - Vec3(a)), 0.0f, 1e-5f);
  }
}

// Each frame the tool hands the build visualisation what it shows: the picked creation
// highlighted in its place with the marker on the aimed face, or, while moving it, its ghost at
// the placement (in the ghost's transform slot) valid or not; a frame without the tool shows none.
TEST_F(WeldToolTest, WhatTheToolShowsReachesTheBuildVisualisationEachFrame) {
  LogCapture log(LogCapture::Asserts::Apart);
  TransformManager transforms;
  Visualization visualization;
  visualization.setWorld(1);
  CreationVisualization& creation = visualization.getCreationVisualization();
  std::shared_ptr<RigidBody> pFree = body(401, false, -1, Vec3(0.0f, 0.0f, 2.0f));
  shape(pFree, 402, Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pStanding = body(403, true, -1, Vec3(3.0f, 0.0f, 0.0f));
  shape(pStanding, 404, Vec3i(0, 0, 0));
  const RaycastResult onFree = aim(*pFree, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  const RaycastResult onStanding = aim(*pStanding, 0, Vec3i(0, 0, 0), Vec3i(0, 0, 1));
  auto near = [](const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; };

  // Idle over the free block: it is highlighted where it stands, the marker on its top.
  m_tool.step(0, 0, onFree, 0.02f);
  EXPECT_TRUE(visualization.isCreationVisible());
  ASSERT_EQ(creation.getBodies().size(), 1u);
  EXPECT_EQ(creation.getBodies()[0].iBodyId, 401);
  EXPECT_EQ(creation.getBodies()[0].uStyle, 0);
  EXPECT_EQ(creation.getBodyListHash(), m_tool.getShown().uListHash);
  EXPECT_EQ(creation.getMode(), CreationVisualization::kOwnTransforms);
  visualization.update(0.02);
  EXPECT_TRUE(visualization.isMarkerShown());
  EXPECT_TRUE(near(visualization.getMarkerRotation() * Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, 1.0f)));
  const Vec3 markerMiddle =
      visualization.getMarkerPosition() + visualization.getMarkerRotation() * Vec3(0.125f, 0.125f, 0.0f);
  EXPECT_TRUE(near(markerMiddle, Vec3(0.125f, 0.125f, 2.25f))) << "the middle of the block's top";
  EXPECT_EQ(creation.getShownBodies(), std::vector<int32_t>{401});
  EXPECT_TRUE(creation.isDrawn());

  // A frame in which nothing asks for them shows neither.
  visualization.update(0.02);
  EXPECT_FALSE(visualization.isMarkerShown());
  EXPECT_FALSE(creation.isDrawn());

  // Moving it onto the standing block's top: the ghost is drawn in its slot, at the placement.
  m_tool.step(0, 1, onFree, 0.02f);
  ASSERT_EQ(m_tool.getState(), WeldTool::kMoving);
  m_tool.step(0, 2, onStanding, 0.02f);
  ASSERT_TRUE(m_tool.getShown().bPlacementValid);
  EXPECT_EQ(creation.getMode(), WeldTool::kGhostTransformSlot);
  EXPECT_EQ(creation.getBodies()[0].uStyle, 2);
  const Mat4 ghost = transforms.getMatrix(uint32_t(WeldTool::kGhostTransformSlot));
  EXPECT_TRUE(near(Vec3(ghost * Vec4(0.125f, 0.125f, 0.125f, 1.0f)), Vec3(3.125f, 0.125f, 0.375f)))
      << "the free block's cell on the cell above the standing one";
  visualization.update(0.02);
  EXPECT_TRUE(visualization.isMarkerShown());
  EXPECT_EQ(creation.getShownStyles(), std::vector<uint8_t>{2});
  EXPECT_EQ(creation.getQueueMask(), CreationVisualization::kInvalidQueueMask);

  // Over the creation itself the place is not valid: the ghost turns to the invalid style, and the
  // marker goes.
  m_tool.step(0, 2, onFree, 0.02f);
  EXPECT_FALSE(m_tool.getShown().bPlacementValid);
  visualization.update(0.02);
  EXPECT_FALSE(visualization.isMarkerShown());
  EXPECT_EQ(creation.getShownStyles(), std::vector<uint8_t>{3});
}

// Two pipe parts welded face to face meet opening to opening: the picked pipe moves across the aimed
// face onto the target's opening there (never along the face's normal); without two pipes, or
// without openings facing each other, it lands on the aimed cell.
TEST_F(WeldToolTest, TwoPipesWeldedFaceToFaceMeetOpeningToOpening) {
  const Uuid kLongPipe = Uuid::fromString("c0000000-0000-4000-8000-0000000000d1");
  const Uuid kHighPipe = Uuid::fromString("c0000000-0000-4000-8000-0000000000d2");
  const Uuid kDownPipe = Uuid::fromString("c0000000-0000-4000-8000-0000000000d3");
  const Uuid kStraight = Uuid::fromString("c0000000-0000-4000-8000-0000000000d4");
  const Uuid kSidePipe = Uuid::fromString("c0000000-0000-4000-8000-0000000000d5");
  const Uuid kPlain = Uuid::fromString("c0000000-0000-4000-8000-0000000000d6");
  auto define = [this](const Uuid& uuid, uint32_t uFlags, std::vector<PipeOpening> vecOpenings) {
    ShapeDefinition& definition = m_shapes.m_shapeMap[uuid];
    definition.m_uuid = uuid;
    definition.m_uFlags = uFlags;
    definition.m_pipeOpenings = std::move(vecOpenings);
  };
  // Three cells along x, its one upward opening over the last cell (positions in cells from the
  // shape's middle).
  define(kLongPipe, ShapeFlag::Pipe, {{-1, Vec3(-1.5f, 0.0f, 0.0f)}, {3, Vec3(1.0f, 0.0f, 0.5f)}});
  // The same opening a cell higher than the face: the pipes still only touch.
  define(kHighPipe, ShapeFlag::Pipe, {{3, Vec3(1.0f, 0.0f, 1.5f)}});
  define(kDownPipe, ShapeFlag::Pipe, {{-3, Vec3(1.0f, 0.0f, -0.5f)}});
  define(kStraight, ShapeFlag::Pipe, {{-3, Vec3(0.0f, 0.0f, -0.5f)}, {3, Vec3(0.0f, 0.0f, 0.5f)}});
  define(kSidePipe, ShapeFlag::Pipe, {{1, Vec3(0.5f, 0.0f, 0.0f)}, {-1, Vec3(-0.5f, 0.0f, 0.0f)}});
  define(kPlain, 0, {{-3, Vec3(0.0f, 0.0f, -0.5f)}, {3, Vec3(0.0f, 0.0f, 0.5f)}});
  struct Row {
    const char* szName;
    Uuid target, picked;
    Vec3i aimedCell; // on the target's top face
    Vec3i landed;    // where the picked cell lands
  };
  const Row rows[] = {
      {"onto the first cell, shifted to the opening", kLongPipe, kStraight, Vec3i(0, 0, 1), Vec3i(2, 0, 1)},
      {"onto the opening's own cell", kLongPipe, kStraight, Vec3i(2, 0, 1), Vec3i(2, 0, 1)},
      {"never along the normal", kHighPipe, kStraight, Vec3i(0, 0, 1), Vec3i(2, 0, 1)},
      {"the target's opening faces away", kDownPipe, kStraight, Vec3i(0, 0, 1), Vec3i(0, 0, 1)},
      {"the picked pipe opens sideways only", kLongPipe, kSidePipe, Vec3i(0, 0, 1), Vec3i(0, 0, 1)},
      {"the picked part is no pipe", kLongPipe, kPlain, Vec3i(0, 0, 1), Vec3i(0, 0, 1)},
      {"the target is no pipe", kPlain, kStraight, Vec3i(0, 0, 1), Vec3i(0, 0, 1)},
  };
  uint32_t uId = 500;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const bool bLong = row.target != kPlain;
    std::shared_ptr<RigidBody> pTargetBody = body(uId++, true);
    std::shared_ptr<ChildShape> pTarget =
        shape(pTargetBody, uId++, Vec3i(0, 0, 0), bLong ? Vec3i(3, 1, 1) : Vec3i(1, 1, 1), row.target);
    std::shared_ptr<RigidBody> pPickedBody = body(uId++, false);
    std::shared_ptr<ChildShape> pPicked =
        shape(pPickedBody, uId++, Vec3i(10, 0, 0), Vec3i(1, 1, 1), row.picked);
    m_tool.reset(false);
    // Picked by its bottom face, aimed at the target's top.
    ASSERT_TRUE(m_tool.evaluatePick(*pPicked, nullptr, Vec3i(10, 0, -1), Vec3i(0, 0, -1)));
    const Vec3i aimed = bLong ? row.aimedCell : Vec3i(0, 0, 1);
    std::vector<uint32_t> vecJoints;
    GridTransform placed;
    m_tool.computePlacement(*pTarget, nullptr, aimed, Vec3i(0, 0, 1), vecJoints, placed);
    EXPECT_EQ(placed.applyToCell(Vec3i(10, 0, 0)), bLong ? row.landed : Vec3i(0, 0, 1));
    EXPECT_EQ(placed.rotate(Vec3i(0, 0, -1)), Vec3i(0, 0, -1)) << "the picked face looks down at the target";
  }
}

} // namespace

} // namespace weld_tool_test
