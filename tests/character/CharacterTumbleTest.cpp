// A character's objects in the three worlds of a game world: which world holds which object with
// which filter in each stance, falling into the tumble body and getting up from it, the tumble
// impulse, teleports, and the per-frame placement of the ray-cast objects.
#include "body/CharacterPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "character/Character.h"
#include "character/CharacterController.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace character_tumble_test {

namespace {

// The length of one tick in seconds. The expected distances are built on it: 10 m/s moves 0.25 m
// in a tick.
constexpr float kStep = 0.025f;
// The two bits belong to different fields: the first goes into a character's state flags, the
// second into the flags of its input.
constexpr uint8_t kTumbling = 0x20, kCrouchBit = 0x02;

// The dynamics world with a static floor (top at z = 0, over -50..50) and the two ray-cast worlds.
class GameWorlds {
public:
  // The pair callback is what lets Bullet fill the overlap lists of ghost objects. It is set
  // before anything is added, so no pair is formed without it.
  GameWorlds() {
    m_dynamics.getPairCache()->setInternalGhostPairCallback(&m_ghostPairs);
    m_dynamics.setGravity(btVector3(0, 0, -10));
    // A mass of 0 makes the body static. The box is 1 high each way and is centred at z = -1,
    // which puts its top at 0.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &m_floorShape);
    info.m_startWorldTransform.setOrigin(btVector3(0, 0, -1));
    m_pFloor = std::make_unique<btRigidBody>(info);
    // The floor is in group 2 and accepts every group. A character's mask of 0xe7af contains that
    // bit, so the two collide; the seated mask 0x4038 does not, so a seated character passes
    // through the floor.
    m_dynamics.addRigidBody(m_pFloor.get(), 2, -1);
  }
  // The body is declared last and is destroyed first, so the world has to let go of it while it
  // still exists.
  ~GameWorlds() { m_dynamics.removeRigidBody(m_pFloor.get()); }
  CharacterWorlds worlds() { return CharacterWorlds{&m_dynamics, &m_tick, &m_drawn, nullptr}; }
  // With 0 substeps Bullet takes one step of exactly the time given, with no leftover carried into
  // the next call. Each call is therefore one tick.
  void step() { m_dynamics.stepSimulation(kStep, 0, kStep); }

  // Each ray-cast world gets parts of its own, and they are declared ahead of the worlds that
  // point to them.
  struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
  };
  World m_tickParts, m_drawnParts;
  btCollisionWorld m_tick{&m_tickParts.dispatcher, &m_tickParts.broadphase, &m_tickParts.config};
  btCollisionWorld m_drawn{&m_drawnParts.dispatcher, &m_drawnParts.broadphase, &m_drawnParts.config};

private:
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btGhostPairCallback m_ghostPairs;

public:
  // Public for the tests, but placed after the private parts it points to. Gathering the public
  // members at the top would change the order in which they are built and destroyed.
  btDiscreteDynamicsWorld m_dynamics{&m_dispatcher, &m_broadphase, &m_solver, &m_config};

private:
  btBoxShape m_floorShape{btVector3(50, 50, 1)};
  std::unique_ptr<btRigidBody> m_pFloor;
};

// The group and mask a world holds an object with; group 0 when it does not hold it.
std::pair<int32_t, int32_t> membership(btCollisionWorld& world, const btCollisionObject* pObject) {
  // An object has just one broadphase handle, whichever world it is in. The world's own list is
  // therefore searched first, and only a match there makes the handle's filter an answer about
  // this world.
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i] == pObject && pObject->getBroadphaseHandle() != nullptr)
      return {pObject->getBroadphaseHandle()->m_collisionFilterGroup,
              pObject->getBroadphaseHandle()->m_collisionFilterMask};
  return {0, 0};
}

