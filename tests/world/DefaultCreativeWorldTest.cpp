// The default creative world, headless: its cells load and unload around a player crossing it,
// their ground is in the world's physics, and a body dropped on the ground comes to rest on it.
#include "world/Cell.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "body/BodyPhysicsProxy.h"
#include "body/TerraformingManager.h"
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "gameplay/Player.h"
#include "network/NetObjManager.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileWorld.h"
#include "physics/TickDynamicsWorld.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace default_creative_world_test {

namespace {

class DefaultCreativeWorld : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    tls_threadContext = ThreadContext::Synchronized;
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival");
    m_manager.setGameMode(0);
    m_manager.setPlayerAreaSource([this](uint16_t, std::vector<PlayerArea>& out) {
      out.clear();
      out.push_back({m_pPlayer, m_position, 1, false});
    });
  }

  // The creative world's tiles with cells that come and go (the game's own creative world is
  // generated whole when it is made).
  std::shared_ptr<World> addDynamicWorld() {
    TerrainInfo info = TerrainInfo::fromGameMode(0);
    info.m_bStatic = false;
    auto pWorld = std::make_shared<World>(1, info);
    m_manager.addWorld(pWorld);
    return pWorld;
  }

  // One frame of the game instance: wanted cells, then ticks with the physics stepped, finished
  // cells applied, and the terrain's release pass.
  void frame(World& world, int iTicks = 1) {
    m_manager.updateWantedCells();
    for (int i = 0; i < iTicks; ++i) {
      g_uTickCount = 1;
      g_uCurrentTick += 1;
      g_fTickRemainder = 0.0f;
      g_rigworkFrameTime = 0.025f;
      world.m_pPhysics->tick(0.025f);
      world.m_pPhysics->flushRequestQueue();
      world.m_pPhysics->updateInterpolatedWorld();
      m_manager.update();
    }
    m_manager.updateTerrain(uint32_t(iTicks));
  }

  // Frames until the physics terrain has no work outstanding.
  void settle(World& world) {
    for (int i = 0; i < 200; ++i) {
      world.getPhysicsTerrain()->waitAll();
      frame(world);
      bool bBusy = false;
      for (int32_t y = -11; y <= 10 && !bBusy; ++y)
        for (int32_t x = -11; x <= 10 && !bBusy; ++x)
          bBusy = world.getRequestedFeatures(x, y) != world.getPresentFeatures(x, y);
      if (!bBusy) return;
    }
    FAIL() << "the terrain did not settle";
  }

  bool surfaceInPhysics(World& world, int32_t iX, int32_t iY) {
    Cell* pCell = world.getCell(iX, iY, CellFeature::Surface);
    return pCell && pCell->getSurface() &&
           pCell->getSurface()->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::optional<NetObjManager> m_host{std::in_place};
  std::unique_ptr<DirectoryManager> m_pDirectories;
  WorldManager m_manager;
  std::shared_ptr<Player> m_pPlayer = std::make_shared<Player>();
  Vec3 m_position{32.0f, 32.0f, 2.0f};
};

