// Each joint kind's constraint, its limits and its motor, on a fixed body A and a free body B.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/AssertCapture.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace joint_kinds_test {

namespace {

// The part id given to the joints; the script data query below answers for this id and returns
// false for others.
const Uuid kPart = Uuid::parse("00000000-0000-0000-0000-0000000000a1");

// A fixed body A at the origin and a free 1 kg body B; the joint sits at cell 0 of A and B with
// its main axis along +z.
class JointFixture : public ::testing::Test {
protected:
  // Both proxies take the address of m_box, which is declared before them and so is built first
  // and destroyed last. They share world 1 and have body ids 1 and 2; a mass of 0 holds A still,
  // while B has 1 kg and the Dynamic flag.
  JointFixture()
      : m_proxyA(1, 1, &m_box, 0.0f, btTransform::getIdentity(), 0),
        m_proxyB(1, 2, &m_box, 1.0f, btTransform::getIdentity(), BodyPhysicsProxyFlags::Dynamic) {}
  // Makes a joint with id 9 whose two ends are both present. A child shape id of 0 stands for a
  // missing end, so the ids set here must not be zero.
  template <typename T> std::shared_ptr<T> joint() {
    auto p = std::make_shared<T>(9, kPart, 0xFFFFFFFFu);
    p->setChildShapeA(1);
    p->setChildShapeB(2);
    return p;
  }
  // Places body B turned about the hinge's axis through the joint's cell centre.
  void turnB(float fAngle) {
    // The transform moves the centre to the origin, turns, and moves it back, so the centre of the
    // 0.25 m cell at (0.125, 0.125, 0.125) stays in place. Turning about the body's origin would
    // also shift B's end of the hinge away from A's.
    const btVector3 centre(0.125f, 0.125f, 0.125f);
    const btTransform about(btQuaternion(btVector3(0, 0, 1), fAngle), centre);
    m_proxyB.m_pDynamicsWorldRigidBody->setCenterOfMassTransform(
        about * btTransform(btQuaternion::getIdentity(), -centre));
  }
  btBoxShape m_box{btVector3(0.125f, 0.125f, 0.125f)};
  BodyPhysicsProxy m_proxyA;
  BodyPhysicsProxy m_proxyB;
};

TEST_F(JointFixture, EachKindBuildsItsConstraintWithItsLimits) {
  auto pBearing = joint<RotationalJoint>();
  auto pHingeProxy = pBearing->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pHingeProxy);
  EXPECT_EQ(pHingeProxy->m_pConstraint->getConstraintType(), HINGE_CONSTRAINT_TYPE);
  EXPECT_EQ(pHingeProxy->m_iObjectId, 9);
  EXPECT_EQ(pHingeProxy->getCollisionGroup(), 0x800);
  EXPECT_EQ(pHingeProxy->getCollisionMask(), int32_t(0xFFFFFFFF));

  auto pSpring = joint<SpringJoint>();
  pSpring->m_uSpringLength = 3;
  pSpring->setStiffness(400.0f);
  // Changing the spring's settings leaves a rebuild pending, and building the proxy clears it.
  ASSERT_TRUE(pSpring->needsPhysicsRebuild());
  auto pSpringProxy = pSpring->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pSpringProxy);
  EXPECT_FALSE(pSpring->needsPhysicsRebuild());
  auto* pDof2 = static_cast<btGeneric6DofSpring2Constraint*>(pSpringProxy->m_pConstraint.get());
  ASSERT_EQ(pDof2->getConstraintType(), D6_SPRING_2_CONSTRAINT_TYPE);
  btVector3 lower, upper;
  pDof2->getLinearLowerLimit(lower);
  pDof2->getLinearUpperLimit(upper);
  // The travel runs from one cell to the spring's length in cells of 0.25 m: 1 * 0.25 = 0.25 m up
  // to 3 * 0.25 = 0.75 m, along z alone.
  EXPECT_EQ(lower, btVector3(0, 0, 0.25f));
  EXPECT_EQ(upper, btVector3(0, 0, 0.75f));
  pDof2->getAngularLowerLimit(lower);
  pDof2->getAngularUpperLimit(upper);
  EXPECT_EQ(lower, btVector3(0, 0, 0));
  EXPECT_EQ(upper, btVector3(0, 0, 0));
  EXPECT_TRUE(pDof2->getTranslationalLimitMotor()->m_enableSpring[2]);
  EXPECT_FLOAT_EQ(float(pDof2->getTranslationalLimitMotor()->m_springStiffness[2]), 400.0f);
  EXPECT_FLOAT_EQ(float(pDof2->getTranslationalLimitMotor()->m_springDamping[2]), 2500.0f);
  // The rest point of 1.0 m lies beyond the upper limit of 0.75 m, so the spring still pushes
  // outward when it is fully extended.
  EXPECT_FLOAT_EQ(float(pDof2->getTranslationalLimitMotor()->m_equilibriumPoint[2]), 1.0f); // (3 + 1) cells

  auto pPiston = joint<PistonJoint>();
  pPiston->m_uLength = 4;
  auto pSliderProxy = pPiston->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pSliderProxy);
  auto* pSlider = static_cast<btSliderConstraint*>(pSliderProxy->m_pConstraint.get());
  ASSERT_EQ(pSlider->getConstraintType(), SLIDER_CONSTRAINT_TYPE);
  // For a length of 4 the limits are -0.25 m and 0.5 m. That is a stroke of 0.75 m, or three
  // cells: the length less the one cell the piston takes up when retracted.
  EXPECT_FLOAT_EQ(float(pSlider->getLowerLinLimit()), 0.25f - 0.5f);
  EXPECT_FLOAT_EQ(float(pSlider->getUpperLinLimit()), 0.5f);
  EXPECT_EQ(pSlider->getLowerAngLimit(), 0.0f);
  EXPECT_EQ(pSlider->getUpperAngLimit(), 0.0f);
  EXPECT_TRUE(pSlider->getPoweredLinMotor());
  // The slide axis (frame x) is the main axis.
  EXPECT_EQ(pSlider->getFrameOffsetA().getBasis().getColumn(0), btVector3(0, 0, 1));

  auto pGeneric = joint<GenericRotationalJoint>();
  auto pDofProxy = pGeneric->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pDofProxy);
  auto* pDof = static_cast<btGeneric6DofConstraint*>(pDofProxy->m_pConstraint.get());
  ASSERT_EQ(pDof->getConstraintType(), D6_CONSTRAINT_TYPE);
  for (int i = 0; i < 3; ++i) { // no script data: free on every axis, motors off
    // Bullet treats an axis whose lower limit is above its upper limit as free, which is what
    // isLimited reports here.
    EXPECT_FALSE(pDof->getRotationalLimitMotor(i)->isLimited()) << i;
    EXPECT_FALSE(pDof->getRotationalLimitMotor(i)->m_enableMotor) << i;
  }
}

