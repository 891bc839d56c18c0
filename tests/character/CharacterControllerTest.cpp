// The kinematic controller in a real physics world: a fall under gravity and its drag, walking on
// flat ground, a wall that stops the walk, a low ledge stepped up and a high one not, a builder that
// flies without falling, a disabled controller that stays put, climbers on a wall, characters that
// part by their masses, stances (crouching under a ceiling, seated membership) and the jump and
// crouch bits, and a character's capsule that enters a world, walks by its input and leaves again,
// also after its world went first.
#include "character/CharacterController.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <vector>

namespace character_controller_test {

namespace {

constexpr float kStep = 0.025f;

// A world with a static floor whose top is z = 0 and optional static boxes.
class PhysicsWorld {
public:
  PhysicsWorld() {
    m_world.getPairCache()->setInternalGhostPairCallback(&m_ghostPairs);
    m_world.setGravity(btVector3(0, 0, -10));
  }
  ~PhysicsWorld() {
    for (auto& p : m_bodies)
      m_world.removeRigidBody(p.get());
  }
  void addBox(const btVector3& halfExtents, const btVector3& centre) {
    addStatic(std::make_unique<btBoxShape>(halfExtents), centre);
  }
  void addStatic(std::unique_ptr<btCollisionShape> pShape, const btVector3& centre) {
    m_shapes.push_back(std::move(pShape));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_shapes.back().get());
    info.m_startWorldTransform.setOrigin(centre);
    m_bodies.push_back(std::make_unique<btRigidBody>(info));
    m_world.addRigidBody(m_bodies.back().get(), 2, -1);
  }
  void addFloor() { addBox(btVector3(50, 50, 1), btVector3(0, 0, -1)); }
  // The last box added carries the proxy (as the game's objects carry theirs).
  void tagLast(PhysicsProxy& proxy) { m_bodies.back()->setUserPointer(&proxy); }
  // The ground as a world's terrain is: a grid of 2 m quads, two triangles each facing up, with a
  // margin of 0.04 and its top at z = 0.
  void addMeshFloor() {
    constexpr int kSide = 21;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        m_vecVertices.push_back(btVector3(float(2 * x - 20), float(2 * y - 20), 0.0f));
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const int p = y * kSide + x, q = p + 1, r = p + kSide, t = r + 1;
        m_vecIndices.insert(m_vecIndices.end(), {p, q, r, q, t, r});
      }
    btIndexedMesh mesh;
    mesh.m_numTriangles = int(m_vecIndices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_vecIndices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = int(m_vecVertices.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(m_vecVertices.data());
    mesh.m_vertexStride = sizeof(btVector3);
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    m_pMesh = std::make_unique<btTriangleIndexVertexArray>();
    m_pMesh->addIndexedMesh(mesh, PHY_INTEGER);
    auto pShape = std::make_unique<btBvhTriangleMeshShape>(m_pMesh.get(), true, true);
    pShape->setMargin(0.04f);
    m_shapes.push_back(std::move(pShape));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_shapes.back().get());
    info.m_startWorldTransform.setOrigin(btVector3(0, 0, -0.02f));
    m_bodies.push_back(std::make_unique<btRigidBody>(info));
    m_world.addRigidBody(m_bodies.back().get(), 2, -1);
  }
  void step(int iSteps) {
    for (int i = 0; i < iSteps; ++i)
      m_world.stepSimulation(kStep, 0, kStep);
  }
  btDiscreteDynamicsWorld& world() { return m_world; }

private:
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btGhostPairCallback m_ghostPairs; // outlives the world, which may still hold a capsule
  btDiscreteDynamicsWorld m_world{&m_dispatcher, &m_broadphase, &m_solver, &m_config};
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
  std::vector<btVector3> m_vecVertices;
  std::vector<int> m_vecIndices;
  std::unique_ptr<btTriangleIndexVertexArray> m_pMesh;
};

// A standing character's capsule (radius 0.3, height 1.4) with its centre at the position.
class Walker {
public:
  Walker(PhysicsWorld& world, const btVector3& position) : m_world(world.world()) {
    m_capsule.setCollisionShape(&m_shape);
    m_capsule.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    btTransform t = btTransform::getIdentity();
    t.setOrigin(position);
    m_capsule.setWorldTransform(t);
    m_world.addCollisionObject(&m_capsule, 4, 0xe7af);
    m_world.addAction(&m_controller);
  }
  ~Walker() {
    m_world.removeAction(&m_controller);
    m_world.removeCollisionObject(&m_capsule);
  }
  btVector3 position() const { return m_capsule.getWorldTransform().getOrigin(); }
  CharacterController& controller() { return m_controller; }
  const CharacterCapsuleShape& shape() const { return m_shape; }

private:
  btDiscreteDynamicsWorld& m_world;
  CharacterCapsuleShape m_shape{0.3f, 0.8f};
  btPairCachingGhostObject m_capsule;
  CharacterController m_controller{&m_capsule, 0.1f, 20.0f, 75.0f, 7.0f};
};

TEST(CharacterController, AFallSettlesAtItsDraggedSpeed) {
  PhysicsWorld world;
  Walker walker(world, btVector3(0, 0, 100));
  world.step(200);
  EXPECT_NEAR(walker.controller().m_fVerticalVelocity, -59.5f, 0.05f);
  // A strong downward impulse is held at the cap.
  walker.controller().m_impulse = btVector3(0, 0, -1e6f);
  world.step(1);
  EXPECT_GE(walker.controller().m_fVerticalVelocity, -100.0f);
}

TEST(CharacterController, WalksOnTheGroundAndIsStoppedOrLiftedByWhatItMeets) {
  struct Case {
    const char* szName;
    btVector3 boxHalf, boxCentre; // beside the floor; zero size for none
    float fMinX, fMaxX;           // where the capsule ends after 2 s at 4 m/s along +x
    float fMinZ, fMaxZ;
  };
  for (const Case& c : {
           Case{"open floor", {0, 0, 0}, {0, 0, 0}, 7.0f, 8.5f, 0.69f, 0.75f},
           // The capsule's side meets the wall at x 1.7 (its face at 2 less the radius).
           Case{"wall", {0.5f, 5, 2}, {2.5f, 0, 2}, 1.6f, 1.72f, 0.69f, 0.75f},
           Case{"low ledge", {5, 5, 0.04f}, {7, 0, 0.04f}, 7.0f, 8.5f, 0.75f, 0.83f},
           Case{"high ledge", {5, 5, 0.25f}, {7, 0, 0.25f}, 1.6f, 1.72f, 0.69f, 0.75f},
       }) {
    SCOPED_TRACE(c.szName);
    PhysicsWorld world;
    world.addFloor();
    if (c.boxHalf.length2() > 0.0f) world.addBox(c.boxHalf, c.boxCentre);
    Walker walker(world, btVector3(0, 0, 0.75f));
    world.step(20); // settle on the floor
    EXPECT_TRUE(walker.controller().onGround());
    walker.controller().m_wantedVelocity = btVector3(4, 0, 0);
    world.step(80);
    EXPECT_GE(walker.position().x(), c.fMinX);
    EXPECT_LE(walker.position().x(), c.fMaxX);
    EXPECT_GE(walker.position().z(), c.fMinZ);
    EXPECT_LE(walker.position().z(), c.fMaxZ);
    EXPECT_NEAR(walker.position().y(), 0.0f, 1e-3f);
  }
}

// A wall that, each time a sweep asks it for its surface, notes the radius the character's own
// capsule then has: that shape is the one the tick world's proxies carry, which the logic task
// tests placements against while the physics step moves the character.
class WatchingWall : public btBoxShape {
public:
  WatchingWall(const btVector3& halfExtents, const btCapsuleShape& watched)
      : btBoxShape(halfExtents), m_watched(watched) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE; // queried through the virtual calls below
  }
  btVector3 localGetSupportingVertexWithoutMargin(const btVector3& v) const override {
    note();
    return btBoxShape::localGetSupportingVertexWithoutMargin(v);
  }
  btVector3 localGetSupportingVertex(const btVector3& v) const override {
    note();
    return btBoxShape::localGetSupportingVertex(v);
  }
  // As the box's own, with its plane zeroed first (the inherited one warns that it may not be).
  void getPlane(btVector3& normal, btVector3& support, int i) const override {
    btVector4 plane(0, 0, 0, 0);
    getPlaneEquation(plane, i);
    normal = btVector3(plane.getX(), plane.getY(), plane.getZ());
    support = btBoxShape::localGetSupportingVertex(-normal);
  }
  int m_iQueries = 0;
  float m_fMinRadius = 1e9f, m_fMaxRadius = 0.0f;

private:
  void note() const {
    auto* pThis = const_cast<WatchingWall*>(this);
    ++pThis->m_iQueries;
    pThis->m_fMinRadius = std::min(m_fMinRadius, float(m_watched.getRadius()));
    pThis->m_fMaxRadius = std::max(m_fMaxRadius, float(m_watched.getRadius()));
  }
  const btCapsuleShape& m_watched;
};

