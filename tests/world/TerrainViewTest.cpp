// The drawn terrain of a world view: which regions and nodes of the surface are drawn around a
// centre, how they stitch, when tiles are rebuilt, and how the render terrain paces its task.
#include "core/GameSettings.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Frustum.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"
#include "world/Terrain3Surface.h"

#include "../terrain/FakeTerrainGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace terrain_view_test {

namespace {

using terrain::SurfaceNodeKey;
using terrain::Terrain3;
using terrain::Terrain3Surface;

class TerrainViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_log.emplace();
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_pPrevious = g_rigworkGameSettings;
    g_rigworkGameSettings = &m_settings;
    setDrawDistance(1);
    Terrain3::resetAccumulatedTime();
  }
  void TearDown() override {
    g_rigworkGameSettings = m_pPrevious;
    m_log.reset();
  }
  void setDrawDistance(int32_t i) { m_settings.setInt("DrawDistance", i); }
  std::unique_ptr<Terrain3Surface> makeSurface() {
    auto p = std::make_unique<Terrain3Surface>();
    p->initialize("");
    return p;
  }

  // The drawn node that covers a point, if any.
  static const SurfaceNodeKey* drawnAt(const Terrain3Surface& surface, float x, float y) {
    for (const auto& [key, pHandle] : surface.getTileMap()) {
      const float s = float(Terrain3Surface::nodeSize(key.level));
      if (x >= float(key.x) && x < float(key.x) + s && y >= float(key.y) && y < float(key.y) + s)
        return &pHandle->key;
    }
    return nullptr;
  }

  DirectoryManager m_directories;
  GameSettings m_settings{"/nonexistent/settings.json"};
  GameSettings* m_pPrevious = nullptr;
  std::optional<LogCapture> m_log;
  FakeTerrainGenerator m_generator;
};

TEST_F(TerrainViewTest, RegionsAroundTheCentreFollowTheDrawDistance) {
  struct Row {
    int32_t iMode, iDrawDistance, iX, iY;
    size_t uCount;
    Terrain3Surface::RegionKey first, last;
  };
  const Row rows[] = {
      {0, 3, 0, 0, 25, {-1472, -1472}, {1472, 1472}},
      {0, 1, 0, 0, 9, {-736, -736}, {736, 736}},
      {0, 9, 0, 0, 9, {-736, -736}, {736, 736}}, // outside 1..4 reads as 2
      {0, 4, 0, 0, 49, {-2208, -2208}, {2208, 2208}},
      {0, 1, -1, -1, 9, {-1472, -1472}, {0, 0}}, // (-1, -1) lies in region (-736, -736)
      {1, 1, 5000, 5000, 16, {-1472, -1472}, {736, 736}},
      {2, 1, 0, 0, 0, {}, {}},
  };
  for (const Row& row : rows) {
    setDrawDistance(row.iDrawDistance);
    const auto vec = Terrain3Surface::neededRegions(row.iMode, row.iX, row.iY);
    ASSERT_EQ(vec.size(), row.uCount) << row.iMode << " " << row.iDrawDistance;
    if (vec.empty()) continue;
    EXPECT_EQ(vec.front(), row.first);
    EXPECT_EQ(vec.back(), row.last);
    EXPECT_EQ(vec[1].y, vec[0].y) << "y outer, x inner";
  }
  g_rigworkGameSettings = nullptr;
  EXPECT_EQ(Terrain3Surface::neededRegions(0, 0, 0).size(), 49u) << "no settings: the widest view";
}