TEST_F(JointFixture, AGenericJointReadsItsAxesFromThePartsScriptData) {
  // Replaces a query shared by all joints. The data leaves out y and gives z a minimum of the
  // wrong type, so one object covers a full axis, an absent one and a partly usable one.
  setJointScriptDataQuery([](const Uuid& uuid, Json::Value& out) {
    if (uuid != kPart) return false;
    Json::Reader().parse(R"({"x": {"min": -45, "max": 45, "motor": true, "maxForce": 100},
                             "z": {"min": "bad", "max": 10}, "offset": [0, 0, 0.5]})",
                         out);
    return true;
  });
  auto pGeneric = joint<GenericRotationalJoint>();
  auto pProxy = pGeneric->createPhysicsProxy(&m_proxyA, &m_proxyB);
  // The data has been read by the time the proxy exists. The query is cleared before the ASSERT
  // because a failed ASSERT returns at once and would leave the query set for later tests.
  setJointScriptDataQuery(nullptr);
  ASSERT_TRUE(pProxy);
  auto* pDof = static_cast<btGeneric6DofConstraint*>(pProxy->m_pConstraint.get());
  const btRotationalLimitMotor* pX = pDof->getRotationalLimitMotor(0);
  // The script gives degrees and the constraint holds radians: 45 degrees is 0.7853982.
  EXPECT_NEAR(float(pX->m_loLimit), -0.7853982f, 1e-6f);
  EXPECT_NEAR(float(pX->m_hiLimit), 0.7853982f, 1e-6f);
  EXPECT_TRUE(pX->m_enableMotor);
  EXPECT_FLOAT_EQ(float(pX->m_maxMotorForce), 100.0f);
  EXPECT_FALSE(pDof->getRotationalLimitMotor(1)->isLimited());
  // A value of the wrong kind keeps its default: min 1 degree, max 10 degrees.
  EXPECT_NEAR(float(pDof->getRotationalLimitMotor(2)->m_loLimit), 0.017453292f, 1e-6f);
  // The offset is in metres and is added to the cell's centre: 0.125 + 0.5 = 0.625.
  EXPECT_NEAR(float(pDof->getFrameOffsetA().getOrigin().z()), 0.625f, 1e-6f);

  // The call with a NaN goes first, so the speeds read below have to come from the valid call that
  // follows it.
  pGeneric->setTargetVelocities(1.0f, 2.0f, std::nanf(""));
  pGeneric->setTargetVelocities(1.0f, 2.0f, 3.0f);
  pGeneric->setMotorState(pProxy.get());
  EXPECT_EQ(pDof->getRotationalLimitMotor(0)->m_targetVelocity, 1.0f);
  EXPECT_EQ(pDof->getRotationalLimitMotor(2)->m_targetVelocity, 3.0f);
}

