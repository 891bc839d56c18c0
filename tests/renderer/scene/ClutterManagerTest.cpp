// Ground clutter without a GPU: the kinds read from clutter lists (with the entries refused and the
// readings of the flags), the sample pattern of each density level and tier, cells generated from
// the terrain's answers and placed into the culling groups of their 32 m cells, regeneration and
// freeing.
#include "core/io/DirectoryManager.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace clutter_manager_test {

namespace {

// Writes clutter lists into a temporary directory, loads them through the manager's static
// functions, and checks the kinds, samples and placed items that result. The loaded kinds are
// static state that outlives a manager, so the fixture releases them around each test. A cell
// needs its steps in order: lists loaded, init with a terrain callback, density level set, sample
// lists rebuilt, then generateCell. The callback chooses a kind for each sample, and addCell puts
// the resulting items into the culling groups.
constexpr std::array<float, 4> kTiers = {22.0f, 54.0f, 86.0f, 118.0f};

// Members are destroyed in reverse order, so the log capture, declared first, is there while the
// others are built and torn down.
class ClutterManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Terrain3ClutterManager::releaseClutterState();
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test loads it. Of the four entries the second is refused, which makes grass, stones
    // and "grass again" kinds 0, 1 and 2. The first and last share a uuid and a mesh path but
    // differ in texture and slope.
    std::ofstream((m_dir / "a.json").string()) << R"({"clutterList": [
      {"uuid": "00000000-0000-4000-8000-00000000000a", "name": "grass", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/grass.tga", "height": 2, "scaleVariance": 0.5, "groundNormal": true, "wind": true,
       "slope": "skew", "impostor_texture": "$TEST_DATA/grass_far.tga"},
      {"uuid": "not-a-uuid", "name": "broken", "mesh": "$TEST_DATA/tuft.mesh", "texture": "$TEST_DATA/x.tga"},
      {"uuid": "00000000-0000-4000-8000-00000000000b", "name": "stones", "mesh": "$TEST_DATA/stones.mesh",
       "texture": "$TEST_DATA/stones.tga", "slope": "Skew"},
      {"uuid": "00000000-0000-4000-8000-00000000000a", "name": "grass again", "mesh": "$TEST_DATA/tuft.mesh",
       "texture": "$TEST_DATA/grass2.tga", "slope": "rotate", "impostor_texture": "$TEST_DATA/far2.tga"}]})";
    std::ofstream((m_dir / "b.json").string()) << "{ not json";
  }
  void TearDown() override { Terrain3ClutterManager::releaseClutterState(); }

  // Grass (kind 0) west of x = 16 in every cell, sand (none) east of it.
  static uint8_t grassWest(const ClutterTileKey&, const Vec2& sample, float& fHeight, uint32_t& uColor,
                           Vec3& normal) {
    fHeight = 1.5f;
    // Four different bytes, so that a wrong byte order shows in the item's colour.
    uColor = 0xFF336699u;
    normal = Vec3(0.0f, 0.0f, 1.0f);
    // The sample is local to its cell, from 0 to 32, and 255 means that nothing grows there.
    return sample.x < 16.0f ? 0 : 255;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  StaticCullingGroupMap m_groups;
};

