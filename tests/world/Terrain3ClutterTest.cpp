// Clutter tiles around the camera: the spiral that adds two tiles per level and update, dropped
// tiles out of range, the quality setting, sampling that stops at no clutter and inside built
// objects, and tiles rebuilt where built objects changed.
#include "world/Terrain3Clutter.h"

#include "../terrain/FakeTerrainGenerator.h"
#include "body/TerraformingManager.h"
#include "core/GameSettings.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace terrain3_clutter_test {

namespace {

using terrain::Terrain3Clutter;

std::vector<std::pair<int, int>> level0(const std::list<Terrain3Clutter::Key>& list) {
  std::vector<std::pair<int, int>> vec;
  for (const auto& key : list)
    if (key.level == 0) vec.emplace_back(key.x, key.y);
  return vec;
}

class Terrain3ClutterTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_generator.m_fnClutter = [](int32_t, int32_t) { return uint8_t(3); };
    m_clutter.init(m_map);
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  FakeTerrainGenerator m_generator;
  Terrain3Clutter m_clutter{m_generator, 1};
  std::unordered_map<Uuid, uint8_t> m_map;
};

TEST_F(Terrain3ClutterTest, TilesFillInTwoPerLevelAlongTheSpiral) {
  const std::vector<std::vector<std::pair<int, int>>> steps = {
      {{0, 0}, {1, 0}}, {{1, 1}, {0, 1}}, {{-1, 1}, {-1, 0}}, {{-1, -1}, {0, -1}}, {{1, -1}}, {}};
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    m_clutter.update(16.0f, 16.0f, false);
    EXPECT_EQ(level0(m_clutter.getAddedTiles()), steps[i]);
    for (int iLevel = 0; iLevel < 4; ++iLevel) {
      size_t n = 0;
      for (const auto& key : m_clutter.getAddedTiles())
        n += key.level == iLevel;
      EXPECT_LE(n, 2u);
    }
    m_clutter.apply();
  }
  // Forced: every tile in range at once.
  Terrain3Clutter forced(m_generator, 1);
  forced.init(m_map);
  forced.update(16.0f, 16.0f, true);
  EXPECT_EQ(level0(forced.getAddedTiles()).size(), 9u);
  forced.apply();
  EXPECT_EQ(forced.getManager()->getDrawnTiles().count(ClutterTileKey{0, 0, 0, 0}), 1u);
}

// The camera's tile is the one it stands in on both sides of a tile border, below zero too (a
// coordinate rounded towards zero would put -0.1 and 0.1 in one tile), and of the 3 x 3 level-0
// tiles around it those whose centres lie in range of the camera are loaded, no others.
TEST_F(Terrain3ClutterTest, TheCameraTileIsTheOneItStandsInOnEitherSideOfABorder) {
  struct Case {
    float x, y;
    int32_t iTileX, iTileY;
  };
  const Case arrCases[] = {{31.9f, 16.0f, 0, 0},   {32.0f, 16.0f, 1, 0},     {0.1f, -0.1f, 0, -1},
                           {-0.1f, 0.1f, -1, 0},   {-32.0f, -32.0f, -1, -1}, {-32.1f, -31.9f, -2, -1},
                           {-64.0f, 63.9f, -2, 1}, {-95.9f, -96.1f, -3, -4}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Terrain3Clutter clutter(m_generator, 1);
    clutter.init(m_map);
    clutter.update(c.x, c.y, false);
    ASSERT_FALSE(clutter.getAddedTiles().empty());
    const Terrain3Clutter::Key& first = clutter.getAddedTiles().front();
    EXPECT_EQ(std::make_pair(first.x, first.y), std::make_pair(c.iTileX, c.iTileY))
        << "the spiral starts there";
    clutter.update(c.x, c.y, true);
    for (int32_t j = c.iTileY - 3; j <= c.iTileY + 3; ++j)
      for (int32_t i = c.iTileX - 3; i <= c.iTileX + 3; ++i) {
        const float dx = 32.0f * float(i) + 16.0f - c.x, dy = 32.0f * float(j) + 16.0f - c.y;
        const bool bInSpiral = std::abs(i - c.iTileX) <= 1 && std::abs(j - c.iTileY) <= 1;
        const bool bWanted = bInSpiral && dx * dx + dy * dy < 64.0f * 64.0f;
        EXPECT_EQ(clutter.getLoadedTiles().count(Terrain3Clutter::Key{i, j, 0, 0}), bWanted ? 1u : 0u)
            << "tile " << i << ", " << j;
      }
  }
}