// In angle mode the speed is what would close the remaining angle in one tick of 0.025 s, limited
// to the size of the requested speed. At 0.29 with a target of 0.3 the rest is 0.01, and 0.01 * 40
// = 0.4 rad/s; from 0 it would be 0.3 * 40 = 12, which is cut to 2. From -3 to 3 the short way is
// 6 - 2 pi = -0.283, so the motor runs at -2.
TEST_F(JointFixture, ABearingsMotorTable) {
  struct Case {
    const char* szName;
    bool bController;
    bool bAngleMode;
    double dVelocity;
    double dTarget;
    float fAngle; // body B's hinge angle
    // When this is false, fExpected is not compared.
    bool bEnabled;
    float fExpected;
  };
  const Case arrCases[] = {
      {"free without a controller", false, false, 3.0, 0.0, 0.0f, false, 0.0f},
      {"speed", true, false, -1.5, 0.0, 0.0f, true, -1.5f},
      {"angle far: full speed", true, true, 2.0, 0.3, 0.0f, true, 2.0f},
      {"angle near: what is left in a tick", true, true, 2.0, 0.3, 0.29f, true, 0.4f},
      {"the short way across the seam", true, true, 2.0, 3.0, -3.0f, true, -2.0f},
      {"a negative speed limits the same", true, true, -2.0, -0.3, 0.0f, true, -2.0f},
  };
  for (const Case& c : arrCases) {
    // Each case gets a fresh joint and proxy, so no latched target carries over. Body B is shared
    // and keeps its last pose until turnB sets the new one.
    auto pBearing = joint<RotationalJoint>();
    auto pProxy = pBearing->createPhysicsProxy(&m_proxyA, &m_proxyB);
    ASSERT_TRUE(pProxy);
    turnB(c.fAngle);
    // Confirms that turnB gave the hinge the angle the case asks for before the motor is judged by
    // it.
    ASSERT_NEAR(RotationalJoint::getAngle(pProxy.get()), c.fAngle, 1e-4f) << c.szName;
    if (c.bController) pBearing->setConnectedController(pBearing); // any object stands for one
    if (c.bAngleMode)
      pBearing->setMotorAngle(c.dTarget, c.dVelocity, 50.0f);
    else
      pBearing->setMotorVelocity(c.dVelocity, 50.0f);
    pBearing->setMotorState(pProxy.get()); // not latched yet: the motor is still at rest
    auto* pHinge = static_cast<btHingeConstraint*>(pProxy->m_pConstraint.get());
    EXPECT_EQ(pHinge->getMotorTargetVelocity(), 0.0f) << c.szName;
    // Latches the requested target. setMotorState reads the latched values, so without this call
    // the motor would stay at rest, as the check above shows.
    pBearing->storePreviousState();
    pBearing->setMotorState(pProxy.get());
    EXPECT_EQ(pHinge->getEnableAngularMotor(), c.bEnabled) << c.szName;
    if (c.bEnabled) {
      EXPECT_NEAR(float(pHinge->getMotorTargetVelocity()), c.fExpected, 1e-3f) << c.szName;
      EXPECT_EQ(pHinge->getMaxMotorImpulse(), 50.0f) << c.szName;
    }
    // Drops the joint's reference to itself before the next case.
    pBearing->setConnectedController(nullptr);
  }
}

TEST_F(JointFixture, TheMeasuredSpeedIsUnwrappedAcrossTheSeam) {
  auto pBearing = joint<RotationalJoint>();
  auto pProxy = pBearing->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pProxy);
  // Puts the stored angle just below +pi while the body is turned to just above -pi. The plain
  // difference is -6.2 rad; adding 2 pi gives 0.0832 rad, and over a tick of 1/40 s that is about
  // 3.33 rad/s. The angle itself stays wrapped at -3.1.
  pBearing->m_dAngle = 3.1;
  pBearing->storePreviousState();
  turnB(-3.1f);
  // Set by hand because no motor update or world step runs in this test. updateAngle measures
  // while the flag is set and then clears it.
  pBearing->m_bAnglePending = true;
  pBearing->updateAngle(pProxy.get());
  EXPECT_NEAR(pBearing->m_fAngularVelocity, float((2.0 * M_PI - 6.2) * 40.0), 1e-2f);
  EXPECT_NEAR(pBearing->m_dAngle, -3.1, 1e-4);
  EXPECT_FALSE(pBearing->m_bAnglePending);
  pBearing->m_dAngle = 0.0; // only a pending step measures
  // The body is still turned to -3.1, so an angle that stays at 0 shows that nothing was measured.
  pBearing->updateAngle(pProxy.get());
  EXPECT_EQ(pBearing->m_dAngle, 0.0);
}

