// The tile editor's tables: blur modes and their kernels, the node connection vocabularies, the
// asset browser's kinds (nine offered, the voxel mesh left out) and the workshop picture's name.
#include "PlotsmithCommon/EditorTables.h"

#include <gtest/gtest.h>

#include <numeric>

namespace editor_tables_test {

namespace {

using namespace plotsmith;

// Modes and kernels are separate tables joined by position: the kernel at index i belongs to the
// mode with id i, so an entry added to one needs its partner in the other.
TEST(EditorTablesTest, BlurModesInOrderWithKernelsThatSumToOne) {
  const std::vector<NamedId> kModes = {{"Off", 0},   {"Box 3", 1},   {"Box 5", 2},
                                       {"Box 7", 3}, {"Gauss 3", 4}, {"Gauss 5", 5}};
  EXPECT_EQ(g_vecBlurModes, kModes);
  ASSERT_EQ(g_vecBlurWeights.size(), kModes.size());
  // "Off" has a kernel too, a single weight, which the sum check holds to 1.
  const size_t kSizes[] = {1, 3, 5, 7, 3, 5};
  for (size_t i = 0; i < kModes.size(); ++i) {
    SCOPED_TRACE(kModes[i].first);
    EXPECT_EQ(g_vecBlurWeights[i].size(), kSizes[i]);
    // The start value has to be 0.0f: a plain 0 would make accumulate add in int and cut every
    // weight below one to nothing.
    EXPECT_NEAR(std::accumulate(g_vecBlurWeights[i].begin(), g_vecBlurWeights[i].end(), 0.0f), 1.0f, 1e-5f);
  }
  // Compared exactly, since these literals are the floats nearest to 1/3 and 1/7. The five Gauss
  // weights mirror around 0.38774 and add up to 1.
  EXPECT_EQ(g_vecBlurWeights[1][0], 0.333333343f);
  EXPECT_EQ(g_vecBlurWeights[3][6], 0.142857149f);
  EXPECT_EQ(g_vecBlurWeights[5], (std::vector<float>{0.06136f, 0.24477f, 0.38774f, 0.24477f, 0.06136f}));
}

TEST(EditorTablesTest, ConnectionVocabulariesNameTheirIds) {
  EXPECT_EQ(ActionTable, (std::vector<NamedId>{{"Jump", 0}}));
  EXPECT_EQ(g_vecConditionTypes, (std::vector<NamedId>{{"HasTarget", 0}, {"NoTarget", 1}, {"Height", 2}}));
  // Stops the test on a wrong count before the loop looks up ids 0 to 6.
  ASSERT_EQ(g_vecConditionComparisons.size(), 7u);
  const char* kComparisons[] = {">", ">=", "<", "<=", "==", "!=", "Any"};
  for (uint32_t u = 0; u < 7; ++u)
    EXPECT_EQ(nameOfId(g_vecConditionComparisons, u), kComparisons[u]);
  EXPECT_EQ(nameOfId(g_vecConditionTypes, 2), "Height");
  // Id 3 is one past the last condition type.
  EXPECT_EQ(nameOfId(g_vecConditionTypes, 3), "");
}

TEST(EditorTablesTest, AssetBrowserOffersAllTenKindsTheVoxelMeshLast) {
  const std::vector<BrowserKindFilter> vecFilters = browserKindFilters();
  ASSERT_EQ(vecFilters.size(), 10u);
  // A filter's kind equals its position, so a kind inserted in the middle would shift the later
  // ones and break the checks at 8 and 9 below.
  for (size_t i = 0; i < vecFilters.size(); ++i)
    EXPECT_EQ(vecFilters[i].uKind, i);
  EXPECT_EQ(vecFilters[1].sFilterName, "__Harvestable");
  EXPECT_EQ(vecFilters[1].sIcon, "$GAME_DATA/Gui/Editor/ed_icon_harvestable.png");
  EXPECT_EQ(vecFilters[8].sFilterName, "__AssetPrefab");
  EXPECT_EQ(vecFilters[8].sDisplayName, "Asset Prefab");
  EXPECT_EQ(vecFilters[8].sIcon, "$GAME_DATA/Gui/Editor/ed_icon_asset_prefab.png");
  EXPECT_EQ(vecFilters[9].sFilterName, "__VoxelMesh");
  EXPECT_EQ(vecFilters[9].sDisplayName, "VoxelMesh");
  EXPECT_EQ(vecFilters[9].sIcon, "$GAME_DATA/Gui/Editor/ed_icon_voxelmesh.png");
  EXPECT_EQ(g_sTileWorkshopIcon, "TileWorkshopIcon.jpg");
}

} // namespace

} // namespace editor_tables_test
