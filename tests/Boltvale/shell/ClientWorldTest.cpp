// The client world's drawn terrain: made for the shown world, filled at once for the first world
// only, told of the shown world's loaded cells, released when another world is shown; the tick
// callbacks and the debris manager follow the shown world; survival and custom games light the
// scene by the shown world's kind; no seated pose outlives a change of the shown world; the
// creation rendering lives from initialisation to shutdown, holds every world and draws only the
// shown one, and a creation drawn before a restart of the client world is drawn once after it.
#include "Boltvale/shell/ClientWorld.h"

#include "terrain/FakeTerrainGenerator.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/Physics.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "physics/DebrisManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "support/LogCapture.h"
#include "support/TestShapeRendering.h"
#include "visualization/Visualization.h"
#include "world/Cell.h"
#include "world/CellFeature.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/Terrain3.h"
#include "world/Terrain3Surface.h"
#include "world/VoxelTerrainManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client_world_test {

namespace {

class ClientWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_worlds.setGameMode(8); // the menu tile: two static cells, quick to make
    m_pFirst = std::make_shared<World>(1, TerrainInfo::fromGameMode(8));
    m_pSecond = std::make_shared<World>(2, TerrainInfo::fromGameMode(8));
    m_worlds.addWorld(m_pFirst);
    m_worlds.addWorld(m_pSecond);
    m_client.initialize();
  }
  void TearDown() override { m_client.shutdown(); }

  LogCapture m_log;
  TestShapeRendering m_shapes;
  DirectoryManager m_directories;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pFirst, m_pSecond;
  ClientWorld m_client;
};

TEST_F(ClientWorldTest, TheShownWorldGetsItsTerrainAndOnlyTheFirstIsFilledAtOnce) {
  m_client.setVisibleWorld(m_pFirst, Vec3(120.0f, 30.0f, 0.0f));
  std::shared_ptr<terrain::Terrain3> pTerrain = m_client.getGraphicsTerrain();
  ASSERT_NE(pTerrain, nullptr);
  ASSERT_NE(pTerrain->getSurface(), nullptr);
  EXPECT_FALSE(pTerrain->getSurface()->getTileMap().empty()) << "filled before the first frame";
  EXPECT_EQ(pTerrain->getCentreX(), 121);
  EXPECT_EQ(m_log.count("Generate initial graphics terrain "), 1u);
  EXPECT_TRUE(m_pFirst->m_cellLoadedListener);
  EXPECT_TRUE(m_pFirst->getClientHook()) << "rebuilt cells are drawn again";
  EXPECT_NE(pTerrain->getAssets(), nullptr) << "the menu world draws its assets";

  const uint32_t uChanges = m_client.getVisibleWorldChanges();
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  EXPECT_EQ(m_client.getVisibleWorldChanges(), uChanges);
  EXPECT_EQ(m_client.getGraphicsTerrain(), pTerrain) << "the same world twice changes nothing";

  EXPECT_EQ(m_worlds.getCurrentClientWorld(), m_pFirst.get());
  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_EQ(m_worlds.getCurrentClientWorld(), m_pSecond.get());
  EXPECT_EQ(pTerrain->getSurface(), nullptr) << "the old terrain is released";
  EXPECT_FALSE(m_pFirst->m_cellLoadedListener);
  EXPECT_FALSE(m_pFirst->getClientHook());
  ASSERT_NE(m_client.getGraphicsTerrain(), nullptr);
  EXPECT_NE(m_client.getGraphicsTerrain(), pTerrain);
  EXPECT_TRUE(m_client.getGraphicsTerrain()->getSurface()->getTileMap().empty()) << "built by its task";
  EXPECT_EQ(m_log.count("Generate initial graphics terrain "), 1u);

  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  EXPECT_EQ(m_client.getGraphicsTerrain(), nullptr);
  EXPECT_EQ(m_worlds.getCurrentClientWorld(), nullptr);
  EXPECT_FALSE(m_pSecond->m_cellLoadedListener);
}

