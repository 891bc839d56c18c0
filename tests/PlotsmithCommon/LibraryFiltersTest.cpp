// The rules behind the asset library's and the tile browser's filters: the click rule of the check
// entries (plain and with Control), the kind toggles, category paths as nested menus, search words,
// name prefixes, the node parameter type names, the browser's place on the view and the names a
// shared tile may have.
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/TileWindows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace library_filters_test {

namespace {

using namespace plotsmith;

struct ClickCase {
  std::set<std::string> before;
  const char* szClicked;
  bool bOn;
  bool bControl;
  std::set<std::string> after;
};

TEST(LibraryFiltersTest, ClickRuleSelectsAloneWithoutControlAndTogglesWithIt) {
  const std::vector<ClickCase> vecCases = {
      // A plain click on an unchecked member: that member alone.
      {{"Rocks", "Trees"}, "Bushes", true, false, {"Bushes"}},
      // A plain click that would uncheck one of several: it stays as the only one.
      {{"Rocks", "Trees"}, "Rocks", false, false, {"Rocks"}},
      // On the only checked member: nothing stays.
      {{"Rocks"}, "Rocks", false, false, {}},
      // Control toggles the one member and keeps the others.
      {{"Rocks", "Trees"}, "Bushes", true, true, {"Bushes", "Rocks", "Trees"}},
      {{"Rocks", "Trees"}, "Rocks", false, true, {"Trees"}},
      // Unchecking a member that was not checked leaves nothing without Control.
      {{"Rocks", "Trees"}, "Bushes", false, false, {}},
  };
  for (const ClickCase& test : vecCases) {
    SCOPED_TRACE(std::string(test.szClicked) + (test.bOn ? " on" : " off") + (test.bControl ? " ctrl" : ""));
    std::set<std::string> set = test.before;
    applyFilterClick(set, test.szClicked, test.bOn, test.bControl);
    EXPECT_EQ(set, test.after);
  }
}

TEST(LibraryFiltersTest, KindTogglesFollowTheSameRuleOverTheMaskBits) {
  // Only assets at start; a plain click on harvestables shows them alone.
  EXPECT_EQ(AssetLibraryWindow::clickedKindMask(0x1, 1, true, false), 0x2u);
  // The only shown kind clicked again: nothing shown.
  EXPECT_EQ(AssetLibraryWindow::clickedKindMask(0x2, 1, false, false), 0x0u);
  // One of several shown clicked: it alone.
  EXPECT_EQ(AssetLibraryWindow::clickedKindMask(0x7, 2, false, false), 0x4u);
  // Control adds and removes one kind.
  EXPECT_EQ(AssetLibraryWindow::clickedKindMask(0x1, 5, true, true), 0x21u);
  EXPECT_EQ(AssetLibraryWindow::clickedKindMask(0x21, 0, false, true), 0x20u);
}

TEST(LibraryFiltersTest, CategoryPathsBecomeNestedSubMenusSharedByTheirFirstSegments) {
  EditorMenu::Item root;
  EditorMenu::Item entry;
  entry.checkable = true;
  AssetLibraryWindow::addMenuEntryByPath(root, "Nature/Trees/Birch", entry);
  AssetLibraryWindow::addMenuEntryByPath(root, "Nature/Rocks", entry);
  AssetLibraryWindow::addMenuEntryByPath(root, "Bushes", entry);
  ASSERT_EQ(root.children.size(), 2u);
  const EditorMenu::Item& nature = root.children[0];
  EXPECT_EQ(nature.id, "Nature_SubMenu");
  EXPECT_EQ(nature.caption, "Nature");
  ASSERT_EQ(nature.children.size(), 2u);
  EXPECT_EQ(nature.children[0].id, "Trees_SubMenu");
  ASSERT_EQ(nature.children[0].children.size(), 1u);
  EXPECT_EQ(nature.children[0].children[0].caption, "Birch");
  EXPECT_TRUE(nature.children[0].children[0].checkable);
  EXPECT_EQ(nature.children[1].caption, "Rocks");
  EXPECT_EQ(root.children[1].caption, "Bushes");
}

TEST(LibraryFiltersTest, SearchWordsAreLowerCasedAndSplitAtEverySpace) {
  EXPECT_EQ(AssetLibraryWindow::splitSearchWords("Rock  Big"), (std::vector<std::string>{"rock", "", "big"}));
  EXPECT_EQ(AssetLibraryWindow::splitSearchWords("Tree "), (std::vector<std::string>{"tree"}));
  EXPECT_TRUE(AssetLibraryWindow::splitSearchWords("").empty());
}

TEST(LibraryFiltersTest, OnlyTheFirstMatchingPrefixIsStripped) {
  EXPECT_EQ(AssetLibraryWindow::stripFirstPrefix("env_rock", {"env_"}), "rock");
  EXPECT_EQ(AssetLibraryWindow::stripFirstPrefix("hvs_harvestable_tree", {"hvs_", "harvestable_"}),
            "harvestable_tree");
  EXPECT_EQ(AssetLibraryWindow::stripFirstPrefix("tree", {"hvs_", "harvestable_"}), "tree");
}

TEST(LibraryFiltersTest, ParameterTypesAreNamedForTheNodeToolTip) {
  const char* kNames[] = {"None", "Bool", "String", "Float", "Connection", "Effect", "Track", "<Unknown>"};
  for (uint32_t u = 0; u < 8; ++u)
    EXPECT_EQ(AssetLibraryWindow::paramTypeName(u), kNames[u]);
  EXPECT_EQ(AssetLibraryWindow::paramTypeName(99), "<Unknown>");
}

TEST(LibraryFiltersTest, TheTileBrowserIsCentredOnTheViewInOneOfTwoSizes) {
  EXPECT_EQ(OpenTileWindow::placeFor(1920, 1080), MyGUI::IntCoord(416, 222, 1088, 636));
  EXPECT_EQ(OpenTileWindow::placeFor(1280, 720), MyGUI::IntCoord(324, 114, 632, 492));
  // Just past the thresholds the larger grid is taken.
  const MyGUI::IntCoord coord = OpenTileWindow::placeFor(1401, 801);
  EXPECT_EQ((1401 - 2 * coord.left), coord.width);
  EXPECT_EQ(coord.left, (1401 - 1064) / 2 - 12);
  EXPECT_EQ(coord.top, (801 - 576) / 2 - 30);
}

TEST(LibraryFiltersTest, ASharedTileNeedsANameThatCanBeAFileName) {
  for (const char* szGood : {"Rolling hills", "hills_02", "Été"})
    EXPECT_TRUE(TileShareWindow::isFileName(szGood)) << szGood;
  for (const char* szBad : {"", ".", "..", "a/b", "a\\b", "Bad: name?", "star*", "<tile>", "pipe|", "quote\"",
                            "trailing ", " leading", "dot.", "tab\tname"})
    EXPECT_FALSE(TileShareWindow::isFileName(szBad)) << szBad;
  EXPECT_FALSE(TileShareWindow::isFileName(std::string(201, 'a')));
}

} // namespace

} // namespace library_filters_test