TEST_F(JointFixture, APistonsMotorTable) {
  struct Case {
    float fTarget; // cells
    float fSpeed;
    float fExpected;
  };
  // Retracted, the ends' centres are one cell apart (1 cell of length measured).
  const Case arrCases[] = {
      {1.0f, 4.0f, 0.0f},                       // at the target (within 0.01 cell)
      {1.005f, 4.0f, 0.0f},                     //
      {3.0f, 4.0f, 0.666666f * 4 * 0.3750004f}, // far: the capped step
      {1.5f, 2.0f, 0.5f * 2 * 0.3750004f},
  };
  for (const Case& c : arrCases) {
    auto pPiston = joint<PistonJoint>();
    pPiston->m_uLength = 4;
    auto pProxy = pPiston->createPhysicsProxy(&m_proxyA, &m_proxyB);
    ASSERT_TRUE(pProxy);
    // Body B at end A's cell plus one along z: retracted.
    m_proxyB.m_pDynamicsWorldRigidBody->setCenterOfMassTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0.25f)));
    // Both ends use cell (0, 0, 0) of their own body, so the length comes from body B's 0.25 m
    // shift alone.
    pPiston->m_posB = Vec3i(0, 0, 0);
    pPiston->setTargetLength(c.fTarget);
    pPiston->setSpeed(c.fSpeed);
    pPiston->setForce(777.0f);
    // Latches the target length set above, which has to happen before setMotorState reads it.
    pPiston->storePreviousState();
    pPiston->setMotorState(pProxy.get());
    auto* pSlider = static_cast<btSliderConstraint*>(pProxy->m_pConstraint.get());
    EXPECT_NEAR(float(pSlider->getTargetLinMotorVelocity()), c.fExpected, 1e-5f) << c.fTarget;
    EXPECT_EQ(pSlider->getMaxLinMotorForce(), 777.0f) << c.fTarget;
    // This length is in cells, 0.25 m / 0.25 = 1, and is read after setMotorState has measured it.
    EXPECT_NEAR(pPiston->getCurrentLength(), 1.0f, 1e-5f);
  }
}

TEST_F(JointFixture, HingeAndPistonMoveUnderTheirMotors) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  // With no gravity the motors and limits alone move body B.
  world.setGravity(btVector3(0, 0, 0));
  // A collision mask of 0 on both bodies keeps them from touching. Their boxes start in the same
  // place, and contacts would push them apart against the joint.
  world.addRigidBody(m_proxyA.m_pDynamicsWorldRigidBody, 2, 0);
  world.addRigidBody(m_proxyB.m_pDynamicsWorldRigidBody, 1, 0);

  auto pBearing = joint<RotationalJoint>();
  auto pHinge = pBearing->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pHinge);
  world.addConstraint(pHinge->m_pConstraint.get());
  pBearing->setConnectedController(pBearing);
  pBearing->setMotorVelocity(2.0, 100.0f);
  pBearing->storePreviousState();
  for (int i = 0; i < 20; ++i) {
    // updateAngle takes the speed against the angle stored here. Without a store per step the
    // difference would span several ticks and the speed would come out too high.
    pBearing->storePreviousState(); // a tick per step
    pBearing->setMotorState(pHinge.get());
    // With 0 substeps Bullet advances by exactly the time passed in, one step of 0.025 s, and does
    // not save up time for fixed steps.
    world.stepSimulation(0.025f, 0, 0.025f);
    pBearing->updateAngle(pHinge.get());
  }
  // Twenty steps of 0.025 s make 0.5 s, and 2 rad/s over that time gives 1 rad.
  EXPECT_NEAR(pBearing->m_dAngle, 1.0, 0.05); // 2 rad/s for 0.5 s
  EXPECT_NEAR(pBearing->m_fAngularVelocity, 2.0f, 0.05f);
  // The world keeps a raw pointer to the constraint, and the proxy that owns it is destroyed
  // before the world at the end of the test. It has to be removed first, and here also so that the
  // hinge does not hold B during the piston's run.
  world.removeConstraint(pHinge->m_pConstraint.get());
  pBearing->setConnectedController(nullptr);

  // Puts B back to the retracted, unturned pose that the slider expects, and the next call stops
  // the spin left by the hinge motor.
  m_proxyB.m_pDynamicsWorldRigidBody->setCenterOfMassTransform(
      btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0.25f)));
  m_proxyB.m_pDynamicsWorldRigidBody->setAngularVelocity(btVector3(0, 0, 0));
  auto pPiston = joint<PistonJoint>();
  pPiston->m_uLength = 4;
  auto pSlider = pPiston->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pSlider);
  world.addConstraint(pSlider->m_pConstraint.get());
  pPiston->setTargetLength(4.0f);
  pPiston->setSpeed(8.0f);
  // One store is enough here: the target stays the same through the loop, and the piston's length
  // is measured by setMotorState.
  pPiston->storePreviousState();
  // 200 steps of 0.025 s give 5 s for a stroke of three cells, 0.75 m.
  for (int i = 0; i < 200; ++i) {
    pPiston->setMotorState(pSlider.get());
    world.stepSimulation(0.025f, 0, 0.025f);
  }
  // The last step moved B after the previous measurement, so the length is taken once more before
  // it is checked.
  pPiston->setMotorState(pSlider.get());
  EXPECT_NEAR(pPiston->getCurrentLength(), 4.0f, 0.05f); // fully out, held by the upper limit
  world.removeConstraint(pSlider->m_pConstraint.get());
  world.removeRigidBody(m_proxyA.m_pDynamicsWorldRigidBody);
  world.removeRigidBody(m_proxyB.m_pDynamicsWorldRigidBody);
}