TEST_F(ClientWorldTest, LoadedCellsOfTheShownWorldAreDrawnAgain) {
  m_client.setVisibleWorld(m_pFirst, Vec3(120.0f, 30.0f, 0.0f));
  std::shared_ptr<terrain::Terrain3> pTerrain = m_client.getGraphicsTerrain();
  ASSERT_NE(pTerrain, nullptr);
  terrain::Terrain3::resetAccumulatedTime();
  // Another world's cell is not ours; the shown world's cell is rebuilt at the next launch.
  m_pFirst->m_cellLoadedListener(2, 1, 0);
  pTerrain->update(0.0f);
  pTerrain->waitForTask();
  EXPECT_FALSE(pTerrain->hasResultsReady());
  m_pFirst->m_cellLoadedListener(1, 1, 0);
  pTerrain->update(0.0f);
  pTerrain->waitForTask();
  ASSERT_TRUE(pTerrain->hasResultsReady());
  bool bRebuiltInCell = false;
  for (const auto& p : pTerrain->getSurface()->getCreated())
    bRebuiltInCell |= p->key.x < 128 && p->key.x + terrain::Terrain3Surface::nodeSize(p->key.level) > 64 &&
                      p->key.y < 64 && p->key.y + terrain::Terrain3Surface::nodeSize(p->key.level) > 0;
  EXPECT_TRUE(bRebuiltInCell);
  m_client.frameUpdate(0.016);
  EXPECT_FALSE(pTerrain->hasResultsReady()) << "the frame publishes them";
}

TEST_F(ClientWorldTest, OnlyTheShownWorldCarriesTheTickCallbacksAndRunsTheDebris) {
  DebrisManager debris;
  ASSERT_TRUE(m_pFirst->m_pPhysics && m_pSecond->m_pPhysics);
  ASSERT_NE(g_rigworkPhysics, nullptr) << "the client's own physics object";
  ASSERT_EQ(m_client.getPhysics().get(), g_rigworkPhysics);
  EXPECT_NE(g_rigworkPhysics->getCollisionWorld(), nullptr);
  EXPECT_EQ(g_rigworkPhysics->getPhysicsBase(), nullptr) << "no world shown yet";
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  EXPECT_EQ(g_rigworkPhysics->getPhysicsBase(), m_pFirst->m_pPhysics);
  ASSERT_TRUE(m_pFirst->m_tickCallbacks.physicsStep);
  ASSERT_TRUE(m_pFirst->m_tickCallbacks.preTick);
  EXPECT_TRUE(m_pFirst->m_tickCallbacks.postTick);
  EXPECT_FALSE(m_pSecond->m_tickCallbacks.preTick);
  EXPECT_EQ(debris.getWorldId(), 1);
  m_pFirst->m_tickCallbacks.physicsStep(0.025f);
  m_pFirst->m_tickCallbacks.preTick(77);
  EXPECT_EQ(m_client.getPhysicsStepCount(), 1u);
  EXPECT_EQ(m_client.getLastPreTick(), 77u);

  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_FALSE(m_pFirst->m_tickCallbacks.physicsStep) << "taken from the world shown before";
  EXPECT_FALSE(m_pFirst->m_tickCallbacks.preTick);
  EXPECT_TRUE(m_pSecond->m_tickCallbacks.preTick);
  EXPECT_EQ(debris.getWorldId(), 2);
  EXPECT_EQ(g_rigworkPhysics->getPhysicsBase(), m_pSecond->m_pPhysics);

  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  for (const auto& pWorld : {m_pFirst, m_pSecond}) {
    EXPECT_FALSE(pWorld->m_tickCallbacks.physicsStep);
    EXPECT_FALSE(pWorld->m_tickCallbacks.preTick);
    EXPECT_FALSE(pWorld->m_tickCallbacks.postTick);
    EXPECT_FALSE(pWorld->m_cellLoadedListener);
  }
  EXPECT_EQ(debris.getWorldId(), -2);
  EXPECT_EQ(g_rigworkPhysics->getPhysicsBase(), nullptr);
  m_client.shutdown();
  EXPECT_EQ(g_rigworkPhysics, nullptr) << "freed with the client world's shutdown";
  m_client.initialize(); // the fixture shuts it down again
  EXPECT_NE(g_rigworkPhysics, nullptr);
}

