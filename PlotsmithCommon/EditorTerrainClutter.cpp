/*
 * Keeps the painted clutter of a tile as one block of kind indices per 64 m cell, and moves it
 * between the brush, the stored cell sections and the renderer. Painting and loading change the
 * blocks and leave word of what to redraw, as queued cells or a restarted cursor; update then
 * hands those cells out and has the renderer grow them. The renderer calls back into sampleAt,
 * which joins the stored kind with the surface's height, normal and colour. resize comes first,
 * because it sets the grid that paint and update stay within.
 */
#include "PlotsmithCommon/EditorTerrainClutter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "core/Assert.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Terrain3ClutterManager.h"

namespace plotsmith {

// Keeps a pointer to the surface, which must outlive the clutter. When a uuid occurs twice,
// emplace keeps the first index, so loaded samples map to that one.
EditorTerrainClutter::EditorTerrainClutter(const EditorTerrainSurface& surface, std::vector<Uuid> vecKinds,
                                           EditorChanges* pChanges)
    : m_pSurface(&surface), m_pChanges(pChanges), m_vecKinds(std::move(vecKinds)) {
  // At most 255 kinds, so the highest index is 254 and 255 stays free to mean none.
  if (m_vecKinds.size() > 255) m_vecKinds.resize(255);
  for (size_t i = 0; i < m_vecKinds.size(); ++i)
    m_mapUuidToIndex.emplace(m_vecKinds[i], uint8_t(i));
}

EditorTerrainClutter::EditorTerrainClutter(const EditorTerrainSurface& surface, EditorChanges* pChanges)
    : m_pSurface(&surface), m_pChanges(pChanges) {
  // The clutter lists the data roots hold (a tool's or test's own root may hold none: then there
  // are no kinds, and nothing is drawn).
  std::vector<std::string> vecLists;
  for (const std::string& sList : Terrain3ClutterManager::getGameClutterLists())
    if (DirectoryManager::pathExists(sList)) vecLists.push_back(sList);
  // Leaves m_pRenderer null, which growCell, dropDrawnCells and update test for.
  if (vecLists.empty()) return;
  Terrain3ClutterManager::loadClutterLists(vecLists);
  // Every level is drawn at any distance: the editor's view shows the whole tile's clutter.
  m_pRenderer = std::make_shared<Terrain3ClutterManager>(
      int32_t(kCellSize),
      std::array<float, Terrain3ClutterManager::kLevelCount>{10000.0f, 10000.0f, 10000.0f, 10000.0f});
  m_pRenderer->setDensityLevel(kLevels);
  Terrain3ClutterManager::ClutterIndexMap mapIndices;
  // The sampler captures this, so the clutter has to stay at one address while the renderer can
  // call it; the deleted copy operations see to that.
  m_pRenderer->init(mapIndices, [this](const ClutterTileKey& key, const Vec2& point, float& fHeight,
                                       uint32_t& uColor, Vec3& vNormal) {
    const Sample sample = sampleAt({key.x, key.y}, point.x, point.y);
    fHeight = sample.fHeight;
    uColor = sample.uColor;
    vNormal = sample.vNormal;
    return sample.uKind;
  });
  for (const ClutterKind& kind : Terrain3ClutterManager::getKinds())
    m_vecKinds.push_back(kind.uuid);
  if (m_vecKinds.size() > 255) m_vecKinds.resize(255);
  // Indices from 255 on are left out, because a sample byte cannot name them.
  for (const auto& [uuid, uIndex] : mapIndices)
    if (uIndex < m_vecKinds.size()) m_mapUuidToIndex.emplace(uuid, uIndex);
}

EditorTerrainClutter::~EditorTerrainClutter() { dropDrawnCells(); }

void EditorTerrainClutter::dropDrawnCells() {
  if (m_pRenderer) m_pRenderer->removeAllCells();
}

// Asks for all four levels but counts the cell once. The request is completed by applyPendingCells
// in update.
void EditorTerrainClutter::growCell(const IntPos& pos) {
  if (!m_pRenderer) return;
  for (int32_t iLevel = 0; iLevel < kLevels; ++iLevel)
    m_pRenderer->regenerateCell(ClutterTileKey{pos.x, pos.y, iLevel, 0});
  ++m_uGrownCells;
}

// A new block is filled with 0, which names the first kind and not an empty sample, so whoever
// makes a block must fill it. resize writes kNone at once, readCell overwrites every sample, and
// paint stays within cells that resize has made.
EditorTerrainClutter::Block& EditorTerrainClutter::findOrMake(const IntPos& pos) {
  std::unique_ptr<Block>& pBlock = m_tileDataMap[pos];
  if (!pBlock) {
    pBlock = std::make_unique<Block>();
    pBlock->fill(0);
  }
  return *pBlock;
}

// Sizes are cut down to whole cells, so 200 m gives 3. Every cell of the new grid is emptied,
// including one that held clutter before, and the cursor at 0 makes the coming updates hand out
// the whole grid.
void EditorTerrainClutter::resize(int iWidth, int iDepth) {
  m_iCellsX = std::max(iWidth, 0) / 64;
  m_iCellsY = std::max(iDepth, 0) / 64;
  for (int y = 0; y < m_iCellsY; ++y)
    for (int x = 0; x < m_iCellsX; ++x)
      findOrMake({x, y}).fill(kNone);
  // Cells of an earlier, larger tile leave the view; the new ones are grown by the next updates.
  dropDrawnCells();
  m_vecPendingRefresh.clear();
  m_iRefreshCursor = 0;
  ++m_uChangeCount;
}

// The blocks stay in the map. With no cells in the grid, update hands out nothing and paint finds
// an empty range.
void EditorTerrainClutter::clear() {
  dropDrawnCells();
  m_vecPendingRefresh.clear();
  m_iCellsX = m_iCellsY = 0;
  m_iRefreshCursor = 0;
  ++m_uChangeCount;
}

std::vector<EditorTerrainClutter::IntPos> EditorTerrainClutter::update() {
  std::vector<IntPos> vecHanded = std::move(m_vecPendingRefresh);
  m_vecPendingRefresh.clear();
  // The cursor walks row by row: with 4 cells across, 6 is cell (2, 1). It rests at the grid's end
  // until a resize or load sets it back to 0. On an empty grid the test fails first, so nothing is
  // divided by zero.
  for (int i = 0; i < 64 && m_iRefreshCursor < m_iCellsX * m_iCellsY; ++i, ++m_iRefreshCursor)
    vecHanded.push_back({m_iRefreshCursor % m_iCellsX, m_iRefreshCursor / m_iCellsX});
  if (m_pRenderer && !vecHanded.empty()) {
    // A stroke over a cell border names both cells, and a cell may be painted and refreshed in one
    // frame: each is grown once.
    std::vector<IntPos> vecCells = vecHanded;
    // Works on a copy, so callers still get the list in its first order, repeats included. Sorting
    // brings equal cells together, as unique needs, and equality is spelled out through operator<,
    // the one comparison IntPos has.
    std::sort(vecCells.begin(), vecCells.end());
    vecCells.erase(std::unique(vecCells.begin(), vecCells.end(),
                               [](const IntPos& a, const IntPos& b) { return !(a < b) && !(b < a); }),
                   vecCells.end());
    // refreshArea accepts any numbers, so cells outside the grid are skipped here, though they are
    // still returned.
    for (const IntPos& pos : vecCells)
      if (pos.x >= 0 && pos.y >= 0 && pos.x < m_iCellsX && pos.y < m_iCellsY) growCell(pos);
    m_pRenderer->applyPendingCells();
  }
  return vecHanded;
}

const uint8_t* EditorTerrainClutter::findCell(const IntPos& pos) const {
  const auto it = m_tileDataMap.find(pos);
  if (it == m_tileDataMap.end()) {
    RW_ASSERT(m_tileDataMap.find(pos) != m_tileDataMap.end());
    return nullptr;
  }
  return it->second->data();
}

// Takes sample coordinates over the whole tile: (130, 5) is cell (1, 0), sample 5 * 128 + 2 = 642.
// The sign has to be tested because integer division turns -1 / 128 into 0 and would find the
// first cell.
uint8_t EditorTerrainClutter::getSample(int iGlobalX, int iGlobalY) const {
  const auto it = m_tileDataMap.find({iGlobalX / kSide, iGlobalY / kSide});
  if (it == m_tileDataMap.end() || iGlobalX < 0 || iGlobalY < 0) return kNone;
  return (*it->second)[size_t((iGlobalY % kSide) * kSide + iGlobalX % kSide)];
}

// Writes a count byte, then 17 bytes per used kind (its index and uuid), then the 16384 samples:
// two kinds make 1 + 34 + 16384 = 16419 bytes. The map lists each kind once in rising order, so
// equal cells give equal bytes. A cell without a block is written as an empty table and all none.
void EditorTerrainClutter::writeCell(std::vector<uint8_t>& out, int iCellX, int iCellY) const {
  const uint8_t* pBlock = findCell({iCellX, iCellY});
  std::map<uint8_t, Uuid> mapTileClutterTable;
  if (pBlock) {
    for (int i = 0; i < kSamples; ++i)
      if (pBlock[i] != kNone)
        mapTileClutterTable.emplace(pBlock[i],
                                    pBlock[i] < m_vecKinds.size() ? m_vecKinds[pBlock[i]] : UidNil);
  }
  RW_ASSERT(mapTileClutterTable.size() < 256);
  out.push_back(uint8_t(mapTileClutterTable.size()));
  for (const auto& [uIndex, uuid] : mapTileClutterTable) {
    out.push_back(uIndex);
    out.insert(out.end(), uuid.m_arrBytes.begin(), uuid.m_arrBytes.end());
  }
  if (pBlock)
    out.insert(out.end(), pBlock, pBlock + kSamples);
  else
    out.insert(out.end(), size_t(kSamples), kNone);
}

// Translates the section's own indices into this process's through the uuids. Sections before
// version 2 have no table and are copied as they are. The length is checked before the block is
// touched, and bytes after the samples are ignored.
bool EditorTerrainClutter::readCell(const uint8_t* pBytes, size_t uSize, int iCellX, int iCellY,
                                    uint32_t uVersion) {
  const size_t uTable = uVersion < 2 || uSize == 0 ? 0 : pBytes[0];
  const size_t uNeeded = uVersion < 2 ? size_t(kSamples) : 1 + 17 * uTable + kSamples;
  if (!pBytes || uSize < uNeeded) return false;
  const IntPos pos{iCellX, iCellY};
  if (m_tileDataMap.find(pos) == m_tileDataMap.end())
    RW_ASSERT(m_tileDataMap.find(pos) != m_tileDataMap.end());
  Block& block = findOrMake(pos);
  if (uVersion < 2) {
    std::memcpy(block.data(), pBytes, kSamples);
  } else {
    // Minus one marks an index the table did not name; 0 can't serve, since it is a valid kind.
    std::array<int, 256> arrLocalToGlobal;
    arrLocalToGlobal.fill(-1);
    for (size_t i = 0; i < uTable; ++i) {
      const uint8_t* pEntry = pBytes + 1 + 17 * i;
      const auto it = m_mapUuidToIndex.find(Uuid::fromBytes(pEntry + 1));
      if (it == m_mapUuidToIndex.end()) {
        RW_ASSERT_TEXT("false && \"Uuid dosen't exist in the clutter manager, defaulting to 0.\"");
        arrLocalToGlobal[pEntry[0]] = 0;
      } else {
        arrLocalToGlobal[pEntry[0]] = it->second;
      }
    }
    const uint8_t* pSamples = pBytes + 1 + 17 * uTable;
    // One report per section, as a bad table may affect thousands of samples.
    bool bReported = false;
    for (int i = 0; i < kSamples; ++i) {
      const uint8_t uValue = pSamples[i];
      if (uValue == kNone || arrLocalToGlobal[uValue] >= 0) {
        block[size_t(i)] = uValue == kNone ? kNone : uint8_t(arrLocalToGlobal[uValue]);
        continue;
      }
      // A sample whose kind the table does not name: no clutter there.
      if (!bReported)
        RW_ASSERT_TEXT("find_it != mapLocalToGlobalIdx.end() && \"This should never happend, problem in the "
                       "exporter?\"");
      bReported = true;
      block[size_t(i)] = kNone;
    }
  }
  // Restarts the cursor, so the whole grid is handed out again, not just this cell.
  m_iRefreshCursor = 0;
  ++m_uChangeCount;
  return true;
}

// fX and fY are metres within the cell, from 0 to below 64, at two samples per metre: (10.3, 2.6)
// gives 20 + 128 * 5 = 660. It only looks up and adds no block, which lets several tasks call it
// at once.
EditorTerrainClutter::Sample EditorTerrainClutter::sampleAt(const IntPos& cell, float fX, float fY) const {
  Sample sample;
  const auto it = m_tileDataMap.find(cell);
  if (it == m_tileDataMap.end()) return sample;
  const int iIdx = int(2.0f * fX) + kSide * int(2.0f * fY);
  if (!(iIdx >= 0 && iIdx < kSamples)) {
    RW_ASSERT(iIdx >= 0 && iIdx < kSamples);
    return sample;
  }
  sample.uKind = (*it->second)[size_t(iIdx)];
  // Nothing grows there: the ground is not asked.
  if (sample.uKind == kNone) return sample;
  // The surface counts metres from the tile's corner, so the cell's own corner is added.
  const float fTileX = 64.0f * float(cell.x) + fX, fTileY = 64.0f * float(cell.y) + fY;
  sample.fHeight = m_pSurface->getHeight(fTileX, fTileY);
  sample.vNormal = m_pSurface->getNormal(fTileX, fTileY);
  sample.uColor = m_pSurface->getColor(fTileX, fTileY);
  return sample;
}

void EditorTerrainClutter::paint(const std::vector<uint8_t>& vecCandidates, const BrushStroke& s,
                                 bool bErase) {
  static const LinearBrush s_linear;
  const Brush& brush = s.pBrush ? *s.pBrush : s_linear;
  // The sample range includes both ends, unlike those of the ground brushes, with a 1 m margin
  // against truncation: at x 10 with radius 2 it runs from 14 to 26.
  const int iX0 = std::max(0, 2 * int(s.fX - s.fRadius - 1.0f));
  const int iX1 = std::min(m_iCellsX * kSide - 1, 2 * int(s.fX + s.fRadius + 1.0f));
  const int iY0 = std::max(0, 2 * int(s.fY - s.fRadius - 1.0f));
  const int iY1 = std::min(m_iCellsY * kSide - 1, 2 * int(s.fY + s.fRadius + 1.0f));
  const int iCount = int(vecCandidates.size());
  for (int gy = iY0; gy <= iY1; ++gy) {
    for (int gx = iX0; gx <= iX1; ++gx) {
      // Measures from the middle of the half-metre sample.
      const float fDx = 0.5f * float(gx) + 0.25f - s.fX, fDy = 0.5f * float(gy) + 0.25f - s.fY;
      const float fSquared = fDx * fDx + fDy * fDy;
      if (fSquared > s.fRadius * s.fRadius) continue;
      Block& block = findOrMake({gx / kSide, gy / kSide});
      const float fD = s.fRadius > 0.0f ? std::sqrt(fSquared) / s.fRadius : 0.0f;
      const float fWeight = brush.falloff(std::max(0.0f, 1.0f - fD), fD) * s.fStrength;
      if (iCount == 0 || fWeight <= 0.001f) continue;
      // Draws from count / weight numbers, of which the first count hit, so the weight is roughly
      // the chance of a hit and the candidates share it evenly. Two candidates at weight 0.25 draw
      // from 0 to 7, and just 0 and 1 hit. At full weight every draw hits. Tiny weights were
      // skipped above, which bounds the quotient.
      const int iPos = m_random.next() % std::max(int(float(iCount) / fWeight), 1);
      if (iPos >= iCount) continue;
      uint8_t& uSample = block[size_t((gy % kSide) * kSide + gx % kSide)];
      if (!bErase)
        uSample = vecCandidates[size_t(iPos)];
      else if (std::find(vecCandidates.begin(), vecCandidates.end(), uSample) != vecCandidates.end())
        uSample = kNone;
    }
  }
  // Queues every cell the range touches, changed or not. The test matters for a stroke off the
  // tile: an end of -1 would divide to 0 and queue the first cell.
  if (iX0 <= iX1 && iY0 <= iY1) refreshArea(iX0 / kSide, iX1 / kSide, iY0 / kSide, iY1 / kSide);
  if (m_pChanges) m_pChanges->report(0x20);
  ++m_uChangeCount;
}

void EditorTerrainClutter::refreshArea(int iFirstX, int iLastX, int iFirstY, int iLastY) {
  for (int y = iFirstY; y <= iLastY; ++y)
    for (int x = iFirstX; x <= iLastX; ++x)
      m_vecPendingRefresh.push_back({x, y});
}

} // namespace plotsmith
