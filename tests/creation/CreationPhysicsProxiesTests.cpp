// Physics proxies of the creation manager's bodies and joints built from its records: the body
// kinds, the collision shapes living as long as the proxy, refusals, and the tick giving a jointed
// creation its proxies, joint piece and constraint through the physics hooks.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/ShapeCollisionManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/CreationPhysicsProxies.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace creation_physics_proxies_tests {

namespace {

// Drives CreationPhysicsProxies against a real CreationManager without a physics world behind it.
// The fixture fills bodies with shapes and joints, and then a test either calls the build
// functions directly or installs them as creation physics hooks and lets tick() reach them.
// Results are read back from the Bullet objects inside the proxies, from the shape pool's count
// and from the captured log. The hooks and the id provider are globals, so the fixture sets them
// up before each test and puts them back after it.
const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
const Uuid kPart = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
const Uuid kBearing = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
const Uuid kUnknown = Uuid::fromString("c0000000-0000-4000-8000-0000000000ff");

// Members are destroyed in reverse order of declaration, so m_creations goes first, while the ids,
// the net object manager and the shape pools it was built on still exist. m_log is declared first
// and so outlives them all. Keep that order when adding a member.
class CreationProxyTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_rigworkUniqueIdProvider = &m_ids;
    // Saved before a test installs hooks of its own, so that TearDown can put back exactly this
    // set.
    m_savedPhysics = getCreationPhysicsHooks();
    ShapeDefinition& block = m_shapes.m_shapeMap[kBlock];
    block.m_uuid = kBlock;
    block.m_uFlags = ShapeFlag::Block;
    block.m_fDensity = 640.0f;
    ShapeDefinition& part = m_shapes.m_shapeMap[kPart];
    part.m_uuid = kPart;
    part.m_uFlags = ShapeFlag::BoxCollision;
    // Two cells along y, and this definition is what the mass follows: addShape passes a size of
    // 1x1x1 for this part by default, yet the expected masses count two cells.
    part.m_size = Vec3i(1, 2, 1);
    part.m_fDensity = 320.0f;
  }
  // The test hooks capture the fixture, and in one test also locals of the test body. Restoring
  // the saved set here, ahead of the member destructors, means that destroying m_creations cannot
  // call into them. The id provider pointer is cleared because m_ids is about to go.
  void TearDown() override {
    setCreationPhysicsHooks(m_savedPhysics);
    g_rigworkUniqueIdProvider = nullptr;
  }
  // The body enters the manager with no proxy (nullptr); a test gets one from a direct build or
  // from the next tick. Ids are drawn with 0 for bodies, 1 for joints and 2 for shapes throughout
  // the fixture.
  std::shared_ptr<RigidBody> addBody(bool bStatic, const Vec3& origin = Vec3(0.0f)) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_ids.getNextId(0)), bStatic);
    p->setWorldId(1);
    p->setGridOrigin(origin);
    m_creations.addBody(p, nullptr);
    return p;
  }
  // Registers the shape with the manager first and then merges it into the body. The shape can
  // name its body only after the merge, which addBearing relies on.
  std::shared_ptr<ChildShape> addShape(const std::shared_ptr<RigidBody>& pBody, const Uuid& uuid,
                                       const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1)) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), uuid, position, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), size, 0xFF0000FFu);
    NetObj::setSelf(p);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  // Both shapes must already be merged, since end A's body is read from pA. End B is given by its
  // shape id alone. The joint sits in the cell above pA, and each shape also records the joint's
  // id, so the link can be followed from either side.
  std::shared_ptr<Joint> addBearing(const std::shared_ptr<ChildShape>& pA,
                                    const std::shared_ptr<ChildShape>& pB) {
    auto p = std::make_shared<RotationalJoint>(uint32_t(m_ids.getNextId(1)), kBearing, 0u);
    NetObj::setSelf(p);
    p->setBodyA(pA->getBody());
    p->setChildShapeA(pA->getId());
    p->setChildShapeB(pB->getId());
    p->m_posA = pA->getPosition() + Vec3i(0, 0, 1);
    p->m_posB = pB->getPosition();
    p->m_zAxisA = p->m_zAxisB = Vec3i(0, 0, 1);
    p->m_xAxisA = p->m_xAxisB = Vec3i(1, 0, 0);
    pA->addJoint(p->getId(), p->m_posA);
    pB->addJoint(p->getId(), p->m_posB);
    m_creations.addJoint(p);
    return p;
  }
  // Starts from a default set of hooks and fills in just the two builders, for tests that need
  // proxies from tick() but do not watch constraints.
  void usePhysicsProxies() {
    CreationPhysicsHooks hooks;
    hooks.fnCreateBodyProxy = [this](RigidBody& body, uint8_t uFlags) {
      return CreationPhysicsProxies::buildBodyProxy(m_creations, body, uFlags);
    };
    hooks.fnCreateJointProxy = [this](Joint& joint) {
      return CreationPhysicsProxies::buildJointProxy(m_creations, joint);
    };
    setCreationPhysicsHooks(hooks);
  }
  size_t pooledBoxes() const { return g_rigworkShapeCollisionManager->getShapeCount(PooledShapeKind::Box); }

  // Asserts are collected apart, so the tests check at their end that none was raised.
  LogCapture m_log{LogCapture::Asserts::Apart};
  CreationPhysicsHooks m_savedPhysics;
  ShapeManager m_shapes; // and the collision shape pools
  NetObjManager m_netObjects;
  UniqueIdProvider m_ids;
  CreationManager m_creations;
};