// Each frame the shown world's limiter lines and then its cells' lines go to the render state's
// line batch (4096 at most, the rest dropped), and its cells' water, chemical and oil volumes to
// the frame's items with kinds 0, 1 and 2; a cell being built (locked) and a world not shown give
// nothing.
// The world scene's voxel terrain slot holds the shown world's render view: another world shown
// puts that world's there, none shown or the client world shut down empties it, so that no frame
// reaches a view that went.
TEST_F(ClientWorldTest, TheWorldScenesVoxelSlotHoldsTheShownWorldsViewAndIsEmptiedWhenItGoes) {
  RenderStateManager render;
  rend::VoxelTerrainRenderObject*& pSlot = render.getScene(0).getVoxelTerrainSlot();
  const auto shownWorld = [&]() -> int32_t {
    const auto* pView = dynamic_cast<const VoxelTerrainRenderView*>(pSlot);
    return pSlot == nullptr ? -1 : pView != nullptr ? int32_t(pView->getWorldId()) : -2;
  };
  EXPECT_EQ(shownWorld(), -1) << "no world shown";
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  EXPECT_EQ(shownWorld(), 1);
  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_EQ(shownWorld(), 2);
  render.render(0.016f, Mat4(1.0f), Mat4(1.0f), FrameSettings{});
  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  EXPECT_EQ(shownWorld(), -1);
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  m_client.shutdown();
  EXPECT_EQ(shownWorld(), -1) << "emptied at shutdown";
  render.render(0.016f, Mat4(1.0f), Mat4(1.0f), FrameSettings{});
  m_client.initialize();
}

