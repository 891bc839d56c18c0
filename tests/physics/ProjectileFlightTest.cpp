/*
 * Fires projectiles through ProjectileManager and checks what becomes of them: flight, hits,
 * bounces, triggers, packets, ammunition, script calls and drawing. The ProjectileFlight fixture
 * loads five definitions, creates world 1 and swaps some of its services for recorders, so a test
 * calls fire(), advances with frame() or frames() and reads what was recorded. The
 * ProjectileEngine tests keep the services that createWorld installs and construct the game's
 * managers around them. A few plain tests check the path, packet, spread and arc functions without
 * a world. Role, thread context and frame counters live outside the fixture, so tests set them
 * through scope objects and setFrame before they fire or step.
 */
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/FrameGlobals.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/TickLag.h"
#include "physics/PhysicsHooks.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileMath.h"
#include "physics/ProjectileWorld.h"
#include "renderer/Renderable.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/MaterialIdManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

namespace projectile_flight_test {

namespace {

// The packet test both reads and sends blobs under this key, so it has to equal the key that
// ProjectileManager uses. With another value received() would find no packets.
const Uuid kPacketChannel = Uuid::fromString("fcd1085d-7961-4202-9b0c-c0a3716fa38f");
constexpr uint64_t kHostUser = 1;
constexpr uint64_t kAlice = 2;
constexpr uint64_t kBob = 3;

// These five ids appear again as text in kDefinitions, and fire() picks a projectile by id, so a
// change has to be made in both places.
const Uuid kPlain = Uuid::fromString("8e9cd5d1-b788-4e28-bd41-b7e4c0138a14");
const Uuid kBatch = Uuid::fromString("694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4");
const Uuid kBouncer = Uuid::fromString("10198004-1438-4320-ab99-7d1fac6c77ce");
const Uuid kQuiet = Uuid::fromString("351f49a0-007e-4e66-9ac8-426905152921");
const Uuid kStatic = Uuid::fromString("5a0e4c4e-3f7b-4d55-9a86-0f0c8d8e1a11");

// Gravity is off in all five definitions, so flights are straight and a hit point follows from the
// geometry alone. Fields left out take the loader's defaults. Mass 2 and friction 0 of "plain" are
// what the 20 m/s push in the dynamic body test is computed from.
constexpr const char* kDefinitions = R"({"projectiles": [
  {"uuid": "8e9cd5d1-b788-4e28-bd41-b7e4c0138a14", "name": "plain", "mass": 2, "radius": 0.4, "friction": 0,
   "enableGravity": false, "effect": "Plain - Hit"},
  {"uuid": "694bf6cf-9efc-4a2b-b37f-9c76a48f1ba4", "name": "batch", "amount": 8, "enableGravity": false},
  {"uuid": "10198004-1438-4320-ab99-7d1fac6c77ce", "name": "bouncer", "enableGravity": false,
   "bounce": {"restitution": 1.0, "maxAllowedBounces": 2, "hitOnBounce": false}},
  {"uuid": "351f49a0-007e-4e66-9ac8-426905152921", "name": "quiet", "enableGravity": false,
   "enableImpactEffect": false, "effect": "Quiet - Hit"},
  {"uuid": "5a0e4c4e-3f7b-4d55-9a86-0f0c8d8e1a11", "name": "static", "onlyHitStatic": true, "enableGravity": false}
]})";

// Members are destroyed in reverse order of declaration: the triggers go first, then the manager
// with its worlds, then the physics scene, and the role last. Tests that put stack objects into
// the scene have to take them out themselves, because the scene outlives every test body.
class ProjectileFlight : public ::testing::Test {
protected:
  // Only the services assigned here are replaced; the others keep what createWorld installed. The
  // physics pointer is set by hand because createWorld is not told about m_scene.
  void SetUp() override {
    const std::string sPath = (m_dir / "projectiles.json").string();
    std::ofstream(sPath) << kDefinitions;
    m_manager.loadDefinitionFile(sPath, UidNil);
    // Stops a test at once when the definitions did not load, instead of letting it fail later on
    // a shot that never existed.
    ASSERT_EQ(m_manager.getDefinitionCount(), 5u);
    setFrame(1); // firing happens inside a logic tick
    m_pWorld = m_manager.createWorld(1);
    m_pWorld->m_pPhysics = m_scene.m_pPhysics.get();
    ProjectileWorldServices& services = m_pWorld->m_services;
    // Answers for every body and child with an id that encodes both: body 5 child 1 becomes 501,
    // body 6 child 0 becomes 600. Tests read the hit body and child back out of uObjectId this
    // way. The mass feeds the expected "Size" parameter.
    services.findChildShape = [](int32_t iBody, int32_t iChild, ProjectileChildShapeInfo& info) {
      info.uShapeId = static_cast<uint32_t>(iBody * 100 + iChild);
      info.fMass = 7.8125f;
      return true;
    };
    // Names pile up in order, but only the last call's parameters are kept. A "plain" hit plays
    // its own effect first and "Projectile - Hit" second, so "Size", "Material" and "Color" are
    // read from the second.
    services.playEffect = [this](const std::string& sName, uint16_t, const EffectParameters& params,
                                 const Vec3&, const Quat&) {
      m_vecEffects.push_back(sName);
      m_lastParameters = params;
    };
    // Joins target and callback into one key such as "world:server_onProjectile", which is what
    // countOf compares whole. One hit can report to more than one target, and m_lastEvent holds
    // the last event only.
    services.onImpactCallback = [this](const char* szTarget, const char* szCallback,
                                       const ProjectileImpactEvent& event) {
      m_vecImpacts.push_back(std::string(szTarget) + ":" + szCallback);
      m_lastEvent = event;
    };
    // A linear search over the fixture's own triggers, giving null for an unknown id. Tests that
    // add no triggers leave the vector empty.
    services.findAreaTrigger = [this](uint32_t uId) -> AreaTrigger* {
      for (auto& pTrigger : m_vecTriggers)
        if (pTrigger->getId() == uId) return pTrigger.get();
      return nullptr;
    };
  }
  // The scene was given raw pointers, and m_vecTriggers is destroyed before m_scene. Without this
  // removal the physics world would be left with pointers to deleted triggers.
  void TearDown() override {
    for (auto& pTrigger : m_vecTriggers)
      m_scene.physics().removeAreaTrigger(pTrigger.get());
  }

  // Fires into world 1 with damage 10 and uses the position for the logical start and for both
  // visual starts, so there is no muzzle offset. The thread context is set to Logic for the call
  // only. The defaults make it a shot of player 1.
  void fire(const Uuid& projectile, const Vec3& position, const Vec3& velocity,
            EProjectileSourceType eSource = EProjectileSourceType::Player, uint32_t uSource = 1) {
    ThreadContextScope logic(ThreadContext::Logic);
    m_manager.fireProjectile(1, projectile, 10, eSource, uSource, position, velocity, position, position, 0,
                             nullptr, 0);
  }
  // One frame: the physics tick and the logic tick, then the end-of-frame hand-over.
  void frame() {
    // The frame counter moves first, physics ticks next, and the projectile world then sweeps
    // against the bodies as that tick left them. The queue is flushed before the interpolated
    // world is updated, so the update works on the changes requested during the frame.
    setFrame(1);
    m_scene.physics().tick(0.025f);
    {
      ThreadContextScope logic(ThreadContext::Logic);
      m_pWorld->step(0);
    }
    m_scene.physics().flushRequestQueue();
    m_scene.physics().updateInterpolatedWorld();
  }
  // One frame is 0.025 s of flight. At 100 m/s a shot covers 2.5 m per frame, so a face 9 m away
  // is met in the fourth frame (9 / 2.5 = 3.6) and the shot is gone after the fifth.
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      frame();
  }
  size_t countOf(const std::string& s) const {
    return static_cast<size_t>(std::count(m_vecImpacts.begin(), m_vecImpacts.end(), s));
  }

  ScopedRole m_role{ScopedRole::Host, kHostUser}; // this process hosts unless a test says otherwise
  TempDir m_dir;
  TestScene m_scene;
  ProjectileManager m_manager;
  // Set in SetUp from createWorld(1); the fixture never deletes it.
  ProjectileWorld* m_pWorld = nullptr;
  std::vector<std::string> m_vecEffects;
  std::vector<std::string> m_vecImpacts;
  EffectParameters m_lastParameters;
  ProjectileImpactEvent m_lastEvent;
  std::vector<std::unique_ptr<AreaTrigger>> m_vecTriggers;
};

TEST(ProjectilePath, GravityLowersTheClosedFormPath) {
  ProjectileDefinition definition;
  FiredProjectile projectile;
  projectile.startPosition = Vec3(0, 0, 10);
  projectile.velocity = Vec3(0, 0, 4);
  // One tick is 0.025 s: the shot rises 4 * 0.025 = 0.1 m and falls 0.5 * 10 * 0.025² = 0.003125
  // m. The default definition therefore has gravity on, with 10 m/s².
  EXPECT_NEAR(projectilePathAtTicks(definition, projectile, 1).z, 10.0f + 4.0f * 0.025f - 0.003125f, 1e-6f);
  definition.enableGravity = 0;
  EXPECT_NEAR(projectilePathAtTicks(definition, projectile, 1).z, 10.1f, 1e-6f);
}