// Builds proxies directly instead of through the hooks, so the test holds the only reference to
// each and decides when it dies. Expected mass of the dynamic case: three blocks of 640 / 64 = 10
// kg and a part of 320 * 2 / 64 = 10 kg give 40 kg; the static and kinematic ones report 0.
TEST_F(CreationProxyTest, TheBodyKindsGetTheirProxiesAndTheShapesLiveAsLongAsTheProxy) {
  struct Case {
    bool bStatic;
    uint8_t uFlags;
    bool bDynamic, bKinematic;
    float fMass;
  };
  // Three blocks of 1/64 m3 at 640 kg/m3 and a part of 2/64 m3 at 320 kg/m3.
  const Case cases[] = {
      {false, 1, true, false, 40.0f}, {true, 1, false, false, 0.0f}, {true, 3, false, true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "static " << c.bStatic << ", flags " << int(c.uFlags));
    auto pBody = addBody(c.bStatic, Vec3(1.0f, 2.0f, 3.0f));
    for (int i = 0; i < 3; ++i)
      addShape(pBody, kBlock, Vec3i(i, 0, 0));
    addShape(pBody, kPart, Vec3i(0, 1, 0));
    // The body's own compound holds the same pooled shapes; without it the proxy alone does.
    EXPECT_EQ(pBody->m_compound.size(), 4);
    // Must follow the size check above. If the body kept its own hold on the shapes, the pool
    // could not reach zero at the end of the case.
    pBody->m_compound.clear();
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        CreationPhysicsProxies::buildBodyProxy(m_creations, *pBody, c.uFlags);
    ASSERT_TRUE(pProxy);
    EXPECT_EQ(pProxy->getBodyId(), pBody->getBodyId());
    EXPECT_EQ(pProxy->isDynamic(), c.bDynamic);
    EXPECT_EQ(pProxy->isKinematic(), c.bKinematic);
    ASSERT_TRUE(pProxy->m_pDynamicsWorldRigidBody);
    EXPECT_NEAR(float(pProxy->m_pDynamicsWorldRigidBody->getMass()), c.fMass, 1e-3f);
    EXPECT_TRUE(pProxy->m_pTickRaycastCollisionObject && pProxy->m_pInterpolatedRaycastCollisionObject);
    const btCollisionShape* pCompound = pProxy->m_pTickRaycastCollisionObject->getCollisionShape();
    ASSERT_TRUE(pCompound && pCompound->isCompound());
    EXPECT_EQ(static_cast<const btCompoundShape*>(pCompound)->getNumChildShapes(), 4);
    EXPECT_GT(pooledBoxes(), 0u);
    // The physics world keeps a copy of the proxy; the shapes stay until the last copy goes.
    std::shared_ptr<BodyPhysicsProxy> pWorldCopy = pProxy;
    // Dropping one of two owners must change nothing, as the copy still needs the shapes.
    pProxy.reset();
    EXPECT_GT(pooledBoxes(), 0u);
    pWorldCopy.reset();
    EXPECT_EQ(pooledBoxes(), 0u);
    m_creations.removeAll();
  }
  EXPECT_TRUE(m_log.asserts().empty()) << testing::PrintToString(m_log.asserts());
}