TEST(CharacterController, AStepSweepsAWidenedCopyAndLeavesTheCharactersCapsuleAsItIs) {
  PhysicsWorld world;
  world.addFloor();
  Walker walker(world, btVector3(0, 0, 0.75f));
  auto pWall = std::make_unique<WatchingWall>(btVector3(0.5f, 5, 2), walker.shape());
  WatchingWall& wall = *pWall;
  world.addStatic(std::move(pWall), btVector3(2.5f, 0, 2));
  world.step(20);
  walker.controller().m_wantedVelocity = btVector3(4, 0, 0);
  world.step(80);
  // The widened sweep still stops the walk short of the wall.
  EXPECT_GE(walker.position().x(), 1.6f);
  EXPECT_LE(walker.position().x(), 1.72f);
  ASSERT_GT(wall.m_iQueries, 0);
  EXPECT_FLOAT_EQ(wall.m_fMinRadius, 0.3f);
  EXPECT_FLOAT_EQ(wall.m_fMaxRadius, 0.3f);
  EXPECT_FLOAT_EQ(walker.shape().getRadius(), 0.3f);
  const CharacterCapsuleShape widened = walker.controller().widenedCapsule();
  EXPECT_NEAR(widened.getRadius(), 0.32f, 1e-5f);
  EXPECT_FLOAT_EQ(widened.getHalfHeight(), walker.shape().getHalfHeight());
}

