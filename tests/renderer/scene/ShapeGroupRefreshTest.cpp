// A shape group's frame refresh without a device: the cells it lists for meshing (the dirty ones
// and, for a body refreshed on its own, those its collection gained, each once and in order, across
// the 64-cell words of the grid's dirty bits).
#include "core/ShapeGridData.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/PartRendering.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A body of the group with a grid of uChunks chunks in a row (one block each); its body id.
uint32_t addRowBody(rend::DynamicShapeGroup& group, std::shared_ptr<ShapeGridData>& pGrid, uint32_t uChunks,
                    uint32_t uKind = rend::BodyKind_Plain) {
  const uint32_t uBody = group.addBody(uKind);
  pGrid = ShapeGridData::create(__FILE__, __LINE__);
  for (uint32_t i = 0; i < uChunks; ++i)
    pGrid->addChunk(Vec3i(int32_t(i), 0, 0), std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  group.setShapeGrid(uBody, pGrid);
  return uBody;
}

std::vector<uint32_t> refreshCells(rend::DynamicShapeGroup& group) {
  std::vector<rend::CellRebuildRecord> vecRebuild;
  rend::BoneBuffer bones;
  rend::ShapeCollectCounters counters;
  rend::refreshShapeGroup(group, bones, vecRebuild, false, counters);
  std::vector<uint32_t> vecCells;
  for (const rend::CellRebuildRecord& record : vecRebuild)
    vecCells.push_back(record.uCellIndex);
  return vecCells;
}

TEST(ShapeGroupRefresh, TheDirtyCellsAreListedOnceInOrderAcrossTheWordsOfTheirBits) {
  constexpr uint32_t kChunks = 150;
  rend::DynamicShapeGroup group;
  std::shared_ptr<ShapeGridData> pGrid;
  addRowBody(group, pGrid, kChunks);
  std::vector<uint32_t> vecAll;
  for (uint32_t k = 0; k < kChunks; ++k)
    vecAll.push_back(k);
  EXPECT_EQ(refreshCells(group), vecAll) << "every new chunk is dirty";
  EXPECT_TRUE(refreshCells(group).empty()) << "their bits were taken";
  const std::vector<std::vector<uint32_t>> vecCases = {
      {0}, {63, 64}, {5, 70, 127, 128, 149}, {149}, {0, 1, 2, 62, 63, 64, 65, 126, 127, 128, 129, 148, 149}};
  for (const std::vector<uint32_t>& vecDirty : vecCases) {
    for (uint32_t k : vecDirty)
      pGrid->setDirty(k);
    EXPECT_EQ(refreshCells(group), vecDirty);
    for (uint32_t k = 0; k < kChunks; ++k)
      EXPECT_FALSE(pGrid->isDirty(k)) << k;
  }
  // A refresh of everything lists every cell, dirty or not, once.
  pGrid->setDirty(100);
  group.m_bRefreshAll = 1;
  EXPECT_EQ(refreshCells(group), vecAll);
  EXPECT_FALSE(pGrid->isDirty(100));
}

TEST(ShapeGroupRefresh, ABodyRefreshedOnItsOwnListsItsDirtyCellsAndThoseItsCollectionGained) {
  rend::DynamicShapeGroup group;
  std::shared_ptr<ShapeGridData> pGrid;
  const uint32_t uBody = addRowBody(group, pGrid, 70);
  refreshCells(group);
  // The grid grows by 60 chunks whose bits another has taken; two old cells are dirty.
  for (uint32_t i = 70; i < 130; ++i)
    pGrid->addChunk(Vec3i(int32_t(i), 0, 0), std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  for (uint32_t k = 0; k < 130; ++k)
    pGrid->clearDirty(k);
  pGrid->setDirty(3);
  pGrid->setDirty(65);
  std::vector<uint32_t> vecExpected = {3, 65};
  for (uint32_t k = 70; k < 130; ++k)
    vecExpected.push_back(k);
  rend::ShapeBodyEntry entry;
  entry.uBodyId = uBody;
  std::vector<rend::CellRebuildRecord> vecRebuild;
  rend::refreshShapeBodies(group, {entry}, vecRebuild, false);
  std::vector<uint32_t> vecCells;
  for (const rend::CellRebuildRecord& record : vecRebuild)
    vecCells.push_back(record.uCellIndex);
  EXPECT_EQ(vecCells, vecExpected);
  EXPECT_EQ(group.m_bodies.m_vecBlockCollections[rend::renderIdSlot(uBody)]->m_uCount, 130u);
}

} // namespace