// A character of the worlds, settled on the floor at a position by a few ticks.
std::shared_ptr<Character> settled(GameWorlds& game, const Vec3& position, int32_t iId = 4) {
  auto pCharacter = std::make_shared<Character>(iId);
  // Set before the character is added, so its objects are created at this place and not moved
  // there afterwards.
  pCharacter->m_position = position;
  pCharacter->addToWorlds(game.worlds());
  // Ten ticks are a quarter of a second. The order within a tick matters: the stance and the input
  // are set before the step moves the objects, and the velocity is taken from where the step left
  // them.
  for (int i = 0; i < 10; ++i) {
    pCharacter->tick();
    pCharacter->applyInput(0);
    game.step();
    pCharacter->updateVelocity();
  }
  return pCharacter;
}

// Bullet's scalar may be float or double depending on the build, hence the casts.
Vec3 originOf(const btCollisionObject* pObject) {
  const btVector3& o = pObject->getWorldTransform().getOrigin();
  return Vec3(float(o.x()), float(o.y()), float(o.z()));
}

// Each stance is reached in fresh worlds by one tick, then all six objects are looked up. Group 0
// in the table means that the object is not in that world: only tumbling swaps the capsule in the
// dynamics world for the tumble body.
TEST(CharacterWorldsByStance, EachStancePutsItsObjectsIntoTheWorldsWithTheirFilters) {
  struct Expect {
    int32_t iGroup, iMask;
  };
  // Each ray-cast world holds two objects per character, its body part and its capsule, so a row
  // has six expected filters.
  struct Case {
    const char* szName;
    uint8_t uStance;
    Expect capsule, tumble;         // dynamics world
    Expect tickPart, tickCapsule;   // tick ray-cast world
    Expect drawnPart, drawnCapsule; // interpolated ray-cast world
  };
  // The rows differ in small ways that matter. The tumble body's mask 0xe7ab is 0xe7af without bit
  // 4, the group the character objects use. Seated, the tick capsule has group 4 while the drawn
  // capsule keeps 0x10000.
  const Case cases[] = {
      {"standing",
       Character::kStanceStanding,
       {4, 0xe7af},
       {0, 0},
       {4, 0xe7af},
       {0x10000, 0xe7af},
       {4, 0xe7af},
       {0x10000, 0xe7af}},
      {"crouching",
       Character::kStanceCrouching,
       {4, 0xe7af},
       {0, 0},
       {4, 0xe7af},
       {0x10000, 0xe7af},
       {4, 0xe7af},
       {0x10000, 0xe7af}},
      {"seated",
       Character::kStanceSeated,
       {4, 0x4038},
       {0, 0},
       {4, 0x4038},
       {4, 0x4038},
       {4, 0x4038},
       {0x10000, 0x4038}},
      {"tumbling",
       Character::kStanceTumbling,
       {0, 0},
       {4, 0xe7ab},
       {4, 0xe7af},
       {0x10000, 0xe7af},
       {4, 0xe7af},
       {0x10000, 0xe7af}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    GameWorlds game;
    auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
    // The three stances come from three different places: the input flags, the seat member and the
    // state flags. Standing is what remains when none of them is set.
    if (c.uStance == Character::kStanceCrouching) pCharacter->m_input.uFlags = kCrouchBit;
    if (c.uStance == Character::kStanceSeated) pCharacter->m_bSeated = true;
    if (c.uStance == Character::kStanceTumbling) pCharacter->m_uStateFlags = kTumbling;
    // The members set above take effect only in a tick; until then the objects keep their standing
    // shapes and filters.
    pCharacter->tick();
    ASSERT_EQ(pCharacter->getStance(), c.uStance);
    const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
    auto check = [](std::pair<int32_t, int32_t> got, const Expect& want, const char* szWhat) {
      EXPECT_EQ(got.first, want.iGroup) << szWhat;
      EXPECT_EQ(got.second, want.iMask) << szWhat;
    };
    check(membership(game.m_dynamics, proxy.m_pControllerObject), c.capsule, "capsule");
    check(membership(game.m_dynamics, proxy.m_pTumbleBody), c.tumble, "tumble body");
    check(membership(game.m_tick, proxy.m_pTickRaycastCollisionObject), c.tickPart, "tick body part");
    check(membership(game.m_tick, proxy.m_pTickRaycastCollisionObject2), c.tickCapsule, "tick capsule");
    check(membership(game.m_drawn, proxy.m_pInterpolatedRaycastCollisionObject), c.drawnPart, "drawn part");
    check(membership(game.m_drawn, proxy.m_pInterpolatedRaycastCollisionObject2), c.drawnCapsule,
          "drawn capsule");
    EXPECT_EQ(pCharacter->isTumbleBodyInWorld(), c.uStance == Character::kStanceTumbling);
    // Crouching the body parts and the capsules take their lower shapes.
    const bool bLow = c.uStance == Character::kStanceCrouching;
    // The pointers are compared, not the sizes: a stance change switches between shapes the proxy
    // already holds.
    EXPECT_EQ(proxy.m_pControllerObject->getCollisionShape(),
              bLow ? proxy.m_pCrouchingCapsule.get() : proxy.m_pStandingCapsule.get());
    EXPECT_EQ(proxy.m_pTickRaycastCollisionObject->getCollisionShape(),
              bLow ? proxy.m_pCrouchingBodyPart.get() : proxy.m_pStandingBodyPart.get());
    EXPECT_EQ(proxy.m_pInterpolatedRaycastCollisionObject2->getCollisionShape(),
              proxy.m_pControllerObject->getCollisionShape());

    // The character has to take its objects out of all three worlds, whichever stance it was in.
    // The counts would show one left behind by any of the four.
    pCharacter->removeFromWorlds();
    EXPECT_EQ(game.m_dynamics.getNumCollisionObjects(), 1) << "only the floor is left";
    EXPECT_EQ(game.m_tick.getNumCollisionObjects(), 0);
    EXPECT_EQ(game.m_drawn.getNumCollisionObjects(), 0);
  }
}

// The values are read back from the body itself. It exists from the start, although a standing
// character's tumble body is in no world.
TEST(CharacterTumble, TheTumbleBodyIsBuiltWithItsValues) {
  GameWorlds game;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  const btRigidBody& body = *pCharacter->getPhysicsProxy()->m_pTumbleBody;
  // Bullet stores the inverse of the mass, so it is turned back here: 75 is the default mass.
  EXPECT_FLOAT_EQ(1.0f / body.getInvMass(), 75.0f);
  EXPECT_FLOAT_EQ(body.getLinearDamping(), 0.2f);
  EXPECT_FLOAT_EQ(body.getAngularDamping(), 0.3f);
  EXPECT_FLOAT_EQ(body.getFriction(), 2.35f);
  EXPECT_FLOAT_EQ(body.getRestitution(), 0.0f);
  EXPECT_FLOAT_EQ(body.getLinearSleepingThreshold(), 0.8f);
  EXPECT_FLOAT_EQ(body.getAngularSleepingThreshold(), 0.5f);
  EXPECT_FLOAT_EQ(body.getContactProcessingThreshold(), 0.02f);
  // Without this flag Bullet does not call the contact-added callback for the body's contacts.
  EXPECT_NE(body.getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK, 0);
  // From the body alone the user pointer leads back to the proxy and the user index to the
  // character's id, which is 4 by default in settled().
  EXPECT_EQ(body.getUserPointer(), pCharacter->getPhysicsProxy().get());
  EXPECT_EQ(body.getUserIndex(), 4);
  EXPECT_FLOAT_EQ(pCharacter->m_tumbleExtent.z, 0.8f) << "the default box, 0.4 each way";
  pCharacter->removeFromWorlds();
}

// Follows an impulse from the request to the fall. It is stored while the character stands and is
// used up in the tick that starts the tumbling.
TEST(CharacterTumble, FallingOverStartsTheBodyWhereTheCapsuleStoodPushedByTheWaitingImpulse) {
  GameWorlds game;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  pCharacter->m_fYaw = 0.5f;
  // A copy, taken before the change of stance, because the body's start is measured against where
  // the capsule was.
  const Vec3 stood = originOf(pCharacter->getPhysicsProxy()->m_pControllerObject);
  // Standing, an impulse waits for the tumble body.
  ASSERT_TRUE(pCharacter->addTumbleImpulse(Vec3(600.0f, 0.0f, 0.0f)));
  // Impulses add up: 600 + 150 = 750. The one with a NaN is refused and leaves the sum as it is.
  ASSERT_TRUE(pCharacter->addTumbleImpulse(Vec3(150.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(pCharacter->addTumbleImpulse(Vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)));
  pCharacter->tick();
  EXPECT_FLOAT_EQ(pCharacter->getPendingTumbleImpulse().x, 750.0f) << "not tumbling: it waits";

  pCharacter->m_uStateFlags = kTumbling;
  pCharacter->tick();
  ASSERT_EQ(pCharacter->getStance(), Character::kStanceTumbling);
  const btRigidBody& body = *pCharacter->getPhysicsProxy()->m_pTumbleBody;
  // Ahead by one tick of the impulse's speed (750 / 75 = 10 m/s), which it now has.
  const btVector3& origin = body.getWorldTransform().getOrigin();
  // A speed of 10 m/s over one tick of 0.025 s puts the body 0.25 m ahead, although the world has
  // not been stepped since the stance changed.
  EXPECT_NEAR(origin.x(), stood.x + 0.25f, 1e-4f);
  EXPECT_NEAR(origin.z(), stood.z, 1e-4f);
  EXPECT_NEAR(body.getLinearVelocity().x(), 10.0f, 1e-4f);
  // The impulse is cleared once it has been applied; left in place, it would push the body again
  // in the next tick.
  EXPECT_EQ(pCharacter->getPendingTumbleImpulse().x, 0.0f);
  // It faces the yaw turned half round.
  const btQuaternion q = body.getWorldTransform().getRotation();
  // 0.5 + pi is about 3.64, more than half a turn. Bullet returns angles from 0 to 2 pi, so the
  // value can be compared directly.
  EXPECT_NEAR(q.getAngle(), 0.5f + float(M_PI), 1e-4f);
  EXPECT_FALSE(pCharacter->getController()->isEnabled());

  // The body falls and the character's position follows it.
  for (int i = 0; i < 20; ++i) {
    // No input is applied in this loop: the controller is disabled, and the step moves the tumble
    // body instead.
    pCharacter->tick();
    game.step();
    pCharacter->updateVelocity();
  }
  EXPECT_GT(pCharacter->m_tumble.position.x, stood.x + 0.5f);
  // Compared exactly, because the character takes over the body's position without computing
  // anything from it.
  EXPECT_EQ(pCharacter->m_tumble.position.x, float(body.getWorldTransform().getOrigin().x()));
  pCharacter->removeFromWorlds();
}

// On the floor the capsule is raised from 0.2 to 0.7 so that its lower end rests at 0. At 1.5 its
// lower end is at 0.8, clear of the floor, and it stays there. At x = 80 the floor, which ends at
// 50, is not below it.
TEST(CharacterTumble, GettingUpStandsOnWhatLiesBelowTheBody) {
  struct Case {
    const char* szName;
    Vec3 lying;     // where the tumble body is when the flag clears
    float fCentreZ; // where the capsule's centre ends
  };
  // The standing capsule is 1.4 tall: on the floor its centre is at 0.7. With nothing below it
  // stands where the body lies.
  for (const Case& c : {Case{"on the floor", Vec3(1.0f, 2.0f, 0.2f), 0.7f},
                        Case{"above the floor", Vec3(1.0f, 2.0f, 1.5f), 1.5f},
                        Case{"beyond the floor", Vec3(80.0f, 0.0f, 0.2f), 0.2f}}) {
    SCOPED_TRACE(c.szName);
    GameWorlds game;
    auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
    pCharacter->m_uStateFlags = kTumbling;
    pCharacter->tick();
    btRigidBody& body = *pCharacter->getPhysicsProxy()->m_pTumbleBody;
    // The body is placed by hand and no step is run, so the place where the character gets up
    // depends on this position alone.
    body.getWorldTransform().setOrigin(btVector3(c.lying.x, c.lying.y, c.lying.z));
    // Given a speed so that the later check for zero means something: getting up has to stop the
    // body.
    body.setLinearVelocity(btVector3(3, 0, 0));

    pCharacter->m_uStateFlags = 0;
    pCharacter->tick();
    ASSERT_EQ(pCharacter->getStance(), Character::kStanceStanding);
    const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
    const Vec3 capsule = originOf(proxy.m_pControllerObject);
    EXPECT_NEAR(capsule.x, c.lying.x, 1e-4f);
    EXPECT_NEAR(capsule.y, c.lying.y, 1e-4f);
    // The height comes from finding the floor, so it gets a wider tolerance than x and y, which
    // are taken over from the body.
    EXPECT_NEAR(capsule.z, c.fCentreZ, 0.02f);
    EXPECT_NEAR(originOf(proxy.m_pTickRaycastCollisionObject).z, capsule.z, 1e-5f);
    EXPECT_NEAR(originOf(proxy.m_pTickRaycastCollisionObject2).z, capsule.z, 1e-5f);
    EXPECT_EQ(body.getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(membership(game.m_dynamics, proxy.m_pControllerObject).first, 4) << "the capsule is back";
    EXPECT_FALSE(pCharacter->isTumbleBodyInWorld());
    pCharacter->removeFromWorlds();
  }
}

// A teleport is stored by the request and carried out by the next tick. A request with a value
// that is not finite is refused and leaves nothing pending.
TEST(CharacterTeleport, TheNextTickTakesATeleportOnlyWithAController) {
  GameWorlds game;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  EXPECT_FALSE(pCharacter->requestTeleport(Vec3(1.0f, std::numeric_limits<float>::infinity(), 0.0f)));
  EXPECT_FALSE(pCharacter->hasPendingTeleport());
  ASSERT_TRUE(pCharacter->requestTeleport(Vec3(3.0f, 4.0f, 5.0f)));
  ASSERT_TRUE(pCharacter->requestTeleport(Vec3(6.0f, 4.0f, 5.0f))) << "a later one replaces it";
  pCharacter->tick();
  EXPECT_FALSE(pCharacter->hasPendingTeleport());
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  // The tumble body is moved as well, although it is in no world while the character stands; a
  // fall right after the teleport then starts at the new place.
  const std::vector<const btCollisionObject*> vecObjects = {
      proxy.m_pControllerObject, proxy.m_pTickRaycastCollisionObject, proxy.m_pTumbleBody};
  for (const btCollisionObject* pObject : vecObjects) {
    const Vec3 at = originOf(pObject);
    EXPECT_FLOAT_EQ(at.x, 6.0f);
    EXPECT_FLOAT_EQ(at.z, 5.0f);
  }
  EXPECT_FLOAT_EQ(pCharacter->getWorldPosition().x, 6.0f);
  pCharacter->removeFromWorlds();

  // A static character has no controller and never takes it.
  auto pStatue = std::make_shared<Character>(8);
  // Set before the character is added to the worlds, because that is where it is decided whether
  // it gets a controller.
  pStatue->m_movementSettings.bStatic = true;
  pStatue->m_position = Vec3(0.0f, 0.0f, 0.7f);
  pStatue->addToWorlds(game.worlds());
  ASSERT_FALSE(pStatue->getController());
  // The request itself is accepted and returns true. It is the tick that leaves it pending, so the
  // position stays at 0.
  ASSERT_TRUE(pStatue->requestTeleport(Vec3(9.0f, 9.0f, 9.0f)));
  pStatue->tick();
  EXPECT_TRUE(pStatue->hasPendingTeleport());
  EXPECT_FLOAT_EQ(pStatue->getWorldPosition().x, 0.0f);
  pStatue->removeFromWorlds();
}

// Covers both sources of the pose: the capsule and the controller's velocity while standing, the
// tumble body's pose and interpolation values while tumbling.
TEST(CharacterPlacement, TheRayCastObjectsShowTheLastTickAndTheDrawnMoment) {
  GameWorlds game;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  CharacterController& controller = *pCharacter->getController();
  const Vec3 capsule = originOf(proxy.m_pControllerObject);
  controller.m_velocity = btVector3(4, 0, 0);
  // The offset is the velocity times the leftover less one tick. At 4 m/s, a leftover of 0.0125
  // gives 4 * (0.0125 - 0.025) = -0.05, and a full tick of leftover gives 0.
  struct Case {
    float fLeftover, fDrawnX; // the drawn moment is one tick behind the leftover
  };
  for (const Case& c : {Case{0.025f, 0.0f}, Case{0.0f, -0.1f}, Case{0.0125f, -0.05f}}) {
    SCOPED_TRACE(c.fLeftover);
    pCharacter->updateTumble(0.0, 7, 1, c.fLeftover);
    EXPECT_NEAR(originOf(proxy.m_pInterpolatedRaycastCollisionObject).x, capsule.x + c.fDrawnX, 1e-5f);
    EXPECT_NEAR(originOf(proxy.m_pInterpolatedRaycastCollisionObject2).x, capsule.x + c.fDrawnX, 1e-5f);
    // The tick object does not depend on the leftover, so it is compared exactly in all three
    // cases.
    EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject).x, capsule.x);
  }
  // Standing, the tumble body follows the capsule in frames with ticks.
  EXPECT_NEAR(originOf(proxy.m_pTumbleBody).z, capsule.z, 1e-5f);

  // Tumbling, the body-part objects take the body's pose.
  pCharacter->m_uStateFlags = kTumbling;
  pCharacter->tick();
  btRigidBody& body = *proxy.m_pTumbleBody;
  body.getWorldTransform().setOrigin(btVector3(2, 0, 0.3f));
  // A step would normally set the interpolation values. None is run here, so the pose and the
  // velocity for the drawn objects are written by hand.
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setInterpolationLinearVelocity(btVector3(8, 0, 0));
  pCharacter->updateTumble(0.0, 8, 1, 0.0125f);
  EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject), Vec3(2.0f, 0.0f, 0.3f));
  // The same rule as for the capsule, with the body's interpolation velocity: 2 + 8 * (0.0125 -
  // 0.025) = 1.9.
  EXPECT_NEAR(originOf(proxy.m_pInterpolatedRaycastCollisionObject).x, 2.0f - 0.1f, 1e-5f);
  EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject2), Vec3(2.0f, 0.0f, 0.3f));
  // A frame without ticks leaves the tick objects where they were.
  body.getWorldTransform().setOrigin(btVector3(5, 0, 0.3f));
  // The third argument is 0 ticks: the body has moved to 5, but the tick object stays at 2.
  pCharacter->updateTumble(0.0, 8, 0, 0.0125f);
  EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject).x, 2.0f);
  pCharacter->removeFromWorlds();
}

} // namespace

