// A shape group's frame refresh without a device: the cells it lists for meshing (the dirty ones
// and, for a body refreshed on its own, those its collection gained, each once and in order, across
// the 64-cell words of the grid's dirty bits), and the world bounds of its bodies, made again
// whenever the body's matrix or its local bounds changed and only then.
#include "core/ShapeGridData.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/PartRendering.h"
#include "renderer/TransformManager.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace shape_group_refresh_test {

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

// The world box the body's local bounds give under the matrix.
std::array<Vec3, 2> expectedBox(const rend::DynamicShapeGroup& group, uint32_t uSlot, const Mat4& matrix) {
  const Aabb world = Aabb::transform(group.m_bodies.m_vecLocalAabbs[uSlot], matrix);
  return {world.m_min, world.m_max};
}

TEST(ShapeGroupRefresh, AMovingBodysBoundsFollowItsMatrixAndItsLocalBoundsAndAReusedSlotMakesThemAgain) {
  TransformManager transforms;
  rend::DynamicShapeGroup group;
  std::shared_ptr<ShapeGridData> pGrid;
  const uint32_t uBody = addRowBody(group, pGrid, 2, rend::BodyKind_Moving);
  const uint32_t uSlot = rend::renderIdSlot(uBody);
  const Mat4 first(glm::translate(glm::mat4(1.0f), Vec3(10.0f, 0.0f, 0.0f)));
  const uint32_t uTransform = transforms.createTransform(1, TransformKind_Body, first);
  group.setTransformIndex(uBody, uTransform);
  const std::array<Vec3, 2>& bounds = group.m_bodies.m_vecWorldBounds[uSlot];
  refreshCells(group);
  EXPECT_EQ(bounds, expectedBox(group, uSlot, first));
  EXPECT_FLOAT_EQ(bounds[0].x, 10.0f);
  // The body moves; then stays where it is.
  const Mat4 second(glm::translate(glm::mat4(1.0f), Vec3(0.0f, -5.0f, 3.0f)));
  transforms.setTransform(uTransform, second);
  for (int iFrame = 0; iFrame < 2; ++iFrame) {
    refreshCells(group);
    EXPECT_EQ(bounds, expectedBox(group, uSlot, second)) << iFrame;
  }
  // Its grid grows while it stands still: the bounds take the new cells in.
  pGrid->addChunk(Vec3i(0, 4, 0), std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  refreshCells(group);
  EXPECT_EQ(bounds, expectedBox(group, uSlot, second));
  EXPECT_FLOAT_EQ(bounds[1].y, -5.0f + 20.0f);
  // The body goes and another takes its slot at the same matrix, with a grid of its own.
  group.removeBody(uBody);
  const uint32_t uAgain = group.addBody(rend::BodyKind_Moving);
  ASSERT_EQ(rend::renderIdSlot(uAgain), uSlot);
  std::shared_ptr<ShapeGridData> pOther = ShapeGridData::create(__FILE__, __LINE__);
  pOther->addChunk(Vec3i(-3, 0, 0), std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells));
  group.setShapeGrid(uAgain, pOther);
  group.setTransformIndex(uAgain, uTransform);
  refreshCells(group);
  EXPECT_EQ(bounds, expectedBox(group, uSlot, second));
  EXPECT_FLOAT_EQ(bounds[0].x, -12.0f);
}

} // namespace

} // namespace shape_group_refresh_test