// Each case breaks a single precondition of the build, and the refusal must be an empty result
// plus an error naming both the body and the cause.
TEST_F(CreationProxyTest, ABodyThatCannotBeSimulatedGetsNoProxyAndAReason) {
  struct Case {
    const char* szName;
    Uuid uuid;
    Vec3 origin;
    bool bShape;
    const char* szReason;
  };
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"no shapes", kBlock, Vec3(0.0f), false, "it has no child shapes"},
      {"unknown part", kUnknown, Vec3(0.0f), true, "has no collision shape"},
      {"placement not a number", kBlock, Vec3(0.0f, fNan, 0.0f), true, "its placement is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // An error left by the previous case must not count for this one.
    m_log.clear();
    auto pBody = addBody(false, c.origin);
    if (c.bShape) addShape(pBody, c.uuid, Vec3i(0, 0, 0));
    EXPECT_FALSE(CreationPhysicsProxies::buildBodyProxy(m_creations, *pBody, 1));
    bool bReported = false;
    // The body id and the reason have to stand in the same message; finding them in two separate
    // ones is not enough.
    for (const std::string& s : m_log.textsFlagged(UTILS::LogFlag::Error))
      bReported = bReported || (s.find(std::to_string(pBody->getBodyId())) != std::string::npos &&
                                s.find(c.szReason) != std::string::npos);
    EXPECT_TRUE(bReported) << c.szReason;
    m_creations.removeAll();
  }
  // The last case is refused although its block has a valid definition, so this also shows that a
  // refused build leaves no pooled box held.
  EXPECT_EQ(pooledBoxes(), 0u);
}