namespace {

// A kinematic harvestable's proxy as the harvestable manager would resolve it: its body and its
// drawn copy, each at a position of its own.
class KinematicSeats {
public:
  // Registers a resolver that knows one harvestable. The lambda captures nothing and finds the
  // proxy through the static pointer, so only one of these objects may exist at a time.
  KinematicSeats() {
    s_pProxy = &m_proxy;
    m_proxy.m_pDynamicsWorldRigidBody =
        new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &m_shape));
    m_proxy.m_pDynamicsWorldRigidBody->getWorldTransform().setOrigin(btVector3(10, 0, 2));
    m_proxy.m_pInterpolatedRaycastCollisionObject = new btCollisionObject();
    // Half a metre away from the body, so that a test can tell which of the two an object was
    // placed by.
    m_proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform().setOrigin(btVector3(9.5f, 0, 2));
    ProxyResolver resolver;
    resolver.fnFind = [](uint32_t uId) -> PhysicsProxy* { return uId == kId ? s_pProxy : nullptr; };
    setProxyResolver(PhysicsProxyType::Harvestable, resolver);
  }
  // An empty resolver replaces the one set above before the proxy goes away, so no later lookup
  // can reach it.
  ~KinematicSeats() {
    setProxyResolver(PhysicsProxyType::Harvestable, ProxyResolver{});
    s_pProxy = nullptr;
  }
  static constexpr uint32_t kId = 12;
  static inline PhysicsProxy* s_pProxy = nullptr;

