// A character in a real physics world with its animated character on the rig: each movement
// (walking, sprinting, jumping, crouching, stepping up, sitting in a kinematic seat and getting
// up, tumbling and recovering) moves the capsule and plays its animation state. Also a host and a
// client copy of one character kept together by the tick data over ten seconds of input with a
// packet lost, and tick data that is not finite refused.
#include "body/CharacterPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterController.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "support/CharacterRig.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace character_animation_physics_test {

namespace {

// Drives real Character capsules through a Bullet world in fixed ticks of 0.025 s and compares
// where they end with the weights of the skeleton's animation states. GameWorlds supplies the
// physics, KinematicSeat answers the lookup of a harvestable, and AnimatedWalker joins a character
// to a mesh and steps both in a fixed order: input, character, physics, then animation. The worlds
// are handed out as plain pointers, so a character has to leave them before they are destroyed.
// The replay tests do without the animation: a host's run is recorded as packets and positions
// first, and a second character in its own world then replays it.
constexpr float kStep = 0.025f;
// A quarter turn in radians. As a move angle with no yaw it walks along +y, and its negative walks
// along -y.
constexpr float kQuarter = 1.5707964f;

// The dynamics world with a static floor (top at z = 0) and further boxes, and the two ray-cast
// worlds.
class GameWorlds {
public:
  GameWorlds() {
    // Bullet fills the pair cache of a ghost object only through this callback, so it is set
    // before any capsule can join the world.
    m_dynamics.getPairCache()->setInternalGhostPairCallback(&m_ghostPairs);
    m_dynamics.setGravity(btVector3(0, 0, -10));
    // Half a height of 1 around a centre at z = -1 puts the floor's top at z = 0.
    addBox(btVector3(50, 50, 1), btVector3(0, 0, -1));
  }
  // The bodies are declared after the world and so would be destroyed before it. Taking them out
  // here keeps the world's own destructor from reaching freed bodies.
  ~GameWorlds() {
    for (auto& p : m_bodies)
      m_dynamics.removeRigidBody(p.get());
  }
  // The top of a box lies at centre.z + halfExtents.z. Mass 0 makes the body static, and without a
  // motion state it takes its place from the start transform in the construction info.
  void addBox(const btVector3& halfExtents, const btVector3& centre) {
    m_shapes.push_back(std::make_unique<btBoxShape>(halfExtents));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_shapes.back().get());
    info.m_startWorldTransform.setOrigin(centre);
    m_bodies.push_back(std::make_unique<btRigidBody>(info));
    m_dynamics.addRigidBody(m_bodies.back().get(), 2, -1);
  }
  CharacterWorlds worlds() { return CharacterWorlds{&m_dynamics, &m_tick, &m_drawn, nullptr}; }
  // With no substeps allowed Bullet advances by exactly the time given, one step a call, and
  // carries no remainder over. One call is therefore one tick.
  void step() { m_dynamics.stepSimulation(kStep, 0, kStep); }

private:
  // What a collision world needs but does not own. The dispatcher points at the config, so the
  // config comes first.
  struct Parts {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
  };
  // Declared before the worlds that use them, since members are destroyed in reverse order. The
  // same holds for the ghost callback and the dynamics world below.
  Parts m_tickParts, m_drawnParts;
  btCollisionWorld m_tick{&m_tickParts.dispatcher, &m_tickParts.broadphase, &m_tickParts.config};
  btCollisionWorld m_drawn{&m_drawnParts.dispatcher, &m_drawnParts.broadphase, &m_drawnParts.config};
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btGhostPairCallback m_ghostPairs;
  btDiscreteDynamicsWorld m_dynamics{&m_dispatcher, &m_broadphase, &m_solver, &m_config};
  // The bodies hold plain pointers to these shapes, so the shapes come first and are freed last.
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
};