// A refused request returns an empty proxy. The cases are the same body at both ends, bodies of
// different worlds, a missing proxy at either end, and an end frame that cannot be built.
TEST_F(JointFixture, AJointBetweenOneBodyOrTwoWorldsOrWithoutAProxyIsRefused) {
  AssertCapture asserts;
  auto pBearing = joint<RotationalJoint>();
  EXPECT_FALSE(pBearing->createPhysicsProxy(&m_proxyB, &m_proxyB));
  BodyPhysicsProxy elsewhere(2, 3, &m_box, 1.0f, btTransform::getIdentity(), BodyPhysicsProxyFlags::Dynamic);
  EXPECT_FALSE(pBearing->createPhysicsProxy(&m_proxyA, &elsewhere));
  EXPECT_FALSE(pBearing->createPhysicsProxy(&m_proxyA, nullptr));
  EXPECT_TRUE(asserts.saw("bodyProxyA && bodyProxyB"));
  // The generic joint reports a missing proxy with its own assert text, so it is checked apart
  // from the bearing.
  auto pGeneric = joint<GenericRotationalJoint>();
  EXPECT_FALSE(pGeneric->createPhysicsProxy(nullptr, &m_proxyB));
  EXPECT_TRUE(asserts.saw("pBodyPhysicsProxyA && pBodyPhysicsProxyB"));
  // Two parallel axes span no plane, so no third axis can be derived and no frame exists for end
  // A.
  pBearing->m_zAxisA = Vec3i(1, 0, 0); // the same as its x axis
  EXPECT_FALSE(pBearing->createPhysicsProxy(&m_proxyA, &m_proxyB));
}

} // namespace

