// Shapes and joint ends changing hands: a body's shapes moving to another body, a shape's joints
// going to the shape that swallows it, and joint ends re-linked or carried into another grid.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/math/GridTransform.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace shape_handover_tests {

namespace {

// Checks that ownership stays consistent when shapes, joints or whole bodies are exchanged. The
// fixture registers bodies, one-cell blocks and joints with one CreationManager, drawing their ids
// from m_ids. Its tests move shapes between bodies, hand joints from one shape to another and
// replace a body by one of another kind, then compare both sides: the manager's shape lists, the
// back pointers in shapes and joints, and the revisions. The JointEnds tests need no bodies and
// work on a lone joint with made-up shape ids.
class ShapeHandoverTest : public ::testing::Test {
public:
  // Makes only static or dynamic bodies, in world 1; the test of body copies checks that this
  // world is carried over.
  std::shared_ptr<RigidBody> addBody(bool bStatic) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uint32_t(m_ids.getNextId(0)), bStatic);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    return pBody;
  }
  std::shared_ptr<ChildShape> addBlock(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), position, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  // Hosts a joint on pHost, linked in both directions, with end B left free. The entry in the
  // shape's list records the host's own cell, which the swallowing test expects to find unchanged
  // on the new host.
  std::shared_ptr<Joint> addJoint(const std::shared_ptr<RigidBody>& pBody,
                                  const std::shared_ptr<ChildShape>& pHost) {
    auto pJoint = std::make_shared<RotationalJoint>(uint32_t(m_ids.getNextId(1)), Uuid(), 0u);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(pBody);
    pJoint->setChildShapeA(pHost->getId());
    pHost->addJoint(pJoint->getId(), pHost->getPosition());
    m_creations.addJoint(pJoint);
    return pJoint;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  NetObjManager m_netObjects; // the host's
  UniqueIdProvider m_ids;
  CreationManager m_creations;
};

TEST_F(ShapeHandoverTest, AllShapesMoveLastFirstWithTheirJointsAndTheCallbackBetween) {
  auto pFrom = addBody(false);
  auto pTo = addBody(true);
  // Already in the target, so arriving shapes must be appended behind it, from index 1 on.
  auto pKept = addBlock(pTo, Vec3i(9, 0, 0));
  auto pA = addBlock(pFrom, Vec3i(0, 0, 0));
  auto pB = addBlock(pFrom, Vec3i(1, 0, 0));
  // A and B touch at x 0 and 1; C stands apart at x 5 and so has no neighbour before or after the
  // move.
  auto pC = addBlock(pFrom, Vec3i(5, 0, 0));
  auto pJoint = addJoint(pFrom, pA);

  std::vector<uint32_t> vecSeen;
  pFrom->moveAllShapesToWith(pTo, [&](ChildShape& shape) {
    // Between leaving and entering the shape belongs to no body.
    EXPECT_FALSE(shape.getBody());
    EXPECT_EQ(shape.getChildIndex(), -1);
    vecSeen.push_back(shape.getId());
    // Only y changes, so the shapes keep their distances along x, and the neighbours worked out on
    // entering must reflect the new row.
    shape.setPosition(Vec3i(shape.getPosition().x, 4, 0));
  });

  // Taking the last shape first leaves the indices of those still waiting as they were. The target
  // therefore ends up as kept, C, B, A.
  EXPECT_EQ(vecSeen, (std::vector<uint32_t>{pC->getId(), pB->getId(), pA->getId()}));
  EXPECT_TRUE(m_creations.getBodyChildShapes(pFrom->getBodyId()).empty());
  const auto& vecTo = m_creations.getBodyChildShapes(pTo->getBodyId());
  EXPECT_EQ(vecTo, (std::vector<std::shared_ptr<ChildShape>>{pKept, pC, pB, pA}));
  for (size_t i = 0; i < vecTo.size(); ++i) {
    // A shape's child index has to equal its place in the body's list, since the neighbour lists
    // refer to shapes by that number.
    EXPECT_EQ(vecTo[i]->getChildIndex(), int32_t(i));
    EXPECT_EQ(vecTo[i]->getBody(), pTo);
  }
  EXPECT_EQ(pTo->m_compound.size(), 4);
  ASSERT_EQ(pTo->m_vecShapeNeighbours.size(), 4u);
  // What the callback did stays: A and B still touch each other at their new row.
  EXPECT_EQ(pA->getPosition(), Vec3i(0, 4, 0));
  // A is now at index 3 and B at index 2, so A's only neighbour reads as 2.
  EXPECT_EQ(pTo->m_vecShapeNeighbours[3], std::vector<int32_t>{2});
  // The joint was never touched directly: its body at end A follows the shape that hosts it.
  EXPECT_EQ(pJoint->getBodyA(), pTo);
  EXPECT_EQ(pFrom->m_compound.size(), 0);
}