private:
  // Declared before the proxy, so the shape is still there while the proxy that holds its body is
  // destroyed.
  btBoxShape m_shape{btVector3(1, 1, 1)};
  HarvestablePhysicsProxy m_proxy;
};

// A request is 0 when there is none, -1 for a release and otherwise a harvestable's id. The getter
// shows the old lock until a tick has dealt with the request.
TEST(CharacterLocks, TheTickAppliesARequestedHarvestableLock) {
  GameWorlds game;
  KinematicSeats seats;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  struct Case {
    const char* szName;
    int32_t iRequest;
    int32_t iLocked; // the lock after the next tick
  };
  // In order: each case starts where the one before left the character.
  const int32_t kSeat = int32_t(KinematicSeats::kId);
  // The steps form a chain: locked, still locked, released because id 99 resolves to nothing,
  // locked again, released. Reordering them would change the expected values.
  const Case arrCases[] = {{"a harvestable that is there", kSeat, kSeat},
                           {"the same while held (refused, still held)", kSeat, kSeat},
                           {"one that is gone: a release", 99, -1},
                           {"the harvestable again", kSeat, kSeat},
                           {"a release", -1, -1}};
  for (const Case& c : arrCases) {
    const int32_t iBefore = pCharacter->getLockingHarvestableId();
    pCharacter->setLockingHarvestable(c.iRequest);
    EXPECT_EQ(pCharacter->getLockingHarvestableId(), iBefore) << "a request waits for the tick";
    pCharacter->tick();
    // The tick uses the request up whatever its result, the refused one for the seat already held
    // included.
    EXPECT_EQ(pCharacter->getRequestedHarvestableLock(), 0) << c.szName;
    EXPECT_EQ(pCharacter->getLockingHarvestableId(), c.iLocked) << c.szName;
    EXPECT_EQ(pCharacter->isSeated(), c.iLocked != -1) << c.szName;
  }
  pCharacter->removeFromWorlds();
}

