// The ground surface render system's slots and per-view collection, without a device: which slots
// are shown, which tiles a view collects and in what order, when a view's index lists are rebuilt
// and where a slot's tile record lands.
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace terrain_surface_render_system_test {

namespace {

using System = TerrainSurfaceRenderSystem;

class TerrainSurfaceRenderSystemTest : public ::testing::Test {
protected:
  // Slots up to uSlot handed out; slot uSlot gets a flat 46 m tile from (x0, y0) with a strip of
  // three indices from its base vertex.
  void uploadAt(int32_t iSlot, float fX0, float fY0) {
    while (m_system.getSlotCount() <= iSlot)
      m_system.takeRenderSlot();
    System::TileDraw draw;
    draw.boundsMin = Vec3(fX0, fY0, 0.0f);
    draw.boundsMax = Vec3(fX0 + 46.0f, fY0 + 46.0f, 0.0f);
    draw.iOriginX = int32_t(fX0);
    draw.iOriginY = int32_t(fY0);
    const uint16_t uBase = System::baseVertexOf(iSlot);
    draw.vecIndices = {uBase, uint16_t(uBase + 1), uint16_t(uBase + 24), 0xFFFF};
    m_system.uploadTile(iSlot, std::move(draw));
  }
  // A view from (0, -50, 20) looking along +y, far 2000 m.
  static Frustum view() {
    Frustum f;
    const Mat4 v = Mat4(glm::lookAtRH(Vec3(0, -50, 20), Vec3(0, 100, 0), Vec3(0, 0, 1)));
    const Mat4 p = Mat4(glm::perspectiveRH_ZO(glm::radians(90.0f), 1.0f, 2000.0f, 0.1f));
    Frustum::build(f, v, p, 2000.0f, 0.1f, 64.0f);
    return f;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  System m_system;
  std::unique_ptr<rend::RenderQueueSet> m_pSet = std::make_unique<rend::RenderQueueSet>();
};

TEST_F(TerrainSurfaceRenderSystemTest, HidingTheEndsOfTheShownRangeShrinksItToTheBitsLeft) {
  m_system.markUsed(5);
  m_system.markUsed(300);
  EXPECT_EQ(m_system.getLowestUsed(), 5);
  EXPECT_EQ(m_system.getHighestUsed(), 300);
  m_system.hideTile(300);
  EXPECT_EQ(m_system.getHighestUsed(), 5);
  // The last bit gone, the range keeps its old ends over an empty set: nothing is collected.
  m_system.hideTile(5);
  EXPECT_EQ(m_system.getLowestUsed(), 5);
  EXPECT_EQ(m_system.getHighestUsed(), 5);
  EXPECT_TRUE(m_system.getUsedMask().none());
  m_system.hideTile(512); // past the slots: ignored
  uploadAt(5, 0, 0);
  m_system.collect(view(), ~0ull, *m_pSet);
  EXPECT_EQ(m_pSet->pTerrainTiles, nullptr);
  EXPECT_EQ(m_pSet->uTerrainHash, 0u);
}

TEST_F(TerrainSurfaceRenderSystemTest, AViewCollectsTheShownTilesNearestFirst) {
  uploadAt(0, -23, 400);  // far ahead
  uploadAt(1, -23, 0);    // near
  uploadAt(2, -23, -400); // behind the camera
  for (int32_t i = 0; i < 3; ++i)
    m_system.markUsed(i);
  m_system.collect(view(), ~0ull, *m_pSet);
  ASSERT_NE(m_pSet->pTerrainTiles, nullptr);
  const rend::TerrainTileLevel& level = m_pSet->arrTerrainLevels[0];
  ASSERT_EQ(level.uIndexCount, 8u) << "the two tiles ahead, four indices each";
  EXPECT_EQ(level.pIndices[0], System::baseVertexOf(1));
  EXPECT_EQ(level.pIndices[4], System::baseVertexOf(0));
  EXPECT_EQ(m_pSet->uNewTerrainData, rend::kTerrainTileDrawCalls);
  // A view without the terrain's queues (6 and 13) gets nothing.
  auto pOther = std::make_unique<rend::RenderQueueSet>();
  m_system.collect(view(), ~0x2040ull, *pOther);
  EXPECT_EQ(pOther->pTerrainTiles, nullptr);
  EXPECT_EQ(pOther->arrTerrainLevels[0].uIndexCount, 0u);
}

TEST_F(TerrainSurfaceRenderSystemTest, AnUnchangedViewKeepsItsListsAndAnUploadRebuildsThem) {
  uploadAt(0, -23, 0);
  m_system.markUsed(0);
  m_system.collect(view(), ~0ull, *m_pSet);
  const uint64_t uHash = m_pSet->uTerrainHash;
  EXPECT_NE(uHash, 0u);
  m_pSet->reset();
  m_system.collect(view(), ~0ull, *m_pSet);
  EXPECT_EQ(m_pSet->uTerrainHash, uHash);
  EXPECT_EQ(m_pSet->uNewTerrainData, 0u) << "same tiles, same order, no upload: nothing rebuilt";
  EXPECT_EQ(m_pSet->arrTerrainLevels[0].uIndexCount, 4u);
  uploadAt(0, -23, 0);
  m_pSet->reset();
  m_system.collect(view(), ~0ull, *m_pSet);
  EXPECT_NE(m_pSet->uTerrainHash, uHash);
  EXPECT_EQ(m_pSet->uNewTerrainData, rend::kTerrainTileDrawCalls);
}

TEST_F(TerrainSurfaceRenderSystemTest, Slot113IsTheFirstTileOfTheSecondDrawCall) {
  uploadAt(113, -23, 0);
  m_system.markUsed(113);
  EXPECT_EQ(System::baseVertexOf(113), 0u);
  EXPECT_EQ(m_system.getRevision(0), 0u);
  EXPECT_EQ(m_system.getRevision(1), 1u);
  // Its record is the first of call 1's tile infos: origin, 2 m between vertices at level 0.
  System::TileInfo info;
  std::memcpy(&info, m_system.getTileBlock().arrGroups[1].arrLevelConstants, sizeof(info));
  EXPECT_EQ(info.fOriginX, -23.0f);
  EXPECT_EQ(info.fOriginY, 0.0f);
  EXPECT_EQ(info.fLodScale, 2.0f);
  EXPECT_TRUE(m_system.getTileBlock().arrGroups[1].bDirty);
  m_system.setStitch(113, {1, 0, 0, 1});
  EXPECT_EQ(m_system.getTileInfo(113).uFlags, 0x9u);
  m_system.collect(view(), ~0ull, *m_pSet);
  EXPECT_EQ(m_pSet->arrTerrainLevels[0].uIndexCount, 0u);
  EXPECT_EQ(m_pSet->arrTerrainLevels[1].uIndexCount, 4u);
}

TEST_F(TerrainSurfaceRenderSystemTest, SlotsAreReusedLastFreedFirstUpTo512) {
  for (int32_t i = 0; i < 512; ++i)
    EXPECT_EQ(m_system.takeRenderSlot(), i);
  EXPECT_EQ(m_system.takeRenderSlot(), -1);
  EXPECT_EQ(m_log.assertCount("Tile limit reached!"), 1u);
  m_system.markUsed(7);
  m_system.giveBackRenderSlot(7);
  m_system.giveBackRenderSlot(9);
  EXPECT_FALSE(m_system.getUsedMask().test(7));
  EXPECT_EQ(m_system.takeRenderSlot(), 9);
  EXPECT_EQ(m_system.takeRenderSlot(), 7);
}

} // namespace

} // namespace terrain_surface_render_system_test
