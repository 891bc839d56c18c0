// The gyro's drive: a target direction in the part's frame becomes the yaw and pitch velocities of
// the part's generic rotational joint; bad targets and definition values never reach the joint.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "interactable/GyroComponent.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <json/value.h>

#include <cmath>
#include <limits>

using namespace parttest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The part's controller: any kind hosts the component in these tests.
class Owner : public ActiveBitController {
public:
  explicit Owner(uint32_t uId) : ActiveBitController(uId, ControllerType_Script) {}
};

class GyroTest : public PartTest {
protected:
  // A dynamic body turned by the given frame, with a part hosting the component's owner.
  void build(const btQuaternion& rotation, int32_t iBodyId = 1, bool bWithProxy = true) {
    m_pBody = std::make_shared<DynamicBody>(uint32_t(iBodyId));
    m_pBody->setWorldId(1);
    m_pBody->m_iCreationId = 7;
    NetObj::setSelf(m_pBody);
    m_pProxy = bWithProxy
                   ? std::make_shared<BodyPhysicsProxy>(iBodyId, 1, &m_box, 10.0f, btTransform(rotation),
                                                        BodyPhysicsProxyFlags::Dynamic)
                   : nullptr;
    m_creations.addBody(m_pBody, m_pProxy);
    m_pOwner = make<Owner>(100 + uint32_t(iBodyId));
    m_pShape = host(*m_pOwner, iBodyId);
    m_gyro = GyroComponent();
    m_gyro.readDefinition(m_pOwner, Json::Value(Json::objectValue));
  }
  template <typename T> std::shared_ptr<T> joint(uint32_t uId, int32_t iShapeGroupId = -1) {
    auto p = std::make_shared<T>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    p->m_uShapeAId = m_pShape->getId();
    p->setBodyA(m_pBody);
    p->m_iShapeGroupId = iShapeGroupId;
    m_creations.addJoint(p);
    m_pShape->addJoint(uId, Vec3i(0, 0, 0));
    return p;
  }
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<Owner> m_pOwner;
  std::shared_ptr<ChildShape> m_pShape;
  GyroComponent m_gyro;
};

TEST_F(GyroTest, TargetInThePartsFrameGivesClampedScaledInputs) {
  const btQuaternion none = btQuaternion::getIdentity();
  const btQuaternion yTurn(btVector3(0, 1, 0), float(M_PI / 2)); // the part's z axis points along world x
  struct Row {
    const char* szName;
    btQuaternion rotation;
    btVector3 target;
    float fPitchInput, fYawInput;
  } const rows[] = {
      {"straight ahead", none, {0, 0, 1}, 0.0f, 0.0f},
      {"along the first axis", none, {1, 0, 0}, 0.0f, -3.0f},
      {"small yaw left",
       none,
       {-0.3f, 0, std::sqrt(1 - 0.09f)},
       0.0f,
       3.0f * std::atan2(0.3f, std::sqrt(0.91f))},
      {"thirty degrees up", none, {0, 0.5f, std::sqrt(0.75f)}, 2.0f * float(M_PI / 6), 0.0f},
      {"straight up clamps", none, {0, 1, 0}, 2.0f, 0.0f},
      {"behind clamps", none, {0, 0, -1}, 0.0f, -3.0f},
      {"long target clamps pitch", none, {0, 4, 0}, 2.0f, 0.0f},
      {"turned body, ahead in its frame", yTurn, {1, 0, 0}, 0.0f, 0.0f},
      {"turned body, world z is its -x", yTurn, {0, 0, 1}, 0.0f, 3.0f},
  };
  int32_t iBody = 1;
  for (const Row& row : rows) {
    build(row.rotation, iBody);
    auto pJoint = joint<GenericRotationalJoint>(uint32_t(1000 + iBody++));
    pJoint->m_arrTargetVelocity[2] = 7.0f;
    m_gyro.m_vServerTarget = row.target;
    m_gyro.prePhysicsTick();
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[0], row.fPitchInput, 1e-4f) << row.szName;
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[1], row.fYawInput, 1e-4f) << row.szName;
    EXPECT_EQ(pJoint->m_arrTargetVelocity[2], 7.0f) << row.szName << ": the third axis is left alone";
    EXPECT_FALSE(pJoint->m_bWake) << row.szName << ": nobody seated";
  }
}