TEST_F(ClientWorldTest, TheShownWorldsLinesAndCellItemsGoToTheFrameUpToTheLineBatchsCapacity) {
  RenderStateManager render;
  m_client.frameUpdate(0.016);
  EXPECT_TRUE(render.getFrameLines().empty()) << "no world shown";
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  terrain::SimplePhysicsTerrain* pTerrain = m_pFirst->getPhysicsTerrain();
  ASSERT_NE(pTerrain, nullptr);
  ASSERT_GE(pTerrain->getCells().size(), 2u);
  auto it = pTerrain->getCells().begin();
  Cell* pLined = it->second.get();
  Cell* pLocked = (++it)->second.get();
  ASSERT_FALSE(pLined->isLocked() || pLocked->isLocked());
  pLocked->m_vecLines.push_back({Vec3(0.0f), Vec3(1.0f), 7u});
  pLocked->m_uLockBits = 0x1;
  const auto addLines = [&](uint32_t uCount) {
    for (uint32_t i = 0; i < uCount; ++i)
      pLined->m_vecLines.push_back({Vec3(float(i), 0.0f, 0.0f), Vec3(float(i), 2.0f, 0.0f), 100u + i});
  };
  addLines(10);
  // The shown cell's nodes give one volume of each liquid, listed oil first; the locked cell's a
  // water volume.
  FakeTerrainGenerator generator;
  const auto liquidNode = [](float fX, const char* szTag) {
    terrain::TerrainNode node;
    node.pos = Vec3(fX, 0.0f, 0.0f);
    node.scale = Vec3(2.0f);
    node.rot = Quat(1.0f, 0.0f, 0.0f, 0.0f);
    node.tags = {szTag};
    return node;
  };
  for (Cell* pCell : {pLined, pLocked}) {
    ASSERT_EQ(pCell->getFeatures() & CellFeature::Nodes, 0u) << "the fixture's cells have no nodes";
    generator.m_nodes = pCell == pLined ? std::vector<terrain::TerrainNode>{liquidNode(3.0f, "OIL"),
                                                                            liquidNode(2.0f, "CHEMICALS"),
                                                                            liquidNode(1.0f, "WATER")}
                                        : std::vector<terrain::TerrainNode>{liquidNode(7.0f, "WATER")};
    const uint32_t uAdded = pCell->m_addedFeatures;
    pCell->m_addedFeatures = CellFeature::Nodes;
    pCell->generateFeatures(generator);
    pCell->m_addedFeatures = uAdded;
  }
  const float fCellX = 64.0f * float(pLined->getX());
  m_client.frameUpdate(0.016);
  const std::vector<LineBatch::Line>& vecLines = render.getFrameLines();
  const std::vector<LineRecord>& vecLimits = m_pFirst->getLimiterLines();
  ASSERT_EQ(vecLines.size(), vecLimits.size() + 10) << "the locked cell's line left out";
  for (const LineBatch::Line& line : vecLines)
    ASSERT_NE(line.m_uValue, 7u) << "a locked cell's line";
  // Kind and the box's lower x (its node's x less half the scale, in the world).
  std::vector<std::pair<uint32_t, float>> vecItems;
  for (const RenderStateManager::FrameItem& item : render.getFrameItems()) {
    vecItems.emplace_back(item.uKind, item.min.x - fCellX);
    EXPECT_EQ(item.max.x - item.min.x, 2.0f);
  }
  EXPECT_EQ(vecItems, (std::vector<std::pair<uint32_t, float>>{{0u, 0.0f}, {1u, 1.0f}, {2u, 2.0f}}))
      << "water, chemicals, oil; not the locked cell's";
  render.render(0.016f, Mat4(1.0f), Mat4(1.0f), FrameSettings{});
  ASSERT_TRUE(render.getFrameLines().empty());

  pLined->m_vecLines.clear();
  addLines(5000);
  m_client.frameUpdate(0.016);
  ASSERT_EQ(vecLines.size(), RenderStateManager::kFrameLineCapacity);
  for (size_t i = 0; i < vecLimits.size(); ++i) {
    EXPECT_EQ(vecLines[i].m_uValue, vecLimits[i].uColour) << i;
    EXPECT_EQ(vecLines[i].m_arrStart[0], vecLimits[i].from.x) << i;
  }
  EXPECT_EQ(vecLines[vecLimits.size()].m_uValue, 100u) << "the cell's lines after the limits";
  EXPECT_EQ(vecLines.back().m_uValue, 100u + uint32_t(vecLines.size() - vecLimits.size() - 1));
  EXPECT_EQ(vecLines.back().m_arrEnd[1], 2.0f);
  pLocked->m_uLockBits = 0;
  pLined->m_vecLines.clear();
  pLocked->m_vecLines.clear();
}

TEST_F(ClientWorldTest, SurvivalAndCustomGamesLightTheSceneByTheShownWorldsKind) {
  RenderStateManager render;
  struct Case {
    uint32_t eMode;
    uint8_t uWorldType;
    bool bAssets;
    int32_t iSceneMode; // 7: left as it was
  };
  const Case cases[] = {
      {EGameMode::Survival, 0, true, 2},     {EGameMode::Survival, 0, false, 0},
      {EGameMode::Survival, 1, true, 1},     {EGameMode::Survival, 2, false, 2},
      {EGameMode::Survival, 9, true, 0},     {EGameMode::Custom, 1, false, 1},
      {EGameMode::FlatTerrain, 1, false, 7}, {EGameMode::Challenge, 2, true, 7},
      {EGameMode::MenuCreation, 0, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.eMode << ", world type " << int(c.uWorldType));
    render.setSceneMode(7);
    m_worlds.setGameMode(c.eMode);
    m_pFirst->m_terrainInfo.worldType = c.uWorldType;
    m_pFirst->m_terrainInfo.bAssets = c.bAssets;
    m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
    EXPECT_EQ(render.getSceneMode(), c.iSceneMode);
    m_client.setVisibleWorld(nullptr, Vec3(0.0f));
    EXPECT_EQ(render.getSceneMode(), c.iSceneMode) << "no world shown: the scene stays";
  }
}

