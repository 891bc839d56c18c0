/*
 * Streams a world's terrain cells in and out by feature masks. A request compares the wanted
 * features with those a cell has, locks the cell and queues a background task that borrows a
 * generator from the pool. processFinished then applies the finished results to the cell, the
 * physics and the world, and update releases what was removed, unlocks the cells and destroys
 * those left without features. A cell therefore stays locked from its request until an update
 * after its result, and shutdown drives the same path with an empty wanted set.
 */
#include "world/SimplePhysicsTerrain.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <thread>

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "physics/PhysicsBase.h"

#include "platform/concurrency/Scheduler.h"
#include "terrain/ITerrainGenerator.h"
#include "terrain/Visited.h"
#include "world/StaticAssetPhysics.h"
#include "world/StaticAssetSets.h"
#include "world/VoxelTerrainManager.h"
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace terrain {

namespace {

// These are made anew whenever a cell gains them, without asking the visited record, unlike the
// one-time features in requestCellFeatures.
constexpr uint32_t kRegenerated =
    CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes | CellFeature::Kinematics_All; // 0xF07

// Minimum and maximum are equal, so the concurrency level matches the number of generators. At
// least one thread is kept for an empty pool, because removal requests still have to run through a
// task.
concurrency::Scheduler* makeScheduler(size_t uGenerators) {
  concurrency::SchedulerPolicy policy;
  const unsigned uThreads = unsigned(std::max<size_t>(uGenerators, 1));
  policy.uMinConcurrency = uThreads;
  policy.uMaxConcurrency = uThreads;
  // Cells are made in the background: below normal, so a world streaming in never takes the
  // frame's cores.
  policy.ePriority = concurrency::ThreadPriority::BelowNormal;
  policy.eProtocol = concurrency::SchedulingProtocol::ForwardProgress;
  return concurrency::Scheduler::create(policy);
}

} // namespace

// The flag array is sized from the member, since the parameter has already been moved from;
// m_vecGenerators must therefore stay declared before m_pBusy.
TerrainGeneratorPool::TerrainGeneratorPool(std::vector<std::shared_ptr<ITerrainGenerator>> vecGenerators)
    : m_vecGenerators(std::move(vecGenerators)),
      m_pBusy(std::make_unique<std::atomic<uint32_t>[]>(m_vecGenerators.size())) {
  for (size_t i = 0; i < m_vecGenerators.size(); ++i)
    m_pBusy[i] = 0;
}

// Takes the first free generator and writes its index for the later release. It returns null only
// for an empty pool; otherwise it keeps trying until one is free, so each successful claim must be
// matched by a release or later callers can wait forever.
ITerrainGenerator* TerrainGeneratorPool::claim(size_t& uIndex) {
  if (m_vecGenerators.empty()) return nullptr;
  for (;;) {
    // exchange returns the old flag in one atomic step: of two tasks trying the same generator,
    // just one reads 0 and owns it.
    for (size_t i = 0; i < m_vecGenerators.size(); ++i)
      if (m_pBusy[i].exchange(1) == 0) {
        uIndex = i;
        return m_vecGenerators[i].get();
      }
    std::this_thread::yield();
  }
}

// Only the task that holds the claim may call this, after its last use of the generator, because
// another task can take it at once.
void TerrainGeneratorPool::release(size_t uIndex) { m_pBusy[uIndex].store(0); }

// Runs on the scheduler's threads and leaves the terrain's maps and lists alone; those are changed
// in applyResult.
void runTerrainTask(LightTask<TerrainTaskRequest, TerrainTaskResult>& task) {
  const TerrainTaskRequest& request = task.m_input;
  size_t uIndex = 0;
  if (ITerrainGenerator* pGenerator = request.pPool->claim(uIndex)) {
    pGenerator->beginAccess();
    request.pCell->generateFeatures(*pGenerator, request.pAssetPhysics);
    pGenerator->endAccess();
    request.pPool->release(uIndex);
  }
  // Filled in even when no generator was available, so that applyResult still runs for the cell
  // and its lock can be released by update.
  TerrainTaskResult& result = task.m_output;
  result.pCell = request.pCell;
  result.generatedFeatures = request.featuresToGenerate;
  result.removedFeatures = request.featuresToRemove;
  result.skippedFeatures = request.featuresToSkip;
  result.reloadFeatures = request.reloadFeatures;
  result.unwantedReload = request.unwantedReload;
}

// The scheduler is sized from m_generatorPool because vecGenerators is moved from by then, so the
// pool must stay declared before m_taskVector.
SimplePhysicsTerrain::SimplePhysicsTerrain(const TerrainInfo& info, uint16_t uWorldId,
                                           std::vector<std::shared_ptr<ITerrainGenerator>> vecGenerators,
                                           PhysicsBase* pPhysics, std::shared_ptr<Visited> pVisited,
                                           uint32_t uGameMode)
    : m_terrainFeatures(info.cellFeatures()), m_uWorldId(uWorldId), m_uGameMode(uGameMode),
      m_iCellMinX(info.iCellMinX), m_iCellMaxX(info.iCellMaxX), m_iCellMinY(info.iCellMinY),
      m_iCellMaxY(info.iCellMaxY), m_pPhysicsBase(pPhysics), m_pVisited(std::move(pVisited)),
      m_generatorPool(std::move(vecGenerators)),
      m_taskVector(makeScheduler(m_generatorPool.m_vecGenerators.size())) {
  // Without the Assets feature the pointer stays null, and tasks receive null asset physics.
  if (m_terrainFeatures & CellFeature::Assets) {
    m_pStaticAssetPhysics = std::make_shared<StaticAssetPhysics>();
    for (const std::string& sList :
         assetSetListPaths(uGameMode, g_rigworkCustomGameSettings.kindFor(uGameMode), false,
                           installedContentAssetSetLists()))
      m_pStaticAssetPhysics->loadAssetSetList(sList);
  }
}

SimplePhysicsTerrain::~SimplePhysicsTerrain() {
  // Tasks still queued refer to cells: they are cancelled and waited for before the cells go.
  m_taskVector.cancelAndWaitAll();
  if (!m_vecUpdatedCells.empty() || !m_mapCells.empty() || !m_vecNodeCells.empty())
    RW_ASSERT_TEXT("m_vecUpdatedCells.empty() && m_mapCells.empty() && m_vecNodeCells.empty()");
  // Cells left over (a shutdown that was never run) still hold bodies of the physics world.
  for (auto& [key, pCell] : m_mapCells) {
    // Only removals are wanted here, so additions and reloads left from an earlier request are
    // cleared before applyPhysicsChanges runs.
    pCell->m_addedFeatures = CellFeature::None;
    pCell->m_reloadFeatures = CellFeature::None;
    const std::shared_ptr<TerrainSurfacePhysicsProxy> pSurfaceProxy =
        pCell->getSurface() ? pCell->getSurface()->getPhysicsProxy() : nullptr;
    const bool bSurfaceIn = pSurfaceProxy && pSurfaceProxy->m_pDynamicsWorldRigidBody->isInWorld();
    // The first instance stands for all of the cell's assets.
    const bool bAssetsIn = pCell->getAssets() && !pCell->getAssets()->vecInstances.empty() &&
                           pCell->getAssets()->vecInstances.front()->m_pDynamicsObject->isInWorld();
    // Built from what is really in the physics world, not from the cell's feature mask, which may
    // also hold features that were skipped. The physics object must still exist at this point.
    pCell->m_removedFeatures =
        (bSurfaceIn ? CellFeature::Surface : 0u) | (bAssetsIn ? CellFeature::Assets : 0u);
    if (pCell->m_removedFeatures) pCell->applyPhysicsChanges(m_pPhysicsBase);
  }
}

// uWanted is the complete set the cell should end up with, not an addition to it. Returns true
// when a task was queued or nothing needs doing, and false when the cell is locked by earlier
// work, in which case the caller has to ask again.
bool SimplePhysicsTerrain::requestCellFeatures(const CellCoord& key, uint32_t uWanted, uint32_t uReload) {
  auto it = m_mapCells.find(key);
  Cell* pCell = nullptr;
  if (it == m_mapCells.end()) {
    if (uWanted == 0) {
      RW_ASSERT_TEXT("!wantedFeatures.empty()");
      RW_LOG_WARNING("Requesting 0 cell features from non exising cell");
      return true;
    }
    auto pNew = std::make_unique<Cell>(key.x, key.y, m_uWorldId);
    pCell = pNew.get();
    // The map owns the cell through a pointer, so its address stays the same when the map changes;
    // the task and the cell lists rely on that.
    m_mapCells.emplace(key, std::move(pNew));
  } else {
    pCell = it->second.get();
    if (pCell->getFeatures() == uWanted && uReload == 0) return true;
    if (pCell->isLocked()) return false;
  }
  // Held until update clears it. Meanwhile no second request can overwrite the masks below, and
  // the cell enters m_vecUpdatedCells at most once.
  pCell->m_uLockBits |= 0x01;

  const uint32_t uF = pCell->getFeatures();
  // A request that changes nothing returned above; one that reaches here has work for the task.
  if (uF == uWanted && uReload == 0)
    RW_ASSERT_TEXT("pCell->getFeatures() != wantedFeatures || !reloadFeatures.empty()");
  // With Surface and Assets present and Surface and Nodes wanted, Assets is removed, Nodes is
  // added and Surface is left alone.
  const uint32_t uRemove = uF & ~uWanted;
  const uint32_t uAdded = uWanted & ~uF;
  uint32_t uGenerate = 0, uSkip = 0;
  uGenerate |= uAdded & kRegenerated & m_terrainFeatures;
  // Features this terrain does not offer are skipped, yet applyResult still records them as
  // present, so the same request later counts as fulfilled.
  uSkip |= uAdded & kRegenerated & ~m_terrainFeatures;

  // Without a visited record every bit reads as set, so one-time content is skipped. The call
  // passes no bits; marking waits until the content has been applied.
  const uint8_t uVisited = m_pVisited ? m_pVisited->markVisited(key.x, key.y, 0) : 0xFF;
  // Script objects depend on the visited bit alone; unlike the features below, m_terrainFeatures
  // is not consulted.
  if (uAdded & CellFeature::ScriptObjects)
    (uVisited & VisitedBit::ScriptObjects ? uSkip : uGenerate) |= CellFeature::ScriptObjects;
  // Generates a newly added feature only if the cell has not had it before and the terrain offers
  // it; otherwise it is skipped.
  auto oneTime = [&](uint32_t uFeature, uint8_t uBit) {
    if (!(uAdded & uFeature)) return;
    const bool bGenerate = !(uVisited & uBit) && (m_terrainFeatures & uFeature);
    (bGenerate ? uGenerate : uSkip) |= uFeature;
  };
  oneTime(CellFeature::Creations, VisitedBit::Creations);
  // The four harvestable classes occupy consecutive bits in both masks, so one shift selects the
  // matching pair.
  for (uint32_t uClass = 0; uClass < 4; ++uClass)
    oneTime(CellFeature::Harvestables0 << uClass, uint8_t(VisitedBit::Harvestables0 << uClass));
  oneTime(CellFeature::VoxelTerrain, VisitedBit::VoxelTerrain);

  pCell->m_addedFeatures = uGenerate;
  pCell->m_removedFeatures = uRemove;
  pCell->m_skippedFeatures = uSkip;
  // A reload only makes sense for features that stay wanted; the remaining bits are kept apart and
  // reported as unwanted.
  pCell->m_reloadFeatures = uReload & uWanted;
  pCell->m_skippedReloadFeatures = uReload & ~uWanted;

  TerrainTaskRequest request;
  request.pCell = pCell;
  request.featuresToGenerate = uGenerate;
  request.featuresToRemove = uRemove;
  request.featuresToSkip = uSkip;
  request.reloadFeatures = pCell->m_reloadFeatures;
  request.unwantedReload = pCell->m_skippedReloadFeatures;
  request.pPool = &m_generatorPool;
  request.pAssetPhysics = m_pStaticAssetPhysics.get();
  // The callback holds a plain this, which is one more reason the destructor cancels and waits for
  // the tasks first.
  m_taskVector.add(std::move(request), [this](TerrainTaskResult& result) { applyResult(result); });
  return true;
}

void SimplePhysicsTerrain::processFinished() {
  m_taskVector.processFinished();
  // Saved after the results are applied, so the marks applyResult has just made are included.
  if (m_pVisited) m_pVisited->save();
}

// Brings one finished task into the game: feature mask first, then physics, world content, and
// finally the node and surface lists. The physics and list steps also run during shutdown, since
// removals must still take effect.
void SimplePhysicsTerrain::applyResult(TerrainTaskResult& result) {
  Cell* pCell = result.pCell;
  const CellCoord key{pCell->getX(), pCell->getY()};
  auto it = m_mapCells.find(key);
  if (it == m_mapCells.end() || it->second.get() != pCell) {
    RW_ASSERT_TEXT("!\"Cell not found!\"");
    return;
  }
  // Skipped features count as present. Surface and Assets, less Assets, plus generated Nodes and
  // skipped Creations, gives Surface, Nodes and Creations.
  pCell->m_features =
      (pCell->getFeatures() & ~pCell->m_removedFeatures) | pCell->m_addedFeatures | pCell->m_skippedFeatures;
  pCell->applyPhysicsChanges(m_pPhysicsBase);
  // The visited marks are inside this branch too: content that never reached the world because of
  // a shutdown is not recorded as delivered.
  if (!m_bShutdown) {
    if (g_rigworkVoxelTerrainManager)
      if (VoxelTerrainWorldEntry* pVoxels = g_rigworkVoxelTerrainManager->findWorld(m_uWorldId))
        pCell->handOverVoxelTerrain(pVoxels->pWorld.get());
    if (m_applyFeatures && m_applyFeatures(*pCell, result.generatedFeatures, result.removedFeatures,
                                           result.skippedFeatures, result.reloadFeatures, 0)) {
      if (pCell->m_uLockBits != 0x01) RW_ASSERT_TEXT("m_uLockBits == 0x01");
      // update clears only 0x01, so this second bit outlasts it and keeps the cell locked when
      // m_applyFeatures returned true.
      pCell->m_uLockBits |= 0x02;
    }
    // The cell's harvestables, zones and creations join the game.
    if (std::shared_ptr<World> pWorld =
            g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(m_uWorldId) : nullptr)
      pCell->applyCreations(*pWorld);
    if (m_pVisited) {
      const uint32_t uG = result.generatedFeatures;
      // Bits 3 to 7 sit at the same positions in both masks and are copied directly, so 0x109
      // yields 0x08; the two features below need their own translation. Skipped features are not
      // marked.
      uint8_t uBits = uint8_t(uG & 0xF8u);
      if (uG & CellFeature::ScriptObjects) uBits |= VisitedBit::ScriptObjects;
      if (uG & CellFeature::VoxelTerrain) uBits |= VisitedBit::VoxelTerrain;
      m_pVisited->markVisited(key.x, key.y, uBits);
    }
  }
  if (result.generatedFeatures & result.removedFeatures)
    RW_ASSERT_TEXT("( result.generatedFeatures & result.removedFeatures ).empty()");
  if (result.generatedFeatures & CellFeature::Nodes) {
    m_vecNodeCells.push_back(pCell);
  } else if (result.removedFeatures & CellFeature::Nodes) {
    auto itNode = std::find(m_vecNodeCells.begin(), m_vecNodeCells.end(), pCell);
    // A cell whose Nodes feature was skipped is never added to this list, so not finding it is
    // normal. Removal fills the hole with the last entry and does not keep the order.
    if (itNode != m_vecNodeCells.end()) {
      *itNode = m_vecNodeCells.back();
      m_vecNodeCells.pop_back();
    }
  }
  const bool bSurvival = m_uGameMode == uint32_t(EGameMode::Survival);
  if (result.generatedFeatures & CellFeature::Surface) {
    m_mapSurfaceCells[key] = pCell;
    if (bSurvival && m_pPhysicsBase && pCell->getSurface())
      m_pPhysicsBase->addCellTunnelCatcher(physics::TerrainCellKey{key.x, key.y},
                                           pCell->getSurface()->getLowestHeight());
  } else if (result.removedFeatures & CellFeature::Surface) {
    m_mapSurfaceCells.erase(key);
    if (bSurvival && m_pPhysicsBase)
      m_pPhysicsBase->removeCellTunnelCatcher(physics::TerrainCellKey{key.x, key.y});
  }
  // Hands the cell to update, which releases the removed features and the lock.
  m_vecUpdatedCells.push_back(pCell);
}

// Cells left without features are destroyed on each call, even with no ticks; the others are
// released and unlocked only when ticks ran or during shutdown.
void SimplePhysicsTerrain::update(uint32_t uTickCount) {
  auto itKeep = std::stable_partition(m_vecUpdatedCells.begin(), m_vecUpdatedCells.end(),
                                      [](const Cell* pCell) { return pCell->getFeatures() != 0; });
  for (auto it = itKeep; it != m_vecUpdatedCells.end(); ++it) {
    Cell* pCell = *it;
    // Removed features are released while the cell still exists; the erase below destroys it, and
    // its pointer in the list dangles until the tail is cut off after the loop.
    pCell->releaseRemovedFeatures(m_bShutdown);
    if (!(pCell->m_uLockBits & 0x01)) RW_ASSERT_TEXT("m_uLockBits & 0x01");
    pCell->m_uLockBits &= uint8_t(~0x01);
    if (pCell->isLocked()) RW_ASSERT_TEXT("!pCell->isLocked()");
    const size_t uErased = m_mapCells.erase(CellCoord{pCell->getX(), pCell->getY()});
    if (uErased == 0) RW_ASSERT_TEXT("itrMap != m_mapCells.end()");
  }
  m_vecUpdatedCells.erase(itKeep, m_vecUpdatedCells.end());
  if (uTickCount == 0 && !m_bShutdown) {
    // Results are applied by ticks, which also release them; a frame without one holds none but
    // static terrain's, whose cells stay as generated.
    if (!m_vecUpdatedCells.empty() && !m_isStatic)
      RW_ASSERT_TEXT("m_vecUpdatedCells.empty() || uTickCount || m_isStatic || m_bShutdown");
    return;
  }
  for (Cell* pCell : m_vecUpdatedCells) {
    pCell->releaseRemovedFeatures(m_bShutdown);
    if (!(pCell->m_uLockBits & 0x01)) RW_ASSERT_TEXT("m_uLockBits & 0x01");
    pCell->m_uLockBits &= uint8_t(~0x01);
  }
  m_vecUpdatedCells.clear();
}

// The steps depend on their order: removals are queued, waited for, applied by processFinished,
// and only then can update destroy the emptied cells.
void SimplePhysicsTerrain::shutdown() {
  // The world's clean-up stops the cell work first (m_bShutdown), so that no result applied from
  // here on reaches the world's content; only a challenge's quick restart comes here without it.
  const bool bChallenge = m_uGameMode == EGameMode::Challenge || m_uGameMode == EGameMode::ChallengeBuilder;
  if (!m_bShutdown && !bChallenge) RW_ASSERT_TEXT("m_bShutdown || SharedCore::isChallengeMode()");
  m_isStatic = false;
  if (!m_vecUpdatedCells.empty()) RW_ASSERT_TEXT("m_vecUpdatedCells.empty()");
  // A locked cell refuses its removal and stays.
  for (auto& [key, pCell] : m_mapCells)
    requestCellFeatures(key, 0, 0);
  m_taskVector.waitAll();
  processFinished();
  if (!m_vecNodeCells.empty() || !m_mapSurfaceCells.empty())
    RW_ASSERT_TEXT("m_vecNodeCells.empty() && m_mapSurfaceCells.empty()");
  // Zero ticks are enough, because cells without features are destroyed before the tick count is
  // looked at.
  update(0);
  if (!m_mapCells.empty()) RW_ASSERT_TEXT("m_mapCells.empty()");
}

// One matching bit is enough: asking for Surface and Nodes also returns a cell that has just
// Surface, and asking for 0 finds nothing. Skipped features match as well, so the data behind the
// bit may be absent. The map keeps ownership, and the pointer is valid until update destroys the
// cell.
Cell* SimplePhysicsTerrain::getCell(const CellCoord& key, uint32_t uFeatures) const {
  auto it = m_mapCells.find(key);
  if (it == m_mapCells.end() || !(it->second->getFeatures() & uFeatures)) return nullptr;
  return it->second.get();
}

} // namespace terrain
