/*
 * Streams static terrain assets and decals in 64 m cells around a camera, where the four levels of
 * a cell load and unload independently. update drops levels out of reach, loads missing ones along
 * a spiral and rebuilds the decal batches, all without touching the rendering. New and removed
 * instances wait in two containers until applyPending passes them on and swaps the batches into
 * use. A bit table answers whether a level is loaded and a map of entries remembers its instance
 * ids and decals, so the two have to change together.
 */
#include "world/Terrain3Assets.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "renderer/DecalManager.h"
#include "renderer/RenderStateManager.h"
#include "terrain/ITerrainGenerator.h"

#include <cmath>

namespace terrain {

namespace {

// Squared reach of each level per draw distance row, and the side of the load spiral.
constexpr float kLevelReach[4][4] = {{10000.0f, 28900.0f, 122500.0f, 250000.0f},
                                     {67600.0f, 102400.0f, 422500.0f, 1000000.0f},
                                     {48400.0f, 202500.0f, 902500.0f, 2250000.0f},
                                     {78400.0f, 348100.0f, 1562500.0f, 4000000.0f}};
// Odd sides keep the camera cell in the middle: 31 gives 15 cells on either side, 961 positions in
// all.
constexpr int32_t kSpiralSide[4] = {15, 31, 47, 63};

// A missing setting or a value outside 1 to 4 becomes 2, so the result minus one is a valid row of
// both tables.
uint32_t readDrawDistance() {
  int32_t iDistance = 2;
  if (!g_rigworkGameSettings || !g_rigworkGameSettings->getInt("DrawDistance", iDistance)) return 2;
  return iDistance >= 1 && iDistance <= 4 ? uint32_t(iDistance) : 2;
}

// A row of 256 cells takes 32 words of eight cells each. Cell (-120, -127) gives 1 * 32 + 8 / 8 =
// word 33, and as the first cell of that word it has its four levels in bits 0 to 3.
size_t wordIndex(int32_t iX, int32_t iY) { return size_t(iY + 128) * 32 + size_t(iX + 128) / 8; }
uint32_t bitOf(int32_t iX, uint32_t uLevel) { return 1u << (uint32_t((iX + 128) & 7) * 4 + uLevel); }

} // namespace

size_t AssetCellKeyHash::operator()(const AssetCellKey& key) const {
  // The unsigned casts let negative coordinates wrap in a defined way. reserved is not hashed
  // although equality compares it, so keys meant to match need the same value there; update passes
  // 0.
  return (size_t(uint32_t(key.x)) * 73856093u) ^ (size_t(uint32_t(key.y)) * 19349663u) ^
         (size_t(uint32_t(key.level)) * 83492791u);
}

Terrain3Assets::Terrain3Assets() : m_pLoadedBits(std::make_unique<std::array<uint32_t, 256 * 32>>()) {
  m_pLoadedBits->fill(0);
  // Tiles name their decals by uuid; the decal catalogue turns them into decal ids.
  m_fnDecalIndex = [](const Uuid& decalId) {
    DecalManager* pDecals =
        g_rigworkRenderStateManager ? g_rigworkRenderStateManager->getDecalManager() : nullptr;
    return pDecals && pDecals->m_uDecalsSize != 0 ? pDecals->findDecal(decalId) : 0u;
  };
}

Terrain3Assets::~Terrain3Assets() {
  // getRendering shares the rendering, so it can outlive this object and has to lose its instances
  // one by one.
  if (!m_pRendering) return;
  for (const auto& [key, entry] : m_mapEntries)
    for (uint32_t uId : entry.vecInstanceIds)
      m_pRendering->removeInstance(uId);
  for (uint32_t uId : m_vecRemovedInstances)
    m_pRendering->removeInstance(uId);
}

void Terrain3Assets::init(const std::vector<std::string>& vecAssetSetLists) {
  // Until this has run m_pRendering is null; update still works, and applyPending then empties the
  // instance lists without creating anything.
  m_pRendering = std::make_shared<StaticAssetRendering>(true);
  for (const std::string& sPath : vecAssetSetLists)
    m_pRendering->loadAssetSetList(sPath);
}

bool Terrain3Assets::isLoaded(int32_t iCellX, int32_t iCellY, uint32_t uLevel) const {
  if (!(iCellX >= MinX && iCellX <= MaxX)) RW_ASSERT_TEXT("iCellX >= MinX && iCellX <= MaxX");
  if (!(iCellY >= MinY && iCellY <= MaxY)) RW_ASSERT_TEXT("iCellY >= MinY && iCellY <= MaxY");
  if (!(uLevel <= 3)) RW_ASSERT_TEXT("uLevel >= 0 && uLevel <= 3");
  // Out of range reads as not loaded rather than reading past the table.
  if (iCellX < MinX || iCellX > MaxX || iCellY < MinY || iCellY > MaxY || uLevel > 3) return false;
  return ((*m_pLoadedBits)[wordIndex(iCellX, iCellY)] & bitOf(iCellX, uLevel)) != 0;
}

// Changes the table alone; building or dropping the entry is up to the caller, as update does.
void Terrain3Assets::setLoaded(int32_t iCellX, int32_t iCellY, uint32_t uLevel, bool bLoaded) {
  if (!(iCellX >= MinX && iCellX <= MaxX)) RW_ASSERT_TEXT("iCellX >= MinX && iCellX <= MaxX");
  if (!(iCellY >= MinY && iCellY <= MaxY)) RW_ASSERT_TEXT("iCellY >= MinY && iCellY <= MaxY");
  if (!(uLevel <= 3)) RW_ASSERT_TEXT("uLevel >= 0 && uLevel <= 3");
  if (iCellX < MinX || iCellX > MaxX || iCellY < MinY || iCellY > MaxY || uLevel > 3) return;
  uint32_t& uWord = (*m_pLoadedBits)[wordIndex(iCellX, iCellY)];
  if (bLoaded)
    uWord |= bitOf(iCellX, uLevel);
  else
    uWord &= ~bitOf(iCellX, uLevel);
}

bool Terrain3Assets::levelStays(int32_t iX, int32_t iY, uint32_t uLevel, uint32_t uRow, float fX,
                                float fY) const {
  switch (m_uMode) {
  case ByDistance: {
    // The cell's centre is measured and must be strictly inside the reach. With the camera at (0,
    // 0) and row 1, cell (4, 0) has its centre at (288, 32): 83968 is above 67600 but below
    // 102400, so level 0 is out while levels 1 to 3 stay.
    const float fDx = float(iX * 64 + 32) - fX;
    const float fDy = float(iY * 64 + 32) - fY;
    return fDx * fDx + fDy * fDy < kLevelReach[uRow][uLevel];
  }
  case AllLevels:
    return true;
  case FarLevelOnly:
    return uLevel == 3;
  default:
    return false;
  }
}

uint32_t Terrain3Assets::loadCellLevel(ITerrainGenerator& generator, const AssetCellKey& key) {
  // Building an existing entry again would give its placements a second set of instances.
  if (m_mapEntries.count(key)) return 0;
  AssetCellEntry& entry = m_mapEntries[key];
  const Vec3 origin(float(key.x) * 64.0f, float(key.y) * 64.0f, 0.0f);
  if (key.level == 0) generator.prepareCell(key.x, key.y, PrepareCellFlag::Assets | PrepareCellFlag::Decals);
  for (const TerrainAsset& placement : generator.getAssetsForCell(key.x, key.y, uint32_t(key.level))) {
    // Ids count up and are not reused after an unload, so a queued removal and a new instance do
    // not share one.
    const uint32_t uId = m_uNextInstanceId++;
    AssetInstanceRecord& record = m_mapNewInstances[uId];
    record.uId = uId;
    record.uuid = placement.uuid;
    // Placements are relative to the cell's corner: cell (2, -1) adds (128, -64, 0).
    record.position = placement.pos + origin;
    record.rotation = placement.rot;
    record.scale = placement.scale;
    record.slopeNormal = placement.slopeNormal;
    record.colors = placement.colors;
    entry.vecInstanceIds.push_back(uId);
  }
  if (key.level == 0) {
    const std::vector<TerrainDecal>& vecDecals = generator.getDecalsForCell(key.x, key.y);
    if (!vecDecals.empty()) {
      entry.vecDecals.resize(vecDecals.size());
      m_uDecalCount += uint32_t(vecDecals.size());
      for (size_t i = 0; i < vecDecals.size(); ++i) {
        const TerrainDecal& decal = vecDecals[i];
        TerrainDecalRecord& record = entry.vecDecals[i];
        record.position = decal.pos + origin;
        record.rotation = decal.rot;
        record.scale = decal.scale;
        // Looked up once, at load; a decal that got 0 because no catalogue was there keeps it
        // until the cell level is loaded again.
        record.uDecalIndex = m_fnDecalIndex ? m_fnDecalIndex(decal.decalId) : 0;
        record.uColor = decal.color;
        record.iLayer = decal.layer;
        // Bits 0, 1 and 2 of iCorner choose the sign on x, y and z, so corner 5 is (0.5, -0.5,
        // 0.5). Rotation can make any corner the outermost, hence all eight are merged.
        for (int iCorner = 0; iCorner < 8; ++iCorner) {
          const Vec3 corner((iCorner & 1) ? 0.5f : -0.5f, (iCorner & 2) ? 0.5f : -0.5f,
                            (iCorner & 4) ? 0.5f : -0.5f);
          const Vec3 point = record.position + record.rotation * (corner * record.scale);
          entry.decalBounds.merge(Aabb::fromMinMax(point, point));
        }
      }
      m_vecDecalCells.push_back(key);
    }
  }
  return uint32_t(entry.vecInstanceIds.size() + entry.vecDecals.size());
}

void Terrain3Assets::unloadCellLevel(const AssetCellKey& key) {
  auto it = m_mapEntries.find(key);
  if (it == m_mapEntries.end()) return;
  AssetCellEntry& entry = it->second;
  // An instance not yet handed to the rendering is simply not created, so a level unloaded before
  // the owner applied it leaves nothing behind in the rendering.
  for (uint32_t uId : entry.vecInstanceIds)
    if (!m_mapNewInstances.erase(uId)) m_vecRemovedInstances.push_back(uId);
  if (key.level == 0) {
    for (size_t i = 0; i < m_vecDecalCells.size(); ++i)
      if (m_vecDecalCells[i] == key) {
        // The last key fills the gap, so the list and the batches built from it keep no particular
        // order.
        m_vecDecalCells[i] = m_vecDecalCells.back();
        m_vecDecalCells.pop_back();
        break;
      }
    m_uDecalCount -= uint32_t(entry.vecDecals.size());
  }
  m_mapEntries.erase(it);
}

void Terrain3Assets::update(ITerrainGenerator& generator, float fX, float fY, bool bForce) {
  const uint32_t uDrawDistance = readDrawDistance();
  // Decided before the refresh list is cleared below, because waiting cells alone are enough to
  // lift the cost limit.
  const bool bRefresh =
      !m_vecRefreshCells.empty() || bForce || m_uMode == AllLevels || m_uMode == FarLevelOnly;
  for (const auto& [iX, iY] : m_vecRefreshCells)
    for (uint32_t uLevel = 0; uLevel < 4; ++uLevel) {
      unloadCellLevel({iX, iY, int32_t(uLevel), 0});
      setLoaded(iX, iY, uLevel, false);
    }
  m_vecRefreshCells.clear();
  const uint32_t uRow = (m_uMode == AllLevels || m_uMode == FarLevelOnly) ? 3 : uDrawDistance - 1;

  // Unload pass: eight cells share a word, so empty words skip them at once.
  for (int32_t iY = MinY; iY <= MaxY; ++iY)
    for (int32_t iX = MinX; iX <= MaxX; ++iX) {
      const uint32_t uWord = (*m_pLoadedBits)[wordIndex(iX, iY)];
      if (uWord == 0) {
        iX += 7;
        continue;
      }
      if (((uWord >> (uint32_t((iX + 128) & 7) * 4)) & 0xF) == 0) continue;
      for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
        if (isLoaded(iX, iY, uLevel) && !levelStays(iX, iY, uLevel, uRow, fX, fY)) {
          unloadCellLevel({iX, iY, int32_t(uLevel), 0});
          setLoaded(iX, iY, uLevel, false);
        }
    }

  // Load pass along a square spiral from the camera cell.
  const int32_t iCameraX = int32_t(std::floor(fX / 64.0f));
  // Flooring matters below zero: -10 m lies in cell -1, where a plain cast would give 0.
  const int32_t iCameraY = int32_t(std::floor(fY / 64.0f));
  const int32_t iSide = kSpiralSide[uRow];
  // The offsets run (0,0), (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1) and so on
  // outwards, so near cells are served before the cost limit ends the pass.
  int32_t iU = 0, iV = 0, iDx = 0, iDy = -1;
  uint32_t uCost = 0;
  m_uVisited = 0;
  for (int32_t i = 0; i < iSide * iSide; ++i) {
    const int32_t iX = iCameraX + iU, iY = iCameraY + iV;
    if (iX >= MinX && iX <= MaxX && iY >= MinY && iY <= MaxY) {
      if (m_uVisited++ == 0) m_firstVisited = {iX, iY, 0, 0};
      for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
        if (levelStays(iX, iY, uLevel, uRow, fX, fY) && !isLoaded(iX, iY, uLevel)) {
          uCost += loadCellLevel(generator, {iX, iY, int32_t(uLevel), 0});
          setLoaded(iX, iY, uLevel, true);
        }
    }
    // Tested after a whole cell, so the limit can be overshot: 60 plus a cell of 30 ends at 90.
    // Cells not reached keep their bits clear and are found by a later update.
    if (uCost > kUpdateCostLimit && !bRefresh) break;
    if (iU == iV || (iU < 0 && iU == -iV) || (iU > 0 && iU == 1 - iV)) {
      const int32_t iTurn = iDx;
      iDx = -iDy;
      iDy = iTurn;
    }
    iU += iDx;
    iV += iDy;
  }

  m_vecDecalBatches.clear();
  for (const AssetCellKey& key : m_vecDecalCells) {
    auto it = m_mapEntries.find(key);
    if (it == m_mapEntries.end() || it->second.vecDecals.empty()) continue;
    // The records are copied, so a batch stays valid after its cell is unloaded.
    m_vecDecalBatches.push_back({it->second.decalBounds, it->second.vecDecals});
  }
}

void Terrain3Assets::applyPending() {
  if (m_pRendering) {
    for (uint32_t uId : m_vecRemovedInstances)
      m_pRendering->removeInstance(uId);
    for (const auto& [uId, record] : m_mapNewInstances)
      m_pRendering->addInstance(uId, record.uuid, record.position, record.rotation, record.scale,
                                record.slopeNormal, record.colors);
  }
  // Call once per update: a second swap without an update between would bring the earlier batches
  // back into use.
  std::swap(m_vecDecalBatches, m_vecDecalBatchesInUse);
  m_vecRemovedInstances.clear();
  m_mapNewInstances.clear();
}

} // namespace terrain