TEST_F(ClientWorldTest, ASeatedPoseGoesWhenAnotherWorldIsShown) {
  CreationManager creations;
  CharacterManagerClient characters;
  auto pSeat = std::make_shared<SeatController>(9);
  NetObj::setSelf(pSeat);
  creations.addController(9, pSeat);
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(R"({"bones": [{"name": "Hand", "offset": {"x": 4}}]})", description));
  ASSERT_TRUE(pSeat->loadDefinition(description));
  auto pSitter = std::make_shared<Character>(40);
  characters.addCharacter(pSitter);
  pSeat->m_seat.seat(pSitter);
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  characters.updateCharacterGraphics();
  AnimatedCharacter* pAnimated = characters.getAnimatedCharacter(40);
  ASSERT_NE(pAnimated, nullptr);
  ASSERT_TRUE(pAnimated->hasActiveRagdoll());
  ASSERT_TRUE(pAnimated->m_pShared->m_bSeated);

  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  EXPECT_TRUE(pAnimated->hasActiveRagdoll()) << "the same world again changes nothing";
  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_FALSE(pAnimated->hasActiveRagdoll());
  EXPECT_FALSE(pAnimated->m_pShared->m_bSeated);
  // Still seated: the next frame poses it in its seat again.
  characters.updateCharacterGraphics();
  EXPECT_TRUE(pAnimated->hasActiveRagdoll());
  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  EXPECT_FALSE(pAnimated->hasActiveRagdoll()) << "no world shown at all";
  pSeat->releaseInteraction();
}

TEST_F(ClientWorldTest, TheCharacterManagerShowsTheLiftsOfTheShownWorld) {
  CharacterManagerClient characters;
  struct Step {
    std::shared_ptr<World> pWorld;
    uint16_t uShown;
  };
  for (const Step& step : {Step{m_pFirst, 1}, Step{m_pSecond, 2}, Step{nullptr, 0xFFFF}}) {
    m_client.setVisibleWorld(step.pWorld, Vec3(0.0f));
    EXPECT_EQ(characters.getVisibleWorld(), step.uShown);
  }
}

