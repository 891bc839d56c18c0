// A world's side of finished cells and of the save database's loads: which features a cell has,
// which loads it waits for, and the callbacks and requests that its loading finishes.
#include "world/World.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "world/Cell.h"
#include "world/CellParts.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/VoxelTerrainManager.h"

#include <algorithm>

// Runs when a cell's terrain feature is added and again when its stored chunks arrive. Static and
// indoor worlds load all their cells in one go, whichever cell was passed.
void World::takeVoxelTerrain(int32_t iCellX, int32_t iCellY) {
  VoxelTerrainWorldEntry* pEntry =
      g_rigworkVoxelTerrainManager ? g_rigworkVoxelTerrainManager->findWorld(m_uWorldId) : nullptr;
  if (!pEntry) return;
  if (m_terrainInfo.m_bStatic || isIndoor())
    pEntry->pWorld->loadAllCells();
  else
    pEntry->pWorld->loadCell(terrain::IntPos{iCellX, iCellY});
}

// The cell nearest to (0,0) inside the bounds: limits of 3 to 7 give 3, limits of -2 to 2 give 0.
// It stands for the whole of a static or indoor world. Each minimum must not exceed its maximum,
// as std::clamp requires.
std::pair<int32_t, int32_t> World::centreCell() const {
  return {std::clamp(0, m_terrainInfo.iCellMinX, m_terrainInfo.iCellMaxX),
          std::clamp(0, m_terrainInfo.iCellMinY, m_terrainInfo.iCellMaxY)};
}

// Does nothing while the world has no script instance or its class lacks the callback, so callers
// need not check first.
void World::callCell(const char* szCallback, int32_t iCellX, int32_t iCellY) {
  if (m_iScriptRef <= 0 || !g_rigworkLuaManager || !classHasCallback(m_worldScriptSettings, szCallback))
    return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::World, szCallback)) {
    const LuaCellArgs args{iCellX, iCellY};
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
  }
}

namespace {

// The creation manager keeps the creations of a world's loaded cells (or of the whole world) and
// unloads those outside them; one entry per cell.
void addLoadedCreationCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY, bool bWholeWorld) {
  if (!g_rigworkCreationManager) return;
  std::vector<LoadedCell>& vecCells = g_rigworkCreationManager->m_vecLoadedCells;
  // A whole-world entry matches on world id alone; a cell entry also needs its coordinates. Asking
  // again for the same cell adds nothing.
  for (const LoadedCell& cell : vecCells)
    if (cell.uWorldId == uWorldId && cell.bFullWorld == bWholeWorld &&
        (bWholeWorld || (cell.iX == iCellX && cell.iY == iCellY)))
      return;
  vecCells.push_back(LoadedCell{uWorldId, iCellX, iCellY, bWholeWorld});
}

// The entry goes (the last entry takes its place); a whole world's first entry of that world.
void removeLoadedCreationCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY, bool bWholeWorld) {
  if (!g_rigworkCreationManager) return;
  std::vector<LoadedCell>& vecCells = g_rigworkCreationManager->m_vecLoadedCells;
  for (size_t i = 0; i < vecCells.size(); ++i) {
    const LoadedCell& cell = vecCells[i];
    if (cell.uWorldId != uWorldId || (!bWholeWorld && (cell.iX != iCellX || cell.iY != iCellY))) continue;
    vecCells[i] = vecCells.back();
    vecCells.pop_back();
    return;
  }
}

} // namespace

// Finishes the waiting load requests for this cell and passes each callback its request id. An
// indoor world has a single cell, so there the coordinates are not compared.
void World::completeLoadRequestsAt(int32_t iCellX, int32_t iCellY) {
  // By index: a callback may ask for further cells.
  for (size_t i = 0; i < m_vecLoadRequests.size(); ++i) {
    CellLoadRequest& request = m_vecLoadRequests[i];
    if (request.bReload || request.iState != CellLoadRequest::Requested) continue;
    if (!isIndoor() && (request.iX != iCellX || request.iY != iCellY)) continue;
    request.iState = CellLoadRequest::Loaded;
    // The callback and id are copied, and the state set first, because the callback may add
    // requests: growth of the vector would leave the reference dangling, and a nested call must
    // not finish this request twice.
    const std::function<void(int32_t)> callback = request.callback;
    const int32_t iId = request.iId;
    if (callback) callback(iId);
  }
}