// A proxy of any kind for a ground box.
class GroundProxy : public PhysicsProxy {
public:
  explicit GroundProxy(PhysicsProxyType eType) : m_eType(eType) {}
  PhysicsProxyType getType() const override { return m_eType; }
  int32_t getCollisionGroup() const override { return 2; }
  int32_t getCollisionMask() const override { return -1; }

private:
  PhysicsProxyType m_eType;
};

// The controller remembers what the character last stood on, by the ground's proxy: its kind, the
// contact point, its object id and a terrain asset's kind; a walk off the edge into the air keeps
// it, and the next ground replaces it.
TEST(CharacterController, ItRemembersTheGroundItLastStoodOn) {
  TerrainAssetPhysicsProxy asset;
  asset.m_arrAssetId[0] = 0xA5;
  asset.m_arrAssetId[15] = 0x5A;
  asset.m_iObjectId = 31;
  GroundProxy body(PhysicsProxyType::Body), lift(PhysicsProxyType::Lift),
      terrain(PhysicsProxyType::TerrainSurface);
  body.m_iObjectId = 9;
  lift.m_iObjectId = 4;
  struct Case {
    const char* szName;
    PhysicsProxy* pProxy;
    uint8_t uKind;
    int32_t iObjectId;
    uint8_t uAssetFirst;
  };
  for (const Case& c : {Case{"a body", &body, 4, 9, 0}, Case{"a terrain asset", &asset, 3, 31, 0xA5},
                        Case{"a lift", &lift, 6, 4, 0}, Case{"the terrain", &terrain, 2, -1, 0},
                        Case{"an object without proxy", nullptr, 0, -1, 0}}) {
    SCOPED_TRACE(c.szName);
    PhysicsWorld world;
    world.addBox(btVector3(2, 2, 1), btVector3(0, 0, -1));
    if (c.pProxy) world.tagLast(*c.pProxy);
    Walker walker(world, btVector3(0, 0, 0.75f));
    world.step(20);
    ASSERT_TRUE(walker.controller().onGround());
    const CharacterController& controller = walker.controller();
    EXPECT_EQ(controller.m_uGroundKind, c.uKind);
    EXPECT_EQ(controller.m_iGroundObjectId, c.iObjectId);
    EXPECT_EQ(controller.m_arrGroundAssetId[0], c.uAssetFirst);
    EXPECT_NEAR(controller.m_groundPoint.z(), 0.0f, 0.05f) << "on the box's top";
    EXPECT_LE(std::fabs(controller.m_groundPoint.x()), 0.31f) << "under the capsule";
    // Off the edge and falling: the last ground is kept.
    walker.controller().m_wantedVelocity = btVector3(6, 0, 0);
    world.step(40);
    EXPECT_FALSE(walker.controller().onGround());
    EXPECT_EQ(controller.m_uGroundKind, c.uKind);
    EXPECT_EQ(controller.m_iGroundObjectId, c.iObjectId);
  }
  // Landing on another ground takes it.
  PhysicsWorld world;
  world.addBox(btVector3(2, 2, 1), btVector3(0, 0, -1));
  world.tagLast(lift);
  world.addBox(btVector3(2, 2, 1), btVector3(4, 0, -2));
  world.tagLast(body);
  Walker walker(world, btVector3(0, 0, 0.75f));
  world.step(20);
  EXPECT_EQ(walker.controller().m_uGroundKind, 6);
  walker.controller().m_wantedVelocity = btVector3(4, 0, 0);
  world.step(60);
  EXPECT_TRUE(walker.controller().onGround());
  EXPECT_EQ(walker.controller().m_uGroundKind, 4);
  EXPECT_EQ(walker.controller().m_iGroundObjectId, 9);
}