TEST_F(ClutterManagerTest, KindsAreReadInFileOrderWithTheirFlagsAndBrokenEntriesAreRefused) {
  Terrain3ClutterManager::loadClutterLists({"$TEST_DATA/a.json", "$TEST_DATA/b.json"});
  EXPECT_TRUE(m_log.warned("Invalid UUID {not-a-uuid}"));
  EXPECT_TRUE(m_log.warned("Failed to parse file '$TEST_DATA/b.json':"));
  const std::vector<ClutterKind>& vec = Terrain3ClutterManager::getKinds();
  ASSERT_EQ(vec.size(), 3u);
  EXPECT_EQ(vec[0].sName, "grass");
  // Ground normal, wind and the "skew" slope give one bit each. The far picture adds none: kind 2
  // has one too, yet holds only the bit of "rotate".
  EXPECT_EQ(vec[0].uFlags, 1u | 2u | 4u);
  EXPECT_EQ(vec[0].fHeight, 2.0f);
  EXPECT_EQ(vec[1].uFlags, 0u) << "\"Skew\" is not \"skew\"";
  // An entry without a height reads as 0.
  EXPECT_EQ(vec[1].fHeight, 0.0f);
  EXPECT_EQ(vec[2].uFlags, 8u);
  EXPECT_EQ(vec[0].uMeshIndex, vec[2].uMeshIndex) << "one mesh per path within a file";
  EXPECT_NE(vec[0].uMeshIndex, vec[1].uMeshIndex);
  EXPECT_EQ((std::vector<uint32_t>{vec[0].uTextureIndex, vec[1].uTextureIndex, vec[2].uTextureIndex}),
            (std::vector<uint32_t>{0, 1, 2}))
      << "the refused entry added no texture";
  Terrain3ClutterManager manager(32, kTiers);
  Terrain3ClutterManager::ClutterIndexMap map;
  manager.init(map, grassWest);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(Uuid::fromString("00000000-0000-4000-8000-00000000000a")), 0u)
      << "the first of a uuid wins";
}

TEST_F(ClutterManagerTest, SamplePatternsPerDensityLevelSplitIntoFourTiers) {
  Terrain3ClutterManager manager(32, kTiers);
  std::array<size_t, 6> arrTotals{};
  // Runs one level past each end of the range, to cover the levels that give no samples and the
  // clamp at the top.
  for (int32_t iLevel = -1; iLevel <= 5; ++iLevel) {
    manager.setDensityLevel(iLevel);
    manager.rebuildSampleLists();
    size_t uTotal = 0;
    for (const std::vector<Vec2>& vec : manager.getSampleLists()) {
      uTotal += vec.size();
      for (const Vec2& p : vec) {
        EXPECT_GT(p.x, 0.016f);
        EXPECT_LT(p.x, 31.984f);
        EXPECT_GT(p.y, 0.016f);
        EXPECT_LT(p.y, 31.984f);
      }
    }
    if (iLevel <= 0) {
      EXPECT_EQ(uTotal, 0u) << iLevel;
    }
    // Level -1 has no place in the array.
    if (iLevel >= 0) arrTotals[size_t(iLevel)] = uTotal;
    if (iLevel == 1) {
      const auto& lists = manager.getSampleLists();
      // Point k goes to tier 3 when k mod 8 is 0, 2 when 4, 1 when odd, else 0.
      const size_t n = uTotal;
      // With n = 20, points 0, 8 and 16 go to tier 3 (27 / 8 = 3), 4 and 12 to tier 2 (23 / 8 =
      // 2), the ten odd ones to tier 1 and the other five to tier 0.
      EXPECT_EQ(lists[3].size(), (n + 7) / 8);
      EXPECT_EQ(lists[2].size(), (n + 3) / 8);
      EXPECT_EQ(lists[1].size(), n / 2);
      EXPECT_EQ(lists[0].size(), n - lists[1].size() - lists[2].size() - lists[3].size());
      EXPECT_GT(n, 32u * 32u / 3) << "most of the 32 x 32 candidates";
      EXPECT_LE(n, 32u * 32u);
    }
  }
  EXPECT_LT(arrTotals[1], arrTotals[2]);
  EXPECT_LT(arrTotals[3], arrTotals[4]);
  EXPECT_EQ(arrTotals[5], arrTotals[4]) << "levels above 4 act as 4";
}