// The packet crosses between machines, so its bytes are fixed: every field at its offset.
TEST(ProjectilePacket, FiftyOneBytesInTheirFixedOrder) {
  ProjectilePacket packet;
  packet.projectileIndex = 0x0102;
  packet.damage = 0x0A0B0C0D;
  packet.eSrcType = EProjectileSourceType::UnitCharacter;
  packet.srcId = 0x11223344;
  packet.position = Vec3(1, 2, 3);
  packet.velocity = Vec3(-4, 5.5f, 6);
  packet.visualStart = Vec3(7, 8, -9.25f);
  packet.tick = 0xCAFEBABE;
  // Integers and floats are little-endian and there is no padding: 2 + 4 + 1 + 4 + 12 + 12 + 12 +
  // 4 = 51 bytes. The source kind takes a single byte at offset 6, which leaves the source id
  // unaligned at offset 7. The tick starts at offset 47.
  const std::array<uint8_t, 51> golden = {
      0x02, 0x01,                                                             // index
      0x0d, 0x0c, 0x0b, 0x0a,                                                 // damage
      0x04,                                                                   // source kind
      0x44, 0x33, 0x22, 0x11,                                                 // source id
      0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // position
      0x00, 0x00, 0x80, 0xc0, 0x00, 0x00, 0xb0, 0x40, 0x00, 0x00, 0xc0, 0x40, // velocity
      0x00, 0x00, 0xe0, 0x40, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x14, 0xc1, // visual start
      0xbe, 0xba, 0xfe, 0xca};                                                // tick
  EXPECT_EQ(packet.toBytes(), golden);
  ProjectilePacket back;
  ASSERT_TRUE(ProjectilePacket::fromBytes(golden.data(), golden.size(), back));
  EXPECT_EQ(back.projectileIndex, 0x0102);
  EXPECT_EQ(back.damage, 0x0A0B0C0Du);
  EXPECT_EQ(back.eSrcType, EProjectileSourceType::UnitCharacter);
  EXPECT_EQ(back.srcId, 0x11223344u);
  EXPECT_EQ(back.position, Vec3(1, 2, 3));
  EXPECT_EQ(back.velocity, Vec3(-4, 5.5f, 6));
  EXPECT_EQ(back.visualStart, Vec3(7, 8, -9.25f));
  EXPECT_EQ(back.tick, 0xCAFEBABEu);
  // One byte short is refused, even though only the tick would be cut.
  EXPECT_FALSE(ProjectilePacket::fromBytes(golden.data(), 50, back));
}

// Every machine spreads a batch from the packet alone, so the directions are fixed values.
TEST(ProjectileSpread, BatchDirectionsAreFixedValues) {
  // The spread turns the velocity and keeps its length: the first case has 0.56202² + 49.94535² +
  // 2.26852² = 2500, the square of 50.
  struct Case {
    Vec3 velocity;
    uint32_t uIndex, uSize, uTick;
    Vec3 expected;
  };
  const std::vector<Case> cases = {
      {Vec3(0, 50, 0), 0, 8, 1000u, {0.56202f, 49.94535f, -2.26852f}},
      {Vec3(0, 50, 0), 7, 8, 1000u, {-3.60991f, 49.67826f, 4.36341f}},
      {Vec3(0, 50, 0), 3, 8, 4294967290u, {-2.46078f, 49.92855f, -1.04137f}}, // the seed wraps
      {Vec3(12, -3, 4), 1, 2, 0u, {12.02636f, -2.90275f, 3.99259f}},
      {Vec3(0, 0, -20), 4, 5, 77u, {0.06539f, -0.01051f, -19.99989f}},
      {Vec3(3, 4, 0), 0, 8, 1000u, {3.04168f, 3.96191f, -0.22685f}},
      {Vec3(0, 30, 1), 0, 1, 99u, {0.0f, 30.0f, 1.0f}}, // a single shot keeps its velocity
      {Vec3(0, 0, 0), 2, 8, 99u, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const Vec3 spread = batchSpreadDirection(c.velocity, c.uIndex, c.uSize, c.uTick);
    // The expected values are written to five decimals, so the tolerance leaves room for rounding
    // but would still show a changed seed or angle.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(spread[i], c.expected[i], 2e-4f) << c.uIndex << "/" << c.uSize << " at " << c.uTick;
  }
}

TEST(ProjectileSpread, BallisticArcHasTwoSolutionsInReachAndNoneBeyond) {
  Vec3 low, high;
  // At speed 20 and gravity 10 the reach on level ground is 20² / 10 = 40 m, so a target at 10 m
  // has a flat and a steep solution. The flat one is returned first.
  ASSERT_EQ(solveBallisticArc(Vec3(0), Vec3(10, 0, 0), 20.0f, 10.0f, low, high), 2);
  EXPECT_LT(low.z, high.z);
  // At speed 5 the reach is 5² / 10 = 2.5 m, far short of 1000 m, so the count is 0 and the two
  // output vectors must not be used.
  EXPECT_EQ(solveBallisticArc(Vec3(0), Vec3(1000, 0, 0), 5.0f, 10.0f, low, high), 0);
}

TEST_F(ProjectileFlight, HitOnADynamicBodyPushesItAndTellsTheScripts) {
  auto pTarget = m_scene.addBody(5, m_scene.compoundBox(1, 1, 1), at(10, 0, 5), 10.0f);
  // Without gravity and damping the body's velocity at the end comes from the hit alone, and the
  // body stays in the line of fire until then.
  pTarget->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  pTarget->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  m_scene.frame(1);
  fire(kPlain, Vec3(0, 0, 5), Vec3(100, 0, 0));
  ASSERT_EQ(m_pWorld->getCount(), 1u);
  frames(5);
  EXPECT_EQ(m_pWorld->getCount(), 0u) << "removed in the pass after its hit";
  EXPECT_EQ(countOf("controller:onProjectile"), 1u);
  EXPECT_EQ(countOf("world:server_onProjectile"), 1u);
  EXPECT_EQ(m_lastEvent.uObjectKind, 1);
  EXPECT_EQ(m_lastEvent.uObjectId, 5u * 100u);
  // The box has half extent 1 around x = 10, so its near face is at 9.
  EXPECT_NEAR(m_lastEvent.hitPoint.x, 9.0f, 1e-3f);
  // The definition's own effect comes before the general impact effect. Both the order and the
  // count are part of the check.
  EXPECT_EQ(m_vecEffects, (std::vector<std::string>{"Plain - Hit", "Projectile - Hit"}));
  // The size is the hit shape's mass times a constant factor: 7.8125 * 1.3020834e-5 is about
  // 1.017e-4. The mass comes from the findChildShape stub and not from the 10 kg body.
  EXPECT_NEAR(m_lastParameters["Size"][0], 7.8125f * 1.3020834e-5f, 1e-7f);
  // A head-on hit with friction 0 pushes along the normal: impulse 100 m/s * 2 kg onto 10 kg.
  EXPECT_NEAR(pTarget->m_pDynamicsWorldRigidBody->getLinearVelocity().x(), 20.0f, 1e-3f);
}

struct DestroyByHitCall {
  uint32_t uShapeId;
  Vec3 point, direction;
  DestructionSettings destruction;
};
// The hook lambda captures nothing, so it records into this variable at namespace scope. It
// outlives the test, which is why every case clears it before firing.
std::vector<DestroyByHitCall> s_vecDestroyByHit;

// A hit child shape may break by the projectile's destruction table, on the host only.
TEST_F(ProjectileFlight, HitChildShapesBreakByTheProjectilesTableOnTheHost) {
  const std::string sPath = (m_dir / "breaking.json").string();
  std::ofstream(sPath)
      << R"({"projectiles": [{"uuid": "6b2a0f55-1d3c-4e8a-9f70-2c4d5e6f7a81", "name": "breaker",
    "enableGravity": false, "destruction": {"radius": 0.5, "destructionLevels": [
      {"qualityLevel": 1, "chance": 1.0}, {"qualityLevel": 3, "chance": 0.25}]}}]})";
  m_manager.loadDefinitionFile(sPath, UidNil);
  const Uuid kBreaker = Uuid::fromString("6b2a0f55-1d3c-4e8a-9f70-2c4d5e6f7a81");
  // Hooks are set through free functions and not on m_manager, so they outlive the fixture. The
  // previous set is kept here and put back at the end of the test.
  const ProjectileHooks saved = getProjectileHooks();
  ProjectileHooks hooks = saved;
  hooks.fnDestroyByHit = [](uint32_t uShapeId, const Vec3& point, const Vec3& direction,
                            const DestructionSettings& destruction) {
    s_vecDestroyByHit.push_back({uShapeId, point, direction, destruction});
    return true;
  };
  setProjectileHooks(hooks);
  // The box has mass 0, so earlier shots do not move it and every case meets the same face at x =
  // 9.
  auto pTarget = m_scene.addBody(5, m_scene.compoundBox(1, 1, 1), at(10, 0, 5), 0.0f, 0);
  m_scene.frame(1);

  struct Case {
    const char* szName;
    ScopedRole::Role eRole;
    const Uuid* pProjectile;
    size_t uCalls;
  };
  const Case arrCases[] = {
      {"the host, a breaking shot", ScopedRole::Host, &kBreaker, 1},
      {"the host, a shot without a table still asks", ScopedRole::Host, &kPlain, 1},
      {"a client", ScopedRole::Client, &kBreaker, 0},
  };
  for (const Case& c : arrCases) {
    s_vecDestroyByHit.clear();
    // The inner role covers the whole case, firing and stepping alike, because the hit is handled
    // in a later step than the shot. The client case fires the same breaking shot and expects no
    // call.
    ScopedRole role{c.eRole, c.eRole == ScopedRole::Host ? kHostUser : kAlice};
    fire(*c.pProjectile, Vec3(0, 0, 5), Vec3(100, 0, 0));
    frames(5);
    ASSERT_EQ(s_vecDestroyByHit.size(), c.uCalls) << c.szName;
    if (c.uCalls == 0) continue;
    const DestroyByHitCall& call = s_vecDestroyByHit.front();
    EXPECT_EQ(call.uShapeId, 5u * 100u) << c.szName;
    EXPECT_NEAR(call.point.x, 9.0f, 1e-3f) << c.szName;
    // The hook gets a unit direction and not the velocity: (100, 0, 0) arrives as (1, 0, 0).
    EXPECT_NEAR(glm::length(call.direction - Vec3(1, 0, 0)), 0.0f, 1e-4f) << c.szName;
    if (c.pProjectile == &kBreaker) {
      EXPECT_FLOAT_EQ(call.destruction.fRadius, 0.5f) << c.szName;
      EXPECT_EQ(call.destruction.mapChanceByQuality, (std::map<int32_t, float>{{1, 1.0f}, {3, 0.25f}}))
          << c.szName;
    } else {
      // A definition without a table still reaches the hook, with an empty chance map. Whoever
      // handles the hook has to cope with that.
      EXPECT_TRUE(call.destruction.mapChanceByQuality.empty()) << c.szName;
    }
  }
  setProjectileHooks(saved);
  (void)pTarget;
}

