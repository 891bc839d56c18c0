// The world editor's browsers without their widgets: the search rule both browsers share, the world
// browser's place on its parent, the create-world window's sizes, and the tile browser's cards over
// the editor's tile table: pinned first, then by size, narrowed by the search and by the size and
// data-root filters with their plain and Control clicks, and each card's tool tip.
#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "PlotsmithCommon/TileWriter.h"
#include "WorldDataFixture.h"
#include "ugc/UgcManager.h"

#include <filesystem>
#include <fstream>

namespace mapwright_browsers_test {

namespace {

TEST(MapwrightBrowserSearch, PiecesMatchInOrderWithoutOverlapIgnoringCase) {
  const struct {
    const char* szName;
    const char* szTyped;
    bool bMatches;
  } cases[] = {
      {"Green Valley", "", true},
      {"Green Valley", "VALLEY", true},
      {"green valley", "Green", true},
      {"Green Valley", "een va", true},
      {"Green Valley", "green*valley", true},
      {"Green Valley", "valley*green", false},
      {"Green Valley", "*", true},
      {"Green Valley", "lake", false},
      // The second piece starts where the first ended: "aa" twice needs four a's.
      {"aaa", "aa*aa", false},
      {"aaaa", "aa*aa", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szName) + " / " + c.szTyped);
    EXPECT_EQ(mw::browserSearchMatches(c.szName, mw::browserSearchPattern(c.szTyped)), c.bMatches);
  }
  EXPECT_EQ(mw::browserSearchPattern("LaKe"), "*lake");
  // A pattern never typed (the browser's first) matches everything.
  EXPECT_TRUE(mw::browserSearchMatches("Anything", ""));
}

TEST(MapwrightWorldBrowserPlace, WholeCardColumnsCentredOnTheParent) {
  // 2 columns and the small row allowance up to 1400 x 800; 3 and the large one above.
  EXPECT_EQ(mw::WorldBrowserWindow::placeFor(1400, 800), MyGUI::IntCoord(330, 163, 740, 474));
  EXPECT_EQ(mw::WorldBrowserWindow::placeFor(1401, 801), MyGUI::IntCoord(150, -43, 1101, 887));
  EXPECT_EQ(mw::WorldBrowserWindow::placeFor(1920, 1080), MyGUI::IntCoord(410, 96, 1100, 888));
}

TEST(MapwrightCreateWorldSizes, EightSquareSizesFromTwoToThirtyTwo) {
  const auto& sizes = mw::CreateWorldWindow::sizes();
  ASSERT_EQ(sizes.size(), 8u);
  const int32_t arrEdges[] = {2, 4, 8, 12, 16, 20, 24, 32};
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i].second, arrEdges[i]);
    EXPECT_EQ(std::string(sizes[i].first), std::to_string(arrEdges[i]) + " x " + std::to_string(arrEdges[i]));
  }
}

// A tile content folder with a tile of that name and size and its picture.
void writeTile(const std::filesystem::path& folder, const std::string& sName, const char* szLocalId,
               const char* szTileId, uint32_t uSize) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "description.json")
      << R"({ "name": ")" << sName << R"(", "type": 3, "localId": ")" << szLocalId << R"(", "version": 1 })";
  tile::TileDescription tile;
  tile.uuid = Uuid::fromString(szTileId);
  tile.ulCreatorId = 1;
  tile.uSizeX = tile.uSizeY = uSize;
  for (uint32_t i = 0; i < uSize * uSize; ++i) {
    tile::CellContent cell;
    cell.ground = tile::CellGround::flat(0.0f, 0xFF00FF00u);
    tile.vecCells.push_back(cell);
  }
  ASSERT_TRUE(tile::saveTile((folder / (sName + ".tile")).string(), tile));
  std::ofstream(folder / (std::string(szTileId) + ".png")) << "picture";
}

class MapwrightTileBrowser : public WorldDataFixture {
protected:
  void SetUp() override {
    WorldDataFixture::SetUp();
    if (IsSkipped()) return;
    m_pContents = std::make_unique<UgcManager>((m_dir / "ugccache.json").string(), "");
    // Named so that the names sort against the sizes.
    writeTile(m_dir / "Tiles" / "a", "apple_ridge", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0b01",
              "b1000000-0000-4000-8000-000000000001", 4);
    writeTile(m_dir / "Tiles" / "b", "birch_wood", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0b02",
              "b1000000-0000-4000-8000-000000000002", 2);
    writeTile(m_dir / "Tiles" / "c", "cliff", "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0b03",
              "b1000000-0000-4000-8000-000000000003", 1);
    m_pContents->registerContentFolder((m_dir / "Tiles").string());
    m_pEditor = std::make_unique<mw::Mapwright>();
    m_pBrowser = std::make_unique<mw::TileBrowserWindow>(nullptr);
    m_pBrowser->m_pfnControlHeld = [] { return s_bControl; };
    s_bControl = false;
    m_pBrowser->refresh();
  }
  void TearDown() override {
    m_pBrowser.reset();
    m_pEditor.reset();
    m_pContents.reset();
  }
  // The listed tiles of the player's, in their order (the shipped tiles of the game's data root
  // are listed too, and counted apart).
  std::string names() const {
    std::string sNames;
    for (const mw::TileBrowserItem& item : m_pBrowser->getItems())
      if (item.path.rfind("$GAME_DATA", 0) != 0)
        sNames += (sNames.empty() ? "" : " ") + item.name + (item.pinned ? "*" : "");
    return sNames;
  }
  size_t shippedCount() const {
    size_t uCount = 0;
    for (const mw::TileBrowserItem& item : m_pBrowser->getItems())
      uCount += item.path.rfind("$GAME_DATA", 0) == 0 ? 1 : 0;
    return uCount;
  }
  void click(int32_t iSize, bool bChecked, bool bControl) {
    s_bControl = bControl;
    m_pBrowser->toggleSize(iSize, bChecked);
  }

