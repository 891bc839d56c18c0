#include "Boltvale/shell/ClientWorld.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/ClientHooks.h"
#include "Boltvale/net/CreationManagerClient.h"
#include "Boltvale/player/ClientTool.h"
#include "core/GameMode.h"

#include "Boltvale/game/GameState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/Physics.h"
#include "Boltvale/shell/Rigwork.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Console.h"
#include "creation/CreationManager.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Tool.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsBase.h"
#include "physics/ProjectileManager.h"
#include "physics/RagdollManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "terrain/ITerrainGenerator.h"
#include "visualization/Visualization.h"
#include "world/Cell.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/Terrain3.h"
#include "world/VoxelTerrainManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <glm/common.hpp>

#include <chrono>
#include <string>

ClientWorld* g_rigworkClientWorld = nullptr;

namespace {
// The client managers ask for the shown world.
const bool s_bClientHooksFilled = [] {
  getClientHooks().fnShownWorldId = []() -> int16_t {
    return g_rigworkClientWorld != nullptr ? g_rigworkClientWorld->getVisibleWorldId() : int16_t(-1);
  };
  return true;
}();
} // namespace

ClientWorld::ClientWorld() {
  RW_ASSERT(g_rigworkClientWorld == nullptr);
  g_rigworkClientWorld = this;
}

ClientWorld::~ClientWorld() {
  setVoxelTerrainView(-1);
  releaseJointCollisionWorld();
  destroyCreationRenderingIfAny(m_pCreationRendering);
  m_pCreationRendering = nullptr;
  if (g_rigworkClientWorld == this) g_rigworkClientWorld = nullptr;
}

void ClientWorld::releaseJointCollisionWorld() {
  // The joints' copies leave the collision world before it goes.
  if (g_rigworkCreationManagerClient != nullptr && m_pPhysics &&
      g_rigworkCreationManagerClient->getJointCollisionWorld() == m_pPhysics->getCollisionWorld())
    g_rigworkCreationManagerClient->setJointCollisionWorld(nullptr);
}

void ClientWorld::initialize() {
  if (!m_pPhysics) m_pPhysics = std::shared_ptr<Physics>(createPhysics(), destroyPhysics);
  // The shown world's joints are hittable in this client's collision world.
  if (g_rigworkCreationManagerClient != nullptr && m_pPhysics)
    g_rigworkCreationManagerClient->setJointCollisionWorld(m_pPhysics->getCollisionWorld());
  m_tickCallbacks.physicsStep = [this](float fStepSeconds) { onPhysicsStep(fStepSeconds); };
  m_tickCallbacks.preTick = [this](uint32_t uTick) { onPreTick(uTick); };
  m_tickCallbacks.postTick = [](uint32_t) {};
  if (!m_pCreationRendering) {
    m_pCreationRendering = createCreationRendering();
    // Worlds made before the client world (a host's save, a world queued before the load step)
    // are drawn as well; those made later add themselves.
    if (m_pCreationRendering && g_rigworkWorldManager != nullptr)
      for (uint16_t uWorldId : g_rigworkWorldManager->getWorldIds())
        if (std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId, true))
          pWorld->addToCreationRendering();
  }
  if (!m_pVisualization) m_pVisualization = std::make_shared<Visualization>();
  m_bInitialized = true;
}

void ClientWorld::onPhysicsStep(float fStepSeconds) {
  m_uPhysicsSteps.fetch_add(1, std::memory_order_relaxed);
  // The local player handed its equipped tool over before the tasks; a tool without a live
  // instance gets no step.
  const std::shared_ptr<ClientTool> pTool =
      g_rigworkMyPlayer ? g_rigworkMyPlayer->getEquippedTool() : nullptr;
  const std::shared_ptr<Tool> pInstance = pTool ? pTool->getTool() : nullptr;
  if (pInstance && int32_t(pInstance->getId()) >= 0) pTool->onPhysicsStep(fStepSeconds);
}