TEST_F(ShapeHandoverTest, NothingMovesIntoTheBodyItselfOrAMissingBody) {
  auto pBody = addBody(false);
  auto pShape = addBlock(pBody, Vec3i(0, 0, 0));
  pBody->moveAllShapesTo(pBody);
  pBody->moveAllShapesTo(nullptr);
  // Both calls must do nothing: the shape is neither lost nor entered twice.
  ASSERT_EQ(m_creations.getBodyChildShapes(pBody->getBodyId()).size(), 1u);
  EXPECT_EQ(pShape->getBody(), pBody);
}

TEST_F(ShapeHandoverTest, ASwallowedShapesJointsGoToTheSwallowerAtTheirCells) {
  auto pBody = addBody(false);
  auto pBig = addBlock(pBody, Vec3i(0, 0, 0));
  auto pSmall = addBlock(pBody, Vec3i(1, 0, 0));
  auto pHosted = addJoint(pBody, pSmall);
  // A joint hosted elsewhere whose far end is the swallowed shape follows too.
  auto pOther = addBody(false);
  auto pElsewhere = addBlock(pOther, Vec3i(0, 0, 0));
  auto pEnding = addJoint(pOther, pElsewhere);
  // The far end is linked by hand on both sides, at cell (1, 0, 1), because the helper sets up end
  // A only.
  pEnding->setChildShapeB(pSmall->getId());
  pSmall->addJoint(pEnding->getId(), Vec3i(1, 0, 1));
  const int32_t iRevision = pHosted->getRevision();

  // A shape stores joint ids, not joints, so the caller supplies the lookup through which each
  // joint's end is re-linked.
  pSmall->transferJointsTo(*pBig, [&](uint32_t uId) { return m_creations.getJoint(uId); });

  EXPECT_TRUE(pSmall->getJoints().empty());
  ASSERT_EQ(pBig->getJoints().size(), 2u);
  // The entries keep their order and their cells; only the shape that lists them changes.
  EXPECT_EQ(pBig->getJoints()[0].uJointId, pHosted->getId());
  EXPECT_EQ(pBig->getJoints()[0].position, Vec3i(1, 0, 0));
  EXPECT_EQ(pBig->getJoints()[1].position, Vec3i(1, 0, 1));
  EXPECT_EQ(pHosted->m_uShapeAId, pBig->getId());
  // Only the end that named the swallowed shape moves; the end hosted in the other body keeps its
  // shape.
  EXPECT_EQ(pEnding->m_uShapeAId, pElsewhere->getId());
  EXPECT_EQ(pEnding->m_uShapeBId, pBig->getId());
  EXPECT_GT(pHosted->getRevision(), iRevision);
}

// One row gives both ends before, the replacement asked for, the ends wanted afterwards and
// whether the joint counts as changed.
struct ReplaceCase {
  const char* szName;
  uint32_t uA, uB;     // the ends before
  uint32_t uOld, uNew; // the replacement
  uint32_t uWantA, uWantB;
  bool bChanged;
};

