/*
 * Runs debris pieces and ragdolls against a small test world and checks what becomes of them.
 * Debris goes through two stages: a request is queued, update turns it into a piece and ages it,
 * and run moves the pieces and finds their contacts, so the tests call update once before they
 * look for a piece. Ragdolls are stepped by their own run, on bones and joints that the fixture
 * owns. Both managers keep a pointer to a world's physics and must let go of a world that dies
 * before they do.
 */
#include "support/AssertCapture.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"

#include "core/Uuid.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/CollisionEffectsExtracter.h"
#include "character/Character.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsHooks.h"
#include "physics/RagdollManager.h"
#include "support/CaseNames.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace debris_ragdoll_test {

namespace {

class DebrisTest : public ::testing::Test {
protected:
  // The ground is there before the manager gets its world. The type is registered under key 1,
  // which a later test uses again to get the same index back.
  void SetUp() override {
    m_scene.addGround();
    m_scene.frame(1);
    m_iType = m_debris.registerType(
        1, DebrisType{nullptr, std::make_shared<btBoxShape>(btVector3(0.125f, 0.125f, 0.125f))});
    m_debris.setWorld(1, m_scene.m_pPhysics);
  }
  // Returns the id that later finds the piece. The piece itself exists only after the next update.
  int64_t queue(float fLifetime, float fFactor = 1.0f, Vec3 position = Vec3(0, 0, 5)) {
    DebrisSpawnRequest request;
    request.uWorldId = 1;
    request.position = position;
    request.fLifetime = fLifetime;
    request.fContactLifetimeFactor = fFactor;
    return m_debris.queueDebris(m_iType, request);
  }
  // One tick of 25 ms: the world moves first, then the pieces are stepped against it, and only
  // then does update age them, so a contact found in run already counts in the same frame's
  // update.
  void frame() {
    m_scene.frame(1);
    m_debris.run(0.025f);
    m_debris.update(0.025f);
  }
  TestScene m_scene;
  DebrisManager m_debris;
  int64_t m_iType = -1;
};

TEST_F(DebrisTest, LimitAndLifetimes) {
  // An index that was never registered is refused when it is queued, not later in update.
  EXPECT_EQ(m_debris.queueDebris(m_iType + 1, DebrisSpawnRequest{}), -1);
  // The key decides: key 1 is taken since SetUp, so the old index comes back although this box is
  // a different one.
  EXPECT_EQ(m_debris.registerType(1, DebrisType{nullptr, std::make_shared<btBoxShape>(btVector3(1, 1, 1))}),
            m_iType);
  // Spreads the pieces over rows of 32, one unit apart, so that boxes 0.25 wide do not overlap.
  for (uint32_t i = 0; i < DebrisManager::kMaxDebris; ++i)
    queue(5.0f, 1.0f, Vec3(static_cast<float>(i % 32), static_cast<float>(i / 32), 5));
  // Queueing does not look at the limit and still hands out an id; the limit applies when update
  // empties the queue.
  const int64_t iOverLimit = queue(5.0f);
  // A step of zero seconds spawns the queued pieces without ageing them.
  m_debris.update(0.0f);
  EXPECT_EQ(m_debris.getDebrisCount(), DebrisManager::kMaxDebris);
  EXPECT_EQ(m_debris.findVisualDebris(static_cast<uint64_t>(iOverLimit)), nullptr);
  EXPECT_EQ(m_debris.getQueuedCount(), 0u) << "the request beyond the limit is gone";
}

TEST_F(DebrisTest, MeshTypesClampTheirMassAndShapeTypesNeedTheShapeDatabase) {
  TempDir dir;
  const std::string sPath = (dir / "rock.rend").string();
  // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
  // before it is registered.
  std::ofstream(sPath)
      << R"({"lodList": [{"mesh": "rock.mesh", "subMeshList": [{"material": "DifAsg", "textureList": ["a.tga"]}]}]})";
  const int64_t iLight = m_debris.registerMeshType(sPath, "", 0.5f);
  ASSERT_GE(iLight, 0);
  EXPECT_EQ(m_debris.registerMeshType(sPath, "", 0.9f), iLight) << "0.5 and 0.9 both clamp to 1";
  // 200000 and 100000 end as one type, so the upper clamp lies no higher than 100000, while the
  // light type stays apart.
  const int64_t iHeavy = m_debris.registerMeshType(sPath, "", 200000.0f);
  EXPECT_NE(iHeavy, iLight);
  EXPECT_EQ(m_debris.registerMeshType(sPath, "", 100000.0f), iHeavy);
  EXPECT_NE(m_debris.getTypeRenderable(iHeavy), nullptr);
  EXPECT_EQ(m_debris.getTypeRenderable(99), nullptr);
  // A renderable that cannot be read gives -1 instead of a type.
  EXPECT_EQ(m_debris.registerMeshType((dir / "missing.rend").string(), "", 1.0f), -1);
  EXPECT_EQ(m_debris.registerShapeType(Uuid::fromString("8e9cd5d1-b788-4e28-bd41-b7e4c0138a14"), 1, 1, 1),
            -1);
}

TEST_F(DebrisTest, MeshTypesCollideAsTheirCollisionMeshOrFallBackToTheirBox) {
  TempDir dir;
  const std::string sPath = (dir / "rock.rend").string();
  std::ofstream(sPath)
      << R"({"lodList": [{"mesh": "rock.mesh", "subMeshList": [{"material": "DifAsg", "textureList": ["a.tga"]}]}]})";
  // A tetrahedron of 4-unit edges; debris meshes are drawn and collide at a quarter of their size.
  const auto loader = [](const std::string& sCol) {
    // Any other name yields no points, which is how "bad.col" comes to fall back to a box.
    return sCol == "rock.col" ? std::vector<Vec3>{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}}
                              : std::vector<Vec3>{};
  };
  // Registered while no loader is set, so it gets the box even though its collision mesh has a
  // valid name.
  const int64_t iBefore = m_debris.registerMeshType(sPath, "rock.col", 1.0f);
  m_debris.setCollisionPointsLoader(loader);
  // The mass differs from the first registration on purpose: the same mesh and mass would find the
  // type that already exists, and that one has a box.
  const int64_t iHull = m_debris.registerMeshType(sPath, "rock.col", 2.0f);
  const int64_t iBad = m_debris.registerMeshType(sPath, "bad.col", 1.0f);
  ASSERT_GE(iBefore, 0);
  ASSERT_GE(iHull, 0);
  ASSERT_GE(iBad, 0);
  EXPECT_EQ(m_debris.getTypeShape(iBefore)->getShapeType(), BOX_SHAPE_PROXYTYPE);
  EXPECT_EQ(m_debris.getTypeShape(iBad)->getShapeType(), BOX_SHAPE_PROXYTYPE);
  ASSERT_EQ(m_debris.getTypeShape(iHull)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
  const auto* pHull = static_cast<const btConvexHullShape*>(m_debris.getTypeShape(iHull).get());
  ASSERT_EQ(pHull->getNumPoints(), 4);
  // The second vertex (4, 0, 0) at a quarter of its size: 4 * 0.25 = 1.
  EXPECT_FLOAT_EQ(pHull->getUnscaledPoints()[1].x(), 1.0f);
  EXPECT_EQ(m_debris.getTypeShape(99), nullptr);
}

TEST_F(DebrisTest, LifetimeIsClampedAndRunsOutInTheUpdate) {
  // A piece with no lifetime is gone by the end of the update that takes it from the queue.
  const int64_t iNone = queue(0.0f);
  const int64_t iLong = queue(100.0f);
  m_debris.update(0.0f);
  EXPECT_EQ(m_debris.findVisualDebris(static_cast<uint64_t>(iNone)), nullptr);
  ASSERT_NE(m_debris.findVisualDebris(static_cast<uint64_t>(iLong)), nullptr);
  // 100 s is cut to 30 s. The comparison can be this tight because an update of zero seconds takes
  // nothing off.
  EXPECT_FLOAT_EQ(m_debris.findVisualDebris(static_cast<uint64_t>(iLong))->fLifetime, 30.0f);
}

TEST_F(DebrisTest, PieceLandsTouchesAndAgesFasterWithItsFactor) {
  // The box has a half height of 0.125, so it falls 0.875 m to the ground at z = 0; the 60 ticks
  // below are 1.5 s, ample for that.
  const uint64_t uId = static_cast<uint64_t>(queue(20.0f, 0.9f, Vec3(0, 0, 1)));
  m_debris.update(0.0f);
  for (int i = 0; i < 60 && !m_debris.isTouched(uId); ++i)
    frame();
  ASSERT_TRUE(m_debris.isTouched(uId));
  const float fBefore = m_debris.findVisualDebris(uId)->fLifetime;
  frame();
  // The factor applies before the tick is taken off: 19 s would become 19 * 0.9 - 0.025 = 17.075
  // s. The other order gives 17.0775 s, a difference of 0.0025 that the tolerance of 0.0001 tells
  // apart.
  EXPECT_NEAR(m_debris.findVisualDebris(uId)->fLifetime, fBefore * 0.9f - 0.025f, 1e-4f);
  for (int i = 0; i < 40; ++i)
    frame();
  // It rests on the ground instead of falling through, and one pair holds it there.
  EXPECT_NEAR(m_debris.findBody(uId)->getWorldTransform().getOrigin().z(), 0.125f, 0.03f);
  // Resting contact must not pile up pairs: one piece on one ground is one pair, however many
  // ticks have passed.
  EXPECT_EQ(m_debris.getPairCache().getWorldPairCount(), 1u);
  EXPECT_TRUE(m_debris.getPairCache().isConsistent());
}

// The game's contact hook hears the contacts of debris pieces too (they are no proxies of the
// world): a piece falling onto the ground and resting there reports nothing amiss.
TEST_F(DebrisTest, APieceOnTheGroundPassesTheGamesContactHookQuietly) {
  // The hook is set through a free function and does not belong to the fixture, so it has to be
  // cleared again below before other tests run.
  setContactProcessedHook(&CollisionEffectsExtracter::contactProcessed);
  AssertCapture asserts;
  const uint64_t uId = static_cast<uint64_t>(queue(20.0f, 1.0f, Vec3(0, 0, 1)));
  m_debris.update(0.0f);
  for (int i = 0; i < 60; ++i)
    frame();
  setContactProcessedHook(nullptr);
  EXPECT_TRUE(m_debris.isTouched(uId));
  EXPECT_TRUE(asserts.empty()) << asserts.texts().size() << " reports, the first: "
                               << (asserts.empty() ? std::string() : asserts.texts().front());
}

// A piece thinner than its step would pass between two ticks through a surface of triangles (the
// terrain's ground); it stops on it instead and comes to rest there.
TEST(DebrisOnTriangles, AThinFastPieceStopsOnATriangleGroundAndRestsThere) {
  TestScene scene;
  btTriangleMesh mesh;
  // Two triangles make a square at z = 0, wound so that both face up. They share the diagonal
  // through the origin, so the piece comes down right on the seam.
  mesh.addTriangle(btVector3(-5, -5, 0), btVector3(5, -5, 0), btVector3(5, 5, 0));
  mesh.addTriangle(btVector3(-5, -5, 0), btVector3(5, 5, 0), btVector3(-5, 5, 0));
  btBvhTriangleMeshShape ground(&mesh, true);
  scene.addBody(1000, &ground, at(0, 0, 0), 0.0f, 0);
  scene.frame(1);
  DebrisManager debris;
  const int64_t iType = debris.registerType(
      7, DebrisType{nullptr, std::make_shared<btBoxShape>(btVector3(0.05f, 0.05f, 0.02f))});
  debris.setWorld(1, scene.m_pPhysics);
  DebrisSpawnRequest request;
  request.uWorldId = 1;
  request.position = Vec3(0, 0, 1);
  request.linearVelocity = Vec3(0, 0, -8); // 20 cm a tick against a half thickness of 2 cm
  request.fLifetime = 20.0f;
  const uint64_t uId = uint64_t(debris.queueDebris(iType, request));
  debris.update(0.0f);
  for (int i = 0; i < 80; ++i) {
    scene.frame(1);
    debris.run(0.025f);
    debris.update(0.025f);
  }
  // Stops the test here if the piece is gone, since the lines below dereference the body.
  ASSERT_NE(debris.findBody(uId), nullptr);
  // Allows a centre between 0 and 0.04. A piece that had passed through would be far below by now.
  EXPECT_NEAR(debris.findBody(uId)->getWorldTransform().getOrigin().z(), 0.02f, 0.02f);
  EXPECT_NEAR(debris.findBody(uId)->getLinearVelocity().length(), 0.0f, 0.05f);
  EXPECT_TRUE(debris.isTouched(uId));
  setFrame(0);
}

TEST_F(DebrisTest, WorldChangeDropsPiecesPairsAndRequests) {
  // The centre at 0.12 lies 5 mm lower than the half height of 0.125, so the piece overlaps the
  // ground from the start and has its pair after a single frame.
  const uint64_t uId = static_cast<uint64_t>(queue(20.0f, 1.0f, Vec3(0, 0, 0.12f)));
  m_debris.update(0.0f);
  frame();
  EXPECT_GT(m_debris.getPairCache().getWorldPairCount(), 0u);
  // Left in the queue on purpose: it names world 1 and is still waiting when the manager moves to
  // world 2.
  queue(20.0f);
  TestScene other(2);
  m_debris.setWorld(2, other.m_pPhysics);
  EXPECT_EQ(m_debris.getDebrisCount(), 0u);
  EXPECT_EQ(m_debris.getPairCache().getWorldPairCount(), 0u);
  m_debris.update(0.0f);
  EXPECT_EQ(m_debris.getDebrisCount(), 0u) << "a request for the old world is dropped";
  EXPECT_EQ(m_debris.findVisualDebris(uId), nullptr);
  // The other scene is a local and dies before the fixture's manager, which therefore has to drop
  // its pointer to it first.
  m_debris.setWorld(-2, nullptr);
}

TEST_F(DebrisTest, ARemovedWorldObjectLeavesNoPairBehind) {
  queue(20.0f, 1.0f, Vec3(0, 0, 0.12f));
  m_debris.update(0.0f);
  frame();
  ASSERT_EQ(m_debris.getPairCache().getWorldPairCount(), 1u);
  // The ground is the first proxy the scene got. This copy keeps it alive past the erase, so the
  // pair must vanish because of the removal from the world and not because the object was
  // destroyed.
  auto pGround = m_scene.m_vecProxies.front();
  m_scene.physics().removeBodyProxyPair(pGround);
  m_scene.m_vecProxies.erase(m_scene.m_vecProxies.begin());
  EXPECT_EQ(m_debris.getPairCache().getWorldPairCount(), 0u);
}

TEST_F(DebrisTest, ACharacterLeavingItsWorldLeavesNoPairBehind) {
  PhysicsBase& physics = m_scene.physics();
  auto pCharacter = std::make_shared<Character>(31);
  pCharacter->m_position = Vec3(3.0f, 3.0f, 0.7f);
  pCharacter->addToWorlds(CharacterWorlds{physics.getDynamicsWorld(), physics.getTickRaycastWorld(),
                                          physics.getInterpolatedRaycastWorld(), &physics});
  // A piece resting on the character's body part (its top at 1.1 m).
  queue(20.0f, 1.0f, Vec3(3.0f, 3.0f, 1.2f));
  // Only the debris is stepped, not the scene, so the character stays where it was placed. The
  // piece's underside is at 1.2 - 0.125 = 1.075 m, 2.5 cm inside the body part, which gives the
  // one pair.
  m_debris.update(0.0f);
  m_debris.run(0.025f);
  ASSERT_EQ(m_debris.getPairCache().getWorldPairCount(), 1u);
  pCharacter->removeFromWorlds();
  EXPECT_EQ(m_debris.getPairCache().getWorldPairCount(), 0u);
  EXPECT_TRUE(m_debris.getPairCache().isConsistent());
}

// ---------------------------------------------------------------------------------------------

struct ChunkCase {
  // The chunk size is the count divided by four, rounded up: 17 ragdolls give chunks of 5, and 17
  // in chunks of 5 make 4 chunks. Nine give 3 chunks of 3, so fewer than four can be enough.
  size_t uRagdolls, uChunk, uChunks;
};
class RagdollChunks : public ::testing::TestWithParam<ChunkCase> {};
TEST_P(RagdollChunks, NeverMoreThanFour) {
  EXPECT_EQ(RagdollManager::chunkSize(GetParam().uRagdolls), GetParam().uChunk);
  EXPECT_EQ(RagdollManager::chunkCount(GetParam().uRagdolls), GetParam().uChunks);
}
INSTANTIATE_TEST_SUITE_P(Table, RagdollChunks,
                         ::testing::Values(ChunkCase{9, 3, 3}, ChunkCase{8, 2, 4}, ChunkCase{3, 1, 3},
                                           ChunkCase{1, 1, 1}, ChunkCase{17, 5, 4}),
                         namedBy([](const ChunkCase& c) { return numberName(c.uRagdolls) + "Ragdolls"; }));

class RagdollTest : public ::testing::Test {
protected:
  // Held by pointer in the vector, because the body keeps the address of the proxy beside it and
  // that address must not change when the vector grows.
  struct Bone {
    std::unique_ptr<btRigidBody> pBody;
    RagdollPhysicsProxy proxy;
  };
  // Makes a free body of mass 1 that the fixture owns and that is not added to the scene's world;
  // it moves only as part of a ragdoll.
  btRigidBody* bone(const btVector3& position) {
    auto pBone = std::make_unique<Bone>();
    btVector3 inertia;
    m_shape.calculateLocalInertia(1.0f, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &m_shape, inertia);
    info.m_startWorldTransform = at(position.x(), position.y(), position.z());
    pBone->pBody = std::make_unique<btRigidBody>(info);
    pBone->pBody->setUserPointer(&pBone->proxy);
    m_vecBones.push_back(std::move(pBone));
    return m_vecBones.back()->pBody.get();
  }
  // Sets the tick count and steps the ragdolls alone; the scene's world is not stepped.
  void frame(uint32_t uTicks = 1) {
    setFrame(uTicks);
    m_ragdolls.run(0.025f);
  }
  // Members are destroyed from the last to the first: the manager goes before the joints, the
  // joints before the bones they link, and the bones before their shape.
  TestScene m_scene;
  btBoxShape m_shape{btVector3(0.2f, 0.2f, 0.2f)};
  std::vector<std::unique_ptr<Bone>> m_vecBones;
  std::vector<std::unique_ptr<btTypedConstraint>> m_vecJoints;
  RagdollManager m_ragdolls;
};

TEST_F(RagdollTest, SelfCollisionOnlyBetweenFlaggedUnlinkedBodies) {
  m_ragdolls.setWorld(m_scene.m_pPhysics);
  // The boxes are 0.4 wide and each of the others is 0.3 from A, so all three overlap it by 0.1.
  // Only the link or the flag can therefore keep a pair away.
  btRigidBody* pA = bone({0, 0, 10});
  btRigidBody* pB = bone({0, 0, 10.3f});  // overlaps A, linked to it
  btRigidBody* pC = bone({0.3f, 0, 10});  // overlaps A, not linked
  btRigidBody* pD = bone({-0.3f, 0, 10}); // overlaps A, not flagged
  m_vecJoints.push_back(
      std::make_unique<btPoint2PointConstraint>(*pA, *pB, btVector3(0, 0, 0.15f), btVector3(0, 0, -0.15f)));
  RagdollDefinition definition;
  // The second value is the self-collision flag. A and D form no pair although A has it, so both
  // bodies need it.
  definition.vecBodies = {{pA, 1}, {pB, 1}, {pC, 1}, {pD, 0}};
  definition.vecConstraints = {m_vecJoints.back().get()};
  const int32_t iId = m_ragdolls.addRagdoll(definition);
  frame();
  const DebrisPairCache* pCache = m_ragdolls.getPairCache(iId);
  ASSERT_NE(pCache, nullptr);
  EXPECT_FALSE(pCache->hasPair(pA, pB));
  EXPECT_TRUE(pCache->hasPair(pA, pC));
  EXPECT_FALSE(pCache->hasPair(pA, pD));
  m_ragdolls.removeRagdoll(iId);
  EXPECT_TRUE(pA->checkCollideWith(pB)) << "removal gives the linked bodies back their collision";
}

TEST_F(RagdollTest, RagdollsFallOntoABodyWithEffectsAndStepAtMostFourAtOnce) {
  m_scene.addGround();
  m_scene.frame(1);
  m_ragdolls.setWorld(m_scene.m_pPhysics);
  // Atomic because ragdolls are stepped several at once and the hook may be called from more than
  // one thread.
  std::atomic<int> iEffects{0};
  m_ragdolls.m_collisionEffectHook = [&](const btManifoldPoint&, const btCollisionObject*,
                                         const btCollisionObject*) { ++iEffects; };
  std::vector<btRigidBody*> vecFirstBones;
  // Nine ragdolls of one bone each, 2 m apart so that they cannot touch one another.
  for (int r = 0; r < 9; ++r) {
    RagdollDefinition definition;
    btRigidBody* pBone = bone({static_cast<float>(r) * 2.0f, 0, 1});
    vecFirstBones.push_back(pBone);
    definition.vecBodies = {{pBone, 1}};
    m_ragdolls.addRagdoll(definition);
  }
  for (int i = 0; i < 80; ++i)
    frame();
  EXPECT_GT(iEffects.load(), 0);
  EXPECT_LE(m_ragdolls.getMaxConcurrentSteps(), 4);
  for (btRigidBody* pBone : vecFirstBones)
    EXPECT_NEAR(pBone->getWorldTransform().getOrigin().z(), 0.2f, 0.05f);

  AssertCapture asserts;
  TestScene other(2);
  m_ragdolls.setWorld(other.m_pPhysics);
  EXPECT_EQ(m_ragdolls.getRagdollCount(), 0u);
  // After the change of world the list is empty, so id 1 is out of range; the removal has to
  // report that.
  m_ragdolls.removeRagdoll(1);
  EXPECT_TRUE(asserts.saw("uRemoveIdx < m_vecRagdolls.size()"));
  // The other scene dies before the manager does, so the manager lets go of it here.
  m_ragdolls.setWorld(nullptr);
}

TEST_F(RagdollTest, TwoTickFrameWithoutWorldStillMeetsTheLogic) {
  // The event is global, so one left set by earlier code would let the task through without
  // meeting this thread.
  g_logicSyncEvent.reset();
  setFrame(2);
  // The task runs on its own thread because this one plays the logic: it waits until the manager
  // raises its tick event, then sets the sync event in answer. No world was set on the manager,
  // and the exchange must take place all the same.
  std::thread task([&] { m_ragdolls.run(0.05f); });
  m_ragdolls.getTickEvent().wait();
  g_logicSyncEvent.set();
  task.join();
  g_logicSyncEvent.reset();
  // Read only after the join, when the run has finished and must have cleared its own event.
  EXPECT_FALSE(m_ragdolls.getTickEvent().isSet());
}

// A swinging chain with a heavy end stays together only when the solver iterates enough.
TEST_F(RagdollTest, HeavyChainHoldsItsJointsWhileItSwings) {
  m_ragdolls.setWorld(m_scene.m_pPhysics);
  btRigidBody* pAnchor = bone({0, 0, 20});
  pAnchor->setMassProps(0.0f, btVector3(0, 0, 0)); // fixed
  pAnchor->setCollisionFlags(pAnchor->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
  RagdollDefinition definition;
  definition.vecBodies.push_back({pAnchor, 0});
  btRigidBody* pPrevious = pAnchor;
  constexpr int kLinks = 8;
  for (int i = 1; i <= kLinks; ++i) {
    btRigidBody* pLink = bone({0.5f * static_cast<float>(i), 0, 20}); // starts level, then swings down
    // The last link weighs ten times as much as the others, which is what strains the joints; its
    // inertia is recomputed to match.
    if (i == kLinks) {
      btVector3 inertia;
      m_shape.calculateLocalInertia(10.0f, inertia);
      pLink->setMassProps(10.0f, inertia);
    }
    // Each pivot is 0.25 from its own centre, half of the 0.5 between links, so the joints start
    // closed.
    m_vecJoints.push_back(std::make_unique<btPoint2PointConstraint>(
        *pPrevious, *pLink, btVector3(0.25f, 0, 0), btVector3(-0.25f, 0, 0)));
    definition.vecBodies.push_back({pLink, 0});
    definition.vecConstraints.push_back(m_vecJoints.back().get());
    pPrevious = pLink;
  }
  m_ragdolls.addRagdoll(definition);
  float fWorst = 0.0f;
  for (int t = 0; t < 60; ++t) {
    frame();
    for (const auto& pJoint : m_vecJoints) {
      auto* pPoint = static_cast<btPoint2PointConstraint*>(pJoint.get());
      // Both pivots in world space: they coincide in a closed joint, and their distance is how far
      // it has opened. The worst of all joints and ticks is kept.
      const btVector3 a = pPoint->getRigidBodyA().getWorldTransform() * pPoint->getPivotInA();
      const btVector3 b = pPoint->getRigidBodyB().getWorldTransform() * pPoint->getPivotInB();
      fWorst = std::max(fWorst, (a - b).length());
    }
  }
  // Stepped with a tenth of the iterations the joints open by about 0.19 m; here by about 0.04 m.
  EXPECT_LT(fWorst, 0.1f);
  // After the loop this is the heavy last link, which started at z = 20. Without this check a
  // chain that never moved would pass.
  EXPECT_LT(pPrevious->getWorldTransform().getOrigin().z(), 19.0f) << "the chain swung down";
}

} // namespace

} // namespace debris_ragdoll_test