TEST_F(Terrain3ClutterTest, TilesOutOfRangeAreDroppedInTheSameUpdate) {
  m_clutter.update(16.0f, 16.0f, true);
  m_clutter.apply();
  const size_t uLoaded = m_clutter.getLoadedTiles().size();
  m_clutter.update(16.0f + 32.0f * 4, 16.0f, false);
  std::vector<std::pair<int, int>> vecRemoved = level0(m_clutter.getRemovedTiles());
  EXPECT_EQ(vecRemoved.size(), 9u); // the whole 3 x 3 level-0 block is now too far
  EXPECT_LT(m_clutter.getLoadedTiles().size(), uLoaded);
  m_clutter.apply();
  EXPECT_EQ(m_clutter.getManager()->getDrawnTiles().count(ClutterTileKey{0, 0, 0, 0}), 0u);
}

TEST_F(Terrain3ClutterTest, SamplingStopsAtNoClutterAndInsideBuiltObjects) {
  const terrain::IntPos tile{0, 0};
  float fHeight = -1.0f;
  uint32_t uColor = 7;
  Vec3 normal(0.0f);
  m_generator.m_fnClutter = [](int32_t x, int32_t) { return uint8_t(x < 10 ? 255 : 4); };
  m_generator.m_iHeightCalls = 0;
  EXPECT_EQ(m_clutter.sampleClutter(tile, terrain::FloatPos{1.0f, 1.0f}, fHeight, uColor, normal), 255);
  EXPECT_EQ(m_generator.m_iHeightCalls, 0);
  EXPECT_EQ(uColor, 7u);
  EXPECT_EQ(m_clutter.sampleClutter(tile, terrain::FloatPos{20.0f, 1.0f}, fHeight, uColor, normal), 4);
  EXPECT_GT(m_generator.m_iHeightCalls, 0);

  TerraformingManager terraforming;
  terraforming.addWorld(uint16_t(m_generator.getWorldId()));
  terraforming.addChildShape(uint16_t(m_generator.getWorldId()), 5,
                             TerraformingManager::Box{Vec3(15.0f, -5.0f, -5.0f), Vec3(25.0f, 5.0f, 5.0f)});
  terraforming.publish();
  EXPECT_EQ(m_clutter.sampleClutter(tile, terrain::FloatPos{20.0f, 1.0f}, fHeight, uColor, normal), 255);
  EXPECT_EQ(m_clutter.sampleClutter(tile, terrain::FloatPos{28.0f, 1.0f}, fHeight, uColor, normal), 4);

  // The changed ground cell's drawn tiles are rebuilt at the next update, and the set is used up.
  m_clutter.update(16.0f, 16.0f, true);
  m_clutter.apply();
  terraforming.addChildShape(uint16_t(m_generator.getWorldId()), 6,
                             TerraformingManager::Box{Vec3(1.0f, 1.0f, -5.0f), Vec3(2.0f, 2.0f, 5.0f)});
  terraforming.publish();
  m_clutter.update(16.0f, 16.0f, false);
  EXPECT_GT(m_clutter.getManager()->getPendingCount(), 0u);
  EXPECT_TRUE(terraforming.findWorld(uint16_t(m_generator.getWorldId()))->setPublished.empty());
  m_clutter.apply();
  EXPECT_EQ(m_clutter.getManager()->getPendingCount(), 0u);
}

TEST_F(Terrain3ClutterTest, QualityFollowsTheFoliageSetting) {
  GameSettings settings("/nonexistent/settings.json");
  GameSettings* pPrevious = g_rigworkGameSettings;
  g_rigworkGameSettings = &settings;
  struct Case {
    uint32_t uGameMode;
    int32_t iFoliage; // -1: not set
    bool bChanged;
    int32_t iQuality;
  };
  const Case cases[] = {{1, -1, false, 0}, {14, -1, true, 1}, {1, 2, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uGameMode);
    if (c.iFoliage >= 0) settings.setInt("Foliage", c.iFoliage);
    Terrain3Clutter clutter(m_generator, c.uGameMode);
    clutter.init(m_map);
    clutter.update(16.0f, 16.0f, true);
    const size_t uLoaded = clutter.getLoadedTiles().size();
    EXPECT_EQ(clutter.updateQuality(), c.bChanged);
    EXPECT_EQ(clutter.getManager()->getDensityLevel(), c.iQuality);
    if (c.bChanged) {
      EXPECT_TRUE(clutter.getLoadedTiles().empty());
      EXPECT_EQ(clutter.getRemovedTiles().size(), uLoaded);
    }
  }
  g_rigworkGameSettings = pPrevious;
}

} // namespace

} // namespace terrain3_clutter_test