TEST(JointEnds, ReplaceChildShapeRelinksOnlyTheEndsThatNamedTheOldShape) {
  NetObjManager netObjects;
  const ReplaceCase cases[] = {
      {"EndA", 5, 6, 5, 9, 9, 6, true},
      {"EndB", 5, 6, 6, 9, 5, 9, true},
      {"BothEnds", 5, 5, 5, 9, 9, 9, true},
      {"NeitherEnd", 5, 6, 7, 9, 5, 6, false},
      // A free end (0) is no shape to replace.
      {"FreeEndStaysFree", 5, 0, 0, 9, 5, 0, false},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.szName);
    RotationalJoint joint(1, Uuid(), 0u);
    joint.setChildShapeA(c.uA);
    joint.setChildShapeB(c.uB);
    // Read after the two setters, so that a rise can come only from the replacement. The row where
    // neither end matches must leave the revision alone.
    const int32_t iRevision = joint.getRevision();
    joint.replaceChildShape(c.uOld, c.uNew);
    EXPECT_EQ(joint.m_uShapeAId, c.uWantA);
    EXPECT_EQ(joint.m_uShapeBId, c.uWantB);
    EXPECT_EQ(joint.getRevision() > iRevision, c.bChanged);
  }
}

// The position and both axes of a joint end, before and after the transform.
struct EndCase {
  const char* szName;
  GridTransform transform;
  Vec3i pos, zAxis, xAxis;
  Vec3i wantPos, wantZ, wantX;
};

TEST(JointEnds, TransformingAnEndKeepsItsCellsLowestCorner) {
  // The first argument of fromAxisRotation counts quarter turns: 1 is a quarter and 2 a half. The
  // plain shift takes (1, 2, 3) to (1 + 3, 2 - 2, 3 + 1) = (4, 0, 4).
  GridTransform shifted;
  shifted.position = Vec3i(3, -2, 1);
  GridTransform turnedAndShifted = GridTransform::fromAxisRotation(1, Vec3i(1, 0, 0));
  turnedAndShifted.position = Vec3i(0, 0, 4);
  // A position names the lowest corner of a whole cell, so turning the corner point alone is not
  // enough. In the last row, cell (0, 1, 0) spans y 1 to 2 and z 0 to 1. The turn makes that z 1
  // to 2 and y -1 to 0, with the lowest corner at (0, -1, 1), and the shift of 4 lifts it to (0,
  // -1, 5).
  const EndCase cases[] = {
      {"Identity", GridTransform(), Vec3i(1, 2, 3), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 2, 3),
       Vec3i(0, 0, 1), Vec3i(1, 0, 0)},
      {"Shift", shifted, Vec3i(1, 2, 3), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(4, 0, 4), Vec3i(0, 0, 1),
       Vec3i(1, 0, 0)},
      // Half a turn about z: the cell at the origin ends up at (-1, -1, 0).
      {"HalfTurnAboutZ", GridTransform::fromAxisRotation(2, Vec3i(0, 0, 1)), Vec3i(0, 0, 0), Vec3i(1, 0, 0),
       Vec3i(0, 1, 0), Vec3i(-1, -1, 0), Vec3i(-1, 0, 0), Vec3i(0, -1, 0)},
      // A quarter turn about x takes y onto z and z onto -y: the cell (0, 1, 0) lands at (0, -1, 5).
      {"QuarterTurnAboutXShifted", turnedAndShifted, Vec3i(0, 1, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
       Vec3i(0, -1, 5), Vec3i(0, -1, 0), Vec3i(1, 0, 0)},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.szName);
    RotationalJoint joint(1, Uuid(), 0u);
    // Both ends start out alike, so one set of expected values serves for both.
    joint.m_posA = joint.m_posB = c.pos;
    joint.m_zAxisA = joint.m_zAxisB = c.zAxis;
    joint.m_xAxisA = joint.m_xAxisB = c.xAxis;
    joint.transformEndA(c.transform);
    EXPECT_EQ(joint.m_posA, c.wantPos);
    EXPECT_EQ(joint.m_zAxisA, c.wantZ);
    EXPECT_EQ(joint.m_xAxisA, c.wantX);
    // End B is left alone until it is transformed itself.
    EXPECT_EQ(joint.m_posB, c.pos);
    joint.transformEndB(c.transform);
    EXPECT_EQ(joint.m_posB, c.wantPos);
    EXPECT_EQ(joint.m_zAxisB, c.wantZ);
    EXPECT_EQ(joint.m_xAxisB, c.wantX);
  }
}