TEST_F(ProjectileFlight, HitFromStraightAboveHasNoVerticalPush) {
  auto pTarget = m_scene.addBody(5, m_scene.compoundBox(1, 1, 1), at(0, 0, 1), 10.0f);
  pTarget->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  m_scene.frame(1);
  // The shot moves along z only and friction is 0, so any push would be vertical. Since the
  // vertical part is dropped, the whole velocity has to stay zero, which is why its length is
  // compared.
  fire(kPlain, Vec3(0, 0, 10), Vec3(0, 0, -100));
  frames(5);
  EXPECT_EQ(countOf("controller:onProjectile"), 1u);
  EXPECT_NEAR(pTarget->m_pDynamicsWorldRigidBody->getLinearVelocity().length(), 0.0f, 1e-5f);
}

TEST_F(ProjectileFlight, ShootersOwnObjectsAreIgnored) {
  // A part's own child shape: child 0 of body 5 is where the shot starts, child 1 stands in front.
  btCompoundShape* pBody = m_scene.compound();
  pBody->addChildShape(at(0, 0, 0), m_scene.box(0.5f, 0.5f, 0.5f));
  pBody->addChildShape(at(5, 0, 0), m_scene.box(0.5f, 0.5f, 0.5f));
  auto pProxy = m_scene.addBody(5, pBody, at(0, 0, 5), 0.0f, 0);
  m_scene.frame(1);
  // The source names one object and one child index to ignore, not the whole body. If the entire
  // compound were skipped, the shot would fly past child 1 as well and nothing would be recorded.
  m_pWorld->m_services.resolveSource = [&](EProjectileSourceType eType, uint32_t,
                                           ProjectileSourceInfo& info) {
    if (eType != EProjectileSourceType::Shape) return false;
    info.pIgnoreObject = pProxy->m_pTickRaycastCollisionObject;
    info.iIgnoreChildIndex = 0;
    return true;
  };
  fire(kPlain, Vec3(0, 0, 5), Vec3(100, 0, 0), EProjectileSourceType::Shape, 42);
  frames(4);
  ASSERT_EQ(countOf("controller:onProjectile"), 1u);
  EXPECT_EQ(m_lastEvent.uObjectId, 5u * 100u + 1u) << "the hit is the other child shape";
  // Child 1 is centred 5 m ahead with half extent 0.5, so its near face is at 4.5.
  EXPECT_NEAR(m_lastEvent.hitPoint.x, 4.5f, 1e-3f);
}

TEST_F(ProjectileFlight, PlayersCharacterDoesNotStopItsShot) {
  // The proxy and its box live on the stack while the scene belongs to the fixture, so the proxy
  // is taken out of the worlds before the test ends.
  CharacterPhysicsProxy character;
  character.m_iObjectId = 9;
  btBoxShape body(btVector3(0.4f, 0.4f, 1));
  character.m_pTickRaycastCollisionObject = new btCollisionObject();
  character.m_pTickRaycastCollisionObject->setCollisionShape(&body);
  character.m_pTickRaycastCollisionObject->setWorldTransform(at(2, 0, 5));
  character.m_pTickRaycastCollisionObject->setUserPointer(&character);
  ASSERT_TRUE(m_scene.physics().addProxyToWorlds(&character));
  // Here the shooter's objects go into a set and are skipped as whole objects, unlike the single
  // child used for a shape source. For player 2 the service still returns true but adds nothing,
  // so that shot gets no exemption.
  m_pWorld->m_services.resolveSource = [&](EProjectileSourceType eType, uint32_t uId,
                                           ProjectileSourceInfo& info) {
    if (eType == EProjectileSourceType::Player && uId == 1)
      info.setIgnore.insert(character.m_pTickRaycastCollisionObject);
    return true;
  };
  m_scene.addBody(6, m_scene.compoundBox(1, 1, 1), at(10, 0, 5), 0.0f, 0);
  m_scene.frame(1);
  // The character stands at x = 2, between the muzzle and the body at x = 10. A count of one on
  // the body therefore proves that the shot went through the character.
  fire(kPlain, Vec3(0, 0, 5), Vec3(100, 0, 0), EProjectileSourceType::Player, 1);
  frames(4);
  EXPECT_EQ(countOf("character:client_onProjectile"), 0u);
  EXPECT_EQ(countOf("controller:onProjectile"), 1u);
  fire(kPlain, Vec3(0, 0, 5), Vec3(100, 0, 0), EProjectileSourceType::Player, 2); // someone else's
  frames(4);
  EXPECT_EQ(countOf("character:client_onProjectile"), 1u);
  EXPECT_EQ(m_lastEvent.uObjectId, 9u);
  m_scene.physics().removeProxyFromWorlds(&character);
}

// Body 5 has mass 1 and stands in front; body 6 has mass 0, with its face at x = 14. At 2.5 m per
// frame the far face is met in the sixth frame, so eight frames are enough, and id 600 names body
// 6.
TEST_F(ProjectileFlight, OnlyStaticShotsPassThroughDynamicBodies) {
  m_scene.addBody(5, m_scene.compoundBox(1, 1, 1), at(5, 0, 5), 1.0f)
      ->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  m_scene.addBody(6, m_scene.compoundBox(1, 1, 1), at(15, 0, 5), 0.0f, 0);
  m_scene.frame(1);
  fire(kStatic, Vec3(0, 0, 5), Vec3(100, 0, 0));
  frames(8);
  ASSERT_EQ(countOf("controller:onProjectile"), 1u);
  EXPECT_EQ(m_lastEvent.uObjectId, 600u);
}

TEST_F(ProjectileFlight, BouncesUpToTheLimitWithoutImpactsUntilTheLast) {
  // Two walls 10 m apart; the shot bounces between them.
  m_scene.addBody(5, m_scene.compoundBox(0.5f, 5, 5), at(10.5f, 0, 5), 0.0f, 0);
  m_scene.addBody(6, m_scene.compoundBox(0.5f, 5, 5), at(-10.5f, 0, 5), 0.0f, 0);
  m_scene.frame(1);
  fire(kBouncer, Vec3(0, 0, 5), Vec3(100, 0, 0));
  // The wall faces are at x = 10 and x = -10. The shot bounces at 10, then at -10, and ends on its
  // third contact at 10 again: 10 + 20 + 20 = 50 m, or 20 frames at full restitution. The limit of
  // 40 only keeps the loop from running on if the shot never ends.
  for (int i = 0; i < 40 && m_pWorld->getCount() > 0; ++i)
    frame();
  EXPECT_EQ(m_pWorld->getCount(), 0u);
  EXPECT_EQ(countOf("controller:onProjectile"), 1u) << "two bounces without impacts, the third hit ends it";
  EXPECT_NEAR(m_lastEvent.hitPoint.x, 10.0f, 0.2f);
}

TEST_F(ProjectileFlight, AreaTriggersSeeEachShotOnceAndTheFirstYesStopsIt) {
  int iFirst = 0, iSecond = 0;
  m_vecTriggers.push_back(std::make_unique<AreaTrigger>(71, 1, Vec3(0.5f, 2, 2), Vec3(5, 0, 5), 1575));
  m_vecTriggers.push_back(std::make_unique<AreaTrigger>(72, 1, Vec3(0.5f, 2, 2), Vec3(7, 0, 5), 1575));
  // Answering false lets the shot go on. It must still not be asked again by later sweeps that
  // overlap the same trigger.
  m_vecTriggers[0]->m_onProjectile = [&](const ProjectileTriggerContact&) {
    ++iFirst;
    return false;
  };
  // Answering true ends the flight here. The body behind at x = 20 would be reached within the 30
  // frames, so its missing impact shows that the trigger stopped the shot.
  m_vecTriggers[1]->m_onProjectile = [&](const ProjectileTriggerContact& contact) {
    ++iSecond;
    EXPECT_EQ(contact.sProjectileName, "plain");
    return true;
  };
  for (auto& pTrigger : m_vecTriggers)
    m_scene.physics().addAreaTrigger(pTrigger.get());
  m_scene.addBody(6, m_scene.compoundBox(1, 1, 1), at(20, 0, 5), 0.0f, 0);
  m_scene.frame(1);
  fire(kPlain, Vec3(0, 0, 5), Vec3(40, 0, 0)); // one metre per tick: several sweeps meet trigger 71
  frames(30);
  EXPECT_EQ(iFirst, 1);
  EXPECT_EQ(iSecond, 1);
  EXPECT_EQ(countOf("controller:onProjectile"), 0u) << "a trigger stop has no impact";
  EXPECT_EQ(m_pWorld->getCount(), 0u);
}

