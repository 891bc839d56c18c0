// What the game's own wiring gives the engine's lower layers, seen in a hosted game instance: a
// part's "col" hull read from its mesh, water that pushes a floating block up, and the ground test
// that keeps a piece standing in the ground static.
#include "Boltvale/HeadlessGameFrame.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerRegistrations.h"
#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/task/TaskManager.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/Cell.h"
#include "world/CellFeature.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/TerrainInfo.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace game_seams_test {

namespace {

class GameSeams : public ::testing::Test {
protected:
  void SetUp() override {
    registerLayerHooks();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sData = std::string(szData) + "/Data";
    DirectoryManager::addKey("$GAME_DATA", m_sData);
    ASSERT_EQ(m_tasks.start(), 0);
    m_pGame = std::make_unique<GameInstance>(true, creative());
    while (m_pGame->initManagers().eStatus != LoadProgress::Done) {
    }
    while (m_pGame->initEffectManagers().eStatus != LoadProgress::Done) {
    }
    m_pGame->loadLuaManager();
  }
  void TearDown() override {
    if (m_pGame) {
      m_pGame->cleanupGameObjects();
      m_pGame->cleanup();
    }
    m_pGame.reset();
    m_tasks.stop();
  }
  static GameInfo creative() {
    GameInfo info;
    info.m_eGameMode = 1;
    return info;
  }
  // One frame of the play state's cycle.
  void frame() { playHeadlessFrame(*m_pGame, m_tasks); }
  static Uuid named(const std::string& sName) { return shapeNamed(sName); }
  // One body of wood blocks, x by 1 by z cells, whose lowest cell stands at the position.
  std::shared_ptr<RigidBody> importWood(uint16_t uWorldId, bool bStatic, const Vec3& position,
                                        int32_t iZ = 1) {
    Json::Value root;
    root["version"] = 4;
    Json::Value body;
    body["type"] = bStatic ? 1 : 0;
    Json::Value block;
    block["shapeId"] = named("Wood block").toString();
    for (const char* szAxis : {"x", "y", "z"})
      block["pos"][szAxis] = 0;
    block["bounds"]["x"] = 4;
    block["bounds"]["y"] = 4;
    block["bounds"]["z"] = iZ;
    body["childs"].append(block);
    root["bodies"].append(body);
    CreationImporter importer(uWorldId, 0xFF, *g_rigworkUniqueIdProvider);
    CreationImport import;
    if (!importer.importFromJson(root, position, Quat(1, 0, 0, 0), import) || import.vecBodies.empty())
      return nullptr;
    addImportedCreation(import);
    return import.vecBodies.front();
  }
  float heightOf(const RigidBody& body) const {
    const std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(body.getBodyId());
    return pProxy && pProxy->m_pDynamicsWorldRigidBody
               ? float(pProxy->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z())
               : -1e9f;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  std::string m_sData;
  TaskManager m_tasks;
  NetObjManager m_host;
  std::unique_ptr<GameInstance> m_pGame;
};

TEST_F(GameSeams, APartsColHullIsReadFromItsMesh) {
  TempDir dir;
  const std::string sSet = (dir / "set.json").string();
  std::ofstream(sSet) << R"({"partList": [{"uuid": "aaaaaaaa-0000-4000-8000-000000000001",
      "renderable": {"lodList": []}, "hull": {"x": 1, "y": 1, "z": 1, "col": "$GAME_DATA/Mesh/cube.mesh"}}]})";
  ASSERT_TRUE(g_rigworkShapeManager->loadShapeSet(sSet, 1, 0)) << m_log.all();
  const ShapeDefinition* pPart =
      g_rigworkShapeManager->findDefinition(Uuid::fromString("aaaaaaaa-0000-4000-8000-000000000001"));
  ASSERT_NE(pPart, nullptr) << m_log.all();
  EXPECT_EQ(pPart->m_hullPoints.size(), 8u) << "the cube mesh's corners";
}

TEST_F(GameSeams, WaterHoldsUpAFloatingBlockThatWouldSinkWithoutIt) {
  while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
  }
  m_pGame->getWorldManager()->addWorld(std::make_shared<World>(1));
  const std::shared_ptr<RigidBody> pWet = importWood(1, false, Vec3(0.0f, 0.0f, 10.0f));
  const std::shared_ptr<RigidBody> pDry = importWood(1, false, Vec3(40.0f, 0.0f, 10.0f));
  ASSERT_TRUE(pWet && pDry) << m_log.all();
  // Water up to z 12 around the first block only.
  AreaTrigger* pWater = g_rigworkAreaTriggerManager->createBox(
      1, Vec3(10.0f, 10.0f, 10.0f), Vec3(0.5f, 0.5f, 7.0f), Quat(1, 0, 0, 0), -1, -1, true);
  ASSERT_NE(pWater, nullptr);
  m_pGame->start();
  for (int i = 0; i < 60; ++i)
    frame();
  const float fWet = heightOf(*pWet), fDry = heightOf(*pDry);
  EXPECT_LT(fDry, 5.0f) << "a block falls freely out of water";
  EXPECT_GT(fWet, 9.0f) << "wood floats in water";
}

TEST_F(GameSeams, APieceStandingInTheGroundRestsOnItAndOneInTheAirDoesNot) {
  while (m_pGame->initShapeSets().eStatus != LoadProgress::Done) {
  }
  // The classic creative tiles' ground, loaded cell by cell around a request at (0, 0).
  TerrainInfo info = TerrainInfo::fromGameMode(0);
  info.m_bStatic = false;
  auto pWorld = std::make_shared<World>(2, info);
  m_pGame->getWorldManager()->addWorld(pWorld);
  ASSERT_NE(pWorld->getPhysicsTerrain(), nullptr);
  ASSERT_GT(pWorld->loadCell(nullptr, 0, 0, {}), 0);
  m_pGame->start();
  // A worker builds the cell: frames until it is in, for up to thirty seconds on a busy machine.
  const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(pWorld->getPresentFeatures(0, 0) & 1) && std::chrono::steady_clock::now() < waitUntil)
    frame();
  ASSERT_NE(pWorld->getPresentFeatures(0, 0) & 1, 0u) << "the cell's surface";
  // The ground where the pieces stand: (20, 20) is vertex (10, 10) of the cell's 2 m grid.
  const Cell* pCell = pWorld->getCell(0, 0, CellFeature::Surface);
  ASSERT_TRUE(pCell && pCell->getSurface());
  const float fGround = pCell->getSurface()->getVertexHeight(10, 10);
  // A pillar of the longest block edge (64 m), from 30 m below the ground to 34 m above it, and a
  // plate high in the air.
  const std::shared_ptr<RigidBody> pPillar =
      importWood(2, true, Vec3(20.0f, 20.0f, fGround - 30.0f), kMaxBlockShapeEdge);
  const std::shared_ptr<RigidBody> pHigh = importWood(2, true, Vec3(20.0f, 20.0f, fGround + 600.0f));
  ASSERT_TRUE(pPillar) << fGround << m_log.all();
  ASSERT_TRUE(pHigh) << m_log.all();
  const auto& fnRests = getCreationPhysicsHooks().fnRestsOnGround;
  ASSERT_TRUE(fnRests);
  EXPECT_TRUE(fnRests(2, *pPillar));
  EXPECT_FALSE(fnRests(2, *pHigh));
}

} // namespace

} // namespace game_seams_test