void ClientWorld::onPreTick(uint32_t uTick) {
  m_uLastPreTick.store(uTick, std::memory_order_relaxed);
  if (g_rigworkCharacterManagerClient != nullptr) g_rigworkCharacterManagerClient->pinLocalRagdoll(uTick);
}

void ClientWorld::setManagersVisibleWorld(int16_t iWorldId, const std::shared_ptr<World>& pWorld) {
  if (g_rigworkWorldManager != nullptr) g_rigworkWorldManager->setCurrentClientWorld(pWorld.get());
  // Debris and ragdolls are simulated only where the local player looks.
  std::shared_ptr<PhysicsBase> pPhysics = pWorld ? pWorld->m_pPhysics : nullptr;
  if (g_rigworkDebrisManager != nullptr) g_rigworkDebrisManager->setWorld(pPhysics ? iWorldId : -2, pPhysics);
  if (g_rigworkRagdollManager != nullptr) g_rigworkRagdollManager->setWorld(pPhysics);
  // The look ray searches the shown world.
  if (m_pPhysics) m_pPhysics->setPhysicsBase(pPhysics);
  const uint16_t uHarvestableWorld = iWorldId >= 0 ? uint16_t(iWorldId) : uint16_t(0xFFFF);
  // The shown world's lifts get their graphics.
  if (g_rigworkCharacterManagerClient != nullptr)
    g_rigworkCharacterManagerClient->setVisibleWorld(uHarvestableWorld);
  if (g_rigworkHarvestableManager && g_rigworkHarvestableManager->getVisibleWorld() != uHarvestableWorld)
    g_rigworkHarvestableManager->setVisibleWorld(uHarvestableWorld);
  // Only the shown world's projectiles are drawn (none when it has no projectile world).
  if (g_rigworkProjectileManager != nullptr)
    g_rigworkProjectileManager->setDrawWorld(
        iWorldId >= 0 ? g_rigworkProjectileManager->findWorld(uint16_t(iWorldId)) : nullptr);
  // Only the shown world's creations are drawn.
  if (m_pCreationRendering && m_pCreationRendering->getVisibleWorldId() != iWorldId)
    m_pCreationRendering->setVisibleWorld(iWorldId);
  if (m_pVisualization) m_pVisualization->setWorld(iWorldId);
  setVoxelTerrainView(iWorldId);
}

void ClientWorld::setVoxelTerrainView(int16_t iWorldId) {
  if (m_pVoxelTerrainView && iWorldId >= 0 && m_pVoxelTerrainView->getWorldId() == uint16_t(iWorldId)) return;
  if (g_rigworkRenderStateManager != nullptr) {
    rend::VoxelTerrainRenderObject*& pSlot = g_rigworkRenderStateManager->getScene(0).getVoxelTerrainSlot();
    if (pSlot == m_pVoxelTerrainView.get()) pSlot = nullptr;
  }
  m_pVoxelTerrainView.reset();
  if (iWorldId < 0 || g_rigworkRenderStateManager == nullptr) return;
  m_pVoxelTerrainView = std::make_unique<VoxelTerrainRenderView>(uint16_t(iWorldId));
  g_rigworkRenderStateManager->getScene(0).getVoxelTerrainSlot() = m_pVoxelTerrainView.get();
}