TEST_F(ProjectileFlight, QuietShotsPlayTheirOwnEffectOnlyAndTerrainHasAFixedSize) {
  btBoxShape slab(btVector3(20, 20, 0.5f));
  TerrainSurfacePhysicsProxy surface;
  btCollisionObject ground;
  ground.setUserPointer(&surface);
  ground.setCollisionShape(&slab);
  ground.setWorldTransform(at(0, 0, -0.5f));
  // The ground is added to the tick raycast world directly, as no rigid body is needed for a sweep
  // to hit it. Its user pointer is the terrain proxy. The slab's top is at z = 0, two frames below
  // the start.
  m_scene.physics().getTickRaycastWorld()->addCollisionObject(&ground, CollisionFilter::TerrainSurface,
                                                              CollisionFilter::TerrainMask);
  fire(kQuiet, Vec3(0, 0, 5), Vec3(0, 0, -100));
  frames(4);
  EXPECT_EQ(m_vecEffects, (std::vector<std::string>{"Quiet - Hit"}));
  EXPECT_EQ(countOf("world:server_onProjectile"), 1u);
  m_vecEffects.clear();
  fire(kPlain, Vec3(0, 0, 5), Vec3(0, 0, -100));
  frames(4);
  ASSERT_EQ(m_vecEffects.size(), 2u);
  // The hit surface is given no mass in this test, so the size is a constant. It equals what a
  // mass of 2000 would give: 2000 * 1.3020834e-5.
  EXPECT_FLOAT_EQ(m_lastParameters["Size"][0], 0.026041666f);
  // The ground is a stack object and the raycast world outlives it, so it has to be removed here.
  m_scene.physics().getTickRaycastWorld()->removeCollisionObject(&ground);
}

// Shots straight down onto objects that bring their own sound material and size: a terrain asset
// (its physics data) and a harvestable (its definition and colour).
TEST_F(ProjectileFlight, ImpactSoundTakesMaterialSizeAndColourFromTheHitObject) {
  // The names resolve to 3 or 11, while the cases expect 9 and 6. A material taken from a name
  // lookup instead of the hit object would therefore fail the test.
  m_pWorld->m_services.findMaterialId = [](const std::string& sName) { return sName == "Default" ? 3 : 11; };
  // Only id 12 is known, the id given to the harvestable proxy below. The colour is packed with
  // alpha in the top byte, then blue, green and red, so the expected parameters are 0, 0, 1 and
  // 128 / 255.
  m_pWorld->m_services.findHarvestable = [](uint32_t uId, ProjectileHarvestableInfo& info) {
    if (uId != 12) return false;
    info.iMaterialId = 6;
    info.fMass = 500.0f;
    info.uColor = 0x80FF0000u; // blue 255, alpha 128
    return true;
  };
  btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
  // Builds a raycast object for a proxy and adds it to the worlds. The cube shape is shared by
  // both objects and belongs to the test, so both proxies have to leave the worlds before it goes.
  auto object = [&](PhysicsProxy& proxy, float x) {
    auto* pObject = new btCollisionObject();
    pObject->setCollisionShape(&cube);
    pObject->setWorldTransform(at(x, 0, 0));
    pObject->setUserPointer(&proxy);
    proxy.m_pTickRaycastCollisionObject = pObject;
    ASSERT_TRUE(m_scene.physics().addProxyToWorlds(&proxy));
  };
  TerrainAssetPhysicsProxy asset;
  asset.m_iMaterialId = 9;
  asset.m_fMass = 2000.0f;
  object(asset, 0.0f);
  HarvestablePhysicsProxy harvestable;
  harvestable.m_iObjectId = 12;
  object(harvestable, 10.0f);

  m_scene.frame(1);

  struct Case {
    float x;
    Vec3 start;
    Vec3 velocity;
    float fMaterial;
    float fSize;
    std::vector<float> color;
  };
  // The two objects are 10 m apart and each shot falls from straight above its own target, so no
  // case can hit the other object. The cube tops are at z = 0.5, reached in the second frame.
  const Case cases[] = {
      {0.0f, Vec3(0, 0, 5), Vec3(0, 0, -100), 9.0f, 2000.0f * 1.3020834e-5f, {}},
      {10.0f,
       Vec3(10, 0, 5),
       Vec3(0, 0, -100),
       6.0f,
       500.0f * 1.3020834e-5f,
       {0.0f, 0.0f, 1.0f, 128.0f / 255.0f}},
  };
  for (const Case& c : cases) {
    // Parameters of the previous case must not remain, or a shot that plays nothing would seem to
    // pass.
    m_lastParameters.clear();
    fire(kPlain, c.start, c.velocity);
    frames(4);
    ASSERT_TRUE(m_lastParameters.count("Material")) << c.x;
    EXPECT_FLOAT_EQ(m_lastParameters["Material"][0], c.fMaterial) << c.x;
    EXPECT_NEAR(m_lastParameters["Size"][0], c.fSize, 1e-7f) << c.x;
    if (c.color.empty()) {
      // An object without a colour leaves the parameter out altogether instead of sending a
      // default one.
      EXPECT_EQ(m_lastParameters.count("Color"), 0u) << c.x;
    } else {
      ASSERT_EQ(m_lastParameters["Color"].size(), 4u) << c.x;
      for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(m_lastParameters["Color"][i], c.color[i], 1e-6f) << c.x;
    }
  }

  m_scene.physics().removeProxyFromWorlds(&asset);
  m_scene.physics().removeProxyFromWorlds(&harvestable);
}

TEST_F(ProjectileFlight, LifetimeCapacityAndBatches) {
  // A batch spawns its whole amount with the shared spread, and a full world drops a batch whole.
  fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0));
  EXPECT_EQ(m_pWorld->getCount(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    // Projectiles are stored in spawn order, so the slot number is the batch index. The stored
    // fire tick is what seeds the spread, which lets any machine work out the same velocity from
    // the packet.
    EXPECT_EQ(m_pWorld->getProjectile(i).velocity,
              batchSpreadDirection(Vec3(0, 50, 0), static_cast<uint32_t>(i), 8,
                                   m_pWorld->getProjectile(i).fireTick));
  }
  // Fills the world in steps of eight and stops at 4088. The two single shots then make 4090, a
  // count that leaves some room but not enough for another eight.
  while (m_pWorld->getCount() + 8 <= ProjectileWorld::kCapacity - 8)
    fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0));
  fire(kPlain, Vec3(0, 0, 5), Vec3(0, 50, 0));
  fire(kPlain, Vec3(0, 0, 5), Vec3(0, 50, 0));
  const size_t uBefore = m_pWorld->getCount();
  ASSERT_EQ(uBefore, 4090u);
  // A batch now would need 4098 slots. It is refused as a whole, so no machine ends up with part
  // of a batch.
  fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0));
  EXPECT_EQ(m_pWorld->getCount(), uBefore);
  // Nothing to hit: every flight segment ends after 400 ticks.
  frames(400);
  EXPECT_GT(m_pWorld->getCount(), 0u);
  // Everything was fired in the same tick, so all shots are still alive after 400 frames and all
  // of them go in the next one.
  frames(1);
  EXPECT_EQ(m_pWorld->getCount(), 0u);
}