// A kinematic harvestable's seat at (10, 0, 2), as the harvestable manager would resolve it.
class KinematicSeat {
public:
  static constexpr uint32_t kId = 12;
  KinematicSeat() {
    // The lookup below captures nothing and reaches the proxy through this static pointer, so only
    // one seat can be in use at a time.
    s_pProxy = &m_proxy;
    m_proxy.m_pDynamicsWorldRigidBody =
        new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &m_shape));
    // The body and the interpolated object get the same origin, so it makes no difference to the
    // expected position which of the two a reader takes.
    m_proxy.m_pDynamicsWorldRigidBody->getWorldTransform().setOrigin(btVector3(10, 0, 2));
    m_proxy.m_pInterpolatedRaycastCollisionObject = new btCollisionObject();
    m_proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform().setOrigin(btVector3(10, 0, 2));
    ProxyResolver resolver;
    resolver.fnFind = [](uint32_t uId) -> PhysicsProxy* { return uId == kId ? s_pProxy : nullptr; };
    setProxyResolver(PhysicsProxyType::Harvestable, resolver);
  }
  // An empty resolver replaces the lookup, so that later tests find no seat and nothing reaches
  // the proxy once it is gone.
  ~KinematicSeat() {
    setProxyResolver(PhysicsProxyType::Harvestable, ProxyResolver{});
    s_pProxy = nullptr;
  }
  static inline PhysicsProxy* s_pProxy = nullptr;

private:
  btBoxShape m_shape{btVector3(1, 1, 1)};
  HarvestablePhysicsProxy m_proxy;
};

// A character of the worlds and its animation on the rig, stepped one tick at a time with the
// input given; the animation takes each tick as a frame.
class AnimatedWalker {
public:
  AnimatedWalker(GameWorlds& game, const Vec3& position) {
    m_pCharacter = std::make_shared<Character>(4);
    m_pCharacter->m_position = position;
    m_pCharacter->addToWorlds(game.worlds());
    m_animated.initialise(m_rig.makeMesh(), false, 0, false);
    m_pGame = &game;
    // Ten ticks without input let the capsule drop from its start at z = 0.75 onto the floor. The
    // game pointer has to be set by now, because run() steps the world through it.
    run(10, 0, 0.0f);
  }
  // Reaches into the worlds, so a walker has to be declared after its GameWorlds.
  ~AnimatedWalker() { m_pCharacter->removeFromWorlds(); }

  // Holds one input for the given number of ticks. The order matters: tick() settles the stance
  // and the jump, applyInput() hands the wish to the controller, the physics step moves the
  // capsule, and only then are velocity, tumble and animation brought up to date from the result.
  // The callback gets an index that starts at 0 in each call and sees the finished tick.
  void run(int iTicks, uint8_t uFlags, float fMoveAngle, const std::function<void(int)>& fnEachTick = {}) {
    for (int i = 0; i < iTicks; ++i) {
      m_pCharacter->m_input.uFlags = uFlags;
      m_pCharacter->m_input.fMoveAngle = fMoveAngle;
      m_pCharacter->tick();
      m_pCharacter->applyInput(0);
      m_pGame->step();
      m_pCharacter->updateVelocity();
      m_pCharacter->updateTumble(0.0, ++m_uTick, 1, 0.0f);
      m_animated.updateSeatedRagdoll(*m_pCharacter); // the owner's seat handling
      m_animated.update(*m_pCharacter, kStep);
      // Cleared only after the animation's update; any earlier and the jump would be gone before
      // the animation looked.
      m_pCharacter->m_bJumped = false; // seen: the character manager's frame clears it
      if (fnEachTick) fnEachTick(i);
    }
  }
  // An inactive state counts as 0 whatever weight it still stores. A name the skeleton does not
  // have reads as 0 too.
  float weight(const char* szName) const {
    const SkeletonAnimation* pState =
        m_animated.getMesh()->getSkeleton()->findAnimation(SkeletonResource::hashName(szName));
    return pState && pState->bActive ? pState->fWeight : 0.0f;
  }

  CharacterRig m_rig;
  std::shared_ptr<Character> m_pCharacter;
  AnimatedCharacter m_animated;
  GameWorlds* m_pGame = nullptr;
  // Runs on across calls of run(), so tick numbers never repeat. The first tick is 1.
  uint32_t m_uTick = 0;
};