TEST_F(ClientWorldTest, TheCreationRenderingHoldsEveryWorldAndDrawsOnlyTheShownOne) {
  CreationRendering* pRendering = m_client.getCreationRendering();
  ASSERT_NE(pRendering, nullptr);
  EXPECT_EQ(g_rigworkCreationRendering, pRendering);
  EXPECT_EQ(pRendering->getVisibleWorldId(), -1);
  // The worlds made before the client world are in it, and one made later adds itself.
  ASSERT_NE(pRendering->getWorldInstance(1), nullptr);
  ASSERT_NE(pRendering->getWorldInstance(2), nullptr);
  auto pThird = std::make_shared<World>(3, TerrainInfo::fromGameMode(8));
  m_worlds.addWorld(pThird);
  ASSERT_NE(pRendering->getWorldInstance(3), nullptr);
  EXPECT_EQ(m_log.count("Added world 3 to CreationRendering"), 1u);

  // Each frame updates every world's groups: each world's joint is posed, shown or not.
  std::map<uint16_t, uint32_t> mapAsked;
  for (uint16_t uWorldId : {1, 2, 3}) {
    CreationRendering::WorldInstance& world = *pRendering->getWorldInstance(uWorldId);
    world.routePendingShapes();
    world.setJointPoseSource([&mapAsked, uWorldId](uint32_t) -> std::optional<float> {
      ++mapAsked[uWorldId];
      return 1.0f;
    });
    CreationRendering::Description body, joint;
    body.uObjectId = 10;
    world.create(body);
    joint.eKind = CreationRendering::GroupKind::Joint;
    joint.uParentBodyId = 10;
    joint.bPlaced = true;
    world.create(joint);
  }
  struct Step {
    std::shared_ptr<World> pWorld;
    int16_t iShown;
  };
  for (const Step& step : {Step{m_pFirst, 1}, Step{m_pSecond, 2}, Step{nullptr, -1}}) {
    SCOPED_TRACE(step.iShown);
    m_client.setVisibleWorld(step.pWorld, Vec3(0.0f));
    EXPECT_EQ(pRendering->getVisibleWorldId(), step.iShown);
    for (uint16_t uWorldId : {1, 2, 3})
      EXPECT_EQ(pRendering->getWorldInstance(uWorldId)->areRenderSystemsEnabled(),
                step.iShown == int16_t(uWorldId));
    // The visualisation draws from the shown world's two groups.
    CreationRendering::WorldInstance* pShown =
        step.iShown >= 0 ? pRendering->getWorldInstance(uint16_t(step.iShown)) : nullptr;
    ASSERT_NE(m_client.getVisualization(), nullptr);
    EXPECT_EQ(m_client.getVisualization()->getWorldId(), step.iShown);
    EXPECT_EQ(m_client.getVisualization()->getFirstGroup(), pShown ? &pShown->getDynamicGroup() : nullptr);
    EXPECT_EQ(m_client.getVisualization()->getSecondGroup(), pShown ? &pShown->getGhostGroup() : nullptr);
    mapAsked.clear();
    m_client.frameUpdate(0.016);
    EXPECT_EQ(mapAsked, (std::map<uint16_t, uint32_t>{{1, 1u}, {2, 1u}, {3, 1u}}));
  }
  EXPECT_EQ(m_log.count("World not found "), 0u);

  // A world that goes leaves it; the rendering goes with the client world's shutdown.
  m_worlds.removeWorld(3);
  EXPECT_EQ(pRendering->getWorldInstance(3), nullptr);
  EXPECT_EQ(m_log.count("Removed world 3 from CreationRendering"), 1u);
  m_client.shutdown();
  EXPECT_EQ(g_rigworkCreationRendering, nullptr);
  EXPECT_EQ(m_client.getCreationRendering(), nullptr);
  m_client.shutdown();
  EXPECT_EQ(m_log.exactAssertCount("g_rigworkCreationRendering"), 0u) << "a second shutdown finds none";

  // Another one already made: the client world gets none and leaves the other alone.
  {
    CreationRendering stray;
    m_client.initialize();
    EXPECT_EQ(m_log.exactAssertCount("g_rigworkCreationRendering == nullptr"), 1u);
    EXPECT_EQ(m_client.getCreationRendering(), nullptr);
    m_client.shutdown();
    EXPECT_EQ(g_rigworkCreationRendering, &stray);
  }

  // A world's creations made while it had no instance are drawn once the client world adds it.
  CreationManager creations;
  std::shared_ptr<RigidBody> pBody = makeRigidBody(70, true);
  pBody->setWorldId(1);
  ASSERT_TRUE(creations.addBody(pBody, nullptr));
  auto pPart = std::make_shared<ChildShape>(71u, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                            Vec3i(1, 1, 1), 0xFFu);
  NetObj::setSelf(pPart);
  pPart->setShapeKind(32);
  ASSERT_TRUE(creations.addChildShape(pPart));
  creations.mergeIntoBody(pPart, pBody);
  pBody->bumpRevision();
  pPart->bumpRevision();
  creations.tick(1);
  EXPECT_EQ(pPart->m_uRenderId, CreationRendering::kNone);
  m_client.initialize();
  ASSERT_NE(g_rigworkCreationRendering, nullptr);
  creations.tick(1);
  CreationRendering::WorldInstance* pFirst = g_rigworkCreationRendering->getWorldInstance(1);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_NE(pFirst->find(uint32_t(pPart->m_uRenderId)), nullptr);
  EXPECT_EQ(pFirst->getInstanceCount(CreationRendering::GroupKind::Body), 1u);
}