// On the ground the walk velocity keeps a fifth less of itself every step: from 4 m/s the
// character comes to rest within 4 x 0.025 x 0.8 / 0.2 = 0.4 m of where the walk ended, and it
// stays on the ground all the while (in the air it would keep 0.975 and slide for metres). The
// ground is a box, or a triangle mesh as a world's terrain is.
TEST(CharacterController, AWalkOnTheGroundEndsWithinHalfAMetreOnceTheInputStops) {
  for (const bool bMesh : {false, true}) {
    SCOPED_TRACE(bMesh ? "triangle mesh" : "box");
    PhysicsWorld world;
    if (bMesh)
      world.addMeshFloor();
    else
      world.addFloor();
    Walker walker(world, btVector3(1.0f, 1.0f, 0.75f));
    world.step(20);
    EXPECT_TRUE(walker.controller().onGround());
    walker.controller().m_wantedVelocity = btVector3(4, 0, 0);
    world.step(40);
    EXPECT_NEAR(walker.controller().m_walkVelocity.x(), 4.0f, 0.01f);
    const float fStop = walker.position().x();
    walker.controller().m_wantedVelocity.setZero();
    int iInAir = 0;
    for (int i = 0; i < 80; ++i) {
      world.step(1);
      iInAir += walker.controller().onGround() ? 0 : 1;
    }
    EXPECT_EQ(iInAir, 0) << "vertical velocity " << walker.controller().m_fVerticalVelocity << " steep hits "
                         << walker.controller().m_iSteepHitCount;
    EXPECT_NEAR(walker.position().x() - fStop, 0.4f, 0.05f);
    EXPECT_LT(walker.controller().m_walkVelocity.length(), 1e-3f);
  }
}

TEST(CharacterController, BuildersFlyAndADisabledControllerStaysPut) {
  PhysicsWorld world;
  Walker builder(world, btVector3(0, 0, 10));
  builder.controller().m_bBuilder = true;
  builder.controller().m_wantedVelocity = btVector3(0, 8, 0);
  world.step(40);
  EXPECT_NEAR(builder.position().z(), 10.0f, 1e-3f) << "no gravity for a builder";
  EXPECT_GT(builder.position().y(), 6.0f);

  Walker still(world, btVector3(20, 0, 10));
  still.controller().setEnabled(false);
  still.controller().m_wantedVelocity = btVector3(4, 0, 0);
  world.step(40);
  EXPECT_EQ(still.position(), btVector3(20, 0, 10));
  EXPECT_EQ(still.controller().m_velocity, btVector3(0, 0, 0));
}