TEST(CharacterAnimationPhysics, EachMovementMovesTheCapsuleAndPlaysItsState) {
  struct Row {
    const char* szWhat;
    // Input bits as the rows combine them: 0x02 crouches, 0x04 moves and 0x08 sprints on top of
    // moving, so 0x0c is a sprint and 0x06 a crouched walk.
    uint8_t uFlags;
    float fMoveAngle;
    int iTicks;
    const char* szState;
    float fLeastWeight;
    std::function<void(const Vec3& start, const Vec3& end)> fnCheckPath;
  } const rows[] = {
      {"walking", 0x04, kQuarter, 80, "run", 0.9f,
       [](const Vec3& s, const Vec3& e) { EXPECT_NEAR(e.y - s.y, 8.0f, 1.0f) << "4 m/s for 2 s"; }},
      {"sprinting", 0x0c, kQuarter, 80, "sprint", 0.9f,
       [](const Vec3& s, const Vec3& e) { EXPECT_GT(e.y - s.y, 12.0f) << "8 m/s for 2 s"; }},
      {"walking backwards", 0x04, -kQuarter, 80, "run_bwd", 0.9f,
       [](const Vec3& s, const Vec3& e) { EXPECT_LT(e.y - s.y, -6.0f); }},
      {"crouching", 0x02, 0.0f, 40, "crouch_idle", 0.9f,
       [](const Vec3& s, const Vec3& e) { EXPECT_LT(e.z, s.z - 0.2f) << "the crouching capsule is lower"; }},
      {"crouch walking", 0x06, kQuarter, 80, "crouch_fwd", 0.9f,
       [](const Vec3& s, const Vec3& e) { EXPECT_GT(e.y - s.y, 4.0f); }},
      {"standing", 0x00, 0.0f, 40, "idle", 0.99f,
       [](const Vec3& s, const Vec3& e) { EXPECT_LT(glm::length(e - s), 0.01f); }}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // Each row gets a fresh world and walker, so no position or half-faded state carries over from
    // the row before.
    GameWorlds game;
    AnimatedWalker walker(game, Vec3(0, 0, 0.75f));
    // Taken after the walker has settled, so the first drop onto the floor does not count as part
    // of the path, which the crouching row judges by height.
    const Vec3 start = walker.m_pCharacter->getWorldPosition();
    walker.run(row.iTicks, row.uFlags, row.fMoveAngle);
    EXPECT_GE(walker.weight(row.szState), row.fLeastWeight) << row.szState;
    row.fnCheckPath(start, walker.m_pCharacter->getWorldPosition());
  }
}

TEST(CharacterAnimationPhysics, AJumpLeavesTheGroundPlaysJumpAndLands) {
  GameWorlds game;
  AnimatedWalker walker(game, Vec3(0, 0, 0.75f));
  const float fGround = walker.m_pCharacter->getWorldPosition().z;
  float fHighest = fGround, fJumpWeight = 0.0f;
  // The jump bit is held for a single tick. At 7 m/s against a gravity of about 10 the flight
  // lasts about 2 x 7 / 10 = 1.4 s, or 56 ticks, so the 60 ticks that follow cover the landing as
  // well.
  walker.run(1, 0x01, 0.0f);
  walker.run(60, 0x00, 0.0f, [&](int) {
    fHighest = std::max(fHighest, walker.m_pCharacter->getWorldPosition().z);
    // The greatest weight is kept, because the state may already be fading by the time the loop
    // ends.
    fJumpWeight = std::max(fJumpWeight, walker.weight("jump"));
  });
  EXPECT_GT(fHighest, fGround + 1.0f) << "a jump of 7 m/s rises about 2.4 m";
  EXPECT_FLOAT_EQ(fJumpWeight, 1.0f);
  EXPECT_TRUE(walker.m_pCharacter->m_bOnGround) << "down again after 1.5 s";
  EXPECT_NEAR(walker.m_pCharacter->getWorldPosition().z, fGround, 0.05f);
  walker.run(40, 0x00, 0.0f);
  EXPECT_GT(walker.weight("idle"), 0.9f);
}

TEST(CharacterAnimationPhysics, ACharacterWalksUpAStepStillWalking) {
  GameWorlds game;
  game.addBox(btVector3(5, 5, 0.125f), btVector3(0, 8, 0.125f)); // a step 0.25 high from y = 3
  AnimatedWalker walker(game, Vec3(0, 0, 0.75f));
  const float fGround = walker.m_pCharacter->getWorldPosition().z;
  // Two seconds at 4 m/s end near y = 8, past the step's edge at 3 and well short of its far end
  // at 13, so the last height is measured on top of it.
  walker.run(80, 0x04, kQuarter);
  const Vec3 end = walker.m_pCharacter->getWorldPosition();
  EXPECT_GT(end.y, 5.0f);
  EXPECT_NEAR(end.z, fGround + 0.25f, 0.05f) << "up on the step";
  EXPECT_GT(walker.weight("run"), 0.9f);
}