TEST_F(CreationProxyTest, TheTickGivesAJointedCreationItsProxiesPieceAndConstraint) {
  // The hooks capture these counters by reference. They count calls in place of a world that would
  // take the constraints.
  int iConstraintsAdded = 0, iConstraintsRemoved = 0;
  CreationPhysicsHooks hooks;
  hooks.fnCreateBodyProxy = [this](RigidBody& body, uint8_t uFlags) {
    return CreationPhysicsProxies::buildBodyProxy(m_creations, body, uFlags);
  };
  hooks.fnCreateJointProxy = [this](Joint& joint) {
    return CreationPhysicsProxies::buildJointProxy(m_creations, joint);
  };
  // Answers for a physics world that the test does not create.
  hooks.fnHasPhysics = [](uint16_t) { return true; };
  hooks.fnAddConstraint = [&](uint16_t, const std::shared_ptr<JointPhysicsProxy>&) { ++iConstraintsAdded; };
  hooks.fnRemoveConstraint = [&](uint16_t, const std::shared_ptr<JointPhysicsProxy>&) {
    ++iConstraintsRemoved;
  };
  setCreationPhysicsHooks(hooks);

  auto pBase = addBody(false);
  // Half a metre is two cells of 0.25 m: the axle fills cell 0, the bearing cell 1, and the hub
  // starts at cell 2, right on top of the bearing.
  auto pWheel = addBody(false, Vec3(0.0f, 0.0f, 0.5f));
  auto pAxle = addShape(pBase, kBlock, Vec3i(0, 0, 0));
  addShape(pBase, kBlock, Vec3i(1, 0, 0));
  auto pHub = addShape(pWheel, kPart, Vec3i(0, 0, 0));
  auto pBearing = addBearing(pAxle, pHub);
  m_creations.tick(1);

  std::shared_ptr<BodyPhysicsProxy> pBaseProxy = m_creations.getBodyProxy(pBase->getBodyId());
  std::shared_ptr<BodyPhysicsProxy> pWheelProxy = m_creations.getBodyProxy(pWheel->getBodyId());
  ASSERT_TRUE(pBaseProxy && pWheelProxy);
  // The two bodies share a creation only because the bearing links them.
  EXPECT_EQ(pBaseProxy->m_iCreationId, pWheelProxy->m_iCreationId);
  // The bearing's piece rides on the body hosting its end A only.
  ASSERT_TRUE(pBaseProxy->m_pBodyJointProxy);
  EXPECT_EQ(pBaseProxy->m_pBodyJointProxy->getJoint(0), pBearing);
  EXPECT_FALSE(pWheelProxy->m_pBodyJointProxy);
  std::shared_ptr<JointPhysicsProxy> pConstraint = m_creations.getJointProxy(pBearing->getId());
  ASSERT_TRUE(pConstraint && pConstraint->m_pConstraint);
  // Addresses are compared, so the constraint must act on the very bodies the proxies own, with
  // end A on the base.
  EXPECT_EQ(&pConstraint->m_pConstraint->getRigidBodyA(), pBaseProxy->m_pDynamicsWorldRigidBody);
  EXPECT_EQ(&pConstraint->m_pConstraint->getRigidBodyB(), pWheelProxy->m_pDynamicsWorldRigidBody);
  EXPECT_EQ(iConstraintsAdded, 1);

  // Another tick with nothing changed keeps what was built.
  m_creations.tick(1);
  // The test still holds the first proxy and constraint, so their addresses cannot be reused and
  // equal pointers mean nothing was rebuilt.
  EXPECT_EQ(m_creations.getBodyProxy(pBase->getBodyId()), pBaseProxy);
  EXPECT_EQ(m_creations.getJointProxy(pBearing->getId()), pConstraint);
  EXPECT_EQ(iConstraintsAdded, 1);
  EXPECT_EQ(iConstraintsRemoved, 0);

  // The simulation carried the wheel away; a block added to it rebuilds its proxy where it went,
  // at its speed, and the bearing's constraint is rebuilt onto the new simulated body.
  btRigidBody& moving = *pWheelProxy->m_pDynamicsWorldRigidBody;
  // The new transform is multiplied from the left, so the turn of 0.5 rad about Z and the shift by
  // (4, 5, 6) apply in world space, on top of where the wheel already is.
  moving.setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(4, 5, 6)) *
                           moving.getWorldTransform());
  moving.setLinearVelocity(btVector3(1, 2, 3));
  moving.setAngularVelocity(btVector3(0, 0, 4));
  // Taken before the tick, which replaces the proxy this pose is read from.
  const btTransform carried = pWheelProxy->getWorldMatrix();
  addShape(pWheel, kBlock, Vec3i(0, 0, 1));
  // Marks the body as edited, so that the next tick builds its proxy anew.
  pWheel->setChanged();
  m_creations.tick(1);
  std::shared_ptr<BodyPhysicsProxy> pRebuilt = m_creations.getBodyProxy(pWheel->getBodyId());
  ASSERT_TRUE(pRebuilt && pRebuilt != pWheelProxy);
  // The proxies' world matrices are compared and not the rigid bodies' own transforms, because the
  // added block shifts the mass centre.
  EXPECT_LT((pRebuilt->getWorldMatrix().getOrigin() - carried.getOrigin()).length(), 1e-4f);
  // angleShortestPath treats a quaternion and its negative as the same rotation, so a flipped sign
  // does not fail the check.
  EXPECT_NEAR(pRebuilt->getWorldMatrix().getRotation().angleShortestPath(carried.getRotation()), 0.0f, 1e-4f);
  EXPECT_EQ(pRebuilt->m_pDynamicsWorldRigidBody->getLinearVelocity(), btVector3(1, 2, 3));
  EXPECT_EQ(pRebuilt->m_pDynamicsWorldRigidBody->getAngularVelocity(), btVector3(0, 0, 4));
  std::shared_ptr<JointPhysicsProxy> pRelinked = m_creations.getJointProxy(pBearing->getId());
  ASSERT_TRUE(pRelinked && pRelinked->m_pConstraint);
  EXPECT_EQ(&pRelinked->m_pConstraint->getRigidBodyB(), pRebuilt->m_pDynamicsWorldRigidBody);
  // Totals since the start of the test: one constraint at the first tick and one for the rebuilt
  // wheel, against a single removal of the old one.
  EXPECT_EQ(iConstraintsAdded, 2);
  EXPECT_EQ(iConstraintsRemoved, 1);
  EXPECT_TRUE(m_log.asserts().empty()) << testing::PrintToString(m_log.asserts());
}