namespace {

TEST_F(JointFixture, TheBodysJointPieceHoldsABearingsDiscAndAPistonsBoxButNoGenericJoint) {
  auto pBearing = joint<RotationalJoint>();
  pBearing->m_posA = Vec3i(1, 0, 0);
  auto pPiston = joint<PistonJoint>();
  auto pGeneric = joint<GenericRotationalJoint>();
  EXPECT_FALSE(pGeneric->hasBodyJointShape());
  btTransform at;
  EXPECT_FALSE(pGeneric->createCollisionShape(at));

  // With no joints, or none that has a shape, the result is null and not an empty compound.
  EXPECT_FALSE(createBodyJointProxy(m_proxyB, {}, btTransform::getIdentity()));
  EXPECT_FALSE(createBodyJointProxy(m_proxyB, {pGeneric}, btTransform::getIdentity()));

  // The generic joint stands between the two others on purpose. It is skipped, so the compound's
  // children are numbered without it and index 1 is the piston, the third joint in the list.
  auto pPiece = createBodyJointProxy(m_proxyB, {pBearing, pGeneric, pPiston}, btTransform::getIdentity());
  ASSERT_TRUE(pPiece);
  ASSERT_EQ(pPiece->m_pCompound->getNumChildShapes(), 2);
  EXPECT_EQ(pPiece->getJoint(0), pBearing);
  EXPECT_EQ(pPiece->getJoint(1), pPiston);
  // The child shape's user pointer leads back to its joint, so a hit on the shape can be traced to
  // the joint it belongs to.
  EXPECT_EQ(pPiece->m_pCompound->getChildShape(0)->getUserPointer(), pBearing.get());
  // The disc sits 0.114 m below the bearing's cell centre along its axis.
  const btVector3 disc = pPiece->m_pCompound->getChildTransform(0).getOrigin();
  // The bearing is in cell x = 1, whose centre is 0.25 + 0.125 = 0.375 m.
  EXPECT_NEAR(float(disc.x()), 0.375f, 1e-6f);
  EXPECT_NEAR(float(disc.z()), 0.125f - 0.114f, 1e-6f);
  EXPECT_EQ(pPiece->m_pCompound->getChildShape(0)->getMargin(), 0.0f);
  // The user index is the id of the body that carries the piece, 2 for body B.
  EXPECT_EQ(pPiece->m_pTickRaycastCollisionObject->getUserIndex(), 2);
  EXPECT_EQ(pPiece->getCollisionMask(), 0xE7A7); // on a dynamic body
  // The body takes ownership here and pPiece is empty afterwards. The plain pointer
  // m_pJointPieceProxy must then point at the owned object.
  m_proxyB.setBodyJointProxy(std::move(pPiece));
  EXPECT_EQ(m_proxyB.m_pJointPieceProxy, m_proxyB.m_pBodyJointProxy.get());
  // The same kind of piece gets a different mask on the fixed body A.
  EXPECT_EQ(createBodyJointProxy(m_proxyA, {pPiston}, btTransform::getIdentity())->getCollisionMask(),
            0x6025);
}

// The length between a joint's ends is measured along end A's axis as body A is turned, and the
// kinds' own frames: a spring's sits in the middle of the relaxed spring, the generic joint has none.
TEST(JointFrames, LengthAlongEndAsAxisAndTheKindsOwnFrames) {
  // Both ends sit at cell (0, 0, 0) of their own bodies, so with the bodies in the same pose the
  // length is 0, and what is measured is B's shift along end A's axis. The length is signed and
  // ignores sideways movement: B at (3, 0, -0.5) gives -0.5.
  SpringJoint spring(1, Uuid(), 0u);
  spring.m_posA = Vec3i(0, 0, 0);
  spring.m_zAxisA = Vec3i(0, 0, 1);
  spring.m_posB = Vec3i(0, 0, 0);
  struct Case {
    btTransform bodyA, bodyB;
    float fLength;
  };
  // A quarter turn about x takes (0, 0, 1) to (0, -1, 0), so B at y = -2 is 2 m along the turned
  // axis.
  const btQuaternion quarterX(btVector3(1, 0, 0), SIMD_HALF_PI);
  const Case cases[] = {
      {btTransform::getIdentity(), btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 1)), 1.0f},
      {btTransform::getIdentity(), btTransform(btQuaternion::getIdentity(), btVector3(3, 0, -0.5f)), -0.5f},
      // A turned a quarter about x: its z axis points along -y.
      {btTransform(quarterX, btVector3(0, 0, 0)), btTransform(quarterX, btVector3(0, -2, 0)), 2.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(spring.getCurrentLength(c.bodyA, c.bodyB), c.fLength, 1e-5f);

  spring.setSpringLength(5);
  btTransform frame;
  ASSERT_TRUE(spring.isStretchable() && spring.getLocalTransform(frame));
  // Five cells of 0.25 m reach from 0 to 1.25 m, and their middle is at 0.625 m: the first cell's
  // centre at 0.125 plus four half cells.
  EXPECT_NEAR(float(frame.getOrigin().z()), 0.125f + 4 * 0.125f, 1e-6f);
  PistonJoint piston(2, Uuid(), 0u);
  ASSERT_TRUE(piston.isStretchable() && piston.getLocalTransform(frame));
  // Unlike the spring, the piston uses end A's frame as it is, with no shift along the axis.
  EXPECT_EQ(frame.getOrigin(), piston.getLocalTransformA().getOrigin());
  RotationalJoint bearing(3, Uuid(), 0u);
  EXPECT_FALSE(bearing.isStretchable());
  EXPECT_TRUE(bearing.getLocalTransform(frame));
  GenericRotationalJoint generic(4, Uuid(), 0u);
  // The assertion needs both calls to return false; a joint that cannot stretch may still have a
  // frame, as the bearing shows.
  EXPECT_FALSE(generic.isStretchable() || generic.getLocalTransform(frame));
}

// Records what a joint does to its sound.
// A free-standing effect (no host), as a joint's is.
std::shared_ptr<Effect> jointEffect(EffectManager& effects) {
  effects.addDefinition("moving", 16);
  return effects.createEffect("moving", 1, 0, EffectHost::None, -1);
}

float parameter(const Effect& effect, const char* szName) {
  // Parameters are stored under the hash of their name, so the lookup has to hash it in the same
  // way.
  return effect.getParameters().at(nameHash(szName)).asFloat();
}

// Body B drawn (its interpolated object) and simulated h metres up along the joints' main axis.
void raiseB(BodyPhysicsProxy& proxyB, float fHeight) {
  const btTransform frame(btQuaternion::getIdentity(), btVector3(0, 0, fHeight));
  // Both objects get the same pose, so a drawn frame and the simulated joint agree on the height.
  proxyB.m_pInterpolatedRaycastCollisionObject->setWorldTransform(frame);
  proxyB.m_pDynamicsWorldRigidBody->setCenterOfMassTransform(frame);
}

TEST_F(JointFixture, ASpringsCompressionAndItsSoundFollowTheDrawnEnds) {
  auto pSpring = joint<SpringJoint>();
  pSpring->m_uSpringLength = 3; // 0.25 m pressed together, 0.75 m relaxed
  auto pProxy = pSpring->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pProxy);
  ASSERT_TRUE(m_proxyB.m_pInterpolatedRaycastCollisionObject);
  EffectManager effects;
  auto pEffect = jointEffect(effects);
  pSpring->m_pEffect = pEffect;
  struct Frame {
    float fHeight;      // of body B
    // Compression is (0.75 - height) / 0.5, held between 0 and 1. A height of 0.5 gives 0.5; 0.1
    // would give 1.3 and is held at 1, and 1.5 is held at 0.
    float fCompression; // expected
    bool bPlaying;      // while the compression changes faster than 0.1 a second
  };
  const float kDt = 0.02f;
  // The order of the frames matters because the rate compares a frame with the one before. Going
  // from 0.25 to 0.1 the compression stays at 1, so the sound stops although the body moved; the
  // second frame at 1.5 is silent for the same reason.
  for (const Frame& f : {Frame{0.75f, 0.0f, false}, Frame{0.5f, 0.5f, true}, Frame{0.25f, 1.0f, true},
                         Frame{0.1f, 1.0f, false}, Frame{1.5f, 0.0f, true}, Frame{1.5f, 0.0f, false}}) {
    // Read before frameUpdate overwrites it. From 0 to 0.5 in 0.02 s the rate is 25 a second.
    const float fPrevious = pSpring->m_fCompression;
    raiseB(m_proxyB, f.fHeight);
    pSpring->frameUpdate(kDt, pProxy.get(), &m_proxyA, &m_proxyB);
    EXPECT_NEAR(pSpring->m_fCompression, f.fCompression, 1e-5f) << f.fHeight;
    EXPECT_NEAR(pSpring->m_fCompressionRate, (f.fCompression - fPrevious) / kDt, 1e-3f) << f.fHeight;
    EXPECT_EQ(pEffect->isPlaying(), f.bPlaying) << f.fHeight;
    // The effect sits halfway between the two ends: for a height of 0.5 that is 0.125 + 0.25 =
    // 0.375.
    EXPECT_NEAR(pEffect->getPosition().z, 0.125f + f.fHeight * 0.5f, 1e-5f) << f.fHeight;
  }
  // A frame of no time has no rate; one end gone: nothing pressed, no sound.
  pSpring->frameUpdate(0.0f, pProxy.get(), &m_proxyA, &m_proxyB);
  EXPECT_EQ(pSpring->m_fCompressionRate, 0.0f);
  // Started by hand so that the silence checked below can only come from the update with a missing
  // end.
  pEffect->start(0.0f);
  pSpring->setChildShapeB(0);
  pSpring->frameUpdate(kDt, pProxy.get(), &m_proxyA, &m_proxyB);
  EXPECT_EQ(pSpring->m_fCompression, 0.0f);
  EXPECT_FALSE(pEffect->isPlaying());
}

