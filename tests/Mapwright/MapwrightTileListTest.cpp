// The tiles the Mapwright program offers, seen in its tile browser through its window: on a fresh
// install (no tile of the player's) every shipped tile is listed with its own picture; a tile of
// the player's that has no picture beside it is listed too, its card drawn with the placeholder,
// the log naming the picture looked for, and a click on its card and one on the ground place it.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace mapwright_tile_list_test {

namespace {

namespace fs = std::filesystem;
using namespace mapwright_driver;
namespace drive = menu_driver;

void clickAt(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = drive::middle(pWidget);
  drive::moveTo(at.left, at.top);
  drive::button(at.left, at.top, true);
  drive::button(at.left, at.top, false);
}

MyGUI::Widget* cardPart(MyGUI::ItemBox* pList, size_t uIndex, const char* szName) {
  MyGUI::Widget* pItem = pList != nullptr ? pList->getWidgetByIndex(uIndex) : nullptr;
  return pItem != nullptr ? pItem->findWidget(szName) : nullptr;
}

using MapwrightTileList = MapwrightProgramTest;

TEST_F(MapwrightTileList, AFreshInstallOffersEveryShippedTileWithItsPicture) {
  std::set<std::string> setShipped;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(m_data / "Data/Terrain/Tiles/ClassicCreativeTiles"))
    if (entry.path().extension() == ".tile") setShipped.insert(entry.path().stem().string());
  ASSERT_FALSE(setShipped.empty());
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({}));
  closeWorldBrowser();
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(screen().getTileBrowser());
  ASSERT_NE(pTiles, nullptr);
  ASSERT_TRUE(waitFor([&] { return pTiles->getItems().size() >= setShipped.size(); }))
      << pTiles->getItems().size() << " of " << setShipped.size() << " shipped tiles listed";
  std::set<std::string> setListed;
  for (const mw::TileBrowserItem& item : pTiles->getItems()) {
    setListed.insert(item.name);
    // Each shipped tile has its own picture, named by its uuid, beside it.
    EXPECT_FALSE(item.iconDir.empty()) << item.name;
    EXPECT_TRUE(DirectoryManager::pathExists(item.iconDir)) << item.iconDir;
  }
  EXPECT_EQ(setListed, setShipped);
  EXPECT_FALSE(log.contains("listed with a placeholder")) << log.find("listed with a placeholder");
  keepShot(drawn(), "i101-shipped-tiles");
}

TEST_F(MapwrightTileList, ATileWithoutItsPictureIsListedWithThePlaceholderAndPlaced) {
  const std::string sStart = saveWorld("Start", {-3, -3}, {3, 3});
  ASSERT_FALSE(sStart.empty());
  const std::string sTile = installTile(m_data, "hill_01.tile", 0);
  ASSERT_FALSE(sTile.empty());
  // The player's tile has lost its picture.
  const fs::path folder = fs::path(g_sTilesPath) / sTile.substr(std::string("$CONTENT_").size(), 36);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".png") fs::remove(entry.path());
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({"--open", sStart}));
  EXPECT_TRUE(log.contains("Tile '" + sTile + "' has no picture '")) << log.find("has no picture");
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(screen().getTileBrowser());
  ASSERT_NE(pTiles, nullptr);
  // The search narrows the list to the hills, so that the card is in view.
  MyGUI::Widget* pSearch = pTiles->getSearchBox();
  ASSERT_NE(pSearch, nullptr);
  clickAt(pSearch);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pSearch; }));
  drive::type("hill");
  ASSERT_TRUE(waitFor([&] { return pTiles->getItems().size() <= 3; }));
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  size_t uCard = 0;
  ASSERT_TRUE(waitFor([&] {
    for (uCard = 0; uCard < pTiles->getItems().size(); ++uCard)
      if (pTiles->getItems()[uCard].hash == uKey)
        return pTiles->getList()->getWidgetByIndex(uCard) != nullptr;
    return false;
  }));
  EXPECT_TRUE(pTiles->getItems()[uCard].iconDir.empty());
  auto* pIcon = dynamic_cast<MyGUI::ImageBox*>(cardPart(pTiles->getList(), uCard, "TileIcon"));
  ASSERT_NE(pIcon, nullptr);
  keepShot(drawn(), "i101-tile-placeholder");

  // Its card gives the Brush the tile, and a click on the ground places it.
  clickAt(pIcon);
  ASSERT_TRUE(waitFor([&] { return core().getCurrentTile() == uKey; }));
  const MyGUI::IntPoint ground = pixelOver(core(), 32.0f, 32.0f);
  const mw::IntPos cell = mw::cellUnder(core().screenToGround(ground.left, ground.top));
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  frames(2);
  drive::button(ground.left, ground.top, false);
  EXPECT_TRUE(waitFor([&] { return world().getWorldData()->getTileHash(cell) == uKey; }));
}

} // namespace

} // namespace mapwright_tile_list_test