TEST_F(TerrainViewTest, NodesSplitByDistanceAndMode) {
  struct Row {
    int32_t x, y, iLevel, iMode, cx, cy;
    bool bSplits;
  };
  const Row rows[] = {
      {0, 0, 0, 0, 0, 0, false},         // the finest level never splits
      {0, 0, 1, 0, 46, 46, true},        // centre on the node
      {0, 0, 1, 0, 46 + 160, 46, false}, // exactly at the split distance
      {0, 0, 1, 0, 46 + 159, 46, true},
      {0, 0, 4, 0, 368 + 1279, 368, true},
      {0, 0, 4, 1, 368 + 1599, 368, true}, // the fixed area splits level 4 within 1600 m
      {0, 0, 3, 1, 184, 184, false},       // and nothing below it
      {0, 0, 4, 1, 368 + 1600, 368, false},
      {0, 0, 4, 7, 368, 368, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Terrain3Surface::splits(row.x, row.y, row.iLevel, row.iMode, row.cx, row.cy), row.bSplits)
        << row.x << "," << row.y << " L" << row.iLevel << " mode " << row.iMode << " centre " << row.cx;
  // A finer fixed area splits every level above its finest one, within the same 1600 m; the
  // coarsest draws its regions whole. The distance rule keeps its levels whatever the setting.
  struct FixedRow {
    int32_t iLevel, iFinest, cx;
    bool bSplits;
  };
  const FixedRow fixedRows[] = {
      {4, 2, 368, true}, {3, 2, 184, true},  {3, 2, 184 + 1599, true}, {3, 2, 184 + 1600, false},
      {2, 2, 92, false}, {4, 4, 368, false}, {3, 3, 184, false},       {4, 3, 368, true},
  };
  for (const FixedRow& row : fixedRows)
    EXPECT_EQ(Terrain3Surface::splits(0, 0, row.iLevel, 1, row.cx, Terrain3Surface::nodeSize(row.iLevel) / 2,
                                      row.iFinest),
              row.bSplits)
        << "L" << row.iLevel << " finest " << row.iFinest << " centre " << row.cx;
  EXPECT_EQ(Terrain3Surface::splits(0, 0, 1, 0, 46, 46, 4), true);
}

TEST_F(TerrainViewTest, DrawnNodesTileTheRegionsOnceAndStitchToCoarserNeighbours) {
  auto pSurface = makeSurface();
  for (auto [cx, cy] : {std::pair{-1, -1}, std::pair{301, -45}}) {
    pSurface->update(m_generator, cx, cy, true);
    // Every point of the needed regions is drawn by exactly one node.
    const auto& map = pSurface->getTileMap();
    int64_t iArea = 0;
    for (const auto& [key, p] : map)
      iArea += int64_t(Terrain3Surface::nodeSize(key.level)) * Terrain3Surface::nodeSize(key.level);
    EXPECT_EQ(iArea, int64_t(9) * 736 * 736);
    EXPECT_EQ(map.size() + pSurface->m_freeTiles.size(), 512u);
    const SurfaceNodeKey* pCentre = drawnAt(*pSurface, float(cx), float(cy));
    ASSERT_NE(pCentre, nullptr);
    EXPECT_EQ(pCentre->level, 0);
    // A flag is set exactly where the node across that edge is coarser.
    for (const auto& [key, p] : map) {
      const float s = float(Terrain3Surface::nodeSize(key.level)), h = s / 2;
      const float fx = float(key.x), fy = float(key.y);
      const std::pair<float, float> across[4] = {
          {fx + s + 1, fy + h}, {fx + h, fy + s + 1}, {fx - 1, fy + h}, {fx + h, fy - 1}};
      for (int e = 0; e < 4; ++e) {
        const SurfaceNodeKey* pOther = drawnAt(*pSurface, across[e].first, across[e].second);
        if (!pOther) continue; // the edge of the drawn area
        EXPECT_LE(std::abs(pOther->level - key.level), 1);
        EXPECT_EQ(p->key.stitch[size_t(e)] != 0, pOther->level > key.level)
            << "node " << key.x << "," << key.y << " L" << key.level << " edge " << e;
      }
    }
  }
}

TEST_F(TerrainViewTest, LeafOnThePositiveEdgeOfItsParentStitchesWhenTheNextParentIsCoarse) {
  auto pSurface = makeSurface();
  // Centre (1, 1): the leaf at x 46 has a level-1 parent at 0..92; the level-1 node at 92 has
  // its centre 144 m away and splits, so the flag is clear; from (-61, 1) it is 204 m away and
  // does not split, so the flag is set.
  for (auto [cx, bFlag] : {std::pair{1, false}, std::pair{-61, true}}) {
    pSurface->update(m_generator, cx, 1, true);
    const auto& map = pSurface->getTileMap();
    auto it = map.find(SurfaceNodeKey{46, 0, 0, {}});
    ASSERT_NE(it, map.end()) << cx;
    EXPECT_EQ(it->second->key.stitch[0] != 0, bFlag) << cx;
    EXPECT_EQ(it->second->key.stitch[2], 0) << "not on the parent's -x edge";
  }
}

TEST_F(TerrainViewTest, DirtyBoxesRebuildTheNodesTheyTouch) {
  struct Row {
    terrain::SurfaceDirtyBox box;
    bool bAll; // every drawn node, else those overlapping the box
  };
  const Row rows[] = {
      {{Vec3(-64, 0, -1), Vec3(0, 64, 1), 2}, false},
      {{Vec3(-64, 0, -1), Vec3(0, 64, 1), 0}, false}, // ignored: nothing overlaps nothing
      {{Vec3(5000, 5000, -1), Vec3(5064, 5064, 1), 1}, true},
  };
  for (const Row& row : rows) {
    auto pSurface = makeSurface();
    pSurface->update(m_generator, -1, -1, true);
    pSurface->clearPending();
    std::set<std::tuple<int32_t, int32_t, int32_t>> expected;
    for (const auto& [key, p] : pSurface->getTileMap()) {
      const float s = float(Terrain3Surface::nodeSize(key.level));
      const bool bOverlaps = float(key.x) + s >= row.box.min.x && float(key.x) <= row.box.max.x &&
                             float(key.y) + s >= row.box.min.y && float(key.y) <= row.box.max.y;
      if (row.bAll || (row.box.iKind != 0 && bOverlaps)) expected.insert({key.x, key.y, key.level});
    }
    const size_t uBefore = pSurface->getTileMap().size();
    pSurface->addDirtyBox(row.box);
    pSurface->update(m_generator, -1, -1, true);
    std::set<std::tuple<int32_t, int32_t, int32_t>> created, released;
    for (const auto& p : pSurface->getCreated())
      created.insert({p->key.x, p->key.y, p->key.level});
    for (const auto& p : pSurface->getReleased())
      released.insert({p->key.x, p->key.y, p->key.level});
    EXPECT_EQ(created, expected) << "kind " << row.box.iKind;
    EXPECT_EQ(released, expected) << "kind " << row.box.iKind;
    EXPECT_EQ(pSurface->getTileMap().size(), uBefore);
    if (row.box.iKind == 2) {
      EXPECT_EQ(expected.size(), 9u) << "the leaves on the cell and those touching it";
    }
  }
}

TEST_F(TerrainViewTest, UpdatesStopEarlyNearestFirstAndCatchUp) {
  auto pSurface = makeSurface();
  pSurface->update(m_generator, -1, -1, false);
  // The four regions around the origin are equally near; the first one visited builds plenty.
  ASSERT_EQ(pSurface->getRegions().size(), 1u);
  const auto& key = pSurface->getRegions().begin()->first;
  EXPECT_TRUE((key.x == 0 || key.x == -736) && (key.y == 0 || key.y == -736));
  for (int i = 0; i < 20 && pSurface->getRegions().size() < 9; ++i)
    pSurface->update(m_generator, -1, -1, false);
  EXPECT_EQ(pSurface->getRegions().size(), 9u);

  auto pImmediate = makeSurface();
  pImmediate->update(m_generator, -1, -1, true);
  EXPECT_EQ(pImmediate->getRegions().size(), 9u);
  std::set<std::tuple<int32_t, int32_t, int32_t>> a, b;
  for (const auto& [k, p] : pSurface->getTileMap())
    a.insert({k.x, k.y, k.level});
  for (const auto& [k, p] : pImmediate->getTileMap())
    b.insert({k.x, k.y, k.level});
  EXPECT_EQ(a, b);
}

TEST_F(TerrainViewTest, MovingAwayReleasesTilesAndOtherModesDropEverything) {
  auto pSurface = makeSurface();
  pSurface->update(m_generator, -1, -1, true);
  pSurface->clearPending();
  pSurface->update(m_generator, 3001, -1, true);
  EXPECT_FALSE(pSurface->getReleased().empty());
  EXPECT_EQ(pSurface->getTileMap().size() + pSurface->m_freeTiles.size(), 512u);
  for (const auto& [k, p] : pSurface->getRegions())
    EXPECT_GE(k.x, 2208) << "regions around the old centre are gone";

  pSurface->clearPending();
  pSurface->m_iMode = 3;
  pSurface->update(m_generator, 3001, -1, true);
  EXPECT_TRUE(pSurface->getRegions().empty());
  EXPECT_TRUE(pSurface->getTileMap().empty());
  EXPECT_EQ(pSurface->m_freeTiles.size(), 512u);
}

TEST_F(TerrainViewTest, AFullPoolSkipsTheTileButKeepsTheNodeDrawn) {
  auto pSurface = makeSurface();
  while (pSurface->m_freeTiles.size() > 2)
    pSurface->takeTile();
  AssertCapture asserts;
  pSurface->update(m_generator, -1, -1, true);
  EXPECT_EQ(pSurface->getTileMap().size(), 2u);
  EXPECT_GT(asserts.exactCount("p->m_pTile"), 0u);
  // The nodes without a tile are not asked for again while nothing about them changes.
  asserts.clear();
  pSurface->update(m_generator, -1, -1, true);
  EXPECT_EQ(asserts.exactCount("p->m_pTile"), 0u);
}

TEST_F(TerrainViewTest, PublishHandsTilesToTheRenderSystem) {
  RenderStateManager renderState;
  auto pSurface = makeSurface();
  TerrainSurfaceRenderSystem* pSystem = renderState.m_pTerrainSurfaceRenderSystem;
  ASSERT_NE(pSystem, nullptr);
  pSurface->update(m_generator, -1, -1, true);
  pSurface->publish();
  EXPECT_EQ(pSystem->getDrawnTileCount(), pSurface->getTileMap().size());
  EXPECT_EQ(pSystem->getUsedMask().count(), pSurface->getTileMap().size());
  EXPECT_EQ(pSystem->getLowestUsed(), 0);
  for (const auto& [key, p] : pSurface->getTileMap()) {
    const auto* pDraw = pSystem->findTile(p->m_pTile->m_iRenderSlot);
    ASSERT_NE(pDraw, nullptr);
    EXPECT_EQ(pDraw->arrStitch, p->key.stitch);
    EXPECT_EQ(p->m_pTile->m_arrStitch, p->key.stitch);
    EXPECT_EQ(pDraw->iLevel, key.level);
  }
  pSurface->clearPending();
  pSurface->m_iMode = 2;
  pSurface->update(m_generator, -1, -1, true);
  pSurface->publish();
  EXPECT_EQ(pSystem->getDrawnTileCount(), 0u);
}

TEST_F(TerrainViewTest, CentreSnapsToOddMetresWithHysteresis) {
  EXPECT_EQ(Terrain3::snapCentre(0), -1);
  EXPECT_EQ(Terrain3::snapCentre(-1), -1);
  EXPECT_EQ(Terrain3::snapCentre(1), 1);
  EXPECT_EQ(Terrain3::snapCentre(2), 3);
  EXPECT_EQ(Terrain3::snapCentre(3), 3);
  EXPECT_EQ(Terrain3::snapCentre(-2), -3);
  struct Row {
    int32_t iFirstX, iFirstY, iX, iY, iCentreX, iCentreY;
  };
  const Row rows[] = {
      {0, 0, 0, 0, -1, -1},  // the first centre is taken whole
      {2, -2, 2, -2, 3, -3}, //
      {3, 3, 5, 5, 3, 3},    // snapped 5 is 2 from 3: kept
      {3, 3, 7, 7, 7, 7},    // snapped 7 is 4 away: moved
      {3, 3, -1, 0, -1, -1},
  };
  for (const Row& row : rows) {
    Terrain3 terrain;
    terrain.setCentre(row.iFirstX, row.iFirstY);
    terrain.setCentre(row.iX, row.iY);
    EXPECT_EQ(terrain.getCentreX(), row.iCentreX) << row.iX;
    EXPECT_EQ(terrain.getCentreY(), row.iCentreY) << row.iY;
  }
}

TEST_F(TerrainViewTest, TheTaskRunsEveryQuarterSecondAndOnlyAfterItsResultsArePublished) {
  auto pGenerator = std::make_shared<FakeTerrainGenerator>();
  Terrain3 terrain;
  terrain::Terrain3InitData init;
  terrain.initialise(true, false, false, "", init);
  terrain.setGenerator(pGenerator);
  terrain.runImmediate(0, 0);
  const size_t uTiles = terrain.getSurface()->getTileMap().size();
  EXPECT_GT(uTiles, 0u);
  EXPECT_TRUE(terrain.getSurface()->getCreated().empty()) << "published and cleared";

  const Frustum view;
  terrain.update(0.2f);
  EXPECT_FALSE(terrain.hasResultsReady()) << "not yet 0.25 s";
  terrain.update(0.1f);
  EXPECT_FALSE(terrain.hasResultsReady());
  terrain.update(0.1f); // 0.3 s gathered: launched, 0.15 carried over
  terrain.waitForTask();
  EXPECT_TRUE(terrain.hasResultsReady());
  EXPECT_NEAR(Terrain3::getAccumulatedTime(), 0.15f, 1e-5f);
  // Unpublished results hold further launches back; the time still gathers.
  pGenerator->m_iHeightCalls = 0;
  terrain.addChangedCell(-1, 0);
  terrain.update(1.0f);
  EXPECT_NEAR(Terrain3::getAccumulatedTime(), 1.15f, 1e-5f);
  EXPECT_EQ(pGenerator->m_iHeightCalls, 0);
  terrain.collectAssetInstances(view);
  EXPECT_FALSE(terrain.hasResultsReady());
  // The changed cell launches at once and its tiles are built again.
  terrain.update(0.0f);
  terrain.waitForTask();
  EXPECT_TRUE(terrain.hasResultsReady());
  EXPECT_GT(pGenerator->m_iHeightCalls, 0);
  // A run stops after the region that brings four rebuilt tiles; the next runs finish the rest.
  std::set<std::tuple<int32_t, int32_t, int32_t>> created, expected;
  for (int32_t x : {-92, -46, 0})
    for (int32_t y : {-46, 0, 46})
      expected.insert({x, y, 0});
  for (int i = 0; i < 4; ++i) {
    for (const auto& p : terrain.getSurface()->getCreated())
      created.insert({p->key.x, p->key.y, p->key.level});
    terrain.collectAssetInstances(view);
    terrain.update(0.3f);
    terrain.waitForTask();
  }
  EXPECT_EQ(created, expected);
  EXPECT_EQ(terrain.getSurface()->getTileMap().size(), uTiles);
  terrain.release();
  EXPECT_EQ(terrain.getSurface(), nullptr);
  EXPECT_NE(terrain.getGenerator(), nullptr) << "the generator stays";
}

// A batch of decals at a place: its instances carry the batch number times 1000 plus their index.
terrain::DecalBatch makeBatch(uint32_t uNumber, uint32_t uCount, const Vec3& centre) {
  terrain::DecalBatch batch;
  batch.bounds = Aabb::fromMinMax(centre - Vec3(1.0f), centre + Vec3(1.0f));
  for (uint32_t i = 0; i < uCount; ++i) {
    terrain::TerrainDecalRecord record;
    record.position = centre;
    record.uColor = uNumber * 1000 + i;
    batch.vecDecals.push_back(record);
  }
  return batch;
}

std::vector<uint32_t> bufferColors(const terrain::TerrainAssetInstanceBuffer& buffer) {
  std::vector<uint32_t> vec;
  for (uint32_t i = 0; i < buffer.getCount(); ++i)
    vec.push_back(buffer.at(i).uColor);
  return vec;
}

TEST_F(TerrainViewTest, TheViewTakesWholeBatchesNearestFirstWhenTheyDoNotAllFit) {
  // 15 visible batches of 100, listed far to near except that batch 14 is the nearest.
  std::vector<terrain::DecalBatch> vecBatches;
  for (uint32_t b = 0; b < 15; ++b) {
    const float fDistance = b == 14 ? 1.0f : float(200 - b * 10);
    vecBatches.push_back(makeBatch(b, 100, Vec3(fDistance, 0.0f, 0.0f)));
  }
  Frustum view;
  view.cameraPosition = Vec3(0.0f);
  terrain::TerrainAssetInstanceBuffer buffer;
  terrain::collectVisibleBatches(vecBatches, view, buffer);
  ASSERT_EQ(buffer.getCount(), 1024u);
  const std::vector<uint32_t> vecColors = bufferColors(buffer);
  // Nearest: 14, then 13, 12, ... 5 whole (10 batches), then the first 24 of batch 4.
  std::vector<uint32_t> vecExpected;
  for (uint32_t b : {14u, 13u, 12u, 11u, 10u, 9u, 8u, 7u, 6u, 5u})
    for (uint32_t i = 0; i < 100; ++i)
      vecExpected.push_back(b * 1000 + i);
  for (uint32_t i = 0; i < 24; ++i)
    vecExpected.push_back(4000 + i);
  EXPECT_EQ(vecColors, vecExpected);
}

TEST_F(TerrainViewTest, BatchesThatFitAreTakenInOrderAndHiddenOrEmptyOnesAreLeftOut) {
  Frustum view;
  view.arrPlanes[0] = {1.0f, 0.0f, 0.0f, 0.0f}; // only x >= 0 is seen
  view.cameraPosition = Vec3(0.0f);
  struct Row {
    const char* szWhat;
    uint32_t uPrefilled;
    std::vector<uint32_t> vecExpected; // batch numbers in the order their instances appear
  };
  // Batch 0 far, 1 behind the plane, 2 empty, 3 near, 4 near the plane's edge (its box reaches in).
  std::vector<terrain::DecalBatch> vecBatches = {
      makeBatch(0, 10, Vec3(50.0f, 0.0f, 0.0f)), makeBatch(1, 10, Vec3(-5.0f, 0.0f, 0.0f)),
      makeBatch(2, 0, Vec3(3.0f, 0.0f, 0.0f)), makeBatch(3, 10, Vec3(3.0f, 0.0f, 0.0f)),
      makeBatch(4, 10, Vec3(-0.5f, 0.0f, 0.0f))};
  const Row rows[] = {
      {"room for all: list order", 0, {0, 3, 4}},
      {"room for all, buffer partly used", 994, {0, 3, 4}},
      {"no room for all: nearest first, cut at the end", 1000, {4, 3, 0}},
  };
  for (const Row& row : rows) {
    terrain::TerrainAssetInstanceBuffer buffer;
    std::vector<terrain::TerrainDecalRecord> vecFill(row.uPrefilled);
    for (terrain::TerrainDecalRecord& r : vecFill)
      r.uColor = 999999;
    buffer.append(vecFill.data(), uint32_t(vecFill.size()));
    terrain::collectVisibleBatches(vecBatches, view, buffer);
    std::vector<uint32_t> vecOrder;
    std::vector<uint32_t> vecColors = bufferColors(buffer);
    for (size_t i = row.uPrefilled; i < vecColors.size(); ++i)
      if (vecOrder.empty() || vecOrder.back() != vecColors[i] / 1000) vecOrder.push_back(vecColors[i] / 1000);
    EXPECT_EQ(vecOrder, row.vecExpected) << row.szWhat;
    EXPECT_EQ(buffer.getCount(), std::min<uint32_t>(row.uPrefilled + 30, 1024)) << row.szWhat;
  }
}

TEST_F(TerrainViewTest, TheDrawnTerrainFillsTheViewsBufferFromItsPublishedDecals) {
  RenderStateManager renderState;
  auto pGenerator = std::make_shared<FakeTerrainGenerator>();
  terrain::TerrainDecal decal;
  decal.pos = Vec3(10.0f, 10.0f, 0.0f);
  pGenerator->m_decals = {decal, decal, decal};
  Terrain3 terrain;
  terrain::Terrain3InitData init;
  terrain.initialise(false, true, false, "", init);
  terrain.setGenerator(pGenerator);
  terrain.runImmediate(0, 0);
  terrain::TerrainAssetInstanceBuffer& buffer = *renderState.getTerrainAssetInstanceBuffer();
  const size_t uBatches = terrain.getAssets()->getDecalBatchesInUse().size();
  ASSERT_GT(uBatches, 0u);
  const Frustum view;
  terrain.collectAssetInstances(view);
  EXPECT_EQ(buffer.getCount(), std::min<size_t>(3 * uBatches, 1024));
  // A view that sees none of them adds nothing.
  buffer.clear();
  Frustum blind;
  blind.arrPlanes[0] = {0.0f, 0.0f, 1.0f, -1000.0f}; // only z >= 1000
  terrain.collectAssetInstances(blind);
  EXPECT_EQ(buffer.getCount(), 0u);
}

TEST_F(TerrainViewTest, TheEditorTerrainHasTheSurfaceAndTheAssetsOfEveryGameContentButNoClutter) {
  // The challenge and survival roots lead nowhere here: the lists the editor reads show in the
  // order of their failures, after the game's own list, which loads.
  DirectoryManager::addKey("$CHALLENGE_DATA", "/nonexistent/challenge");
  DirectoryManager::addKey("$SURVIVAL_DATA", "/nonexistent/survival");
  Terrain3 terrain;
  terrain.initialiseForEditor();
  EXPECT_NE(terrain.getSurface(), nullptr);
  EXPECT_NE(terrain.getAssets(), nullptr);
  EXPECT_EQ(terrain.getClutter(), nullptr);
  std::vector<std::string> vecFailed;
  for (const LogCapture::Line& line : m_log->lines())
    if (const size_t uAt = line.sText.find("Failed to parse '"); uAt != std::string::npos)
      vecFailed.push_back(line.sText.substr(uAt, line.sText.find("':") - uAt));
  EXPECT_EQ(vecFailed,
            (std::vector<std::string>{"Failed to parse '$CHALLENGE_DATA/Terrain/Database/assetsets.json",
                                      "Failed to parse '$SURVIVAL_DATA/Terrain/Database/assetsets.json"}));
}

} // namespace

} // namespace terrain_view_test