// A body replaced by one of another kind: only from the kinds each copy is made from, the new body
// takes every shape and the restriction bits but convert-to-dynamic; the old body is left empty.
TEST_F(ShapeHandoverTest, ABodyReplacedByAnotherKindHandsOverItsShapesAndLowRestrictionBits) {
  // A quarter turn about z and an origin unlike the old body's, so a copy that kept the old
  // placement would show. The static and ghost copies take it; the dynamic copy has no such
  // parameter.
  const btTransform given(btQuaternion(btVector3(0, 0, 1), 1.5707964f), btVector3(4, 5, 6));
  enum class Copy { Dynamic, Static, Ghost };
  struct Case {
    const char* szName;
    Copy eCopy;
    bool bStaticSource;
    bool bGhostSource;
    bool bWithShapes;
    bool bMade;
  } cases[] = {
      {"dynamic from static", Copy::Dynamic, true, false, true, true},
      {"dynamic from dynamic", Copy::Dynamic, false, false, true, false},
      {"dynamic from an empty static", Copy::Dynamic, true, false, false, false},
      {"static from dynamic", Copy::Static, false, false, true, true},
      {"static from ghost", Copy::Static, false, true, true, true},
      {"static from static", Copy::Static, true, false, true, false},
      {"ghost from static", Copy::Ghost, true, false, true, true},
      {"ghost from dynamic", Copy::Ghost, false, false, true, true},
      {"ghost from ghost", Copy::Ghost, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<RigidBody> pOld;
    if (c.bGhostSource) {
      // The addBody helper cannot make a ghost, so this one gets its world and placement through
      // the constructor and is registered here.
      pOld = NetObj::allocate<GhostBody>(__FILE__, __LINE__, uint32_t(m_ids.getNextId(0)), uint16_t(1),
                                         Vec3(1.0f, 2.0f, 3.0f), Quat(-0.5f, 0.5f, 0.5f, 0.5f));
      m_creations.addBody(pOld, nullptr);
    } else {
      pOld = addBody(c.bStaticSource);
      pOld->setPlacement(Vec3(1.0f, 2.0f, 3.0f), Quat(-0.5f, 0.5f, 0.5f, 0.5f));
    }
    // 0xC5 is 1100 0101 in binary. The copy is expected to hold 0x45, 0100 0101: only the top bit,
    // convert-to-dynamic, is dropped.
    pOld->m_uRestrictions = 0xC5;
    std::vector<std::shared_ptr<ChildShape>> vecShapes;
    if (c.bWithShapes) vecShapes = {addBlock(pOld, Vec3i(0, 0, 0)), addBlock(pOld, Vec3i(4, 0, 0))};
    // Counted before the copy, so that a refused one can be shown to have left no new body behind.
    const size_t uBodies = m_creations.getBodyIds().size();

    std::shared_ptr<RigidBody> pNew;
    uint8_t uExpectedKind = 0;
    switch (c.eCopy) {
    case Copy::Dynamic:
      pNew = m_creations.makeDynamicCopy(pOld);
      uExpectedKind = 2;
      break;
    case Copy::Static:
      pNew = m_creations.makeStaticCopy(pOld, given);
      uExpectedKind = 1;
      break;
    case Copy::Ghost:
      pNew = m_creations.makeGhostCopy(pOld, given);
      uExpectedKind = 19;
      break;
    }
    // A refusal returns null and changes nothing: the number of bodies is the same and the old
    // body still has its shapes in order.
    if (!c.bMade) {
      EXPECT_EQ(pNew, nullptr);
      EXPECT_EQ(m_creations.getBodyIds().size(), uBodies);
      EXPECT_EQ(m_creations.getBodyChildShapes(pOld->getBodyId()), vecShapes);
      continue;
    }
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->getSubType(), uExpectedKind);
    EXPECT_EQ(m_creations.getBody(pNew->getBodyId()), pNew);
    EXPECT_EQ(pNew->m_uRestrictions, 0x45);
    EXPECT_EQ(pNew->getWorldId(), 1);
    if (c.eCopy == Copy::Dynamic) {
      // At the old placement, its very rotation.
      EXPECT_EQ(pNew->getGridOrigin(), Vec3(1.0f, 2.0f, 3.0f));
      // Compared exactly. A quaternion and its negation describe the same rotation, so a detour
      // through a matrix could return the opposite signs and fail here.
      EXPECT_EQ(pNew->getGridRotation(), Quat(-0.5f, 0.5f, 0.5f, 0.5f));
    } else {
      EXPECT_EQ(pNew->getGridOrigin(), Vec3(4.0f, 5.0f, 6.0f));
      // The given angle is a rounded quarter turn, so the rotation is judged by its effect: the x
      // axis must land on the y axis within a small tolerance.
      EXPECT_NEAR(
          (pNew->getPlacementTransform().getBasis() * btVector3(1, 0, 0) - btVector3(0, 1, 0)).length(), 0.0,
          1e-6);
    }
    EXPECT_TRUE(m_creations.getBodyChildShapes(pOld->getBodyId()).empty());
    const auto& vecMoved = m_creations.getBodyChildShapes(pNew->getBodyId());
    EXPECT_EQ(vecMoved.size(), vecShapes.size());
    for (const auto& pShape : vecShapes)
      EXPECT_EQ(pShape->getBody(), pNew);
  }
  // A body on its way out is not copied.
  auto pGoing = addBody(true);
  addBlock(pGoing, Vec3i(0, 0, 0));
  // A static body with a shape can be copied to both kinds, as the table shows, so the mark for
  // destruction is the sole reason for these refusals.
  pGoing->setWantsDestroy();
  EXPECT_EQ(m_creations.makeDynamicCopy(pGoing), nullptr);
  EXPECT_EQ(m_creations.makeGhostCopy(pGoing, given), nullptr);
}