// The world the local character still reports may go before the character leaves it: the
// visualisation then has no group of it, and draws from the new instance when the world is made
// again under the same id.
TEST_F(ClientWorldTest, AWorldRemovedWhileShownLeavesTheVisualisationNoStaleGroup) {
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  Visualization* pVisualization = m_client.getVisualization().get();
  ASSERT_NE(pVisualization, nullptr);
  ASSERT_NE(pVisualization->getFirstGroup(), nullptr);
  m_worlds.removeWorld(1);
  ASSERT_EQ(g_rigworkCreationRendering->getWorldInstance(1), nullptr);
  EXPECT_EQ(pVisualization->getWorldId(), 1);
  EXPECT_EQ(pVisualization->getFirstGroup(), nullptr);
  EXPECT_EQ(pVisualization->getSecondGroup(), nullptr);

  m_worlds.addWorld(std::make_shared<World>(1, TerrainInfo::fromGameMode(8)));
  CreationRendering::WorldInstance* pAgain = g_rigworkCreationRendering->getWorldInstance(1);
  ASSERT_NE(pAgain, nullptr);
  EXPECT_TRUE(pAgain->areRenderSystemsEnabled()) << "still the shown world";
  EXPECT_EQ(pVisualization->getFirstGroup(), &pAgain->getDynamicGroup());
  EXPECT_EQ(pVisualization->getSecondGroup(), &pAgain->getGhostGroup());
}

// The client world's shutdown takes every instance with it while the creation manager keeps its
// objects: once it is initialised again, the next tick draws the body, its parts and its joint
// once each into the new instance.
TEST_F(ClientWorldTest, ACreationIsDrawnOnceEachAfterTheClientWorldRestarts) {
  CreationManager creations;
  std::shared_ptr<RigidBody> pBody = makeRigidBody(70, true);
  pBody->setWorldId(1);
  ASSERT_TRUE(creations.addBody(pBody, nullptr));
  std::vector<std::shared_ptr<ChildShape>> vecParts;
  for (uint32_t uId : {71u, 72u}) {
    auto pPart = std::make_shared<ChildShape>(uId, Uuid(), Vec3i(int32_t(uId - 71u) * 2, 0, 0),
                                              Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFu);
    NetObj::setSelf(pPart);
    pPart->setShapeKind(32);
    ASSERT_TRUE(creations.addChildShape(pPart));
    creations.mergeIntoBody(pPart, pBody);
    pPart->bumpRevision();
    vecParts.push_back(pPart);
  }
  auto pJoint = std::make_shared<RotationalJoint>(73u, Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pBody);
  pJoint->setChildShapeA(71u);
  pJoint->setChildShapeB(72u);
  vecParts[0]->addJoint(73u, vecParts[0]->getPosition());
  vecParts[1]->addJoint(73u, vecParts[1]->getPosition());
  creations.addJoint(pJoint);
  pJoint->bumpRevision();
  pBody->bumpRevision();

  auto expectDrawnOnce = [&](const char* szWhen) {
    SCOPED_TRACE(szWhen);
    CreationRendering::WorldInstance* pRendering = g_rigworkCreationRendering->getWorldInstance(1);
    ASSERT_NE(pRendering, nullptr);
    EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Body), 1u);
    EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Part), 2u);
    EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Joint), 1u);
    EXPECT_EQ(pRendering->getInstanceCount(), 4u);
    EXPECT_NE(pRendering->find(creations.findBodyState(70)->uRenderId), nullptr);
    for (const std::shared_ptr<ChildShape>& pPart : vecParts)
      EXPECT_NE(pRendering->find(uint32_t(pPart->m_uRenderId)), nullptr);
    EXPECT_NE(pRendering->find(creations.getJointRenderId(73u)), nullptr);
  };
  creations.tick(1);
  expectDrawnOnce("before the restart");

  m_client.shutdown();
  ASSERT_EQ(g_rigworkCreationRendering, nullptr);
  creations.tick(1);
  m_client.initialize();
  ASSERT_NE(g_rigworkCreationRendering, nullptr);
  creations.tick(1);
  expectDrawnOnce("after the restart");
  creations.tick(1);
  expectDrawnOnce("a tick later");
  EXPECT_EQ(m_log.exactAssertCount("pRigidBody->m_renderId == ~0u"), 0u);
}