TEST_F(DefaultCreativeWorld, CellsFollowThePlayerAndHoldAFallingBody) {
  auto pWorld = addDynamicWorld();
  ASSERT_TRUE(pWorld->getPhysicsTerrain());
  settle(*pWorld);
  // Draw distance 1: the ground within three cells.
  EXPECT_TRUE(surfaceInPhysics(*pWorld, 0, 0));
  EXPECT_TRUE(surfaceInPhysics(*pWorld, -3, 3));
  EXPECT_FALSE(surfaceInPhysics(*pWorld, 4, 0));
  EXPECT_EQ(pWorld->getPhysicsTerrain()->getSurfaceCells().size(), 49u);
  // A key taken from a cell's ground finds that ground again (the character's ground tracking
  // holds such keys), in its own world only.
  Cell* pWest = pWorld->getCell(-3, 0, CellFeature::Surface);
  ASSERT_TRUE(pWest && pWest->getSurface());
  PhysicsProxy* pWestGround = pWest->getSurface()->getPhysicsProxy().get();
  PhysicsObjectKey westKey;
  PhysicsObjectKey::fromProxy(westKey, pWestGround);
  EXPECT_EQ(PhysicsObjectKey::findProxy(westKey, PhysicsProxyType::TerrainSurface), pWestGround);
  PhysicsObjectKey otherWorld = westKey;
  otherWorld.worldId = 2;
  EXPECT_EQ(PhysicsObjectKey::findProxy(otherWorld, PhysicsProxyType::TerrainSurface), nullptr);

  // The player walks east across several cells; cells behind are released and dropped.
  for (int iStep = 1; iStep <= 5; ++iStep) {
    m_position.x = 32.0f + 64.0f * float(iStep);
    settle(*pWorld);
    EXPECT_TRUE(surfaceInPhysics(*pWorld, iStep + 3, 0)) << iStep;
    EXPECT_FALSE(surfaceInPhysics(*pWorld, iStep - 4, 0)) << iStep;
    // Nodes and harvestables reach six cells: beyond them the cell is gone.
    EXPECT_NE(pWorld->getCell(iStep - 6, 0, 0xFFFFFFFFu), nullptr) << iStep;
    EXPECT_EQ(pWorld->getCell(iStep - 7, 0, 0xFFFFFFFFu), nullptr) << iStep;
  }
  EXPECT_EQ(PhysicsObjectKey::findProxy(westKey, PhysicsProxyType::TerrainSurface), nullptr)
      << "the ground left behind is gone";
  EXPECT_EQ(pWorld->getPhysicsTerrain()->getSurfaceCells().size(), 49u);

  // A box dropped on flat ground near the player lands on it and stays there.
  Cell* pCell = nullptr;
  for (const auto& [key, pSurfaceCell] : pWorld->getPhysicsTerrain()->getSurfaceCells()) {
    bool bFlat = true;
    for (int i = 0; i < 33 * 33 && bFlat; ++i)
      bFlat = pSurfaceCell->getSurface()->getVertexHeight(i % 33, i / 33) == 0.0f;
    if (bFlat) pCell = pSurfaceCell;
  }
  ASSERT_TRUE(pCell) << "no flat ground near the player";
  const float fX = 64.0f * float(pCell->getX()) + 32.0f, fY = 64.0f * float(pCell->getY()) + 32.0f;
  const float fGround = 0.0f;
  // Face contacts against the ground's triangles (a box meets a triangle at one point a tick
  // otherwise, and rocks on it).
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  box.initializePolyhedralFeatures();
  pWorld->m_pPhysics->getDynamicsWorld()->getDispatchInfo().m_enableSatConvex = true;
  btCompoundShape shape;
  shape.addChildShape(btTransform::getIdentity(), &box);
  btTransform start = btTransform::getIdentity();
  start.setOrigin(btVector3(fX, fY, fGround + 6.0f));
  auto pBody = std::make_shared<BodyPhysicsProxy>(pWorld->getWorldId(), 77, &shape, 10.0f, start,
                                                  BodyPhysicsProxyFlags::Dynamic);
  pWorld->m_pPhysics->addBodyProxyPair(pBody);
  for (int i = 0; i < 240; ++i)
    frame(*pWorld);
  const btRigidBody* pRigid = pBody->m_pDynamicsWorldRigidBody;
  const float fZ = pRigid->getWorldTransform().getOrigin().z();
  EXPECT_NEAR(fZ, fGround + 0.5f, 0.25f);
  EXPECT_LT(pRigid->getLinearVelocity().length(), 0.05f);
  pWorld->m_pPhysics->removeBodyProxyPair(pBody);

  // Its removal stops the cell work before the terrain shuts down, and every cell goes.
  ASSERT_GT(pWorld->getPhysicsTerrain()->getCellCount(), 0u);
  m_manager.removeWorld(1);
  for (const char* szCheck : {"m_bShutdown || SharedCore::isChallengeMode()", "m_vecUpdatedCells.empty()",
                              "m_mapCells.empty()", "m_vecNodeCells.empty() && m_mapSurfaceCells.empty()"})
    EXPECT_FALSE(m_log.asserted(szCheck)) << szCheck;
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(DefaultCreativeWorld, BorderWallsStartAtTheBoundsAndAWorldWithoutABorderHasNone) {
  auto pWorld = addDynamicWorld();
  const auto& vecLimiters = pWorld->getTerrainProxies();
  ASSERT_EQ(vecLimiters.size(), 5u);
  btVector3 lo, hi;
  vecLimiters[0]->m_pDynamicsWorldRigidBody->getCollisionShape()->getAabb(
      vecLimiters[0]->m_pDynamicsWorldRigidBody->getWorldTransform(), lo, hi);
  // +X wall of bounds -11..10: x 704 to 832, y -832 to 832 (give or take the box margin).
  EXPECT_NEAR(lo.x(), 704.0f, 0.1f);
  EXPECT_NEAR(hi.x(), 832.0f, 0.1f);
  EXPECT_NEAR(lo.y(), -832.0f, 0.1f);
  EXPECT_NEAR(hi.y(), 832.0f, 0.1f);
  vecLimiters[4]->m_pDynamicsWorldRigidBody->getCollisionShape()->getAabb(
      vecLimiters[4]->m_pDynamicsWorldRigidBody->getWorldTransform(), lo, hi);
  EXPECT_NEAR(lo.z(), 1024.0f, 0.1f);
  EXPECT_NEAR(hi.z(), 1152.0f, 0.1f);
  EXPECT_TRUE(vecLimiters[2]->m_pDynamicsWorldRigidBody->isInWorld());
  EXPECT_EQ(vecLimiters[2]->getCollisionGroup(), -1);
  // The walled volume's twelve edges are drawn: every corner of x -704/704, y -704/704 and z from
  // the bottom to 1024 is met by three of them, and each runs along one axis.
  const std::vector<LineRecord>& vecLines = pWorld->getLimiterLines();
  ASSERT_EQ(vecLines.size(), 12u);
  std::map<std::tuple<float, float, float>, int> mapEnds;
  const float fBottom = pWorld->m_terrainInfo.fBottomHeight;
  for (const LineRecord& line : vecLines) {
    EXPECT_EQ(line.uColour, World::kLimiterLineColour);
    const Vec3 d = glm::abs(line.to - line.from);
    EXPECT_EQ(int(d.x > 0.0f) + int(d.y > 0.0f) + int(d.z > 0.0f), 1);
    for (const Vec3& p : {line.from, line.to}) {
      EXPECT_TRUE(std::abs(p.x) == 704.0f && std::abs(p.y) == 704.0f && (p.z == fBottom || p.z == 1024.0f))
          << p.x << " " << p.y << " " << p.z;
      ++mapEnds[{p.x, p.y, p.z}];
    }
  }
  EXPECT_EQ(mapEnds.size(), 8u);
  for (const auto& [corner, iCount] : mapEnds)
    EXPECT_EQ(iCount, 3);
  m_manager.removeWorld(1);
  EXPECT_TRUE(pWorld->getTerrainProxies().empty());
  EXPECT_TRUE(pWorld->getLimiterLines().empty());

  TerrainInfo info = TerrainInfo::fromGameMode(0);
  info.m_bStatic = false;
  info.bWorldBorder = false;
  auto pOpen = std::make_shared<World>(2, info);
  m_manager.addWorld(pOpen);
  EXPECT_TRUE(pOpen->getTerrainProxies().empty());
  EXPECT_TRUE(pOpen->getLimiterLines().empty());
  m_manager.removeWorld(2);
}

TEST_F(DefaultCreativeWorld, AWorldHoldsAGroundIndexFromItsTerrainStartToItsRemoval) {
  TerraformingManager terraforming;
  addDynamicWorld();
  EXPECT_TRUE(terraforming.hasWorld(1));
  EXPECT_TRUE(m_log.contains("Added world 1 to TerraformingManager"));
  m_manager.removeWorld(1);
  EXPECT_FALSE(terraforming.hasWorld(1));
  EXPECT_TRUE(m_log.contains("Removed world 1 from TerraformingManager"));
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(DefaultCreativeWorld, TheStaticWorldIsGeneratedWholeWhenItIsAdded) {
  auto pWorld = std::make_shared<World>(1, TerrainInfo::fromGameMode(0));
  m_manager.addWorld(pWorld);
  ASSERT_TRUE(pWorld->getPhysicsTerrain());
  EXPECT_EQ(pWorld->getPhysicsTerrain()->getSurfaceCells().size(), 22u * 22u);
  EXPECT_TRUE(surfaceInPhysics(*pWorld, -11, 10));
  EXPECT_TRUE(m_log.contains("Generating 484 terrain cells in world 1"));
  m_manager.removeWorld(1);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Every world gets its projectile world over its own physics when it is made, and loses it with
// its removal, whichever way it goes: the projectiles hold the physics by a plain pointer.
TEST_F(DefaultCreativeWorld, AWorldHoldsAProjectileWorldOverItsPhysicsUntilItGoes) {
  enum class Removal { ByTheManager, ByItsDestruction };
  const struct {
    const char* szName;
    Removal eRemoval;
  } arrCases[] = {{"removed by the world manager", Removal::ByTheManager},
                  {"destroyed without a removal", Removal::ByItsDestruction}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ProjectileManager projectiles;
    std::shared_ptr<World> pWorld;
    if (c.eRemoval == Removal::ByTheManager) {
      pWorld = addDynamicWorld();
    } else {
      // Made outside the manager, so that its last owner lets go without a removal step.
      TerrainInfo info = TerrainInfo::fromGameMode(0);
      info.m_bStatic = false;
      pWorld = std::make_shared<World>(1, info);
      pWorld->create();
    }
    ProjectileWorld* pProjectiles = projectiles.findWorld(1);
    ASSERT_NE(pProjectiles, nullptr);
    ASSERT_TRUE(pWorld->m_pPhysics);
    EXPECT_EQ(pProjectiles->m_pPhysics, pWorld->m_pPhysics.get());
    EXPECT_EQ(projectiles.findWorld(2), nullptr);
    if (c.eRemoval == Removal::ByTheManager) m_manager.removeWorld(1);
    pWorld.reset();
    EXPECT_EQ(projectiles.findWorld(1), nullptr);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A shot that arrives for the world is handed to its projectile world and ends on its ground.
TEST_F(DefaultCreativeWorld, AShotHandedToTheWorldEndsOnItsGround) {
  ProjectileManager projectiles;
  projectiles.loadDefinitions();
  ASSERT_GT(projectiles.getDefinitionCount(), 0u);
  auto pWorld = std::make_shared<World>(1, TerrainInfo::fromGameMode(0));
  m_manager.addWorld(pWorld);
  frame(*pWorld);
  ProjectilePacket packet;
  packet.position = Vec3(32.0f, 32.0f, 120.0f);
  packet.velocity = Vec3(0.0f, 0.0f, -100.0f);
  packet.visualStart = packet.position;
  packet.tick = g_uCurrentTick;
  const auto bytes = packet.toBytes();
  projectiles.onProjectilePacketReceived(1, 1, bytes.data(), bytes.size());
  ASSERT_NE(projectiles.findWorld(1), nullptr);
  ASSERT_EQ(projectiles.findWorld(1)->getCount(), 1u);
  for (int i = 0; i < 120 && projectiles.findWorld(1)->getCount() > 0; ++i) {
    frame(*pWorld);
    projectiles.stepWorlds(0);
  }
  EXPECT_EQ(projectiles.findWorld(1)->getCount(), 0u) << "the shot never met the ground";
  m_manager.removeWorld(1);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The game's own creative ground, generated whole: a debris piece (a chip of a broken block) and a
// body dropped or let go just above it come to rest on it, on flat ground and on slopes alike.
// The height of the cell's ground under a point, read from its own collision object alone.
float groundAt(const World& world, float fX, float fY) {
  const Cell* pCell =
      world.getCell(int32_t(std::floor(fX / 64.0f)), int32_t(std::floor(fY / 64.0f)), CellFeature::Surface);
  if (!pCell || !pCell->getSurface()) return -1000.0f;
  const btCollisionObject* pGround = pCell->getSurface()->getPhysicsProxy()->m_pDynamicsWorldRigidBody;
  btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
  from.setOrigin(btVector3(fX, fY, 500.0f));
  to.setOrigin(btVector3(fX, fY, -500.0f));
  btCollisionWorld::ClosestRayResultCallback hit(from.getOrigin(), to.getOrigin());
  btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(pGround),
                                  pGround->getCollisionShape(), pGround->getWorldTransform(), hit);
  return hit.hasHit() ? hit.m_hitPointWorld.z() : -1000.0f;
}

// The game's own creative ground, generated whole: debris pieces (the chips a broken block throws,
// a quarter-block cube) thrown up above it and a body let go just above it (as a lift lets a
// creation down) come to rest on it, on flat ground and on slopes alike.
TEST_F(DefaultCreativeWorld, DebrisAndBodiesComeToRestOnTheGeneratedGround) {
  auto pWorld = std::make_shared<World>(1, TerrainInfo::fromGameMode(0));
  m_manager.addWorld(pWorld);
  frame(*pWorld);
  DebrisManager debris;
  debris.setWorld(1, pWorld->m_pPhysics);
  const struct {
    const char* szName;
    btVector3 halfExtents;
  } arrKinds[] = {{"a chip as its mesh's bounds make it", btVector3(0.0525f, 0.044f, 0.025f)},
                  {"a quarter-block cube", btVector3(0.125f, 0.125f, 0.125f)}};
  const std::pair<float, float> arrSpots[] = {{2.0f, 3.0f},     {33.0f, 31.0f},    {-40.0f, 17.0f},
                                              {130.0f, -70.0f}, {-300.0f, 250.0f}, {500.0f, 480.0f}};
  struct Drop {
    std::string sWhat;
    uint64_t uPiece;
    std::shared_ptr<BodyPhysicsProxy> pBody;
  };
  std::vector<Drop> vecDrops;
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  btCompoundShape shape;
  shape.addChildShape(btTransform::getIdentity(), &box);
  int32_t iBodyId = 100;
  for (const auto& kind : arrKinds) {
    const int64_t iType = debris.registerType(
        uint64_t(iBodyId), DebrisType{nullptr, std::make_shared<btBoxShape>(kind.halfExtents)});
    ASSERT_GE(iType, 0);
    for (const auto& [fX, fY] : arrSpots) {
      const float fGround = groundAt(*pWorld, fX, fY);
      ASSERT_GT(fGround, -100.0f) << fX << ", " << fY;
      DebrisSpawnRequest request;
      request.uWorldId = 1;
      request.position = Vec3(fX, fY, fGround + 1.5f);
      request.linearVelocity = Vec3(0.5f, -0.3f, 2.0f);
      request.angularVelocity = Vec3(3.0f, 1.0f, 0.0f);
      request.fLifetime = 25.0f;
      Drop drop;
      drop.sWhat = std::string(kind.szName) + " at " + std::to_string(fX) + ", " + std::to_string(fY);
      drop.uPiece = uint64_t(debris.queueDebris(iType, request));
      btTransform start = btTransform::getIdentity();
      start.setOrigin(btVector3(fX + 3.0f, fY + (iBodyId % 2 ? 2.0f : -2.0f), fGround + 0.6f));
      drop.pBody = std::make_shared<BodyPhysicsProxy>(pWorld->getWorldId(), iBodyId++, &shape, 10.0f, start,
                                                      BodyPhysicsProxyFlags::Dynamic);
      pWorld->m_pPhysics->addBodyProxyPair(drop.pBody);
      vecDrops.push_back(drop);
    }
  }
  debris.update(0.0f);
  for (int i = 0; i < 320; ++i) {
    frame(*pWorld);
    debris.run(0.025f);
    debris.update(0.025f);
  }
  for (const Drop& drop : vecDrops) {
    SCOPED_TRACE(drop.sWhat);
    // A piece lies on the ground where it came to rest (it may have slid down a slope).
    const btRigidBody* pPiece = debris.findBody(drop.uPiece);
    ASSERT_NE(pPiece, nullptr);
    const btVector3 piece = pPiece->getWorldTransform().getOrigin();
    const float fPieceGround = groundAt(*pWorld, piece.x(), piece.y());
    EXPECT_GT(piece.z(), fPieceGround);
    EXPECT_LT(piece.z(), fPieceGround + 0.3f);
    EXPECT_LT(pPiece->getLinearVelocity().length(), 0.1f);
    EXPECT_TRUE(debris.isTouched(drop.uPiece));
    const btRigidBody* pRigid = drop.pBody->m_pDynamicsWorldRigidBody;
    const btVector3 at = pRigid->getWorldTransform().getOrigin();
    const float fBodyGround = groundAt(*pWorld, at.x(), at.y());
    EXPECT_GT(at.z(), fBodyGround + 0.45f);
    EXPECT_LT(at.z(), fBodyGround + 1.0f);
    pWorld->m_pPhysics->removeBodyProxyPair(drop.pBody);
  }
  debris.setWorld(-2, nullptr);
  m_manager.removeWorld(1);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace default_creative_world_test