  static inline bool s_bControl = false;
  std::unique_ptr<UgcManager> m_pContents;
  std::unique_ptr<mw::Mapwright> m_pEditor;
  std::unique_ptr<mw::TileBrowserWindow> m_pBrowser;
};

TEST_F(MapwrightTileBrowser, CardsGoBySizeAndPinnedTilesStayFirstWhateverHidesTheRest) {
  ASSERT_EQ(names(), "cliff birch_wood apple_ridge") << m_log.all();
  const auto found = std::find_if(m_pBrowser->getItems().begin(), m_pBrowser->getItems().end(),
                                  [](const mw::TileBrowserItem& item) { return item.name == "apple_ridge"; });
  ASSERT_NE(found, m_pBrowser->getItems().end());
  const mw::TileBrowserItem apple = *found;
  EXPECT_EQ(apple.size, 4);
  EXPECT_EQ(apple.hash, mw::TileTable::keyOf(apple.path));
  EXPECT_FALSE(apple.iconDir.empty());
  m_pBrowser->pinTile(apple);
  EXPECT_EQ(names(), "apple_ridge* cliff birch_wood");
  // Neither the search nor a filter hides a pinned tile.
  click(2, true, false);
  EXPECT_EQ(names(), "apple_ridge* birch_wood");
  m_pBrowser->unpinTile(apple);
  EXPECT_EQ(names(), "birch_wood");
  // The tool tip's size line puts the digits right after the colour code.
  EXPECT_EQ(mw::TileBrowserWindow::toolTipText(apple),
            "#BBBBBB Type: #EEEE33 Tile \n#BBBBBB Size: #EEEE334\n#BBBBBB Name: #33EE33apple_ridge\n"
            "#BBBBBB TileDir: #EEEEEE" +
                apple.tileDir + "\n#BBBBBB IconDir: #EEEEEE" + apple.iconDir + "\n");
}

TEST_F(MapwrightTileBrowser, PlainClicksLeaveOneSizeAndControlClicksAddOrRemoveOne) {
  const struct {
    const char* szStep;
    int32_t iSize;
    bool bChecked, bControl;
    const char* szListed;
  } steps[] = {
      {"Medium while all are selected", 2, true, false, "birch_wood"},
      {"Control and Large", 4, true, true, "birch_wood apple_ridge"},
      {"Large again without Control", 4, false, false, "apple_ridge"},
      {"unchecking the only one", 4, false, false, ""},
      {"Small", 1, true, false, "cliff"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.szStep);
    click(step.iSize, step.bChecked, step.bControl);
    EXPECT_EQ(names(), step.szListed);
  }
  m_pBrowser->selectAllSizes();
  EXPECT_EQ(m_pBrowser->getSelectedSizes().size(), 5u);
  EXPECT_EQ(names(), "cliff birch_wood apple_ridge");
}

TEST_F(MapwrightTileBrowser, DataRootsFilterByPathPrefix) {
  // Without a content being edited the player's contents are one root.
  const mw::TileBrowserWindow::DataPath user{"User", "$CONTENT_"};
  const mw::TileBrowserWindow::DataPath creative{"Creative", "$GAME_DATA"};
  ASSERT_EQ(m_pBrowser->getDataPaths().size(), 3u);
  EXPECT_EQ(m_pBrowser->getDataPaths().count(user), 1u);
  m_pBrowser->toggleDataPath(creative, true);
  EXPECT_EQ(names(), "");
  EXPECT_EQ(shippedCount(), 16u) << "the shipped tiles, each with its picture";
  m_pBrowser->toggleDataPath(user, true);
  EXPECT_EQ(names(), "cliff birch_wood apple_ridge");
  m_pBrowser->selectAllDataPaths();
  EXPECT_EQ(m_pBrowser->getSelectedDataPaths().size(), 3u);
}

} // namespace

} // namespace mapwright_browsers_test