TEST_F(ProjectileFlight, PacketsGoOutAndClientShotsAreRelayedWithinTheirWindow) {
  // The host's data store is never handed to m_manager; constructing it is enough for a host shot
  // to turn up at the clients. Alice and Bob each get a receiving end of their own.
  GenericDataManager hostData;
  BlobDataManager alice(13, 14, 27, 28), bob(13, 14, 27, 28);
  RecordingSend send;
  hostData.addUser(kAlice);
  hostData.addUser(kBob);
  // The host's tick: what each client receives of the packet channel.
  auto hostTick = [&]() {
    {
      ScopedRole host(ScopedRole::Host, kHostUser);
      hostData.sendToUser(kAlice, send, 7);
      hostData.sendToUser(kBob, send, 7);
      // Ends the tick after both clients have been written, so both are served from the same
      // tick's data.
      hostData.endTick();
    }
    ScopedRole asClient(ScopedRole::Client, 0);
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      uint32_t uTick = 0;
      // A message from the host starts with a one-byte id and a 32-bit tick. Both have to be read
      // off first, because receiveFromServer expects the stream at the payload.
      stream.Read(uId);
      stream.Read(uTick);
      (message.uUserId == kAlice ? alice : bob).receiveFromServer(stream);
    }
  };
  auto received = [](BlobDataManager& manager) {
    std::vector<ProjectilePacket> out;
    // Reads the packets of any world and checks that they carry world 1, the world fire() uses.
    // Each payload has to decode, so a wrong size fails here and not in the later comparisons.
    BlobData::forEachReceived(manager, kPacketChannel, BlobDataKey::AnyWorld,
                              [&](const BlobDataKey&, uint16_t uWorld, const uint8_t* p, uint32_t n) {
                                EXPECT_EQ(uWorld, 1u);
                                ProjectilePacket packet;
                                EXPECT_TRUE(ProjectilePacket::fromBytes(p, n, packet));
                                out.push_back(packet);
                              });
    return out;
  };

  // A host shot reaches every client and not the host's own queue (it has spawned it already).
  setFrame(1);
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    fire(kPlain, Vec3(0, 0, 5), Vec3(1, 0, 0));
  }
  EXPECT_EQ(m_pWorld->getCount(), 1u);
  m_manager.receivePackets();
  EXPECT_EQ(m_pWorld->getCount(), 1u);
  hostTick();
  for (BlobDataManager* pClient : {&alice, &bob}) {
    const std::vector<ProjectilePacket> packets = received(*pClient);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].velocity, Vec3(1, 0, 0));
    EXPECT_EQ(packets[0].tick, m_pWorld->getProjectile(0).fireTick);
  }

  // A client's shot within 120 ticks is spawned on the host and relayed to everyone but its sender.
  auto clientShot = [&](uint32_t uTick) {
    // Sends a packet from Alice with a chosen tick by the client's own route, instead of calling
    // the manager. The host then sees it as data received from her.
    ProjectilePacket packet;
    packet.eSrcType = EProjectileSourceType::Player;
    packet.position = Vec3(0, 0, 5);
    packet.velocity = Vec3(0, 1, 0);
    packet.tick = uTick;
    const auto bytes = packet.toBytes();
    const uint32_t uZero = 0;
    {
      ScopedRole asClient(ScopedRole::Client, kAlice);
      alice.sendToServer(BlobDataKey(kPacketChannel, &uZero, 4), 1, bytes.data(), uint32_t(bytes.size()));
      alice.writeClientMessages(send, kHostUser);
    }
    ScopedRole host(ScopedRole::Host, kHostUser);
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      // A client's message has the one-byte id but no tick, unlike the host's message above.
      stream.Read(uId);
      hostData.receiveFromClient(kAlice, stream);
    }
  };
  clientShot(1000);
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    // 1120 - 1000 = 120 ticks, the oldest age still accepted. Relaying comes first and receiving
    // second: the relay judges the age and passes the shot on, and receivePackets spawns it on the
    // host.
    m_manager.relayClientPackets(1120);
    m_manager.receivePackets();
  }
  EXPECT_EQ(m_pWorld->getCount(), 2u);
  hostTick();
  EXPECT_TRUE(received(alice).empty()) << "the shooter has it already";
  ASSERT_EQ(received(bob).size(), 1u);

  clientShot(1000);
  {
    ScopedRole host(ScopedRole::Host, kHostUser);
    m_manager.relayClientPackets(1121); // 121 ticks old
    m_manager.receivePackets();
  }
  // One tick more and the shot is dropped on both paths: the host does not spawn it and Bob gets
  // nothing.
  EXPECT_EQ(m_pWorld->getCount(), 2u);
  hostTick();
  EXPECT_TRUE(received(bob).empty());

  ProjectilePacket packet;
  const auto bytes = packet.toBytes();
  AssertCapture asserts;
  // A wrong length raises the assertion and leaves the world unchanged. AssertCapture collects the
  // message so that the test can look for its text.
  m_manager.onProjectilePacketReceived(0, 1, bytes.data(), 50);
  EXPECT_TRUE(asserts.saw("uDataSize == sizeof( ProjectilePacket )"));
  EXPECT_EQ(m_pWorld->getCount(), 2u);
}

// With limited inventory and ammunition rules on, a player's shot spends the definition's ammunition
// from the player's inventory in one strict transaction; short of it, nothing is fired.
TEST_F(ProjectileFlight, PlayersSpendTheirAmmunitionWhenTheRulesAskForIt) {
  const Uuid kAmmo = Uuid::fromString("6c4d1c0e-7d2b-4a55-9c3e-1f2a3b4c5d6e");
  const std::string sPath = (m_dir / "ammo.json").string();
  std::ofstream(sPath)
      << R"({"projectiles": [{"uuid": "2f9b0c61-8e3a-4d7f-a1b2-c3d4e5f60718", "name": "shell",
      "enableGravity": false, "ammo": {"uuid": "6c4d1c0e-7d2b-4a55-9c3e-1f2a3b4c5d6e", "cost": 2}}]})";
  m_manager.loadDefinitionFile(sPath, UidNil);
  const Uuid kShell = Uuid::fromString("2f9b0c61-8e3a-4d7f-a1b2-c3d4e5f60718");
  // These managers are not passed to m_manager; they only have to exist while the shots are fired.
  // The other tests of this fixture create no GameScript.
  GameScript game;
  PlayerManager players;
  ContainerManager2 containers;
  players.addPlayer(1)->m_iInventoryContainerId = 70;
  players.addPlayer(3)->m_iInventoryContainerId = 99; // no such container
  containers.createContainer(70, 4, 256);
  // The stock is put in within a transaction too. It is 3 shells at a cost of 2 per shot, enough
  // for exactly one paid shot with one left over.
  ASSERT_TRUE(containers.beginTransaction());
  containers.collect(70, kAmmo, 3, true);
  ASSERT_TRUE(containers.endTransaction());

  // No frame runs in this test, so no shot ever ends and the count grows by one with each shot
  // that is really fired.
  fire(kShell, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 1);
  EXPECT_EQ(m_pWorld->getCount(), 1u) << "rules off: fired without spending";
  EXPECT_EQ(containers.getContainer(70)->count(kAmmo), 3);

  game.m_gameClass.bEnableLimitedInventory = 1;
  game.m_gameClass.bEnableAmmoConsumption = 1;
  // Spends 2 of the 3 shells. The next shot finds only 1, and a strict spend takes nothing at all
  // when it cannot take the full cost.
  fire(kShell, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 1);
  EXPECT_EQ(m_pWorld->getCount(), 2u);
  EXPECT_EQ(containers.getContainer(70)->count(kAmmo), 1);
  fire(kShell, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 1);
  EXPECT_EQ(m_pWorld->getCount(), 2u) << "one shell is not enough";
  EXPECT_EQ(containers.getContainer(70)->count(kAmmo), 1)
      << "the failed spend leaves the container as it was";
  // Player 3 exists, but container 99 does not, so the payment fails and the shot is refused.
  // Player 2 below is not registered at all, and that shot goes through unpaid.
  fire(kShell, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 3);
  EXPECT_EQ(m_pWorld->getCount(), 2u) << "a player without an inventory fires nothing";
  fire(kShell, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 2);
  EXPECT_EQ(m_pWorld->getCount(), 3u) << "an unknown player fires without spending";
  fire(kPlain, Vec3(0, 0, 5), Vec3(1, 0, 0), EProjectileSourceType::Player, 1);
  EXPECT_EQ(m_pWorld->getCount(), 4u) << "no ammunition needed";
}