// Reload counterpart of completeLoadRequestsAt(). The callbacks receive the outcome instead of the
// request id: 1 when something was reloaded, 0 when the reload was skipped.
void World::completeReloadRequestsAt(int32_t iCellX, int32_t iCellY, int32_t iValue) {
  for (size_t i = 0; i < m_vecLoadRequests.size(); ++i) {
    CellLoadRequest& request = m_vecLoadRequests[i];
    if (!request.bReload || request.iState != CellLoadRequest::Requested) continue;
    if (!isIndoor() && (request.iX != iCellX || request.iY != iCellY)) continue;
    request.iState = CellLoadRequest::Finished;
    const std::function<void(int32_t)> callback = request.callback;
    if (callback) callback(iValue);
  }
}

// Used when a database answer completes a cell. Scripts hear of it first, then the waiting
// requests, then the listener.
void World::onCellLoaded(int32_t iCellX, int32_t iCellY) {
  if (SharedCore::isServer()) callCell("server_onCellLoaded", iCellX, iCellY);
  completeLoadRequestsAt(iCellX, iCellY);
  if (m_cellLoadedListener) m_cellLoadedListener(m_uWorldId, iCellX, iCellY);
}

void World::openDatabaseRequest(int32_t iCellX, int32_t iCellY, uint32_t uFeature, int32_t iRequestId) {
  recordDatabaseRequest(iRequestId, iCellX, iCellY, uFeature);
}