// A body rebuilt as the other kind keeps its creation and shapes, and every restriction but
// convert-to-dynamic, as every kind change does.
TEST_F(ShapeHandoverTest, AConvertedBodyKeepsItsRestrictionsButConvertToDynamic) {
  UniqueIdProvider* pPreviousIds = g_rigworkUniqueIdProvider;
  // The call to convertBody passes no id for the new body. With the global provider set to m_ids,
  // a number drawn from it cannot repeat one that addBody has already taken.
  g_rigworkUniqueIdProvider = &m_ids;
  for (const bool bToStatic : {true, false}) {
    SCOPED_TRACE(bToStatic ? "to static" : "to dynamic");
    // The source is of the opposite kind, so each round is a real conversion.
    auto pOld = addBody(!bToStatic);
    pOld->m_uRestrictions = 0xC5;
    pOld->m_iCreationId = 77;
    auto pShape = addBlock(pOld, Vec3i(0, 0, 0));
    std::shared_ptr<RigidBody> pNew =
        m_creations.convertBody(pOld, bToStatic, Vec3(1.0f, 2.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->isStaticBody(), bToStatic);
    EXPECT_EQ(pNew->m_uRestrictions, 0x45);
    // Unlike the copies above, this test also follows the creation id, which must reach the new
    // body unchanged.
    EXPECT_EQ(pNew->m_iCreationId, 77);
    EXPECT_EQ(pShape->getBody(), pNew);
  }
  g_rigworkUniqueIdProvider = pPreviousIds;
}

// The restriction byte marks the body changed only when it differs.
TEST_F(ShapeHandoverTest, SettingTheSameRestrictionByteIsNoChange) {
  auto pBody = addBody(true);
  const int32_t iRevision = pBody->getRevision();
  // Hands the body the value it already has; the revision must stand still, whereas the differing
  // byte below raises it by exactly one.
  pBody->setRestrictionFlags(pBody->m_uRestrictions);
  EXPECT_EQ(pBody->getRevision(), iRevision);
  pBody->setRestrictionFlags(0x10);
  EXPECT_EQ(pBody->m_uRestrictions, 0x10);
  EXPECT_EQ(pBody->getRevision(), iRevision + 1);
}

} // namespace

} // namespace shape_handover_tests
