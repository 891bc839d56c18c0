// Ragdoll colliders, joints and their contacts: the collider made between two bones (its length,
// direction and centre), box against capsule extents, the joint settings' defaults, degrees and
// flags, a flipped joint's mirrored z limits, the collision rule of ragdoll bodies, and the ragdoll
// dispatcher's manifolds (the pool, the heap when it runs out, none in the shared list).
#include "character/RagdollColliders.h"
#include "body/CharacterPhysicsProxy.h"
#include "physics/RagdollManager.h"

#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btPoolAllocator.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ragdoll_colliders_test {

namespace {

// Radians in one degree, pi / 180. The joint settings are written in degrees and read back in
// radians, so a limit of -90 is expected as about -1.5708.
constexpr float kDegree = 0.017453292f;

// Callers pass well-formed JSON text: the reader's result is not reported here, so a typo in a
// literal would surface only later, as a setting that fails its check.
Json::Value parse(const char* szText) {
  Json::Value value;
  Json::Reader().parse(szText, value);
  return value;
}

// The casts to float keep the helper valid when Bullet is built with double-precision scalars.
Vec3 originOf(const btRigidBody& body) {
  const btVector3& o = body.getWorldTransform().getOrigin();
  return Vec3(float(o.x()), float(o.y()), float(o.z()));
}
// The basis maps local to world, so its column 0 is where the body's local (1, 0, 0) points in the
// world. Reading row 0 instead would give the inverse rotation's axis.
Vec3 xAxisOf(const btRigidBody& body) {
  const btVector3 x = body.getWorldTransform().getBasis().getColumn(0);
  return Vec3(float(x.x()), float(x.y()), float(x.z()));
}

// Takes over the two raw pointers of a created collider. The body goes first because it still
// points at the shape. The object must not be copied, since both copies would delete the same
// pair; a container therefore holds it through unique_ptr.
struct OwnedCollider {
  explicit OwnedCollider(RagdollColliderBody c) : collider(c) {}
  ~OwnedCollider() {
    delete collider.pBody;
    delete collider.pShape;
  }
  RagdollColliderBody collider;
};

TEST(RagdollColliders, AColliderSpansItsBonesOrTheBonesXAxis) {
  struct Row {
    const char* szWhat;
    Vec3 a, b;
    const char* szSetting;
    Vec3 direction;
    float fLength;
  };
  const Vec3 boneX(1, 0, 0), modelY(0, 1, 0);
  // Bones that lie together give no direction to normalise, so those rows expect the bone's own X
  // axis, with length 0.25 unless one is set. In the offset row the centre lands at (0, 0, 0) +
  // (0, 0, -1) * 1.0 * 0.25 = (0, 0, -0.25).
  const Row rows[] = {
      {"apart", Vec3(0, 0, 1), Vec3(0, 0, 3), "{}", Vec3(0, 0, 1), 2.0f},
      {"apart with a length", Vec3(0, 0, 1), Vec3(0, 0, 3), R"({"length": 0.5})", Vec3(0, 0, 1), 0.5f},
      {"together", Vec3(2, 0, 0), Vec3(2, 0, 0), "{}", boneX, 0.25f},
      {"together with a length", Vec3(2, 0, 0), Vec3(2, 0, 0), R"({"length": 0.4})", boneX, 0.4f},
      {"offset from the bone", Vec3(0, 0, 0), Vec3(0, 0, -1), R"({"offset": 0.25})", Vec3(0, 0, -1), 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    const RagdollColliderSetting setting = RagdollColliderSetting::fromJson(parse(row.szSetting));
    // The bone axis is passed for every row but must show up only where the two points coincide;
    // in the other rows the direction comes from b - a.
    OwnedCollider owned(createRagdollColliderBetween(modelY, row.a, row.b, boneX, setting));
    ASSERT_NE(owned.collider.pBody, nullptr);
    EXPECT_LT(glm::length(xAxisOf(*owned.collider.pBody) - row.direction), 1e-5f)
        << "the long axis is local X";
    // The offset is a fraction of the length, measured from point a along the direction, so a
    // changed length moves the centre too.
    EXPECT_LT(glm::length(originOf(*owned.collider.pBody) -
                          (row.a + row.direction * row.fLength * setting.fOffset)),
              1e-5f);
    // The cast is unchecked and holds because no row asks for a box. Bullet's half height runs
    // from the middle to a cap's centre, so twice that is the length without the caps.
    const auto* pCapsule = static_cast<const btCapsuleShapeX*>(owned.collider.pShape);
    EXPECT_NEAR(2.0f * float(pCapsule->getHalfHeight()), row.fLength, 1e-5f) << "cap centres a length apart";
    EXPECT_FLOAT_EQ(float(owned.collider.pBody->getContactProcessingThreshold()), 0.02f);
    // Bullet calls the global contact-added callback only for contacts where a body carries this
    // flag.
    EXPECT_TRUE(owned.collider.pBody->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  }
}

TEST(RagdollColliders, ABoxReachesTwiceItsLengthACapsuleOneLengthPlusItsCaps) {
  const Vec3 modelY(0, 1, 0);
  for (bool bBox : {true, false}) {
    RagdollColliderSetting setting;
    setting.bBox = bBox;
    setting.fRadius = 0.1f;
    OwnedCollider owned(createRagdollColliderBody(modelY, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, setting));
    btVector3 min, max;
    // With the identity transform the bounds are taken in the shape's own space, where X is the
    // long axis, so the body's placement does not enter into the numbers.
    owned.collider.pBody->getCollisionShape()->getAabb(btTransform::getIdentity(), min, max);
    // For length 0.5 and radius 0.1 the box takes the length as a half extent, 2 * 0.5 = 1.0,
    // while the capsule adds a cap at each end, 0.5 + 2 * 0.1 = 0.7. Across the axis both measure
    // 2 * 0.1 = 0.2.
    EXPECT_NEAR(float(max.x() - min.x()), bBox ? 1.0f : 0.7f, 0.02f) << (bBox ? "box" : "capsule");
    EXPECT_NEAR(float(max.y() - min.y()), 0.2f, 0.02f);
  }
  // A collider straight along the model's Y axis still gets a whole frame.
  OwnedCollider upright(
      createRagdollColliderBody(modelY, Vec3(0, 1, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  // Direction and model Y are parallel here, so their cross product is zero, and a frame built
  // from it alone would collapse to determinant 0. A proper rotation has determinant +1.
  const btMatrix3x3& basis = upright.collider.pBody->getWorldTransform().getBasis();
  EXPECT_NEAR(float(basis.determinant()), 1.0f, 1e-5f);
}

TEST(RagdollColliders, JointSettingsReadDegreesFlagsAndDefaults) {
  // An empty object leaves each default in place. Equal lower and upper angular limits lock the
  // rotation, while the linear limits leave 0.01 of play to either side.
  const RagdollJointSetting locked = RagdollJointSetting::fromJson(parse("{}"));
  EXPECT_EQ(locked.angularLowerLimit, Vec3(0.0f));
  EXPECT_EQ(locked.angularUpperLimit, Vec3(0.0f));
  EXPECT_EQ(locked.linearLowerLimit, Vec3(-0.01f));
  EXPECT_EQ(locked.linearUpperLimit, Vec3(0.01f));
  EXPECT_EQ(locked.angularStiffness, Vec3(100.0f));
  EXPECT_FLOAT_EQ(locked.fCfm, 0.00001f);
  EXPECT_FLOAT_EQ(locked.fErp, 0.5f);

  // The text mixes the accepted forms on purpose: vectors as arrays or as objects with named
  // members, and flag arrays that are too short or too long. A short one leaves the remaining axes
  // at false, and a fourth element is ignored.
  const RagdollJointSetting read = RagdollJointSetting::fromJson(parse(R"({
    "angularLowerLimit": [-90, -45, -10], "angularUpperLimit": {"x": 90, "z": 30},
    "angularEquilibrium": [0, 0, 1], "angularSpring": [true],
    "linearSpring": [true, true, true, true], "angularStiffnessLimit": [false, true, false, false],
    "cfm": 0.25, "erp": 0.75 })"));
  EXPECT_NEAR(read.angularLowerLimit.x, -90 * kDegree, 1e-6f);
  EXPECT_NEAR(read.angularLowerLimit.z, -10 * kDegree, 1e-6f);
  EXPECT_NEAR(read.angularUpperLimit.x, 90 * kDegree, 1e-6f);
  EXPECT_EQ(read.angularUpperLimit.y, 0.0f) << "a missing member keeps the default";
  EXPECT_EQ(read.angularEquilibrium, Vec3(0, 0, 1)) << "equilibrium is not converted";
  EXPECT_TRUE(read.arrAngularSpring[0]);
  EXPECT_FALSE(read.arrAngularSpring[1]) << "one element sets only x";
  EXPECT_FALSE(read.arrAngularSpring[2]);
  EXPECT_TRUE(read.arrLinearSpring[0] && read.arrLinearSpring[1] && read.arrLinearSpring[2]);
  EXPECT_FALSE(read.arrAngularStiffnessLimit[0]);
  EXPECT_TRUE(read.arrAngularStiffnessLimit[1]);
  EXPECT_FALSE(read.arrAngularStiffnessLimit[2]);
  EXPECT_FLOAT_EQ(read.fCfm, 0.25f);
  EXPECT_FLOAT_EQ(read.fErp, 0.75f);
}

// Keeps the collider pairs and the current joint alive together. A Bullet constraint refers to its
// two bodies without owning them, so the joint has to go before they do; TearDown releases it
// while the colliders still exist.
class RagdollJoints : public ::testing::Test {
protected:
  // Two colliders along +X (or body A against it), the joint at the origin with the identity frame.
  btGeneric6DofSpring2Constraint* join(bool bAgainst, const RagdollJointSetting& setting) {
    const Vec3 y(0, 1, 0);
    m_vecOwned.push_back(std::make_unique<OwnedCollider>(createRagdollColliderBody(
        y, bAgainst ? Vec3(-1, 0, 0) : Vec3(1, 0, 0), Vec3(-0.5f, 0, 0), 0.5f, RagdollColliderSetting{})));
    m_vecOwned.push_back(std::make_unique<OwnedCollider>(
        createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.5f, 0, 0), 0.5f, RagdollColliderSetting{})));
    // The two colliders pushed last are bodies A and B. Earlier pairs stay in the vector, so the
    // joint that reset replaces still has its bodies when it is deleted.
    m_pJoint.reset(createRagdollJoint(*m_vecOwned[m_vecOwned.size() - 2]->collider.pBody,
                                      *m_vecOwned.back()->collider.pBody, Mat4(1.0f), setting));
    // The pointer is only borrowed: the next call to join deletes this joint, so a test finishes
    // with one before it asks for another.
    return m_pJoint.get();
  }
  void TearDown() override { m_pJoint.reset(); }
  std::vector<std::unique_ptr<OwnedCollider>> m_vecOwned;
  std::unique_ptr<btGeneric6DofSpring2Constraint> m_pJoint;
};

TEST_F(RagdollJoints, TheDefaultJointIsLockedAndAFlippedOneMirrorsItsZLimits) {
  btGeneric6DofSpring2Constraint* pLocked = join(false, RagdollJointSetting{});
  btVector3 lower, upper;
  pLocked->getAngularLowerLimit(lower);
  pLocked->getAngularUpperLimit(upper);
  EXPECT_LT(float(lower.length()), 1e-6f) << lower.x() << " " << lower.y() << " " << lower.z();
  EXPECT_LT(float(upper.length()), 1e-6f);
  pLocked->getLinearLowerLimit(lower);
  pLocked->getLinearUpperLimit(upper);
  EXPECT_NEAR(float(lower.x()), -0.01f, 1e-7f);
  EXPECT_NEAR(float(upper.z()), 0.01f, 1e-7f);
  // Bullet numbers the axes 0 to 2 for the linear and 3 to 5 for the angular part, so six rounds
  // cover the whole joint.
  for (int iAxis = 0; iAxis < 6; ++iAxis) {
    EXPECT_FLOAT_EQ(float(pLocked->getParam(BT_CONSTRAINT_STOP_ERP, iAxis)), 0.5f);
    EXPECT_FLOAT_EQ(float(pLocked->getParam(BT_CONSTRAINT_CFM, iAxis)), 0.00001f);
  }

  RagdollJointSetting setting;
  setting.angularLowerLimit = Vec3(-0.1f, -0.2f, -0.3f);
  setting.angularUpperLimit = Vec3(0.4f, 0.5f, 0.6f);
  setting.angularEquilibrium = Vec3(0.0f, 0.0f, 0.25f);
  setting.arrAngularSpring[2] = true;
  struct Row {
    bool bAgainst;
    float fLowerZ, fUpperZ, fEquilibriumZ;
  };
  // Turning body A round reverses the sense of rotation about Z, so [-0.3, 0.6] becomes [-0.6,
  // 0.3] and the equilibrium 0.25 becomes -0.25. The ends must swap as well as change sign: 0.3 as
  // lower and -0.6 as upper would be a range Bullet treats as free.
  for (const Row& row : {Row{false, -0.3f, 0.6f, 0.25f}, Row{true, -0.6f, 0.3f, -0.25f}}) {
    SCOPED_TRACE(row.bAgainst ? "flipped" : "straight");
    btGeneric6DofSpring2Constraint* pJoint = join(row.bAgainst, setting);
    pJoint->getAngularLowerLimit(lower);
    pJoint->getAngularUpperLimit(upper);
    EXPECT_NEAR(float(lower.x()), -0.1f, 1e-6f);
    EXPECT_NEAR(float(upper.y()), 0.5f, 1e-6f);
    EXPECT_NEAR(float(lower.z()), row.fLowerZ, 1e-6f);
    EXPECT_NEAR(float(upper.z()), row.fUpperZ, 1e-6f);
    EXPECT_NEAR(float(pJoint->getRotationalLimitMotor(2)->m_equilibriumPoint), row.fEquilibriumZ, 1e-6f);
    EXPECT_TRUE(pJoint->getRotationalLimitMotor(2)->m_enableSpring);
    // Only the Z spring was switched on, so a spring on X would mean the flags reached the wrong
    // axes.
    EXPECT_FALSE(pJoint->getRotationalLimitMotor(0)->m_enableSpring);
  }
}

TEST(RagdollCollisionRule, RagdollsOfTwoCharactersNeverMeetAndJoinedBodiesIgnoreEachOther) {
  // The proxies are declared before the colliders and so outlive the bodies that point at them.
  // First and second are separate objects with the same id, which shows that the rule compares ids
  // and not proxy addresses.
  RagdollPhysicsProxy first, second, other;
  first.m_iObjectId = 4;
  second.m_iObjectId = 4;
  other.m_iObjectId = 9;
  const Vec3 y(0, 1, 0);
  OwnedCollider a(createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  OwnedCollider b(createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  OwnedCollider c(createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  a.collider.pBody->setUserPointer(&first);
  b.collider.pBody->setUserPointer(&second);
  c.collider.pBody->setUserPointer(&other);
  EXPECT_TRUE(a.collider.pBody->checkCollideWith(b.collider.pBody)) << "one character's bodies";
  EXPECT_FALSE(a.collider.pBody->checkCollideWith(c.collider.pBody)) << "another character's";
  // Asked from the other character's body this time, since the answer must not depend on which
  // body of a pair does the asking.
  EXPECT_FALSE(c.collider.pBody->checkCollideWith(b.collider.pBody));
  // The two bodies did collide a moment ago, so the ignore entry alone accounts for the changed
  // answer.
  a.collider.pBody->setIgnoreCollisionCheck(b.collider.pBody, true);
  EXPECT_FALSE(a.collider.pBody->checkCollideWith(b.collider.pBody)) << "joined";
}

TEST(RagdollDispatch, ManifoldsComeFromThePoolThenTheHeapAndNeverJoinTheSharedList) {
  btDefaultCollisionConstructionInfo info;
  // A pool of one is used up by the first manifold, so the second request already has to take the
  // other route.
  info.m_defaultMaxPersistentManifoldPoolSize = 1;
  btDefaultCollisionConfiguration configuration(info);
  RagdollDispatcher dispatcher(&configuration);
  const Vec3 y(0, 1, 0);
  OwnedCollider a(createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  OwnedCollider b(createRagdollColliderBody(y, Vec3(1, 0, 0), Vec3(0.0f), 0.5f, RagdollColliderSetting{}));
  btPoolAllocator* pPool = dispatcher.getInternalManifoldPool();
  ASSERT_EQ(pPool->getFreeCount(), 1);

  btPersistentManifold* pPooled = dispatcher.getNewManifold(a.collider.pBody, b.collider.pBody);
  ASSERT_NE(pPooled, nullptr);
  EXPECT_TRUE(pPool->validPtr(pPooled));
  EXPECT_EQ(pPool->getFreeCount(), 0);
  EXPECT_FLOAT_EQ(float(pPooled->getContactProcessingThreshold()), 0.02f);
  EXPECT_EQ(pPooled->getBody0(), a.collider.pBody);
  // The same pair again: each request makes a new manifold, without a search for one that already
  // exists.
  btPersistentManifold* pHeap = dispatcher.getNewManifold(a.collider.pBody, b.collider.pBody);
  ASSERT_NE(pHeap, nullptr) << "the heap when the pool is empty";
  EXPECT_FALSE(pPool->validPtr(pHeap));
  // Two manifolds are alive at this point, yet the dispatcher's own list counts neither.
  EXPECT_EQ(dispatcher.getNumManifolds(), 0);
  dispatcher.releaseManifold(pHeap);
  EXPECT_EQ(pPool->getFreeCount(), 0) << "a heap manifold does not join the pool";

  // The flag is added to those already set. With the pool's one slot still held by pPooled and the
  // heap now barred, a request has no source left and returns null; releasing pPooled earlier
  // would let it succeed.
  dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() |
                                btCollisionDispatcher::CD_DISABLE_CONTACTPOOL_DYNAMIC_ALLOCATION);
  EXPECT_EQ(dispatcher.getNewManifold(a.collider.pBody, b.collider.pBody), nullptr);
  dispatcher.releaseManifold(pPooled);
  EXPECT_EQ(pPool->getFreeCount(), 1);
  EXPECT_EQ(dispatcher.getNumManifolds(), 0);
}

} // namespace

} // namespace ragdoll_colliders_test
