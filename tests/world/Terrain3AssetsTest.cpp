// Terrain assets streamed around the camera: which levels of a cell are in reach for each draw
// distance, the spiral and its per-update cost limit, the modes that keep every or only the far
// level, decals and their batches, and the instances handed to (and taken back from) the rendering.
#include "world/Terrain3Assets.h"

#include "../terrain/FakeTerrainGenerator.h"
#include "core/GameSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace terrain3_assets_test {

namespace {

using terrain::AssetCellKey;
using terrain::Terrain3Assets;

// One asset per cell and level, a decal per cell when asked; counts the cell preparations.
const Uuid kAsset = Uuid::fromString("0b5d3c3e-2f7a-4c61-9d1e-5a6b7c8d9e0f");

class AssetGenerator : public FakeTerrainGenerator {
public:
  AssetGenerator() {
    m_assetsPerLevel.resize(4);
    for (uint32_t uLevel = 0; uLevel < 4; ++uLevel) {
      terrain::TerrainAsset asset;
      asset.uuid = kAsset;
      asset.pos = Vec3(1.0f, 2.0f, float(uLevel));
      m_assetsPerLevel[uLevel].assign(m_uAssetsPerCell, asset);
    }
  }
  void setAssetsPerCell(uint32_t uCount) {
    for (auto& vec : m_assetsPerLevel)
      vec.resize(uCount, vec.empty() ? terrain::TerrainAsset{} : vec.front());
  }
  const std::vector<terrain::TerrainAsset>& getAssetsForCell(int32_t, int32_t, uint32_t uLevel) override {
    return m_assetsPerLevel[uLevel];
  }
  void prepareCell(int32_t, int32_t, uint32_t uMask) override { m_vecPrepared.push_back(uMask); }