// Applies one change to a cell: added features are present at once, skipped ones have to come from
// the save database, removed ones are released. Callbacks run last, by comparing the state before
// and after. Returns true while the cell still waits for database answers.
bool World::applyCellFeatures(int32_t iCellX, int32_t iCellY, uint32_t uAdded, uint32_t uRemoved,
                              uint32_t uSkipped, uint32_t uReloaded, uint32_t uReloadSkipped) {
  if (isIndoor() && (iCellX != 0 || iCellY != 0)) {
    RW_LOG_WARNING("Indoor worlds should have cell (0,0) only!");
    return false;
  }
  if (!m_terrainInfo.containsCell(iCellX, iCellY) || !validCell(iCellX, iCellY)) {
    RW_ASSERT_TEXT("!\"Cell out of bounds\"");
    return false;
  }
  CellState& state = m_vecCellStates[cellIndex(iCellX, iCellY)];
  const uint32_t uP = state.uPresentFeatures;
  const bool bWasLoaded = isCellLoaded(uP);
  // A world that does not use the Nodes feature counts as having it both before and after, so
  // neither client callback at the end fires for it.
  const bool bHadNodes = !(m_worldFeatureFlags & CellFeature::Nodes) || (uP & CellFeature::Nodes);
  state.uPresentFeatures |= uAdded;
  // Features the cell will have either way, whether made now or still to be loaded.
  const uint32_t uH = uAdded | uSkipped;
  const auto [iCentreX, iCentreY] = centreCell();
  const bool bWhole = m_terrainInfo.m_bStatic || isIndoor();
  const WorldDatabaseRequests& db = m_databaseRequests;
  // An operation the host has not installed (a game without a save) has nothing to load: the
  // feature is present as soon as it was asked for.
  auto open = [&](uint32_t uFeature, const std::function<int32_t()>& request, bool bInstalled) {
    if (!bInstalled) {
      state.uPresentFeatures |= uFeature;
      return;
    }
    // request() runs first because it yields the id to record. An answer delivered from inside it
    // would find no entry in onDatabaseCellLoaded() and be dropped with an assertion.
    openDatabaseRequest(iCellX, iCellY, uFeature, request());
  };
  const bool bServer = SharedCore::isServer();
  const CellScriptObjectServices& scriptObjects = getCellScriptObjectServices();
  // A static or indoor world is handled as one unit through its centre cell. Its other cells
  // change only their feature bits here and open no requests.
  if (bWhole) {
    const bool bCentre = iCellX == iCentreX && iCellY == iCentreY;
    if (bCentre && (uH & CellFeature::ScriptObjects) && scriptObjects.fnWorldPresent)
      scriptObjects.fnWorldPresent(m_uWorldId);
    if (bCentre && (uH & CellFeature::Creations) && bServer) addLoadedCreationCell(m_uWorldId, 0, 0, true);
    // One request covers the whole world, so its answer sets all the skipped bits of the centre
    // cell together. It is also sent when features were only added; the recorded feature mask is
    // then 0.
    if (iCellX == iCentreX && iCellY == iCentreY && uH != 0)
      open(
          uSkipped, [&] { return db.requestWorld(m_uWorldId); }, bool(db.requestWorld));
    if (iCellX == iCentreX && iCellY == iCentreY && (uAdded & CellFeature::VoxelTerrain))
      takeVoxelTerrain(iCellX, iCellY);
  } else {
    if ((uH & CellFeature::ScriptObjects) && bServer && scriptObjects.fnCellPresent)
      scriptObjects.fnCellPresent(m_uWorldId, iCellX, iCellY);
    if ((uH & CellFeature::Creations) && bServer) addLoadedCreationCell(m_uWorldId, iCellX, iCellY, false);
    if (uAdded & CellFeature::VoxelTerrain) takeVoxelTerrain(iCellX, iCellY);
    if (uSkipped & CellFeature::ScriptObjects)
      open(
          CellFeature::ScriptObjects, [&] { return db.requestCellScriptObjects(m_uWorldId, iCellX, iCellY); },
          bool(db.requestCellScriptObjects));
    // Unlike the other kinds, creations are requested for added cells as well as skipped ones.
    if (uH & CellFeature::Creations)
      open(
          CellFeature::Creations, [&] { return db.requestCellCreations(m_uWorldId, iCellX, iCellY); },
          bool(db.requestCellCreations));
    // Each size class has its own bit and its own request: class 2 is Harvestables0 shifted left
    // by 2. A cell that skipped all four waits for four ids.
    for (uint8_t uClass = 0; uClass < 4; ++uClass)
      if (uSkipped & (CellFeature::Harvestables0 << uClass))
        open(
            CellFeature::Harvestables0 << uClass,
            [&] { return db.requestCellHarvestables(m_uWorldId, iCellX, iCellY, uClass); },
            bool(db.requestCellHarvestables));
    if (uSkipped & CellFeature::VoxelTerrain)
      open(
          CellFeature::VoxelTerrain, [&] { return db.requestCellVoxelTerrain(m_uWorldId, iCellX, iCellY); },
          bool(db.requestCellVoxelTerrain));
  }
  // Removal follows addition, so a feature named in both masks ends up absent.
  state.uRequestedFeatures &= ~uRemoved;
  state.uPresentFeatures &= ~uRemoved;
  // What leaves with the cell: its units and path nodes, and the creations that stood on it.
  if (!bWhole || (iCellX == iCentreX && iCellY == iCentreY)) {
    if (uRemoved & CellFeature::ScriptObjects) {
      if (bWhole && scriptObjects.fnReleaseWorld) scriptObjects.fnReleaseWorld(m_uWorldId);
      if (!bWhole && scriptObjects.fnReleaseCell) scriptObjects.fnReleaseCell(m_uWorldId, iCellX, iCellY);
    }
    if ((uRemoved & CellFeature::Creations) && bServer)
      removeLoadedCreationCell(m_uWorldId, iCellX, iCellY, bWhole);
  }
  if ((uRemoved & CellFeature::VoxelTerrain) && g_rigworkVoxelTerrainManager) {
    if (!bWhole)
      g_rigworkVoxelTerrainManager->removeCellChunks(m_uWorldId, iCellX, iCellY);
    else if (iCellX == iCentreX && iCellY == iCentreY)
      g_rigworkVoxelTerrainManager->removeWorldChunks(m_uWorldId);
  }
  // The harvestables of a whole world leave together; removing just some of the size classes trips
  // this assertion.
  if (bWhole && iCellX == iCentreX && iCellY == iCentreY && (uRemoved & CellFeature::Harvestables_All) &&
      (uRemoved & CellFeature::Harvestables_All) != CellFeature::Harvestables_All)
    RW_ASSERT_TEXT("( removedFeatures & CellFeature::Harvestables_All ) == CellFeature::Harvestables_All");

  const uint32_t uNow = state.uPresentFeatures;
  const bool bLoaded = isCellLoaded(uNow);
  // A cell that still waits for needed features stays unloaded here, and onDatabaseCellLoaded()
  // reports it later.
  if (!bLoaded) {
    if (bWasLoaded && SharedCore::isServer()) callCell("server_onCellUnloaded", iCellX, iCellY);
  } else if (!bWasLoaded) {
    // Became loaded within this call, so scripts get server_onCellCreated; a cell completed by a
    // database answer gets server_onCellLoaded instead.
    if (SharedCore::isServer()) callCell("server_onCellCreated", iCellX, iCellY);
    completeLoadRequestsAt(iCellX, iCellY);
    if (m_cellLoadedListener) m_cellLoadedListener(m_uWorldId, iCellX, iCellY);
  }
  const bool bHasNodes = !(m_worldFeatureFlags & CellFeature::Nodes) || (uNow & CellFeature::Nodes);
  if (bHasNodes && !bHadNodes) callCell("client_onCellLoaded", iCellX, iCellY);
  if (!bHasNodes && bHadNodes) callCell("client_onCellUnloaded", iCellX, iCellY);
  // If both masks are set, the reload counts as done and the requests finish with 1.
  if (uReloaded)
    completeReloadRequestsAt(iCellX, iCellY, 1);
  else if (uReloadSkipped)
    completeReloadRequestsAt(iCellX, iCellY, 0);
  // The state is looked up afresh because callbacks have run since the reference was taken.
  return !m_vecCellStates[cellIndex(iCellX, iCellY)].vecPendingDatabaseRequests.empty();
}