TEST_F(GyroTest, ZeroOrNonFiniteTargetLeavesTheLastInputs) {
  build(btQuaternion::getIdentity());
  auto pJoint = joint<GenericRotationalJoint>(10);
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  m_gyro.prePhysicsTick();
  ASSERT_NEAR(pJoint->m_arrTargetVelocity[1], -3.0f, 1e-4f);
  const btVector3 targets[] = {{0, 0, 0}, {1e-8f, 0, 0}, {kNaN, 0, 1}, {0, kInf, 0}, {-kInf, 0, 0}};
  for (const btVector3& target : targets) {
    m_gyro.m_vServerTarget = target;
    m_gyro.prePhysicsTick();
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[0], 0.0f, 1e-6f);
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[1], -3.0f, 1e-4f);
    for (float f : pJoint->m_arrTargetVelocity)
      EXPECT_TRUE(std::isfinite(f));
  }
}

TEST_F(GyroTest, SeatedSteeringWakesTheJoint) {
  build(btQuaternion::getIdentity());
  auto pJoint = joint<GenericRotationalJoint>(10);
  m_gyro.prePhysicsTick(); // finds the joint
  m_gyro.steerJoint(*m_pProxy, *m_pShape, btVector3(0, 0, 1), true);
  EXPECT_TRUE(pJoint->m_bWake);
}

TEST_F(GyroTest, JointSearchKeepsOnlyGenericJointsOfTheShapesGroup) {
  build(btQuaternion::getIdentity());
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  joint<RotationalJoint>(10);
  auto pOtherGroup = joint<GenericRotationalJoint>(11, 4);
  AssertCapture asserts;
  m_gyro.prePhysicsTick();
  EXPECT_FALSE(m_gyro.m_pJoint) << "no candidate: the search runs again next step";
  EXPECT_EQ(pOtherGroup->m_arrTargetVelocity[1], 0.0f);

  auto pFirst = joint<GenericRotationalJoint>(12);
  auto pSecond = joint<GenericRotationalJoint>(13);
  m_gyro.prePhysicsTick();
  EXPECT_TRUE(asserts.saw("setJoints.size() == 1"));
  EXPECT_EQ(m_gyro.m_pJoint, pFirst);
  EXPECT_NEAR(pFirst->m_arrTargetVelocity[1], -3.0f, 1e-4f);
  EXPECT_EQ(pSecond->m_arrTargetVelocity[1], 0.0f);
}

TEST_F(GyroTest, MissingOwnerOrProxyDoesNothing) {
  GyroComponent orphan;
  AssertCapture asserts;
  orphan.prePhysicsTick();
  EXPECT_TRUE(asserts.saw("pController"));
  EXPECT_EQ(orphan.getJointWorldTransform().getOrigin(), btVector3(0, 0, 0));

  build(btQuaternion::getIdentity(), 1, false);
  auto pJoint = joint<GenericRotationalJoint>(10);
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  m_gyro.prePhysicsTick();
  EXPECT_EQ(m_gyro.m_pJoint, pJoint);
  EXPECT_EQ(pJoint->m_arrTargetVelocity[1], 0.0f);
  asserts.clear();
  EXPECT_EQ(m_gyro.getJointWorldTransform().getOrigin(), btVector3(0, 0, 0));
  EXPECT_TRUE(asserts.saw("false && \"Should not occur!\""));
}

TEST(GyroDefinition, SpeedsOutsideTheBoundKeepTheDefaults) {
  struct Row {
    const char* szName;
    Json::Value yaw, pitch;
    float fYaw, fPitch;
  } const rows[] = {
      {"missing", Json::Value(), Json::Value(), 3.0f, 2.0f},
      {"numbers", 5, 0.5, 5.0f, 0.5f},
      {"negative", -4, 1, -4.0f, 1.0f},
      {"wrong types", "fast", true, 3.0f, 2.0f},
      {"beyond the bound", 1e300, -1e30, 3.0f, 2.0f},
      {"not finite", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 3.0f,
       2.0f},
  };
  for (const Row& row : rows) {
    Json::Value gyro(Json::objectValue);
    if (!row.yaw.isNull()) gyro["yawSpeed"] = row.yaw;
    if (!row.pitch.isNull()) gyro["pitchSpeed"] = row.pitch;
    GyroComponent component;
    component.readDefinition(nullptr, gyro);
    EXPECT_EQ(component.m_fYawSpeed, row.fYaw) << row.szName;
    EXPECT_EQ(component.m_fPitchSpeed, row.fPitch) << row.szName;
  }
}

} // namespace