  uint32_t m_uAssetsPerCell = 1;
  std::vector<std::vector<terrain::TerrainAsset>> m_assetsPerLevel;
  std::vector<uint32_t> m_vecPrepared;
};

class Terrain3AssetsTest : public ::testing::Test {
protected:
  Terrain3AssetsTest() {
    m_pPrevious = g_rigworkGameSettings;
    g_rigworkGameSettings = &m_settings;
    m_assets.init({});
    // The generator's asset is a known one: instances of unknown assets are not kept.
    m_assets.getRendering()->addAsset(kAsset, std::make_unique<terrain::AssetRendering::Asset>());
  }
  ~Terrain3AssetsTest() override { g_rigworkGameSettings = m_pPrevious; }
  void setDrawDistance(int32_t iDistance) { m_settings.setInt("DrawDistance", iDistance); }
  std::set<uint32_t> levelsOf(int32_t iX, int32_t iY) const {
    std::set<uint32_t> levels;
    for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
      if (m_assets.isLoaded(iX, iY, uLevel)) levels.insert(uLevel);
    return levels;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  GameSettings m_settings{"/nonexistent/settings.json"};
  GameSettings* m_pPrevious = nullptr;
  AssetGenerator m_generator;
  Terrain3Assets m_assets;
};

TEST_F(Terrain3AssetsTest, LevelsInReachFollowTheDrawDistance) {
  m_generator.setAssetsPerCell(0);
  struct Case {
    int32_t iDrawDistance;
    float fDistance; // from the centre of cell (0, 0), along x
    std::set<uint32_t> levels;
  };
  const Case arrCases[] = {
      {1, 150.0f, {1, 2, 3}},    {1, 240.0f, {2, 3}},       {2, 240.0f, {0, 1, 2, 3}}, {3, 240.0f, {1, 2, 3}},
      {4, 240.0f, {0, 1, 2, 3}}, {0, 240.0f, {0, 1, 2, 3}}, {5, 240.0f, {0, 1, 2, 3}}, {2, 330.0f, {2, 3}},
  };
  for (const Case& c : arrCases) {
    Terrain3Assets assets;
    setDrawDistance(c.iDrawDistance);
    assets.update(m_generator, 32.0f + c.fDistance, 32.0f, false);
    std::set<uint32_t> levels;
    for (uint32_t uLevel = 0; uLevel < 4; ++uLevel)
      if (assets.isLoaded(0, 0, uLevel)) levels.insert(uLevel);
    EXPECT_EQ(levels, c.levels) << "draw distance " << c.iDrawDistance << " at " << c.fDistance << " m";
  }
}

TEST_F(Terrain3AssetsTest, TheSpiralStartsAtTheCameraAndSpreadsLoadingOverUpdates) {
  setDrawDistance(1);
  m_generator.setAssetsPerCell(0);
  m_assets.update(m_generator, 10.0f, 10.0f, false);
  EXPECT_EQ(m_assets.getVisitedCount(), 225u);
  EXPECT_EQ(m_assets.getFirstVisited(), (AssetCellKey{0, 0, 0, 0}));

  // At the corner of the grid only the quarter of the spiral inside it is visited.
  Terrain3Assets corner;
  corner.update(m_generator, 127.0f * 64.0f + 1.0f, 127.0f * 64.0f + 1.0f, false);
  EXPECT_EQ(corner.getFirstVisited(), (AssetCellKey{127, 127, 0, 0}));
  EXPECT_EQ(corner.getVisitedCount(), 8u * 8u);

  // With assets, an ordinary update stops once its cost passes the limit; the next goes on.
  m_generator.setAssetsPerCell(10);
  Terrain3Assets slow;
  slow.update(m_generator, 10.0f, 10.0f, false);
  const size_t uFirst = slow.getEntries().size();
  EXPECT_LT(uFirst, 20u);
  EXPECT_GT(slow.getNewInstances().size(), Terrain3Assets::kUpdateCostLimit);
  slow.applyPending();
  slow.update(m_generator, 10.0f, 10.0f, false);
  EXPECT_GT(slow.getEntries().size(), uFirst);
  // A forced update loads everything in reach at once.
  Terrain3Assets forced;
  forced.init({});
  forced.update(m_generator, 10.0f, 10.0f, true);
  slow.applyPending();
  for (int i = 0; i < 400; ++i) {
    slow.update(m_generator, 10.0f, 10.0f, false);
    slow.applyPending();
  }
  EXPECT_EQ(forced.getEntries().size(), slow.getEntries().size());
  EXPECT_EQ(forced.getRendering()->getInstances().size(), 0u); // not applied yet
}

TEST_F(Terrain3AssetsTest, ModesKeepEveryLevelOrOnlyTheFarOne) {
  m_generator.setAssetsPerCell(0);
  m_assets.setMode(Terrain3Assets::AllLevels);
  m_assets.update(m_generator, 0.0f, 0.0f, false);
  EXPECT_EQ(m_assets.getEntries().size(), 63u * 63u * 4u);
  EXPECT_EQ(levelsOf(31, -31), (std::set<uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(levelsOf(32, 0).empty());
  m_assets.update(m_generator, 64.0f * 40.0f, 0.0f, false); // nothing is unloaded in this mode
  EXPECT_EQ(levelsOf(-31, -31), (std::set<uint32_t>{0, 1, 2, 3}));

  m_assets.setMode(Terrain3Assets::FarLevelOnly);
  m_assets.update(m_generator, 0.0f, 0.0f, false);
  EXPECT_EQ(levelsOf(0, 0), (std::set<uint32_t>{3}));
  EXPECT_EQ(levelsOf(-31, -31), (std::set<uint32_t>{3}));
  EXPECT_EQ(m_assets.getEntries().size(), 63u * 63u + 40u * 63u); // the far levels from both camera spots
}

TEST_F(Terrain3AssetsTest, InstancesReachTheRenderingAndLeaveIt) {
  setDrawDistance(1);
  const AssetCellKey key{3, -2, 0, 0};
  EXPECT_EQ(m_assets.loadCellLevel(m_generator, key), 1u);
  EXPECT_EQ(m_assets.loadCellLevel(m_generator, key), 0u); // already loaded: costs nothing
  EXPECT_EQ(m_generator.m_vecPrepared, (std::vector<uint32_t>{12}));
  ASSERT_EQ(m_assets.getNewInstances().size(), 1u);
  const terrain::AssetInstanceRecord& record = m_assets.getNewInstances().begin()->second;
  EXPECT_EQ(record.position, Vec3(3 * 64.0f + 1.0f, -2 * 64.0f + 2.0f, 0.0f));
  m_assets.applyPending();
  EXPECT_EQ(m_assets.getRendering()->getInstances().size(), 1u);
  m_assets.unloadCellLevel(key);
  m_assets.applyPending();
  EXPECT_EQ(m_assets.getRendering()->getInstances().size(), 0u);

  // A level loaded and unloaded before it was applied leaves nothing in the rendering.
  m_assets.loadCellLevel(m_generator, {4, 4, 1, 0});
  m_assets.unloadCellLevel({4, 4, 1, 0});
  m_assets.applyPending();
  EXPECT_EQ(m_assets.getRendering()->getInstances().size(), 0u);

  // The camera moving away unloads the cells behind it.
  m_assets.update(m_generator, 10.0f, 10.0f, true);
  m_assets.applyPending();
  const size_t uNear = m_assets.getRendering()->getInstances().size();
  EXPECT_GT(uNear, 0u);
  m_assets.update(m_generator, 64.0f * 100.0f, 10.0f, true);
  m_assets.applyPending();
  EXPECT_TRUE(levelsOf(0, 0).empty());
  EXPECT_EQ(m_assets.getRendering()->getInstances().size(), m_assets.getEntries().size());
}

TEST_F(Terrain3AssetsTest, DecalsBelongToLevelZeroAndLeaveWithIt) {
  terrain::TerrainDecal decal;
  decal.pos = Vec3(10.0f, 10.0f, 0.0f);
  decal.scale = Vec3(2.0f, 4.0f, 1.0f);
  decal.color = 0x11223344;
  m_generator.m_decals = {decal, decal};
  m_assets.loadCellLevel(m_generator, {1, 0, 0, 0});
  m_assets.loadCellLevel(m_generator, {2, 0, 0, 0});
  m_assets.loadCellLevel(m_generator, {2, 0, 1, 0}); // no decals above level 0
  EXPECT_EQ(m_assets.getDecalCount(), 4u);
  const terrain::AssetCellEntry& entry = m_assets.getEntries().at({1, 0, 0, 0});
  EXPECT_EQ(entry.decalBounds.m_min, Vec3(73.0f, 8.0f, -0.5f));
  EXPECT_EQ(entry.decalBounds.m_max, Vec3(75.0f, 12.0f, 0.5f));
  EXPECT_EQ(entry.vecDecals[0].uColor, 0x11223344u);

  m_assets.unloadCellLevel({1, 0, 0, 0});
  EXPECT_EQ(m_assets.getDecalCount(), 2u);
  setDrawDistance(1);
  m_assets.update(m_generator, 64.0f * 2 + 32.0f, 32.0f, false);
  // Cell (2, 0) kept its entry; nearby cells came in with their own decals: one batch per cell.
  std::set<std::pair<float, float>> origins;
  for (const terrain::DecalBatch& batch : m_assets.getDecalBatches())
    origins.insert({batch.bounds.m_min.x, batch.bounds.m_min.y});
  EXPECT_EQ(origins.size(), m_assets.getDecalBatches().size());
  EXPECT_EQ(m_assets.getDecalCount(), 2u * m_assets.getDecalBatches().size());
  EXPECT_TRUE(m_assets.getDecalBatchesInUse().empty());
  m_assets.applyPending();
  EXPECT_FALSE(m_assets.getDecalBatchesInUse().empty());
}

TEST_F(Terrain3AssetsTest, OutOfRangeCellsAreReportedAndReadAsUnloaded) {
  struct Case {
    int32_t iX, iY;
    uint32_t uLevel;
    const char* szAssert;
  };
  const Case arrCases[] = {{128, 0, 0, "iCellX >= MinX && iCellX <= MaxX"},
                           {0, -129, 0, "iCellY >= MinY && iCellY <= MaxY"},
                           {0, 0, 4, "uLevel >= 0 && uLevel <= 3"}};
  for (const Case& c : arrCases) {
    m_log.clear();
    m_assets.setLoaded(c.iX, c.iY, c.uLevel, true);
    EXPECT_FALSE(m_assets.isLoaded(c.iX, c.iY, c.uLevel));
    EXPECT_TRUE(m_log.asserted(c.szAssert)) << c.szAssert;
  }
  m_assets.setLoaded(-128, 127, 3, true);
  EXPECT_TRUE(m_assets.isLoaded(-128, 127, 3));
  EXPECT_FALSE(m_assets.isLoaded(-127, 127, 3));
  EXPECT_FALSE(m_assets.isLoaded(-128, 127, 2));
}

} // namespace

} // namespace terrain3_assets_test