TEST_F(JointFixture, APistonSoundsWhileItTravelsTowardItsTarget) {
  auto pPiston = joint<PistonJoint>();
  pPiston->m_uLength = 3; // 0.25 m retracted, 0.75 m out
  pPiston->setTargetLength(3.0f);
  // Latches the target length, which decides when the piston counts as arrived.
  pPiston->storePreviousState();
  auto pProxy = pPiston->createPhysicsProxy(&m_proxyA, &m_proxyB);
  ASSERT_TRUE(pProxy);
  EffectManager effects;
  auto pEffect = jointEffect(effects);
  pPiston->m_pEffect = pEffect;
  struct Frame {
    float fHeight, fExtension;
    bool bPlaying;
  };
  const float kDt = 1.0f / 60.0f;
  // Extension is (height - 0.25) / 0.5, held between 0 and 1, so 0.6 gives 0.7. The step to 0.5001
  // changes it by 0.0002 in 1/60 s, about 0.012 a second, which is too slow to sound. At 0.75 the
  // piston has moved quickly but is at its target, so it is silent.
  for (const Frame& f : {Frame{0.25f, 0.0f, false}, Frame{0.5f, 0.5f, true}, Frame{0.5001f, 0.5002f, false},
                         Frame{0.6f, 0.7f, true}, Frame{0.75f, 1.0f, false}, Frame{2.0f, 1.0f, false}}) {
    raiseB(m_proxyB, f.fHeight);
    pPiston->frameUpdate(kDt, pProxy.get(), &m_proxyA, &m_proxyB);
    EXPECT_NEAR(pPiston->m_fExtension, f.fExtension, 1e-4f) << f.fHeight;
    EXPECT_EQ(pEffect->isPlaying(), f.bPlaying) << f.fHeight;
  }
  // Going out it stretched at full speed, and it fell silent at its target.
  EXPECT_EQ(pEffect->getStartCount(), 2u);
  EXPECT_EQ(parameter(*pEffect, "stretch"), 1.0f);
  EXPECT_EQ(parameter(*pEffect, "velocity"), 0.0f);
  // The height stays at 0.7, the extension of the last frame that sounded, although the piston
  // went on to 1.0. The velocity was set back to 0 when the sound stopped.
  EXPECT_NEAR(parameter(*pEffect, "height"), 0.7f, 1e-4f);
}