void ClientWorld::setVisibleWorld(const std::shared_ptr<World>& pWorld, const Vec3& position) {
  const int16_t iNew = pWorld ? int16_t(pWorld->getWorldId()) : kNoWorld;
  if (iNew == m_iVisibleWorldId) return;
  // The bodies' and joints' hittable copies are the shown world's only; the next frame and tick
  // make the new world's.
  if (g_rigworkCreationManagerClient != nullptr)
    g_rigworkCreationManagerClient->setVisibleWorld(pWorld, position);
  else if (g_rigworkCreationManager != nullptr)
    g_rigworkCreationManager->clearJointCollisions();
  // A seated pose belongs to the world it was made in.
  if (g_rigworkCharacterManagerClient != nullptr) g_rigworkCharacterManagerClient->destroyActiveRagdolls();
  if (m_iVisibleWorldId != kNoWorld) releaseGraphicsTerrain(uint16_t(m_iVisibleWorldId));
  m_iVisibleWorldId = iNew;
  ++m_uChanges;
  if (!pWorld) {
    setManagersVisibleWorld(-1, nullptr);
    return;
  }
  pWorld->m_tickCallbacks = m_tickCallbacks;

  m_pGraphicsTerrain = std::make_shared<terrain::Terrain3>();
  terrain::Terrain3InitData initData;
  const TerrainInfo& info = pWorld->m_terrainInfo;
  m_pGraphicsTerrain->initialise(info.bSurface, info.bAssets, info.bClutter,
                                 pWorld->m_worldScriptSettings.sGroundMaterialSet, initData);
  pWorld->createTerrainGenerators(1, m_vecTerrainGenerators, false);
  if (!m_vecTerrainGenerators.empty()) {
    m_vecTerrainGenerators.front()->setClutterIndexMap(std::move(initData.m_clutterTable));
    if (!initData.m_clutterTable.empty()) RW_ASSERT_TEXT("initData.m_clutterTable.empty()");
    m_pGraphicsTerrain->setGenerator(m_vecTerrainGenerators.front());
  }
  std::weak_ptr<terrain::Terrain3> pTerrain = m_pGraphicsTerrain;
  const uint16_t uBound = pWorld->getWorldId();
  const auto redrawCell = [pTerrain, uBound](uint16_t uWorldId, int32_t iX, int32_t iY) {
    if (uWorldId != uBound) return;
    if (auto p = pTerrain.lock()) p->addChangedCell(iX, iY);
  };
  pWorld->m_cellLoadedListener = redrawCell;
  // A cell a script rebuilds is drawn anew at once, before its parts come back.
  pWorld->setClientHook(redrawCell);
  if (m_bFirstWorld) {
    generateInitialGraphicsTerrain(position);
    m_bFirstWorld = false;
  }
  setManagersVisibleWorld(iNew, pWorld);
  // Survival and custom games light each world by its kind.
  const uint32_t eMode = g_rigworkWorldManager ? g_rigworkWorldManager->getGameMode() : EGameMode::Error;
  if ((eMode == EGameMode::Survival || eMode == EGameMode::Custom) && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->setSceneMode(sceneModeOf(info));
}

int32_t ClientWorld::sceneModeOf(const TerrainInfo& info) {
  switch (info.worldType) {
  case 0:
    return info.bAssets ? 2 : 0;
  case 1:
    return 1;
  case 2:
    return 2;
  default:
    return 0;
  }
}

void ClientWorld::releaseGraphicsTerrain(uint16_t uOldWorldId) {
  // A world that vanished before the switch keeps nothing of ours to release.
  std::shared_ptr<World> pOld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uOldWorldId, true) : nullptr;
  if (!pOld) return;
  if (m_pGraphicsTerrain) m_pGraphicsTerrain->release();
  m_pGraphicsTerrain.reset();
  m_vecTerrainGenerators.clear();
  pOld->m_cellLoadedListener = nullptr;
  pOld->setClientHook(nullptr);
  pOld->m_tickCallbacks = World::TickCallbacks();
}

void ClientWorld::generateInitialGraphicsTerrain(const Vec3& position) {
  const auto start = std::chrono::steady_clock::now();
  if (m_pGraphicsTerrain) m_pGraphicsTerrain->runImmediate(int32_t(position.x), int32_t(position.y));
  const auto uNanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  UTILS::logInfo(UTILS::LogColour::Progress, "Generate initial graphics terrain " +
                                                 std::to_string(float(double(uNanoseconds) * 1e-6)) + " ms");
}

void ClientWorld::setCamera(const Mat4& view, const Mat4& projection, float fFar, float fNear,
                            float fViewportHeight) {
  m_view = view;
  m_projection = projection;
  m_fFar = fFar;
  m_fNear = fNear;
  m_fViewportHeight = fViewportHeight;
  m_bCameraSet = true;
}