TEST(CharacterAnimationPhysics, ItSitsInASeatDrivesAndStandsUpAgain) {
  GameWorlds game;
  // Declared before the walker, so the lookup stays in place for as long as the character exists.
  KinematicSeat seat;
  AnimatedWalker walker(game, Vec3(0, 0, 0.75f));
  walker.m_pCharacter->setLockingHarvestable(int32_t(KinematicSeat::kId));
  walker.run(10, 0x00, 0.0f);
  ASSERT_TRUE(walker.m_pCharacter->isSeated());
  EXPECT_TRUE(walker.m_animated.hasActiveRagdoll());
  EXPECT_FLOAT_EQ(walker.weight("drive_idle"), 1.0f);
  EXPECT_EQ(walker.weight("idle"), 0.0f);
  // Compared exactly: a seated character stands at the seat's own origin instead of being moved
  // there by the physics.
  EXPECT_EQ(walker.m_pCharacter->getWorldPosition(), Vec3(10, 0, 2));
  // An id of -1 lets go of the seat.
  walker.m_pCharacter->setLockingHarvestable(-1);
  walker.run(40, 0x00, 0.0f);
  EXPECT_FALSE(walker.m_pCharacter->isSeated());
  EXPECT_FALSE(walker.m_animated.hasActiveRagdoll());
  EXPECT_EQ(walker.weight("drive_idle"), 0.0f);
  EXPECT_GT(walker.weight("idle"), 0.5f);
}

TEST(CharacterAnimationPhysics, ItTumblesIntoTheFreeRagdollAndRecovers) {
  DirectoryManager directories;
  TempDir dir;
  // The key has to point at the folder with the ragdoll file before the first tumble, which is
  // when the file is needed. That is also why the path can still be set after the walker is built.
  DirectoryManager::addKey("$GAME_DATA", dir.path().string());
  writeAll(dir.path() / "rig.ragdoll", CharacterRig::kRagdoll);
  GameWorlds game;
  AnimatedWalker walker(game, Vec3(0, 0, 0.75f));
  walker.m_animated.m_sRagdollFile = "$GAME_DATA/rig.ragdoll";
  // Bit 0x20 of the state flags asks for the tumbling stance. Unlike the input it is not rewritten
  // by run(), so it holds until it is cleared below.
  walker.m_pCharacter->m_uStateFlags |= 0x20;
  walker.run(12, 0x00, 0.0f);
  ASSERT_EQ(walker.m_pCharacter->getStance(), Character::kStanceTumbling);
  RagDollFree* pFree = walker.m_animated.getFreeRagdoll();
  ASSERT_NE(pFree, nullptr) << "made on the first tumble";
  EXPECT_TRUE(pFree->isRunning());
  EXPECT_FLOAT_EQ(walker.m_animated.m_pShared->m_fTumbleBlend, 1.0f);
  EXPECT_EQ(walker.weight("idle"), 0.0f);
  EXPECT_TRUE(walker.m_animated.getMesh()->getSkeleton()->getRagdollPoseOverride()->bEnabled);
  // The complement is an int, so it is cut back to a byte, 0xdf, which leaves the other state bits
  // as they are.
  walker.m_pCharacter->m_uStateFlags &= uint8_t(~0x20);
  walker.run(40, 0x00, 0.0f);
  EXPECT_NE(walker.m_pCharacter->getStance(), Character::kStanceTumbling);
  EXPECT_EQ(walker.m_animated.m_pShared->m_fTumbleBlend, 0.0f);
  // The pointer from before the recovery is still used: the ragdoll is stopped and kept, not
  // destroyed.
  EXPECT_FALSE(pFree->isRunning());
  EXPECT_GT(walker.weight("idle"), 0.9f);
}