// A new world's projectiles find their shooters, area triggers and world script through the game's
// managers: a unit's shot leaves the host as its character's, passes through that character, and
// the world script hears of it.
TEST(ProjectileEngine, NewWorldsUseTheGamesManagers) {
  TempDir dir;
  TestScene scene;
  ProjectileManager manager;
  const std::string sPath = (dir / "projectiles.json").string();
  std::ofstream(sPath) << kDefinitions;
  manager.loadDefinitionFile(sPath, UidNil);
  CharacterManager characters;
  UnitManager units;
  AreaTriggerManager triggers;
  setFrame(1);
  ProjectileWorld* pWorld = manager.createWorld(1);
  pWorld->m_pPhysics = scene.m_pPhysics.get();

  auto pCharacter = std::make_shared<Character>(12);
  characters.addCharacter(pCharacter);
  // Unit 4 drives character 12. The two ids differ on purpose, so that mixing them up would show.
  auto pUnit = std::make_shared<Unit>(4, 12);
  units.addUnit(pUnit);
  EXPECT_EQ(manager.unitCharacterId(4), 12u);
  // 0xFFFFFFFF stands for no character; an unknown unit gives it.
  EXPECT_EQ(manager.unitCharacterId(5), 0xFFFFFFFFu);

  ProjectileSourceInfo info;
  EXPECT_FALSE(pWorld->m_services.resolveSource(EProjectileSourceType::Unit, 4, info))
      << "a character without physics has nothing to pass through";
  auto pProxy = std::make_shared<CharacterPhysicsProxy>();
  btCollisionObject object;
  pProxy->m_pTickRaycastCollisionObject = &object;
  pCharacter->m_pPhysicsProxy = pProxy;
  // A unit is resolved through its character, so unit 4 and character 12 have to lead to the same
  // single raycast object.
  for (auto [eSource, uId] :
       {std::pair{EProjectileSourceType::Unit, 4u}, {EProjectileSourceType::UnitCharacter, 12u}}) {
    ProjectileSourceInfo found;
    ASSERT_TRUE(pWorld->m_services.resolveSource(eSource, uId, found));
    EXPECT_EQ(found.setIgnore, std::set<const btCollisionObject*>{&object});
  }
  // The raycast object is on the stack and is destroyed before the proxy, so the pointer is
  // cleared while both still exist.
  pProxy->m_pTickRaycastCollisionObject = nullptr;

  // This manager is created after the world, and findChildShape still sees its contents. The
  // service therefore has to look the manager up when it is called and cannot keep what was there
  // at createWorld.
  CreationManager creations;
  auto pBody = std::make_shared<DynamicBody>(5u);
  NetObj::setSelf(pBody);
  creations.addBody(pBody, nullptr);
  // Shapes 50 and 51 are merged in this order and become child 0 and child 1. The colours differ
  // by one, so the lookup of child 1 has to give 51 and 0xFF2041. Child 2 and body 6 do not exist
  // and give false.
  for (uint32_t u = 0; u < 2; ++u) {
    auto pShape = std::make_shared<ChildShape>(50 + u, Uuid(), Vec3i(int32_t(u), 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFF2040u + u);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
  }
  ProjectileChildShapeInfo shape;
  ASSERT_TRUE(pWorld->m_services.findChildShape(5, 1, shape));
  EXPECT_EQ(shape.uShapeId, 51u);
  EXPECT_EQ(shape.uColor, 0xFF2041u);
  EXPECT_FALSE(shape.bBeingDestroyed);
  EXPECT_FALSE(pWorld->m_services.findChildShape(5, 2, shape));
  EXPECT_FALSE(pWorld->m_services.findChildShape(6, 0, shape));

  AreaTrigger* pTrigger = triggers.createBox(1, Vec3(1), Vec3(0), Quat(1, 0, 0, 0), 0, -1, false);
  ASSERT_NE(pTrigger, nullptr);
  EXPECT_EQ(pWorld->m_services.findAreaTrigger(pTrigger->getId()), pTrigger);
  EXPECT_EQ(pWorld->m_services.findAreaTrigger(pTrigger->getId() + 1), nullptr);
}

// On the host the world script hears of every projectile fired in its world, one call per
// projectile of a batch, with the packet's position and unspread velocity.
TEST_F(ProjectileFlight, WorldScriptHearsOfEachProjectileFired) {
  LuaManager lua;
  WorldManager worlds;
  auto pGameWorld = std::make_shared<World>(uint16_t(1));
  pGameWorld->m_iScriptRef = 5;
  worlds.addWorld(pGameWorld);
  fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0), EProjectileSourceType::Unit, 7);
  EXPECT_EQ(lua.getWriteBuffer().m_uUsed, 0u) << "a script without the callback is not called";

  // The flag array runs parallel to kCallbacks, so the last flag belongs to the last name. The
  // assertion below guards that assumption in case names are added.
  pGameWorld->m_worldScriptSettings.arrHas[WorldScriptSettings::kCallbacks.size() - 1] =
      1; // server_onProjectileFire
  ASSERT_STREQ(WorldScriptSettings::kCallbacks.back(), "server_onProjectileFire");
  fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0), EProjectileSourceType::Unit, 7);
  const LuaManager::CallBuffer& buffer = lua.getWriteBuffer();
  // Each call is a header followed directly by its arguments, so record i starts at i * uRecord.
  const size_t uRecord = sizeof(LuaCallRecordHeader) + sizeof(LuaProjectileFireArgs);
  ASSERT_EQ(buffer.m_uUsed, 8 * uRecord);
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::World, "server_onProjectileFire");
  ASSERT_NE(pDescriptor, nullptr);
  for (size_t i = 0; i < 8; ++i) {
    LuaCallRecordHeader header;
    LuaProjectileFireArgs args;
    // Records are packed bytes with no promise of alignment, so they are copied out instead of
    // being read through a cast pointer.
    std::memcpy(&header, buffer.m_pStorage + i * uRecord, sizeof(header));
    std::memcpy(&args, buffer.m_pStorage + i * uRecord + sizeof(header), sizeof(args));
    EXPECT_EQ(header.uCallbackHash, pDescriptor->uHash);
    EXPECT_EQ(header.iScriptRef, 5);
    EXPECT_EQ(args.uShooterKind, 5) << "a unit, as scripts number it";
    EXPECT_EQ(args.iShooterId, 7);
    EXPECT_EQ(args.position, Vec3(0, 0, 5));
    EXPECT_EQ(args.velocity, Vec3(0, 50, 0));
    EXPECT_STREQ(args.szProjectileName, "batch");
  }
  // The buffer still holds the eight host records, so an unchanged fill level means that the
  // client's shot added none.
  ScopedRole asClient(ScopedRole::Client, kAlice);
  fire(kBatch, Vec3(0, 0, 5), Vec3(0, 50, 0), EProjectileSourceType::Player, 1);
  EXPECT_EQ(buffer.m_uUsed, 8 * uRecord) << "clients do not call it";
}

// Marks one callback as present in a script class by finding its name in the parallel kCallbacks
// list. A name that is not in the list changes nothing, so a misspelling shows up only later as a
// missing call.
template <typename ScriptClass> void giveCallback(ScriptClass& scriptClass, std::string_view sName) {
  for (size_t i = 0; i < ScriptClass::kCallbacks.size(); ++i)
    if (sName == ScriptClass::kCallbacks[i]) scriptClass.arrHas[i] = 1;
}

// A hit on a unit's character: on the host the unit's script hears "server_onProjectile", the
// character's own script "client_onProjectile", and the world script "server_onProjectile" with the
// character as the hit object.
TEST_F(ProjectileFlight, HitObjectsAndTheWorldScriptHearOfAnImpact) {
  LuaManager lua;
  WorldManager worlds;
  CharacterManager characters;
  UnitManager units;
  auto pGameWorld = std::make_shared<World>(uint16_t(2));
  // Refs 5, 6 and 7 for world, character and unit are all different, so every recorded call can be
  // traced to the script that received it.
  pGameWorld->m_iScriptRef = 5;
  giveCallback(pGameWorld->m_worldScriptSettings, "server_onProjectile");
  worlds.addWorld(pGameWorld);
  auto pCharacter = std::make_shared<Character>(9);
  pCharacter->m_iScriptRef = 6;
  giveCallback(pCharacter->m_scriptClass, "client_onProjectile");
  characters.addCharacter(pCharacter);
  auto pUnit = std::make_shared<Unit>(4, 9);
  pUnit->m_iScriptRef = 7;
  giveCallback(pUnit->m_scriptClass, "server_onProjectile");
  units.addUnit(pUnit);

  CharacterPhysicsProxy proxy;
  // The raycast proxy names character 9, and unit 4 was built with the same character. That link
  // is how a hit on the box reaches both scripts.
  proxy.m_iObjectId = 9;
  btBoxShape body(btVector3(0.4f, 0.4f, 1));
  proxy.m_pTickRaycastCollisionObject = new btCollisionObject();
  proxy.m_pTickRaycastCollisionObject->setCollisionShape(&body);
  proxy.m_pTickRaycastCollisionObject->setWorldTransform(at(2, 0, 5));
  proxy.m_pTickRaycastCollisionObject->setUserPointer(&proxy);
  ASSERT_TRUE(m_scene.physics().addProxyToWorlds(&proxy));
  m_scene.frame(1);
  // World 1 has the fixture's recorders in place of the real callbacks, so a second world is
  // created to keep the game's own services.
  ProjectileWorld* pWorld = m_manager.createWorld(2); // with the game's services
  pWorld->m_pPhysics = m_scene.m_pPhysics.get();
  {
    ThreadContextScope logic(ThreadContext::Logic);
    m_manager.fireProjectile(2, kPlain, 10, EProjectileSourceType::Player, 1, Vec3(0, 0, 5), Vec3(100, 0, 0),
                             Vec3(0, 0, 5), Vec3(0, 0, 5), 0, nullptr, 0);
  }
  // frame() steps world 1 only, so the loop is written out here for world 2.
  for (int i = 0; i < 4; ++i) {
    setFrame(1);
    m_scene.physics().tick(0.025f);
    ThreadContextScope logic(ThreadContext::Logic);
    pWorld->step(0);
  }
  const LuaManager::CallBuffer& buffer = lua.getWriteBuffer();
  std::vector<std::pair<uint64_t, int32_t>> vecCalls;
  LuaWorldProjectileHitArgs worldArgs{};
  // The records have different argument types and sizes, so the walk advances by the header plus
  // the size stated in it. The world's arguments are copied only when both the script ref and the
  // size match.
  for (uint64_t uAt = 0; uAt < buffer.m_uUsed;) {
    LuaCallRecordHeader header;
    std::memcpy(&header, buffer.m_pStorage + uAt, sizeof(header));
    vecCalls.emplace_back(header.uCallbackHash, header.iScriptRef);
    if (header.iScriptRef == 5 && header.uDataSize == sizeof(worldArgs))
      std::memcpy(&worldArgs, buffer.m_pStorage + uAt + sizeof(header), sizeof(worldArgs));
    uAt += sizeof(header) + header.uDataSize;
  }
  auto hashOf = [](uint8_t uClass, const char* szName) {
    const LuaCallbackDescriptor* p = LuaClassCallbacks::find(uClass, szName);
    return p ? p->uHash : 0;
  };
  // The order counts as well: first the unit, then its character, then the world script.
  EXPECT_EQ(vecCalls, (std::vector<std::pair<uint64_t, int32_t>>{
                          {hashOf(LuaScriptClassId::Unit, "server_onProjectile"), 7},
                          {hashOf(LuaScriptClassId::Character, "client_onProjectile"), 6},
                          {hashOf(LuaScriptClassId::World, "server_onProjectile"), 5}}));
  EXPECT_EQ(worldArgs.uHitKind, 3) << "a character";
  EXPECT_EQ(worldArgs.iHitId, 9);
  EXPECT_EQ(worldArgs.uShooterKind, 4) << "a player";
  EXPECT_EQ(worldArgs.iShooterId, 1);
  EXPECT_EQ(worldArgs.iDamage, 10);
  EXPECT_STREQ(worldArgs.szProjectileName, "plain");
  EXPECT_NEAR(worldArgs.position.x, 1.6f, 1e-3f) << "where the shot met the character's box";
  m_scene.physics().removeProxyFromWorlds(&proxy);
}