void ClientWorld::frameUpdate(double dDt) {
  if (!m_bCameraSet && g_rigwork != nullptr)
    if (std::shared_ptr<GameState> pState = g_rigwork->getCurrentState()) {
      m_view = pState->getViewMatrix();
      m_projection = pState->getProjectionMatrix();
    }
  Frustum::build(m_frustum, m_view, m_projection, m_fFar, m_fNear, m_fViewportHeight);
  // The view's terrain asset instances are collected afresh each frame.
  if (g_rigworkRenderStateManager)
    if (terrain::TerrainAssetInstanceBuffer* pBuffer =
            g_rigworkRenderStateManager->getTerrainAssetInstanceBuffer())
      pBuffer->clear();
  if (m_pGraphicsTerrain) m_pGraphicsTerrain->collectAssetInstances(m_frustum);
  // Every world's creation groups, the hidden worlds' too (their parts keep their poses).
  if (m_pCreationRendering) m_pCreationRendering->update(float(dDt));
  // The shown world's voxel terrain meshes the chunks its ticks changed in the world scene's
  // collect, within the frame's budget (its render view).
  addVisibleWorldLines();
  if (m_pVisualization) m_pVisualization->update(dDt);
}

void ClientWorld::addVisibleWorldLines() {
  if (m_iVisibleWorldId == kNoWorld || g_rigworkRenderStateManager == nullptr ||
      g_rigworkWorldManager == nullptr)
    return;
  const std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uint16_t(m_iVisibleWorldId));
  if (!pWorld) return;
  RenderStateManager& render = *g_rigworkRenderStateManager;
  ReflectionManager* pReflections = render.getReflectionManager();
  for (const LineRecord& line : pWorld->getLimiterLines())
    render.addLine(line.from, line.to, line.uColour);
  const terrain::SimplePhysicsTerrain* pTerrain = pWorld->getPhysicsTerrain();
  if (pTerrain == nullptr) return;
  // The logic task, which makes and drops cells, starts after the frame update; a locked cell is
  // being built on a worker and is left out.
  for (const auto& [coord, pCell] : pTerrain->getCells()) {
    if (!pCell || pCell->isLocked()) continue;
    for (const LineRecord& line : pCell->m_vecLines)
      render.addLine(line.from, line.to, line.uColour);
    const std::vector<LiquidVolume>* arrLists[3] = {&pCell->getWaterVolumes(), &pCell->getChemicalVolumes(),
                                                    &pCell->getOilVolumes()};
    for (uint32_t uKind = 0; uKind < 3; ++uKind)
      for (const LiquidVolume& volume : *arrLists[uKind])
        render.addFrameItem({uKind, volume.min, volume.max});
    // A probe's extent is its full size along each axis, signed as its node's rotation left it.
    if (pReflections != nullptr)
      for (const ReflectionProbe& probe : pCell->getReflectionProbes())
        pReflections->addProbe(probe.position, glm::abs(probe.extent) * 0.5f, uint32_t(probe.iId));
  }
}

void ClientWorld::updateTerrainCentre(double dDt) {
  if (!m_pGraphicsTerrain) return;
  int32_t iX = 0, iY = 0;
  if (g_rigworkMyPlayer && g_rigworkCharacterManager)
    if (std::shared_ptr<Character> pCharacter =
            g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId())) {
      const Vec3 p = pCharacter->getWorldPosition();
      iX = int32_t(p.x);
      iY = int32_t(p.y);
    }
  m_pGraphicsTerrain->setCentre(iX, iY);
  m_pGraphicsTerrain->update(float(dDt));
}

void ClientWorld::shutdown() {
  if (m_iVisibleWorldId != kNoWorld) releaseGraphicsTerrain(uint16_t(m_iVisibleWorldId));
  m_pGraphicsTerrain.reset();
  m_vecTerrainGenerators.clear();
  m_iVisibleWorldId = kNoWorld;
  setManagersVisibleWorld(-1, nullptr);
  releaseJointCollisionWorld();
  // The worlds outlive it: each finds no instance to leave when it goes.
  destroyCreationRenderingIfAny(m_pCreationRendering);
  m_pCreationRendering = nullptr;
  m_pPhysics.reset();
  m_pVisualization.reset();
  m_bInitialized = false;
}
