// A creative world whose ground the default terrain script computes: its cells get ground in the
// physics, flat around the spawn and rising into hills further out, and a body comes to rest on it.
#include "world/Cell.h"
#include "world/CellSurface.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include "body/BodyPhysicsProxy.h"
#include "core/FrameGlobals.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "gameplay/Player.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "script/ScriptPaths.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace script_terrain_world_test {

namespace {

const Uuid kGameContent = Uuid::fromString("7e57c0de-0000-4000-8000-0000000000c1");

// Runs a world without a game loop: SetUp prepares the global state, addWorld registers a world,
// and frame and settle advance it by hand.
class ScriptTerrainWorld : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so nothing below runs without the data directory.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    tls_threadContext = ThreadContext::Synchronized;
    m_pDirectories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival");
    // The default content id is global state, so the old value is kept for TearDown to put back.
    m_uidPrevious = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(kGameContent);
    m_manager.setGameMode(1);
    // The callback reads m_pPlayer and m_position each time it is called, and clears the list
    // first so that areas do not pile up.
    m_manager.setPlayerAreaSource([this](uint16_t, std::vector<PlayerArea>& out) {
      out.clear();
      out.push_back({m_pPlayer, m_position, 1, false});
    });
  }
  void TearDown() override { ScriptPaths::setDefaultContentUuid(m_uidPrevious); }

  std::shared_ptr<World> addWorld(const std::string& sScript) {
    TerrainInfo info = TerrainInfo::fromGameMode(1);
    info.m_bStatic = false;
    auto pWorld = std::make_shared<World>(1, info);
    // The script path must be set before the manager gets the world, because a failed load is
    // already logged when addWorld returns.
    pWorld->m_worldScriptSettings.sTerrainScript = sScript;
    m_manager.addWorld(pWorld);
    return pWorld;
  }

  // Advances everything by one tick of 0.025 s. Wanted cells are updated first, and the globals
  // are set before the physics tick; the manager and terrain updates follow once the physics has
  // flushed its requests.
  void frame(World& world) {
    m_manager.updateWantedCells();
    g_uTickCount = 1;
    g_uCurrentTick += 1;
    g_fTickRemainder = 0.0f;
    g_rigworkFrameTime = 0.025f;
    world.m_pPhysics->tick(0.025f);
    world.m_pPhysics->flushRequestQueue();
    world.m_pPhysics->updateInterpolatedWorld();
    m_manager.update();
    m_manager.updateTerrain(1);
  }

  // Runs frames until the present features of every cell from -16 to 15 on both axes equal the
  // requested ones, for at most 200 frames. Waiting for the terrain work first keeps the result
  // from depending on thread speed. FAIL returns only from this helper, so the calling test
  // carries on.
  void settle(World& world) {
    for (int i = 0; i < 200; ++i) {
      world.getPhysicsTerrain()->waitAll();
      frame(world);
      bool bBusy = false;
      for (int32_t y = -16; y <= 15 && !bBusy; ++y)
        for (int32_t x = -16; x <= 15 && !bBusy; ++x)
          bBusy = world.getRequestedFeatures(x, y) != world.getPresentFeatures(x, y);
      if (!bBusy) return;
    }
    FAIL() << "the terrain did not settle";
  }

  static float maxHeight(Cell& cell) {
    float f = -1000.0f;
    // One index walks the 33 by 33 vertices row by row: i = 34 gives x = 1, y = 1.
    for (int i = 0; i < 33 * 33; ++i)
      f = std::max(f, cell.getSurface()->getVertexHeight(i % 33, i / 33));
    return f;
  }

  // Members are destroyed in reverse order, so the log, declared first, still records while the
  // others are torn down, and m_manager goes before the directories, script data and m_host.
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::optional<NetObjManager> m_host{std::in_place};
  ScriptDataManager m_scriptData;
  std::unique_ptr<DirectoryManager> m_pDirectories;
  WorldManager m_manager;
  std::shared_ptr<Player> m_pPlayer = std::make_shared<Player>();
  Vec3 m_position{32.0f, 32.0f, 2.0f};
  Uuid m_uidPrevious;
};

TEST_F(ScriptTerrainWorld, TheCreativeTerrainScriptGivesFlatGroundAndHills) {
  auto pWorld = addWorld("$GAME_DATA/Scripts/terrain/CreativeTerrain.lua");
  ASSERT_TRUE(pWorld->getPhysicsTerrain());
  settle(*pWorld);
  Cell* pHome = pWorld->getCell(0, 0, CellFeature::Surface);
  ASSERT_TRUE(pHome && pHome->getSurface());
  EXPECT_TRUE(pHome->getSurface()->getPhysicsProxy()->m_pDynamicsWorldRigidBody->isInWorld());
  // The highest vertex is exactly zero, so nothing in the home cell rises above the ground plane,
  // while the cell three steps out must exceed 0.5.
  EXPECT_EQ(maxHeight(*pHome), 0.0f);
  Cell* pEdge = pWorld->getCell(3, 0, CellFeature::Surface);
  ASSERT_TRUE(pEdge && pEdge->getSurface());
  EXPECT_GT(maxHeight(*pEdge), 0.5f);

  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  // Bullet's separating axis test for convex shapes, enabled on the next line, needs the box's
  // polyhedral features.
  box.initializePolyhedralFeatures();
  pWorld->m_pPhysics->getDynamicsWorld()->getDispatchInfo().m_enableSatConvex = true;
  btCompoundShape shape;
  // The compound keeps only a pointer to the box, so both locals must outlive the body that uses
  // them.
  shape.addChildShape(btTransform::getIdentity(), &box);
  btTransform start = btTransform::getIdentity();
  start.setOrigin(btVector3(20.0f, 20.0f, 6.0f));
  auto pBody = std::make_shared<BodyPhysicsProxy>(pWorld->getWorldId(), 77, &shape, 10.0f, start,
                                                  BodyPhysicsProxyFlags::Dynamic);
  pWorld->m_pPhysics->addBodyProxyPair(pBody);
  // 240 frames of 0.025 s give the box 6 simulated seconds to fall and come to rest.
  for (int i = 0; i < 240; ++i)
    frame(*pWorld);
  const btRigidBody* pRigid = pBody->m_pDynamicsWorldRigidBody;
  // The half extent is 0.5, so a box lying flat on ground at height 0 has its centre at 0.5.
  EXPECT_NEAR(pRigid->getWorldTransform().getOrigin().z(), 0.5f, 0.25f);
  EXPECT_LT(pRigid->getLinearVelocity().length(), 0.05f);
  pWorld->m_pPhysics->removeBodyProxyPair(pBody);
  m_manager.removeWorld(1);
  // Checked last so that errors logged while removing the body and the world count too.
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(ScriptTerrainWorld, AMalformedTerrainScriptIsRefusedWithALoggedError) {
  // No frame is run here: the assert and the error must both come from addWorld itself.
  auto pWorld = addWorld("$GAME_DATA/Scripts/terrain/Missing.lua");
  EXPECT_TRUE(m_log.asserted("bLoaded"));
  EXPECT_TRUE(m_log.contains("did not load")) << m_log.all();
  m_manager.removeWorld(1);
}

} // namespace

} // namespace script_terrain_world_test