// The seat's body is at x = 10 and its drawn copy at 9.5, so each position below tells which of
// the two an object follows.
TEST(CharacterLocks, AKinematicSeatCarriesTheCharacterAndLetsItOffAboveIt) {
  GameWorlds game;
  KinematicSeats seats;
  auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
  pCharacter->setLockingHarvestable(int32_t(KinematicSeats::kId));
  pCharacter->tick();
  ASSERT_EQ(pCharacter->getStance(), Character::kStanceSeated);
  const CharacterPhysicsProxy& proxy = *pCharacter->getPhysicsProxy();
  // Frames with ticks: the tick objects and the capsule at the body; always the drawn ones at its
  // drawn copy.
  pCharacter->updateTumble(0.0, 20, 1, 0.0f);
  EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject), Vec3(10.0f, 0.0f, 2.0f));
  EXPECT_EQ(originOf(proxy.m_pTickRaycastCollisionObject2), Vec3(10.0f, 0.0f, 2.0f));
  // The controller's object is carried along too, so that the character's own position can be
  // taken from it.
  EXPECT_EQ(originOf(proxy.m_pControllerObject), Vec3(10.0f, 0.0f, 2.0f));
  EXPECT_EQ(originOf(proxy.m_pInterpolatedRaycastCollisionObject), Vec3(9.5f, 0.0f, 2.0f));
  EXPECT_EQ(originOf(proxy.m_pInterpolatedRaycastCollisionObject2), Vec3(9.5f, 0.0f, 2.0f));
  // The move is the character's velocity.
  pCharacter->updateVelocity();
  EXPECT_EQ(pCharacter->getWorldPosition(), Vec3(10.0f, 0.0f, 2.0f));
  // Released, it stands 1 m above the seat.
  pCharacter->setLockingHarvestable(-1);
  pCharacter->tick();
  EXPECT_FALSE(pCharacter->isSeated());
  // The seat's body is at z = 2, and 1 m above it gives 3. The height is measured from the body
  // and not from the drawn copy, as x = 10 shows.
  EXPECT_EQ(originOf(proxy.m_pControllerObject), Vec3(10.0f, 0.0f, 3.0f));
  pCharacter->removeFromWorlds();
}