// The under-water ambience plays while the camera's eye is inside a water volume of a cell of the
// shown world and stops when it leaves (fading out: a dive straight back in starts it again
// beside the fading one); oil is not water, and a cell being built is left out. The effect is the
// game's own.
TEST_F(ClientWorldTest, TheUnderWaterAmbiencePlaysWhileTheCamerasEyeIsInWater) {
  EffectManager effects;
  effects.loadEffectSetFile("$GAME_DATA/Effects/Database/EffectSets/game.json", false, 0);
  PlayerManager players;
  CharacterManager characters;
  CreationManager creations;
  m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
  terrain::SimplePhysicsTerrain* pTerrain = m_pFirst->getPhysicsTerrain();
  ASSERT_NE(pTerrain, nullptr);
  ASSERT_GE(pTerrain->getCells().size(), 2u);
  auto it = pTerrain->getCells().begin();
  Cell* pOpen = it->second.get();
  Cell* pLocked = (++it)->second.get();
  FakeTerrainGenerator generator;
  const auto liquidNode = [](float fX, const char* szTag) {
    terrain::TerrainNode node;
    node.pos = Vec3(fX, 0.0f, 0.0f);
    node.scale = Vec3(2.0f);
    node.rot = Quat(1.0f, 0.0f, 0.0f, 0.0f);
    node.tags = {szTag};
    return node;
  };
  for (Cell* pCell : {pOpen, pLocked}) {
    generator.m_nodes =
        pCell == pOpen ? std::vector<terrain::TerrainNode>{liquidNode(1.0f, "WATER"), liquidNode(6.0f, "OIL")}
                       : std::vector<terrain::TerrainNode>{liquidNode(20.0f, "WATER")};
    const uint32_t uAdded = pCell->m_addedFeatures;
    pCell->m_addedFeatures = CellFeature::Nodes;
    pCell->generateFeatures(generator);
    pCell->m_addedFeatures = uAdded;
  }
  ASSERT_EQ(pOpen->getWaterVolumes().size(), 1u);
  const LiquidVolume water = pOpen->getWaterVolumes().front();
  const Vec3 lockedWater =
      0.5f * (pLocked->getWaterVolumes().front().min + pLocked->getWaterVolumes().front().max);
  pLocked->m_uLockBits = 0x1;

  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_uWorldId = 1;
  characters.addCharacter(pCharacter);
  players.addPlayer(3)->m_iCharacterId = 40;
  MyPlayer player(3);
  player.initialize();
  ASSERT_TRUE(player.getUnderWaterAmbience());
  const Vec3 middle = 0.5f * (water.min + water.max);
  struct Case {
    const char* szWhere;
    Vec3 eye;
    bool bUnder;
  } const cases[] = {
      {"in the water", middle, true},
      {"at its surface", Vec3(middle.x, middle.y, water.max.z), true},
      {"just above it", Vec3(middle.x, middle.y, water.max.z + 0.01f), false},
      {"back in it", middle + Vec3(0.5f, 0.5f, -0.5f), true},
      {"in the oil", middle + Vec3(5.0f, 0.0f, 0.0f), false},
      {"in the water of a cell being built", lockedWater, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhere);
    // The first-person eye stands 0.575 above the character's middle and a quarter unit back.
    pCharacter->m_position = c.eye - Vec3(0.0f, -0.25f, 0.575f);
    player.updateCamera(1.0f / 60.0f);
    ASSERT_NEAR(glm::distance(player.getCamera().getPosition(), c.eye), 0.0f, 1e-3f);
    EXPECT_EQ(MyPlayer::isUnderWater(m_pFirst.get(), c.eye), c.bUnder);
    EXPECT_FALSE(MyPlayer::isUnderWater(m_pSecond.get(), c.eye)) << "another world's water";
    EXPECT_EQ(player.isCameraUnderWater(), c.bUnder);
    EXPECT_EQ(player.getUnderWaterAmbience()->isPlaying(), c.bUnder);
  }
  player.shutdown();
}

} // namespace

} // namespace client_world_test