// Keeps two records in step: the id leads to its cell and feature, and the cell lists the ids it
// waits for. onDatabaseCellLoaded() clears both.
void World::recordDatabaseRequest(int32_t iRequestId, int32_t iCellX, int32_t iCellY, uint32_t uFeature) {
  if (!validCell(iCellX, iCellY)) return;
  m_mapDatabaseRequests[iRequestId] = DatabaseRequest{iCellX, iCellY, uFeature};
  m_vecCellStates[cellIndex(iCellX, iCellY)].vecPendingDatabaseRequests.push_back(iRequestId);
}

void World::onDatabaseCellLoaded(uint32_t uRequestId) {
  auto itrRequest = m_mapDatabaseRequests.find(int32_t(uRequestId));
  if (itrRequest == m_mapDatabaseRequests.end()) {
    RW_ASSERT_TEXT("itrRequest != m_mapDatabaseRequests.end()");
    return;
  }
  const DatabaseRequest request = itrRequest->second;
  CellState& cell = m_vecCellStates[cellIndex(request.iCellX, request.iCellY)];
  // The callbacks run only on the change from unloaded to loaded. If a cell lacks two needed
  // features, the first answer just sets its bit and the second calls onCellLoaded().
  if (!isCellLoaded(cell.uPresentFeatures)) {
    cell.uPresentFeatures |= request.uFeature;
    if (isCellLoaded(cell.uPresentFeatures)) {
      // The centre cell's answer speaks for the whole static world, so each cell within the bounds
      // is reported: limits of -1 to 1 on both axes give nine calls.
      if (m_terrainInfo.m_bStatic) {
        const auto [iCentreX, iCentreY] = centreCell();
        if (request.iCellX != iCentreX || request.iCellY != iCentreY)
          RW_ASSERT_TEXT("request.cellPos == centerCellPos");
        for (int32_t y = m_terrainInfo.iCellMinY; y <= m_terrainInfo.iCellMaxY; ++y)
          for (int32_t x = m_terrainInfo.iCellMinX; x <= m_terrainInfo.iCellMaxX; ++x)
            onCellLoaded(x, y);
      } else {
        onCellLoaded(request.iCellX, request.iCellY);
      }
    }
  } else {
    cell.uPresentFeatures |= request.uFeature;
  }
  // Stored chunks arrived: the voxel terrain takes them like generated ones.
  if (request.uFeature & CellFeature::VoxelTerrain) takeVoxelTerrain(request.iCellX, request.iCellY);
  auto& vecPending = cell.vecPendingDatabaseRequests;
  vecPending.erase(std::remove(vecPending.begin(), vecPending.end(), int32_t(uRequestId)), vecPending.end());
  // The last answer releases lock bit 0x02 of the cell, which must have stayed set while requests
  // were open. Other lock bits are kept.
  if (vecPending.empty()) {
    if (Cell* pCell = getCell(request.iCellX, request.iCellY, 0xFFFFFFFFu)) {
      if (!(pCell->m_uLockBits & 0x02)) RW_ASSERT_TEXT("m_uLockBits & 0x02");
      pCell->m_uLockBits &= uint8_t(~0x02);
    }
  }
  // Erased last, so the id stays known while the callbacks above run.
  m_mapDatabaseRequests.erase(itrRequest);
}

// Returns a reference to the live list, which shrinks as answers arrive; copy it before handling
// answers in a loop. A cell out of bounds gets a shared empty list.
const std::vector<int32_t>& World::getPendingDatabaseRequests(int32_t iCellX, int32_t iCellY) const {
  static const std::vector<int32_t> kNone;
  return validCell(iCellX, iCellY) ? m_vecCellStates[cellIndex(iCellX, iCellY)].vecPendingDatabaseRequests
                                   : kNone;
}