// Getting up from a moving kinematic seat, the character keeps the speed of the seat's point it is
// moved to (1 m above the seat: the body's linear velocity plus its turn about the seat's origin),
// and goes on with it through the air.
TEST(CharacterLocks, AReleasedCharacterKeepsTheSpeedOfItsSeat) {
  struct Case {
    const char* szName;
    btVector3 linear, angular;
    Vec3 expected;
  };
  // The expected speed is linear + angular x (0, 0, 1), the last being the way from the seat to
  // the point above it. For "both": (0, -4, 0) x (0, 0, 1) = (-4, 0, 0), plus (1, 1, 0), gives
  // (-3, 1, 0). A turn about the upright axis adds nothing at a point on that axis.
  const Case arrCases[] = {
      {"moving", btVector3(3, 0, 0), btVector3(0, 0, 0), Vec3(3.0f, 0.0f, 0.0f)},
      {"turning about x", btVector3(0, 0, 0), btVector3(2, 0, 0), Vec3(0.0f, -2.0f, 0.0f)},
      {"turning about its upright axis", btVector3(0, 0, 0), btVector3(0, 0, 5), Vec3(0.0f)},
      {"both", btVector3(1, 1, 0), btVector3(0, -4, 0), Vec3(-3.0f, 1.0f, 0.0f)},
      {"standing still", btVector3(0, 0, 0), btVector3(0, 0, 0), Vec3(0.0f)},
  };
  for (const Case& c : arrCases) {
    GameWorlds game;
    KinematicSeats seats;
    btRigidBody* pSeatBody = KinematicSeats::s_pProxy->m_pDynamicsWorldRigidBody;
    auto pCharacter = settled(game, Vec3(0.0f, 0.0f, 0.7f));
    pCharacter->setLockingHarvestable(int32_t(KinematicSeats::kId));
    pCharacter->tick();
    ASSERT_TRUE(pCharacter->isSeated()) << c.szName;
    // Set after the character is seated and just before the release, so the release finds exactly
    // these values.
    pSeatBody->setLinearVelocity(c.linear);
    pSeatBody->setAngularVelocity(c.angular);
    pCharacter->setLockingHarvestable(-1);
    pCharacter->tick();
    ASSERT_FALSE(pCharacter->isSeated()) << c.szName;
    const CharacterController& controller = *pCharacter->getController();
    EXPECT_TRUE(controller.isEnabled()) << c.szName;
    // Both velocities have to carry the seat's speed: the one the controller keeps for the ground
    // and the total it moves with.
    for (const btVector3* p : {&controller.m_groundVelocity, &controller.m_totalVelocity}) {
      EXPECT_NEAR(p->x(), c.expected.x, 1e-5f) << c.szName;
      EXPECT_NEAR(p->y(), c.expected.y, 1e-5f) << c.szName;
      EXPECT_NEAR(p->z(), c.expected.z, 1e-5f) << c.szName;
    }
    // A step later, in the air 1 m above the seat (3 m above the floor), it has moved on with it.
    const Vec3 before = originOf(pCharacter->getPhysicsProxy()->m_pControllerObject);
    pCharacter->applyInput(0);
    game.step();
    const Vec3 after = originOf(pCharacter->getPhysicsProxy()->m_pControllerObject);
    // At 3 m/s one step covers 3 * 0.025 = 0.075 m. Only x and y are compared, since gravity acts
    // on the height while the character is in the air.
    EXPECT_NEAR(after.x - before.x, c.expected.x * kStep, 1e-4f) << c.szName;
    EXPECT_NEAR(after.y - before.y, c.expected.y * kStep, 1e-4f) << c.szName;
    pCharacter->removeFromWorlds();
  }
}

} // namespace

} // namespace character_tumble_test