// A piston's piece spans its ends as the last tick placed the bodies; ends pushed through each
// other keep a thin piece; a dangling one keeps its length in cells.
TEST_F(CreationProxyTest, APistonsPieceStretchesToTheDistanceBetweenItsEnds) {
  usePhysicsProxies();
  struct Case {
    float fPull;     // how far the simulation moved the far body out along the piston (m)
    bool bComplete;  // the far end attached
    float fExpected; // the piece's length (m)
  };
  // Expected length is 0.25 m plus the pull: 0.25 + 0.75 = 1.0. A pull of -1 would give -0.75 and
  // is held at 0.01. With end B unattached the pull has no effect and the length stays 0.25.
  const Case cases[] = {
      {0.0f, true, 0.25f}, {0.75f, true, 1.0f}, {-1.0f, true, 0.01f}, {0.75f, false, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pull " << c.fPull << ", complete " << c.bComplete);
    auto pBase = addBody(false);
    auto pArm = addBody(false);
    auto pFoot = addShape(pBase, kBlock, Vec3i(0, 0, 0));
    auto pHead = addShape(pArm, kBlock, Vec3i(0, 0, 2));
    auto pPiston = std::make_shared<PistonJoint>(uint32_t(m_ids.getNextId(1)), kBearing, 0u);
    NetObj::setSelf(pPiston);
    pPiston->setBodyA(pBase);
    pPiston->setChildShapeA(pFoot->getId());
    // A shape id of 0 leaves end B dangling; the arm body still exists and is still moved, but
    // must not influence the piece.
    pPiston->setChildShapeB(c.bComplete ? pHead->getId() : 0);
    pPiston->m_posA = Vec3i(0, 0, 1); // its own cell above the foot; end B one cell further up
    pPiston->m_posB = Vec3i(0, 0, 2);
    pFoot->addJoint(pPiston->getId(), pPiston->m_posA);
    if (c.bComplete) pHead->addJoint(pPiston->getId(), pPiston->m_posB);
    m_creations.addJoint(pPiston);
    // This first tick builds the proxies and the piece; the second one below fits the piece to the
    // moved arm.
    m_creations.tick(1);

    std::shared_ptr<BodyPhysicsProxy> pBaseProxy = m_creations.getBodyProxy(pBase->getBodyId());
    std::shared_ptr<BodyPhysicsProxy> pArmProxy = m_creations.getBodyProxy(pArm->getBodyId());
    ASSERT_TRUE(pBaseProxy && pArmProxy && pBaseProxy->m_pBodyJointProxy);
    // Only the tick raycast object is moved, not the simulated body, so the stretch must be read
    // from this pose.
    btCollisionObject& armTick = *pArmProxy->m_pTickRaycastCollisionObject;
    armTick.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, c.fPull)) *
                              armTick.getWorldTransform());
    m_creations.tick(1);

    const btCompoundShape& pieces = *pBaseProxy->m_pBodyJointProxy->m_pCompound;
    ASSERT_EQ(pieces.getNumChildShapes(), 1);
    // The box is a quarter metre long unscaled.
    const float fLength = 0.25f * float(pieces.getChildShape(0)->getLocalScaling().z());
    EXPECT_NEAR(fLength, c.fExpected, 1e-4f);
    // The piece starts at end A's cell centre (less its 6 mm seam) and reaches out along the axis.
    const btVector3 centre = pBaseProxy->m_localOffset.inverse() * pieces.getChildTransform(0).getOrigin();
    // End A's cell spans 0.25 to 0.5 m, centre 0.375. A length of 0.25 puts the piece's centre at
    // 0.381 and a length of 1.0 at 0.756; in both, the near face stays at 0.256 and only the far
    // one moves.
    EXPECT_NEAR(float(centre.z()), 0.375f + (c.fExpected + 0.012f - 0.25f) * 0.5f, 1e-4f);
    EXPECT_NEAR(float(centre.x()), 0.125f, 1e-4f);
    m_creations.removeAll();
  }
  EXPECT_TRUE(m_log.asserts().empty()) << testing::PrintToString(m_log.asserts());
}