TEST(CharacterController, ClimbersHoldOnToTheWallAndMoveAlongIt) {
  struct Case {
    const char* szName;
    float fWallX;     // face of a wall toward the climber; 0 for no wall
    btVector3 wanted; // asked for after settling
    float fMinRise, fMaxRise;
  };
  for (const Case& c : {
           Case{"idle on the wall", 0.31f, {0, 0, 0}, -0.02f, 0.02f},
           Case{"up the wall", 0.31f, {0, 0, 2}, 0.3f, 4.2f},
           Case{"down the wall", 0.31f, {0, 0, -2}, -4.2f, -0.3f},
           Case{"no wall to hold", 0.0f, {0, 0, 2}, -100.0f, -5.0f},
       }) {
    SCOPED_TRACE(c.szName);
    PhysicsWorld world;
    if (c.fWallX > 0.0f) world.addBox(btVector3(0.5f, 5, 50), btVector3(c.fWallX + 0.5f, 0, 0));
    Walker climber(world, btVector3(0, 0, 10));
    climber.controller().m_bClimbing = true;
    world.step(10);
    const btVector3 start = climber.position();
    climber.controller().m_wantedVelocity = c.wanted;
    world.step(40);
    const float fRise = climber.position().z() - start.z();
    EXPECT_GE(fRise, c.fMinRise);
    EXPECT_LE(fRise, c.fMaxRise);
    if (c.fWallX > 0.0f) {
      // Still touching its wall: the capsule's side within the contact reach of the face.
      EXPECT_NEAR(climber.position().x(), c.fWallX - 0.3f, 0.04f);
      EXPECT_TRUE(climber.controller().onGround());
      EXPECT_GT(climber.controller().m_surfaceNormal.x(), 0.9f) << "the wall is seen as its surface";
    }
  }
}

TEST(CharacterController, AClimberJumpsAwayFromItsWall) {
  PhysicsWorld world;
  world.addBox(btVector3(0.5f, 5, 50), btVector3(0.81f, 0, 0));
  Walker climber(world, btVector3(0, 0, 10));
  climber.controller().m_bClimbing = true;
  world.step(10);
  const btVector3 start = climber.position();
  climber.controller().jump();
  EXPECT_NEAR(climber.controller().m_pushOffVelocity.x(), -7.0f, 1e-3f) << "away from the wall";
  EXPECT_EQ(climber.controller().m_fVerticalVelocity, 0.0f) << "a push-off does not rise";
  world.step(20);
  EXPECT_LT(climber.position().x(), start.x() - 0.5f);
  EXPECT_LT(climber.position().z(), start.z()) << "off the wall it falls";
}

// A character of a world at a position, settled on its floor by a few ticks.
std::shared_ptr<Character> settledCharacter(PhysicsWorld& world, const Vec3& position) {
  auto pCharacter = std::make_shared<Character>(9);
  pCharacter->m_position = position;
  pCharacter->addToWorld(&world.world());
  for (int i = 0; i < 10; ++i) {
    pCharacter->tick();
    pCharacter->applyInput(0);
    world.step(1);
    pCharacter->updateVelocity();
  }
  return pCharacter;
}

constexpr uint8_t kJump = 0x01, kCrouch = 0x02;

TEST(CharacterStance, TheStanceFollowsTheSeatTheFlagsAndTheCrouchBit) {
  struct Case {
    const char* szName;
    uint8_t uStateFlags, uInputFlags;
    bool bSeated;
    uint8_t uStance;
  };
  for (const Case& c : {
           Case{"walking", 0x00, 0x00, false, Character::kStanceStanding},
           Case{"crouch bit", 0x00, kCrouch, false, Character::kStanceCrouching},
           Case{"swimmers never crouch", 0x02, kCrouch, false, Character::kStanceStanding},
           Case{"builders never crouch", 0x08, kCrouch, false, Character::kStanceStanding},
           Case{"tumbling over crouching", 0x20, kCrouch, false, Character::kStanceTumbling},
           Case{"seated over tumbling", 0x20, kCrouch, true, Character::kStanceSeated},
       }) {
    SCOPED_TRACE(c.szName);
    Character character(3);
    EXPECT_EQ(character.getStance(), Character::kStanceNone);
    character.m_uStateFlags = c.uStateFlags;
    character.m_input.uFlags = c.uInputFlags;
    character.m_bSeated = c.bSeated;
    EXPECT_TRUE(character.updateStance());
    EXPECT_EQ(character.getStance(), c.uStance);
    EXPECT_FALSE(character.updateStance()) << "no change the second time";
  }
}