// A client stamps its shots with its estimate of the host's tick and starts received shots at the
// matching tick of its own count, both from its newest latency sample.
TEST_F(ProjectileFlight, ClientTicksComeFromTheNewestLatencySample) {
  GenericDataManager clientData;
  ScopedRole asClient(ScopedRole::Client, kAlice);
  setFrame(1);
  // Without a latency sample both conversions give 0 and no guess is made.
  EXPECT_EQ(m_manager.serverTickEstimate(), 0u) << "no sample yet";
  EXPECT_EQ(m_manager.serverTickToLocal(5000), 0u);
  TickLag lag;
  // The round trip took 110 - 100 = 10 ticks, so the answer is taken to lie halfway, and host tick
  // 5000 matches client tick 105. A client tick of 110 would thus be stamped as 110 - 100 + 5000 -
  // 5 = 5005.
  lag.addSample(100, 5000, 110); // sent at client tick 100, answered at host tick 5000, back at 110
  const uint32_t uClientTick = m_manager.currentTick();
  EXPECT_EQ(uClientTick, g_uCurrentTick - g_uTickCount + g_uSyncedTicks + 1 - 100 + 5000 - 5);
  EXPECT_EQ(m_manager.serverTickToLocal(5000), 105u);

  // The client spawns its own shot at once and also queues it for the host, without waiting for an
  // answer.
  fire(kPlain, Vec3(0, 0, 5), Vec3(1, 0, 0));
  ASSERT_EQ(m_pWorld->getCount(), 1u);
  RecordingSend send;
  clientData.writeClientMessages(send, kHostUser);
  EXPECT_EQ(send.take().size(), 1u) << "the shot goes to the host";
  ProjectilePacket packet;
  packet.tick = 5000;
  const auto bytes = packet.toBytes();
  m_manager.onProjectilePacketReceived(0, 1, bytes.data(), bytes.size());
  ASSERT_EQ(m_pWorld->getCount(), 2u);
  // The packet carries host tick 5000, but the projectile stores tick 105 of the client's own
  // count, so its age is measured on one clock.
  EXPECT_EQ(m_pWorld->getProjectile(1).fireTick, 105u);
}

} // namespace

namespace {

TEST_F(ProjectileFlight, DrawingSlidesFromTheMuzzleOntoThePath) {
  // Renderables are read from data paths: the folder becomes a data root of its own.
  std::unique_ptr<DirectoryManager> pDirectories;
  // An existing manager is used as it is, and one is created only when there is none. The key has
  // to be registered before the definitions are loaded, because their mesh paths start with it.
  if (!DirectoryManager::ms_pInstance) pDirectories = std::make_unique<DirectoryManager>();
  DirectoryManager::addKey("$PROJECTILE_TEST_DATA", m_dir.str());
  const std::string sPath = (m_dir / "drawn.json").string();
  const std::string sMesh = "$PROJECTILE_TEST_DATA/drawn.rend";
  std::ofstream((m_dir / "drawn.rend").string())
      << R"({"lodList": [{"mesh": "bolt.mesh", "subMeshList": [{"material": "Dif"}]}]})";
  std::ofstream(sPath)
      << R"({"projectiles": [{"uuid": "0d6f7a2e-5c1b-4a8e-9f3d-2b7c6e1a4d90", "name": "drawn",
                              "enableGravity": false, "mesh": ")"
      << sMesh << R"(", "spin": 1},
      {"uuid": "1e7a8b3f-6d2c-4b9f-8a4e-3c8d7f2b5ea1", "name": "meshless", "mesh": "missing.rend"}]})";
  {
    LogCapture recorder{LogCapture::Asserts::Apart}; // the missing file is reported by the reader
    m_manager.loadDefinitionFile(sPath, UidNil);
  }
  uint16_t uDrawn = 0, uMeshless = 0;
  ASSERT_TRUE(m_manager.findIndexByUuid(Uuid::fromString("0d6f7a2e-5c1b-4a8e-9f3d-2b7c6e1a4d90"), uDrawn));
  ASSERT_TRUE(m_manager.findIndexByUuid(Uuid::fromString("1e7a8b3f-6d2c-4b9f-8a4e-3c8d7f2b5ea1"), uMeshless));
  ASSERT_TRUE(m_manager.getDefinition(uDrawn).mesh);
  EXPECT_EQ(m_manager.getDefinition(uDrawn).mesh->m_vecLods.at(0).m_sMeshPath, "bolt.mesh");
  // A mesh that cannot be read does not cost the definition: it stays findable by id, has no mesh
  // and adds no entry to the renderable list.
  EXPECT_FALSE(m_manager.getDefinition(uMeshless).mesh);
  ASSERT_EQ(m_manager.getMeshRenderables().size(), 1u);
  EXPECT_EQ(m_manager.getMeshRenderables()[0], m_manager.getDefinition(uDrawn).mesh);
  std::vector<Vec3> vecDrawn;
  m_pWorld->m_services.addMeshInstance = [&](size_t, const Vec3& position, const Quat&, float fScale,
                                             uint32_t) {
    EXPECT_FLOAT_EQ(fScale, 0.25f);
    vecDrawn.push_back(position);
  };
  ThreadContextScope logic(ThreadContext::Logic);
  // The logical start is the origin; the muzzle is half a metre to the side.
  m_manager.fireProjectile(1, Uuid::fromString("0d6f7a2e-5c1b-4a8e-9f3d-2b7c6e1a4d90"), 0,
                           EProjectileSourceType::Player, 1, Vec3(0, 0, 50), Vec3(10, 0, 0),
                           Vec3(0, 0.5f, 50), Vec3(0, 0.5f, 50), 0, nullptr, 0);
  // This call draws nothing and does not advance the drawing clock either: the next one with 0.1 s
  // lands at x = 10 * 0.1 = 1.
  m_pWorld->draw(0.05f);
  EXPECT_TRUE(vecDrawn.empty()) << "drawn from the second tick after its firing on";
  setFrame(1);
  setFrame(1);
  m_pWorld->draw(0.1f);
  ASSERT_EQ(vecDrawn.size(), 1u);
  // At t = 0.1 s the muzzle offset has shrunk to (1 - 0.5)^3 = one eighth.
  EXPECT_NEAR(vecDrawn[0].x, 1.0f, 1e-5f);
  EXPECT_NEAR(vecDrawn[0].y, 0.5f / 8.0f, 1e-5f);
  // The argument is the time since the last draw, so the clock is now at 0.1 + 0.15 = 0.25 s. That
  // is past the 0.2 s blend, and the sideways offset is gone.
  m_pWorld->draw(0.15f);
  EXPECT_NEAR(vecDrawn[1].y, 0.0f, 1e-6f) << "on the logical path from 0.2 s on";
}

// Each frame the shown world's projectiles move on their drawing clock (a long frame counts 0.05 s)
// and carry their attached effects, also when no definition has a mesh; one with a mesh is an
// instance of it in its colour. Other worlds' projectiles wait, and nothing stays drawn once no world
// is shown.
TEST_F(ProjectileFlight, TheShownWorldsProjectilesAreDrawnAndCarryTheirEffects) {
  std::unique_ptr<DirectoryManager> pDirectories;
  if (!DirectoryManager::ms_pInstance) pDirectories = std::make_unique<DirectoryManager>();
  DirectoryManager::addKey("$PROJECTILE_TEST_DATA", m_dir.str());
  const Uuid trailing = Uuid::fromString("2c8b9d4a-7e3f-4c1a-9b5d-4e9f8a3c6fb2");
  const Uuid drawn = Uuid::fromString("3d9cae5b-8f4a-4d2b-8c6e-5fa09b4d7ac3");
  std::ofstream((m_dir / "trailing.json").string())
      << R"({"projectiles": [{"uuid": ")" << trailing.toString()
      << R"(", "name": "trailing", "enableGravity": false, "attachedEffect": "Trail"}]})";
  m_manager.loadDefinitionFile((m_dir / "trailing.json").string(), UidNil);
  ASSERT_TRUE(m_manager.getMeshRenderables().empty());
  std::vector<Vec3> vecMoved;
  ProjectileWorld* pOther = m_manager.createWorld(2);
  // Both worlds record into the same vector, so a move made by the world that is not shown would
  // be counted too.
  for (ProjectileWorld* pWorld : {m_pWorld, pOther}) {
    // Any non-null handle will do, as the test only looks at whether and where it is moved.
    pWorld->m_services.createAttachedEffect = [](const std::string&, uint16_t) -> std::shared_ptr<void> {
      return std::make_shared<int>(0);
    };
    pWorld->m_services.moveAttachedEffect = [&](const std::shared_ptr<void>&, const Vec3& position,
                                                const Quat&) { vecMoved.push_back(position); };
  }
  auto fireIn = [&](uint16_t uWorld, const Uuid& projectile) {
    ThreadContextScope logic(ThreadContext::Logic);
    m_manager.fireProjectile(uWorld, projectile, 0, EProjectileSourceType::Player, 1, Vec3(0, 0, 50),
                             Vec3(10, 0, 0), Vec3(0, 0, 50), Vec3(0, 0, 50), 0, nullptr, 0);
  };
  fireIn(1, trailing);
  fireIn(2, trailing);
  // Two ticks have to pass, since a projectile is not drawn before the second tick after its
  // firing.
  setFrame(1);
  setFrame(1);
  m_manager.drawWorlds(0.2f);
  EXPECT_TRUE(vecMoved.empty()) << "no world is shown yet";
  m_manager.setDrawWorld(m_pWorld);
  m_manager.drawWorlds(0.2f);
  ASSERT_EQ(vecMoved.size(), 1u) << "the shown world's effect follows, though no definition has a mesh";
  // The limit is applied in drawWorlds and not in ProjectileWorld::draw, which takes a 0.1 s step
  // in full in the test above. The earlier call without a shown world did not advance this clock
  // either: 10 m/s * 0.05 s = 0.5 m.
  EXPECT_NEAR(vecMoved[0].x, 0.5f, 1e-5f) << "a 0.2 s frame moves it by 0.05 s";
  EXPECT_EQ(pOther->getProjectile(0).drawTime, 0.0f) << "another world's projectile keeps its clock";

  std::ofstream((m_dir / "drawn.rend").string())
      << R"({"lodList": [{"mesh": "crate.mesh", "subMeshList": [{"material": "Dif"}]}]})";
  std::ofstream((m_dir / "drawn.json").string())
      << R"({"projectiles": [{"uuid": ")" << drawn.toString()
      << R"(", "name": "drawn", "enableGravity": false, "color": "ff8020",
             "mesh": "$PROJECTILE_TEST_DATA/drawn.rend"}]})";
  m_manager.loadDefinitionFile((m_dir / "drawn.json").string(), UidNil);
  ASSERT_EQ(m_manager.getMeshRenderables().size(), 1u);
  const std::shared_ptr<Renderable> pMesh = m_manager.getMeshRenderables()[0];
  fireIn(1, drawn);
  fireIn(2, drawn);
  setFrame(1);
  setFrame(1);
  m_manager.drawWorlds(0.025f);
  // The trailing projectile is still flying in the shown world but has no mesh, and the second
  // drawn shot is in the other world. One instance is left.
  ASSERT_EQ(pMesh->m_vecInstances.size(), 1u) << "one instance: the shown world's projectile";
  const uint8_t* pBytes = pMesh->getInstanceBytes(0, 16);
  ASSERT_NE(pBytes, nullptr);
  uint32_t uColor = 0;
  std::memcpy(&uColor, pBytes, 4);
  // The text "ff8020" becomes red in the top byte with a full alpha in the lowest. This is the
  // reverse of the harvestable colour, where red is the low byte.
  EXPECT_EQ(uColor, 0xFF8020FFu) << std::hex << uColor;
  EXPECT_NEAR(pMesh->m_vecInstances[0].m_transform.getScale().x, 0.25f, 1e-6f);
  m_manager.drawWorlds(0.025f);
  EXPECT_EQ(pMesh->m_vecInstances.size(), 1u) << "each frame's instances replace the last frame's";
  m_manager.setDrawWorld(nullptr);
  // The instances are cleared by setDrawWorld itself; no further drawWorlds call is needed.
  EXPECT_TRUE(pMesh->m_vecInstances.empty()) << "nothing stays drawn once the world is not shown";
}