// The host runs a character on ten seconds of changing input and sends its tick data every tick;
// the client's copy replays it in its own world, one packet lost on the way.
TEST(CharacterReplay, HostAndClientAgreeAfterTenSecondsWithAPacketLost) {
  // Two worlds, so that the two copies of the character can never touch each other.
  GameWorlds hostWorld, clientWorld;
  struct TickPacket {
    uint32_t uTick;
    BitStream data;
  };
  std::vector<TickPacket> vecPackets;
  std::vector<Vec3> vecHostPositions;
  auto pHost = std::make_shared<Character>(7);
  auto pClient = std::make_shared<Character>(7);
  {
    // While this object lives the code runs as the host. Its scope closes before the replay, so
    // the second character runs as a client.
    NetObjManager manager; // the host
    pHost->m_position = Vec3(0, 0, 0.75f);
    pHost->m_uOwnerUserId = 5; // a remote player's: its view follows its input
    pHost->addToWorlds(hostWorld.worlds());
    for (uint32_t uTick = 1; uTick <= 400; ++uTick) {
      CharacterInput input;
      // Switches between walking and sprinting every 80 ticks: 1 to 79 walk, 80 to 159 sprint, 160
      // to 239 walk, and so on.
      input.uFlags = 0x04 | ((uTick / 80) % 2 ? 0x08 : 0x00);
      // As the player's client sends it: in its four-byte packing.
      input.fMoveAngle = Character::unpackAngle(Character::packAngle(kQuarter));
      // The host has to walk by the rounded angles that a packet can carry; with the raw ones the
      // copies would slowly drift apart. The yaw climbs by 0.01 a tick to 0.99 and falls back to 0
      // at every hundredth tick.
      input.fYaw = Character::unpackAngle(Character::packAngle(0.01f * float(uTick % 100)));
      pHost->setInput(input);
      pHost->tick();
      pHost->applyInput(0);
      hostWorld.step();
      pHost->updateVelocity();
      pHost->updateTumble(0.0, uTick, 1, 0.0f);
      vecPackets.push_back({uTick, BitStream()});
      // Written after the step and the velocity update, so the packet and the position noted next
      // to it both describe the end of the same tick.
      pHost->writeTickData(vecPackets.back().data);
      vecHostPositions.push_back(pHost->getWorldPosition());
    }
  }
  float fWorst = 0.0f;
  pClient->m_position = Vec3(0, 0, 0.75f);
  pClient->addToWorlds(clientWorld.worlds());
  for (TickPacket& packet : vecPackets) {
    // Tick 200 is one where the yaw falls back from 0.99 to 0, so the lost packet holds a real
    // change of input and not a smooth continuation.
    if (packet.uTick != 200) pClient->readTickData(packet.uTick, packet.data);
    pClient->tick();
    // The step of a tick starts where the host stood after the tick before (its tick lag of one).
    pClient->applyInput(0, packet.uTick - 1);
    clientWorld.step();
    pClient->updateVelocity();
    pClient->updateTumble(0.0, packet.uTick, 1, 0.0f);
    // Ticks count from 1 and the positions from index 0, so tick 200 is compared with entry 199.
    // The tick of the lost packet is measured like the others.
    fWorst = std::max(fWorst, glm::length(pClient->getWorldPosition() - vecHostPositions[packet.uTick - 1]));
  }
  const Vec3 host = pHost->getWorldPosition(), client = pClient->getWorldPosition();
  EXPECT_GT(host.y, 30.0f) << "the host's character went somewhere";
  EXPECT_LT(glm::length(host - client), 0.01f) << "host " << host.y << ", client " << client.y;
  // The lost packet costs at most a tick's walk of difference, and only until the next one.
  EXPECT_LT(fWorst, 0.25f);
  pHost->removeFromWorlds();
  pClient->removeFromWorlds();
}

TEST(CharacterReplay, TickDataThatIsNotFiniteIsRefused) {
  auto pClient = std::make_shared<Character>(9);
  pClient->m_position = Vec3(1, 2, 3);
  BitStream stream;
  stream.Write0(); // not tumbling
  // The input comes before the position in the stream, so a reader has it in hand before it can
  // know that the position is bad.
  stream.Write(uint8_t(0x04));
  stream.Write(uint8_t(64));
  stream.Write(uint8_t(0));
  stream.Write(uint8_t(0));
  // Only the first coordinate is not a number. One bad value is enough to refuse the whole packet.
  stream.Write(std::numeric_limits<float>::quiet_NaN());
  stream.Write(0.0f);
  stream.Write(0.0f);
  LogCapture log;
  pClient->readTickData(5, stream);
  EXPECT_TRUE(log.contains("Refused tick data of character 9")) << log.all();
  // Neither history may keep an entry for the refused tick, or a later step could start from it.
  EXPECT_TRUE(pClient->m_inputHistory.empty());
  EXPECT_TRUE(pClient->m_positionHistory.empty());
  EXPECT_EQ(pClient->getInput().uFlags, 0) << "the input is not taken either";
}

} // namespace

} // namespace character_animation_physics_test