TEST_F(ClutterManagerTest, ACellGrowsWhereTheTerrainSaysAndStandsInTheGroupsOfItsPoints) {
  Terrain3ClutterManager::loadClutterLists({"$TEST_DATA/a.json"});
  Terrain3ClutterManager manager(32, kTiers);
  // The manager is given a pointer to the fixture's map, which outlives this local manager.
  manager.setCullingGroups(&m_groups);
  Terrain3ClutterManager::ClutterIndexMap map;
  manager.init(map, grassWest);
  manager.setDensityLevel(2);
  manager.rebuildSampleLists();
  // The cell spans x from -32 to 0 and y from 64 to 96, so its grassy half is x below -16. The
  // negative index checks the offset west of the origin.
  const ClutterTileKey key{-1, 2, 0, 0};
  std::vector<ClutterItem> vecItems;
  manager.generateCell(key, vecItems);
  ASSERT_FALSE(vecItems.empty());
  size_t uWest = 0;
  for (const Vec2& p : manager.getSampleLists()[0])
    uWest += p.x < 16.0f;
  EXPECT_EQ(vecItems.size(), uWest) << "one item per grass sample, none on the sand";
  for (const ClutterItem& item : vecItems) {
    EXPECT_LT(item.fX, -16.0f);
    EXPECT_GE(item.fX, -32.0f);
    // 2 x (1 + 0.5) = 3.
    EXPECT_EQ(item.fMaxHeight, 3.0f) << "height x (1 + scale variance)";
    EXPECT_EQ(item.uColor, 0x996633FFu) << "byte order reversed";
    EXPECT_EQ(item.uGroupId, StaticCullingGroup::groupIdAt(item.fX, item.fY));
    // No slot is held until addCell places the item.
    EXPECT_EQ(item.iSlot, -1);
  }
  manager.addCell(key, std::move(vecItems));
  uint32_t uPlaced = 0;
  for (uint32_t g = 0; g < m_groups.getGroupCount(); ++g)
    uPlaced += m_groups.getGroup(g)->m_clutter.uCount;
  EXPECT_EQ(uPlaced, uWest);
  // The point (-20, 70) lies in the grassy half of the cell.
  const StaticCullingGroup* pGroup = m_groups.find(StaticCullingGroup::groupIdAt(-20.0f, 70.0f));
  ASSERT_NE(pGroup, nullptr);
  EXPECT_EQ(pGroup->m_clutter.vecInstance[0].uKindColor, 0x99663300u) << "kind 0 in the low byte";

  // Regenerating twice before applying keeps the first list; applying replaces the live one.
  manager.regenerateCell(key);
  manager.regenerateCell(key);
  EXPECT_EQ(manager.getPendingCount(), 1u);
  manager.applyPendingCells();
  uPlaced = 0;
  for (uint32_t g = 0; g < m_groups.getGroupCount(); ++g)
    uPlaced += m_groups.getGroup(g)->m_clutter.uCount;
  // Had the old items stayed beside the new ones, the sum would be twice uWest.
  EXPECT_EQ(uPlaced, uWest) << "the old slots were freed";
  manager.removeCell(key);
  for (uint32_t g = 0; g < m_groups.getGroupCount(); ++g)
    EXPECT_EQ(m_groups.getGroup(g)->m_clutter.uCount, 0u);
  EXPECT_FALSE(m_log.contains("Double freed clutter!"));
}

TEST_F(ClutterManagerTest, AKindOutsideTheTableIsLoggedOnceAndSkipped) {
  Terrain3ClutterManager::loadClutterLists({"$TEST_DATA/a.json"});
  Terrain3ClutterManager manager(32, kTiers);
  Terrain3ClutterManager::ClutterIndexMap map;
  manager.init(map, [](const ClutterTileKey&, const Vec2&, float&, uint32_t&, Vec3&) { return uint8_t(7); });
  manager.setDensityLevel(1);
  manager.rebuildSampleLists();
  std::vector<ClutterItem> vecItems;
  manager.generateCell({0, 0, 1, 0}, vecItems);
  // The second pass meets the same bad kind at its samples again, yet the message count must stay
  // at one.
  manager.generateCell({0, 0, 1, 0}, vecItems);
  EXPECT_TRUE(vecItems.empty());
  EXPECT_EQ(m_log.count("Clutter index out of bounds: 7 (max 2)"), 1u);
}

} // namespace

} // namespace clutter_manager_test