TEST(JointAnimation, SpringsAndPistonsAnimateOnlyWhenWholeAndOffALift) {
  struct Case {
    const char* szName;
    bool bComplete;
    int iBodyA; // 0 none, 1 standing free, 2 on a lift
    bool bAnimated;
  };
  const Case arrCases[] = {
      {"whole, end A free", true, 1, true},
      {"whole, end A not known", true, 0, true},
      {"end B missing", false, 1, false},
      {"end A on a lift", true, 2, false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // A null body stands for an end A that is not known, which does not stop the animation.
    std::shared_ptr<RigidBody> pBody = c.iBodyA ? makeRigidBody(5, true) : nullptr;
    if (c.iBodyA == 2) pBody->m_iLiftId = 3;
    SpringJoint spring(9, kPart, 0xFFFFFFFFu);
    PistonJoint piston(10, kPart, 0xFFFFFFFFu);
    for (Joint* p : {static_cast<Joint*>(&spring), static_cast<Joint*>(&piston)}) {
      p->setChildShapeA(1);
      p->setChildShapeB(c.bComplete ? 2 : 0);
      p->setBodyA(pBody);
    }
    // The fields are written directly and read through the getters, which return 0 while the joint
    // is incomplete or on a lift, whatever the field holds.
    spring.m_fCompression = 0.6f;
    piston.m_fExtension = 0.4f;
    EXPECT_EQ(spring.getCompression(), c.bAnimated ? 0.6f : 0.0f);
    EXPECT_EQ(piston.getExtension(), c.bAnimated ? 0.4f : 0.0f);
  }
}

// Springs and pistons make their moving effect through the effect manager, in the world of end A's
// body, and let go of the one they had when they make another or go.
TEST(JointEffect, SpringsAndPistonsMakeTheirNamedEffectInEndAsWorld) {
  EffectManager effects;
  struct Case {
    const char* szName;
    bool bPiston;
    bool bBody;          // end A's body exists when the effect is asked for
    // An empty string asks for no second effect, while nullptr makes the test call createEffect
    // with an empty name.
    const char* szName2; // the effect asked for next ("" none)
  };
  const Case arrCases[] = {
      {"spring on a body", false, true, ""},
      {"piston on a body", true, true, ""},
      {"spring before its body", false, false, ""},
      {"piston named again", true, true, "Piston - Level 2"},
      {"spring asked for no effect", false, true, nullptr},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<RigidBody> pBody = makeRigidBody(5, true);
    pBody->setWorldId(3);
    std::shared_ptr<Joint> pJoint;
    if (c.bPiston)
      pJoint = std::make_shared<PistonJoint>(9, kPart, 0xFFFFFFFFu);
    else
      pJoint = std::make_shared<SpringJoint>(9, kPart, 0xFFFFFFFFu);
    if (c.bBody) pJoint->setBodyA(pBody);
    auto create = [&](const std::string& sName) {
      if (c.bPiston)
        static_cast<PistonJoint&>(*pJoint).createEffect(sName);
      else
        static_cast<SpringJoint&>(*pJoint).createEffect(sName);
    };
    // Without a body there is no world to make the effect in, so the name is remembered and the
    // next frameUpdate after setBodyA makes it. The update needs no proxies for that.
    create("Suspension");
    if (!c.bBody) {
      EXPECT_FALSE(pJoint->m_pEffect) << "no body: no world yet";
      pJoint->setBodyA(pBody);
      pJoint->frameUpdate(0.02f, nullptr, nullptr, nullptr);
    }
    // The test keeps its own reference, so the effect can still be asked whether it was destroyed
    // after the joint has let go of it.
    std::shared_ptr<Effect> pFirst = pJoint->m_pEffect;
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst->getName(), "Suspension");
    EXPECT_EQ(pFirst->getWorldId(), 3);
    EXPECT_EQ(pFirst->getHostKind(), EffectHost::None);
    EXPECT_FALSE(pFirst->isDestroyed());
    // The null case has to be handled first and left with continue, because the test further down
    // dereferences szName2.
    if (c.szName2 == nullptr) {
      create("");
      EXPECT_TRUE(pFirst->isDestroyed());
      EXPECT_FALSE(pJoint->m_pEffect);
      pJoint->frameUpdate(0.02f, nullptr, nullptr, nullptr);
      EXPECT_FALSE(pJoint->m_pEffect) << "an empty name owes no effect";
      continue;
    }
    if (*c.szName2) {
      create(c.szName2);
      EXPECT_TRUE(pFirst->isDestroyed());
      ASSERT_TRUE(pJoint->m_pEffect);
      EXPECT_EQ(pJoint->m_pEffect->getName(), c.szName2);
    }
    std::shared_ptr<Effect> pLast = pJoint->m_pEffect;
    // pJoint is the sole owner, so this runs the joint's destructor. pLast keeps the effect object
    // alive for the check that follows.
    pJoint.reset();
    EXPECT_TRUE(pLast->isDestroyed()) << "the joint destroys its effect as it goes";
  }
}

} // namespace

} // namespace joint_kinds_test