TEST(CharacterStance, ACrouchingCharacterStandsUpOnlyWhereItFits) {
  struct Case {
    const char* szName;
    bool bLowCeiling; // bottom at z 1.0: the crouching capsule (0.8 tall) fits, a standing one not
    uint8_t uAfterRelease;
  };
  for (const Case& c : {Case{"open sky", false, Character::kStanceStanding},
                        Case{"under a low ceiling", true, Character::kStanceCrouching}}) {
    SCOPED_TRACE(c.szName);
    PhysicsWorld world;
    world.addFloor();
    auto pCharacter = settledCharacter(world, Vec3(0.0f, 0.0f, 0.7f));
    ASSERT_EQ(pCharacter->getStance(), Character::kStanceStanding);
    btCollisionObject* pCapsule = pCharacter->getPhysicsProxy()->m_pControllerObject;
    const float fStandingZ = pCapsule->getWorldTransform().getOrigin().z();

    // Crouching on the ground keeps the feet: the centre goes down by half of 1.4 - 0.8.
    pCharacter->m_input.uFlags = kCrouch;
    pCharacter->tick();
    EXPECT_EQ(pCharacter->getStance(), Character::kStanceCrouching);
    EXPECT_EQ(pCapsule->getCollisionShape(), pCharacter->getPhysicsProxy()->m_pCrouchingCapsule.get());
    EXPECT_NEAR(pCapsule->getWorldTransform().getOrigin().z(), fStandingZ - 0.3f, 1e-4f);
    EXPECT_EQ(pCharacter->getPhysicsWorld(), &world.world()) << "back in its world";
    for (int i = 0; i < 5; ++i) {
      pCharacter->applyInput(0);
      world.step(1);
      pCharacter->updateVelocity();
    }

    // It crept under the ceiling crouching.
    if (c.bLowCeiling) world.addBox(btVector3(5, 5, 0.5f), btVector3(0, 0, 1.5f));
    pCharacter->m_input.uFlags = 0;
    pCharacter->tick();
    EXPECT_EQ(pCharacter->getStance(), c.uAfterRelease);
    const bool bStanding = c.uAfterRelease == Character::kStanceStanding;
    EXPECT_EQ(pCapsule->getCollisionShape(), bStanding
                                                 ? pCharacter->getPhysicsProxy()->m_pStandingCapsule.get()
                                                 : pCharacter->getPhysicsProxy()->m_pCrouchingCapsule.get());
    EXPECT_NEAR(pCapsule->getWorldTransform().getOrigin().z(), bStanding ? fStandingZ : fStandingZ - 0.3f,
                0.01f);
    pCharacter->removeFromWorlds();
  }
}