// Separates the three poses a body has here: where it was placed, where the tick put it, and where
// it is drawn. Only the drawn one may reach the slot, and only for dynamic bodies and static ones
// on a lift.
TEST_F(CreationProxyTest, MovingBodiesWriteTheirDrawnPoseToTheirTransformSlotEachFrame) {
  usePhysicsProxies();
  TransformManager transforms;
  struct Case {
    bool bStatic;
    bool bOnLift;
    bool bSlot;
    bool bWritten;
  };
  const Case cases[] = {{false, false, true, true},
                        {true, false, true, false},
                        {true, true, true, true},
                        {false, false, false, false}};
  std::vector<std::pair<std::shared_ptr<RigidBody>, int32_t>> vecBodies;
  for (const Case& c : cases) {
    auto pBody = addBody(c.bStatic, Vec3(1.0f, 2.0f, 3.0f));
    addShape(pBody, kBlock, Vec3i(0, 0, 0));
    // The id alone marks the body as being on a lift; no Lift object is made for it.
    if (c.bOnLift) pBody->m_iLiftId = 5;
    // A slot of -1 stands for a body without a transform, which updateTransforms must pass over.
    vecBodies.emplace_back(pBody,
                           c.bSlot ? int32_t(transforms.createTransform(uint32_t(pBody->getBodyId()),
                                                                        TransformKind_Body, Mat4::identity))
                                   : -1);
  }
  m_creations.tick(1);
  std::vector<btVector3> vecExpected;
  for (size_t i = 0; i < vecBodies.size(); ++i) {
    std::shared_ptr<BodyPhysicsProxy> pProxy = m_creations.getBodyProxy(vecBodies[i].first->getBodyId());
    ASSERT_TRUE(pProxy && pProxy->m_pInterpolatedRaycastCollisionObject) << i;
    // Drawn 10 m up between the ticks.
    btTransform drawn = btTransform::getIdentity();
    // The x differs per body, so a pose written to another body's slot would be noticed.
    drawn.setOrigin(btVector3(float(i), 0.0f, 10.0f));
    pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(drawn);
    // The body's grid frame, from the rigid body's frame.
    vecExpected.push_back((drawn * pProxy->m_localOffset).getOrigin());
    // Reset to identity after the tick, so whatever differs later was written by updateTransforms.
    if (vecBodies[i].second >= 0)
      transforms.setTransform(uint32_t(vecBodies[i].second), Mat4(glm::mat4(1.0f)));
  }
  m_creations.updateTransforms();
  for (size_t i = 0; i < vecBodies.size(); ++i) {
    const int32_t iSlot = vecBodies[i].second;
    // Nothing to read back for this body; its case is that the update above ran with it present.
    if (iSlot < 0) continue;
    const Mat4 matrix = transforms.getMatrix(uint32_t(iSlot));
    if (cases[i].bWritten) {
      // glm matrices are column-major, so column 3 holds the translation.
      for (int iAxis = 0; iAxis < 3; ++iAxis)
        EXPECT_NEAR(matrix[3][iAxis], float(vecExpected[i][iAxis]), 1e-5f) << i;
      EXPECT_NEAR(matrix[3][2], 10.0f, 0.5f) << i;
    } else {
      EXPECT_EQ(matrix, Mat4(glm::mat4(1.0f))) << "a static body is drawn where it was placed";
    }
  }
  // Emptied while the local transform manager still exists, as m_creations outlives it.
  m_creations.removeAll();
}

} // namespace

} // namespace creation_physics_proxies_tests