TEST(Interpolation, KinematicHarvestableIsDrawnBehindItsTickPose) {
  TestScene scene;
  auto pHarvestable = std::make_shared<HarvestablePhysicsProxy>();
  pHarvestable->m_iObjectId = 3;
  // The shape is on the stack and destroyed before the scene, so the pair has to be removed at the
  // end of the test.
  btBoxShape shape(btVector3(1, 1, 1));
  for (btCollisionObject** ppObject :
       {&pHarvestable->m_pTickRaycastCollisionObject, &pHarvestable->m_pInterpolatedRaycastCollisionObject}) {
    *ppObject = new btCollisionObject();
    (*ppObject)->setCollisionShape(&shape);
    (*ppObject)->setUserPointer(pHarvestable.get());
  }
  // The logic moved it 0.1 m along x in the last tick and turned it 0.05 rad about z.
  pHarvestable->m_currentTransform = at(9.9f, 0, 0);
  btTransform tick = at(10, 0, 0);
  tick.setRotation(btQuaternion(btVector3(0, 0, 1), 0.05f));
  pHarvestable->m_pTickRaycastCollisionObject->setWorldTransform(tick);
  scene.physics().addKinematicHarvestableProxyPair(pHarvestable);
  // The frame's step, then the synchronised step measures the motion, then the interpolation.
  auto frame = [&] {
    // Places the frame 0.01 s into the tick, which leaves 0.025 - 0.01 = 0.015 s by which the
    // drawn pose lags behind the tick pose.
    setFrame(1, 0.01f);
    scene.physics().tick(0.025f);
    pHarvestable->syncKinematicMotion(0.025f);
    scene.physics().flushRequestQueue();
    scene.physics().updateInterpolatedWorld();
  };
  frame();
  // 0.1 m and 0.05 rad over 0.025 s give 4 m/s and 2 rad/s.
  EXPECT_NEAR(pHarvestable->m_linearVelocity.x(), 4.0f, 1e-3f);
  EXPECT_NEAR(pHarvestable->m_angularVelocity.z(), 2.0f, 1e-3f);
  EXPECT_NEAR(pHarvestable->m_currentTransform.getOrigin().x(), 10.0f, 1e-6f) << "the tick pose is kept";
  // The drawn pose is the tick pose moved back along the velocity: 10 - 0.015 * 4 = 9.94.
  EXPECT_NEAR(pHarvestable->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin().x(),
              10.0f - 0.015f * 4.0f, 1e-5f);
  // A tick without motion leaves it at rest.
  frame();
  // The first pass stored the tick pose as the current one, so an unmoved object now has no
  // difference to measure. If that pose were not stored, the old velocity would come out again.
  EXPECT_NEAR(pHarvestable->m_linearVelocity.length(), 0.0f, 1e-6f);
  EXPECT_NEAR(pHarvestable->m_angularVelocity.length(), 0.0f, 1e-6f);
  scene.physics().removeKinematicHarvestableProxyPair(pHarvestable);
}

} // namespace

namespace {

// A new world's projectiles sound and carry their effects through the game's effect manager, and
// a hit harvestable's sound takes its definition's material and mass and its colour.
TEST(ProjectileEngine, NewWorldsPlayTheGamesEffectsAndFindItsHarvestables) {
  TempDir dir;
  TestScene scene;
  ProjectileManager manager;
  EffectManager effects;
  // Each a part that keeps its instance alive.
  Json::Value sets;
  ASSERT_TRUE(Json::Reader().parse(R"({"Plain - Hit": {"effectList": [{"type": "cameraShake"}]},
                                       "Trail": {"effectList": [{"type": "cameraShake"}]}})",
                                   sets));
  effects.readEffectSet(sets, "projectile_effects.json", false, 0);
  setFrame(1);
  ProjectileWorld* pWorld = manager.createWorld(1);
  ProjectileWorldServices& services = pWorld->m_services;
  std::shared_ptr<void> pTrail;
  {
    // These services are called in the pre-render context here, where firing and stepping
    // elsewhere use the logic context. The instances are updated in the same scope, before the
    // loop below reads their positions.
    ThreadContextScope context(ThreadContext::PreRend);
    services.playEffect("Plain - Hit", 1, {{"Size", {0.5f}}, {"Color", {1.0f, 0.0f, 0.0f, 1.0f}}},
                        Vec3(1, 2, 3), Quat(1, 0, 0, 0));
    pTrail = services.createAttachedEffect("Trail", 1);
    ASSERT_TRUE(pTrail);
    // An unknown effect name gives an empty handle, so the caller has to be ready for a projectile
    // without an attached effect.
    EXPECT_FALSE(services.createAttachedEffect("Unknown", 1));
    services.moveAttachedEffect(pTrail, Vec3(4, 5, 6), Quat(1, 0, 0, 0));
    effects.updateInstances(0.025f);
  }
  ASSERT_EQ(effects.getLiveInstances().size(), 2u);
  bool bHit = false, bTrail = false;
  // The order of the live instances is not relied on: each is recognised by its name hash, and the
  // two flags make sure that both were found.
  for (const std::shared_ptr<EffectInstance>& pInstance : effects.getLiveInstances()) {
    if (pInstance->getNameHash() == EffectManager::hashName("Plain - Hit")) {
      bHit = true;
      EXPECT_EQ(pInstance->getPosition(), Vec3(1, 2, 3));
      EXPECT_EQ(pInstance->getParameters().at(nameHash("Size")).asFloat(), 0.5f);
      EXPECT_EQ(pInstance->getParameters().at(nameHash("Color")).asVec4(Vec4(0)), Vec4(1, 0, 0, 1));
    } else if (pInstance->getNameHash() == EffectManager::hashName("Trail")) {
      bTrail = true;
      EXPECT_EQ(pInstance->getPosition(), Vec3(4, 5, 6)) << "the attached effect follows the shot";
    }
  }
  EXPECT_TRUE(bHit && bTrail);
  services.stopAttachedEffect(pTrail);
  // The handle has its type erased to void, and behind it is an Effect. Holding the handle keeps
  // the object alive, so its state can still be read after the stop.
  EXPECT_TRUE(static_cast<Effect*>(pTrail.get())->isDestroyed());

  // Both managers below are created after the world, so findHarvestable too has to look them up at
  // the time of the call.
  MaterialIdManager materials;
  materials.m_mapMaterialIds["Wood"] = 7;
  HarvestableManager harvestables;
  const Uuid kTree = Uuid::fromString("2d3c43a4-7a1c-4f6b-9a55-3f0c1b1e2a90");
  Json::Value definition;
  definition["uuid"] = kTree.toString();
  definition["material"] = "Wood";
  definition["mass"] = 1000;
  harvestables.readHarvestableData(definition, false, Uuid());
  auto pTree = std::make_shared<Harvestable>(500, 1);
  // The harvestable carries only its id, its definition's uuid and its colour. Material 7 and mass
  // 1000 are found through the definition with the same uuid, with "Wood" translated by the
  // material map.
  pTree->m_uuid = kTree;
  pTree->m_vColour = Color{1.0f, 0.0f, 0.0f, 1.0f};
  harvestables.addHarvestable(pTree);
  ProjectileHarvestableInfo info;
  ASSERT_TRUE(services.findHarvestable(500, info));
  EXPECT_EQ(info.iMaterialId, 7);
  EXPECT_EQ(info.fMass, 1000.0f);
  EXPECT_EQ(info.uColor, 0xFF0000FFu) << "red in the low byte, alpha in the high";
  EXPECT_FALSE(services.findHarvestable(501, info));
}

} // namespace

} // namespace projectile_flight_test