TEST(CharacterStance, ASeatedCharacterLeavesItsControllerOutAndCollidesWithLittle) {
  PhysicsWorld world;
  world.addFloor();
  auto pCharacter = settledCharacter(world, Vec3(0.0f, 0.0f, 0.7f));
  btCollisionObject* pCapsule = pCharacter->getPhysicsProxy()->m_pControllerObject;
  ASSERT_NE(pCapsule->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(pCapsule->getBroadphaseHandle()->m_collisionFilterMask, 0xe7af);
  pCharacter->m_bSeated = true;
  pCharacter->tick();
  EXPECT_EQ(pCharacter->getStance(), Character::kStanceSeated);
  ASSERT_NE(pCapsule->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(pCapsule->getBroadphaseHandle()->m_collisionFilterMask, 0x4038);
  EXPECT_FALSE(pCharacter->getController()->isEnabled());
  // Without its action the controller no longer moves the capsule, whatever it was asked.
  pCharacter->getController()->setEnabled(true);
  pCharacter->getController()->m_wantedVelocity = btVector3(4, 0, 0);
  const btVector3 seatedAt = pCapsule->getWorldTransform().getOrigin();
  world.step(10);
  EXPECT_EQ(pCapsule->getWorldTransform().getOrigin(), seatedAt);

  pCharacter->m_bSeated = false;
  pCharacter->tick();
  EXPECT_EQ(pCharacter->getStance(), Character::kStanceStanding);
  EXPECT_EQ(pCapsule->getBroadphaseHandle()->m_collisionFilterMask, 0xe7af);
  pCharacter->removeFromWorlds();
  EXPECT_EQ(world.world().getNumCollisionObjects(), 1) << "only the floor is left";
}

TEST(CharacterStance, TheJumpAndCrouchBitsBecomeAJumpOrAVerticalInput) {
  struct Case {
    const char* szName;
    uint8_t uStateFlags, uInputFlags;
    float fVerticalInput;
    bool bJumps;
  };
  for (const Case& c : {
           Case{"walker jumps", 0x00, kJump, 0.0f, true},
           Case{"builder rises", 0x08, kJump, 8.0f, false},
           Case{"builder sinks, crouch winning", 0x08, kJump | kCrouch, -8.0f, false},
           Case{"diver rises", 0x06, kJump, 8.0f, false},
           Case{"swimmer sinks", 0x02, kCrouch, -8.0f, false},
       }) {
    SCOPED_TRACE(c.szName);
    PhysicsWorld world;
    world.addFloor();
    auto pCharacter = settledCharacter(world, Vec3(0.0f, 0.0f, 0.7f));
    pCharacter->m_uStateFlags = c.uStateFlags;
    pCharacter->m_input.uFlags = c.uInputFlags;
    pCharacter->tick();
    EXPECT_EQ(pCharacter->getStance(), Character::kStanceStanding);
    EXPECT_EQ(pCharacter->m_controllerInput.fVerticalInput, c.fVerticalInput);
    EXPECT_EQ(pCharacter->m_bJumped, c.bJumps);
    EXPECT_EQ(pCharacter->getController()->m_fVerticalVelocity, c.bJumps ? 7.0f : 0.0f);
    pCharacter->removeFromWorlds();
  }
}

// A character of the manager, in the world at a position, of a mass.
std::shared_ptr<Character> addCharacter(CharacterManager& characters, PhysicsWorld& world, int32_t iId,
                                        const Vec3& position, float fMass) {
  auto pCharacter = std::make_shared<Character>(iId);
  pCharacter->m_movementSettings.mass = fMass;
  pCharacter->m_position = position;
  characters.addCharacter(pCharacter);
  pCharacter->addToWorld(&world.world());
  return pCharacter;
}

TEST(CharacterController, OverlappingCharactersPartByTheirMasses) {
  // In one step each character takes back its share (the other's mass over both) of the overlap
  // it still finds, whichever acts first: the lighter gives way, the heavy one barely moves, and
  // together they never take back more than the overlap.
  struct Case {
    float fMassA, fMassB;
  };
  for (const Case& c : {Case{75, 75}, Case{75, 25}, Case{25, 75}, Case{180, 20}}) {
    SCOPED_TRACE(testing::Message() << c.fMassA << " against " << c.fMassB);
    PhysicsWorld world;
    world.addFloor();
    CharacterManager characters;
    // Side by side, their capsules 0.2 into each other.
    auto pA = addCharacter(characters, world, 1, Vec3(-0.2f, 0.0f, 0.7f), c.fMassA);
    auto pB = addCharacter(characters, world, 2, Vec3(0.2f, 0.0f, 0.7f), c.fMassB);
    world.step(1);
    pA->updateVelocity();
    pB->updateVelocity();
    const float fMoved[2] = {-0.2f - pA->getWorldPosition().x, pB->getWorldPosition().x - 0.2f};
    const float fShare[2] = {c.fMassB / (c.fMassA + c.fMassB), c.fMassA / (c.fMassA + c.fMassB)};
    for (int i = 0; i < 2; ++i) {
      // At most its share of the whole overlap; at least its share of what the other left.
      EXPECT_LE(fMoved[i], fShare[i] * 0.2f + 0.005f) << i;
      EXPECT_GE(fMoved[i], fShare[i] * fShare[i] * 0.2f - 0.005f) << i;
      EXPECT_GE(fMoved[i], 0.0f) << i;
    }
    EXPECT_LE(fMoved[0] + fMoved[1], 0.205f);
    characters.removeAllFromPhysics();
  }
}

TEST(CharacterPhysics, ACharacterWalksByItsInputInTheWorldItJoins) {
  PhysicsWorld world;
  world.addFloor();
  auto pCharacter = std::make_shared<Character>(5);
  pCharacter->m_position = Vec3(0.0f, 0.0f, 0.75f);
  pCharacter->addToWorld(&world.world());
  ASSERT_TRUE(pCharacter->getController());
  EXPECT_EQ(pCharacter->getPhysicsWorld(), &world.world());
  world.step(10);
  // Walking along +y (move angle a quarter turn, no yaw).
  CharacterInput input;
  input.uFlags = 0x04;
  input.fMoveAngle = float(M_PI / 2.0);
  pCharacter->m_input = input;
  for (int i = 0; i < 40; ++i) {
    pCharacter->applyInput(0);
    world.step(1);
    pCharacter->updateVelocity();
  }
  const Vec3 position = pCharacter->getWorldPosition();
  EXPECT_GT(position.y, 2.5f);
  EXPECT_NEAR(position.x, 0.0f, 0.01f);
  EXPECT_NEAR(pCharacter->m_velocity.y, 4.0f, 0.2f);
  pCharacter->removeFromWorlds();
  EXPECT_EQ(world.world().getNumCollisionObjects(), 1) << "only the floor is left";
  EXPECT_EQ(pCharacter->getPhysicsWorld(), nullptr);
}

TEST(CharacterPhysics, CharactersWaitWhereThereIsNoGroundBelow) {
  PhysicsWorld world;
  world.addBox(btVector3(5, 5, 1), btVector3(0, 0, -1)); // top at z 0 over -5..5
  struct Case {
    Vec3 position;
    bool bGround;
  };
  for (const Case& c : {Case{{0, 0, 0.75f}, true}, Case{{0, 0, 900.0f}, true}, Case{{20, 0, 0.75f}, false},
                        Case{{0, 0, -5.0f}, false}})
    EXPECT_EQ(CharacterManager::hasGroundBelow(world.world(), c.position), c.bGround)
        << c.position.x << " " << c.position.z;

  // The membership pass leaves a character over nothing out of the world, and puts one over
  // ground in.
  CharacterManager characters;
  auto pOver = std::make_shared<Character>(7);
  pOver->m_position = Vec3(0.0f, 0.0f, 0.75f);
  auto pBeside = std::make_shared<Character>(8);
  pBeside->m_position = Vec3(20.0f, 0.0f, 0.75f);
  characters.addCharacter(pOver);
  characters.addCharacter(pBeside);
  characters.updatePhysicsMembership([&](uint16_t) {
    return std::pair<CharacterWorlds, std::shared_ptr<const void>>(CharacterWorlds{&world.world()}, nullptr);
  });
  EXPECT_EQ(pOver->getPhysicsWorld(), &world.world());
  EXPECT_EQ(pBeside->getPhysicsWorld(), nullptr);
  characters.removeAllFromPhysics();
}

// The end of a game takes every character at once: each shown one loses its graphics once (one
// removed before had them taken already), leaves the physics and is gone, destroyed ones included.
TEST(CharacterPhysics, RemovingAllTakesEveryCharacterOutOfItsWorldAndItsGraphics) {
  struct Drawn : CharacterManager {
    std::vector<int32_t> vecDestroyed;
    bool createCharacterGraphics(const std::shared_ptr<Character>&) override { return true; }
    void destroyCharacterGraphics(const Character& character) override {
      vecDestroyed.push_back(character.getId());
    }
  };
  PhysicsWorld world;
  world.addFloor();
  Drawn characters;
  std::vector<std::shared_ptr<Character>> vecCharacters;
  for (int32_t iId : {3, 4, 5}) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_position = Vec3(float(iId), 0.0f, 0.75f);
    characters.addCharacter(pCharacter);
    vecCharacters.push_back(pCharacter);
  }
  characters.updatePhysicsMembership([&](uint16_t) {
    return std::pair<CharacterWorlds, std::shared_ptr<const void>>(CharacterWorlds{&world.world()}, nullptr);
  });
  characters.removeCharacter(4);
  characters.removeAll();
  std::sort(characters.vecDestroyed.begin(), characters.vecDestroyed.end());
  EXPECT_EQ(characters.vecDestroyed, (std::vector<int32_t>{3, 4, 5}));
  for (const auto& pCharacter : vecCharacters) {
    EXPECT_EQ(characters.getCharacter(pCharacter->getId(), true), nullptr) << pCharacter->getId();
    EXPECT_EQ(pCharacter->getPhysicsWorld(), nullptr) << pCharacter->getId();
  }
  EXPECT_EQ(world.world().getNumCollisionObjects(), 1) << "only the floor is left";
}

TEST(CharacterPhysics, AWorldThatGoesFirstLeavesNothingToTakeOut) {
  auto pCharacter = std::make_shared<Character>(6);
  {
    auto pWorld = std::make_shared<PhysicsWorld>();
    pCharacter->addToWorld(&pWorld->world(), pWorld);
    ASSERT_EQ(pCharacter->getPhysicsWorld(), &pWorld->world());
  }
  // The world is freed; the next membership pass and the character's end must not reach it.
  pCharacter->addToWorld(nullptr);
  EXPECT_EQ(pCharacter->getPhysicsWorld(), nullptr);
  PhysicsWorld other;
  pCharacter->addToWorld(&other.world(), nullptr);
  EXPECT_EQ(other.world().getNumCollisionObjects(), 1) << "the capsule moved to the new world";
  pCharacter.reset();
  EXPECT_EQ(other.world().getNumCollisionObjects(), 0) << "and left it with the character";
}

} // namespace

} // namespace character_controller_test
