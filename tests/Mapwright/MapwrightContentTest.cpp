// The Mapwright program started for a custom game of the player's (`--ugc` with its id), driven
// through its window: the title names the game, the world list offers the game's worlds only, the
// tile browser offers the game's own tile under a data root of the game's name, its card and a
// click on the ground place it, and Save As puts the world and its picture into the game's worlds
// folder, its cell naming the tile by "$CONTENT_DATA", with no world content made for it; the
// game's own asset sets reach the preview. A `--ugc` that names no content that read is refused
// with a line, and the editor starts without one. The tile browser lies along the bottom, a tenth
// of the view in from either side and a fifth of it high, at 1280 x 720 and at 1920 x 1080.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "core/io/PathGlobals.h"
#include "support/CustomGameFolder.h"
#include "support/LogCapture.h"
#include "ugc/UgcBase.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"

#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace mapwright_content_test {

namespace {

namespace fs = std::filesystem;
using namespace mapwright_driver;
namespace drive = menu_driver;

const char* const kTilePath = "$CONTENT_DATA/Terrain/Tiles/sand_01.tile";

void clickAt(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = drive::middle(pWidget);
  drive::moveTo(at.left, at.top);
  drive::button(at.left, at.top, true);
  drive::button(at.left, at.top, false);
}

// The player's custom game with one tile of its own (a copy of a shipped sand tile).
custom_game_folder::GameFolder madeGame(const fs::path& data) {
  custom_game_folder::GameFolder game;
  game.vecTiles.push_back({data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile",
                           data / "Data/Gui/Editor/tumb_terrain_custom.png"});
  return game;
}

bool hasEntry(EditorMenu* pBar, const char* szName) {
  return pBar != nullptr && pBar->findButton(szName) != nullptr;
}

using MapwrightContent = MapwrightProgramTest;

TEST_F(MapwrightContent, ACustomGamesTileIsPlacedAndTheWorldSavedIntoItsWorldsFolder) {
  const custom_game_folder::GameFolder made = madeGame(m_data);
  const fs::path game = custom_game_folder::write(g_sModsPath, made);
  ASSERT_FALSE(game.empty());
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({"--ugc", made.sLocalId}));
  ASSERT_NE(program().getActiveContent(), nullptr) << log.all();
  EXPECT_EQ(program().getWindowTitle(), "Mapwright - Made Game");
  EXPECT_FALSE(hasEntry(screen().getRightMenuBar(), "Share World"))
      << "a custom game's world is shared with its game";
  EXPECT_TRUE(hasEntry(screen().getRightMenuBar(), "ExitButton"));

  // The world list offers the game's worlds (none yet) after its create card.
  auto* pWorlds = dynamic_cast<mw::WorldBrowserWindow*>(screen().getWorldBrowser());
  ASSERT_NE(pWorlds, nullptr);
  ASSERT_TRUE(waitFor([&] { return !pWorlds->getItems().empty(); }));
  EXPECT_EQ(pWorlds->getItems().size(), 1u);
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());

  // The tile browser has a data root of the game's name and the game's tile, found by its search.
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(screen().getTileBrowser());
  ASSERT_NE(pTiles, nullptr);
  EXPECT_EQ(pTiles->getDataPaths().count({"Made Game", "$CONTENT_DATA"}), 1u);
  EXPECT_EQ(pTiles->getDataPaths().count({"User", "$CONTENT_"}), 0u);
  MyGUI::Widget* pSearch = pTiles->getSearchBox();
  ASSERT_NE(pSearch, nullptr);
  clickAt(pSearch);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pSearch; }));
  drive::type("sand_01");
  const uint64_t uKey = mw::TileTable::keyOf(kTilePath);
  size_t uCard = 0;
  ASSERT_TRUE(waitFor([&] {
    for (uCard = 0; uCard < pTiles->getItems().size(); ++uCard)
      if (pTiles->getItems()[uCard].hash == uKey)
        return pTiles->getList()->getWidgetByIndex(uCard) != nullptr;
    return false;
  })) << "the game's tile is not offered:\n"
      << log.all();
  const mw::TileBrowserItem item = pTiles->getItems()[uCard];
  EXPECT_EQ(item.path, kTilePath);
  EXPECT_TRUE(DirectoryManager::pathExists(item.iconDir)) << item.iconDir;
  MyGUI::Widget* pIcon = pTiles->getList()->getWidgetByIndex(uCard)->findWidget("TileIcon");
  ASSERT_NE(pIcon, nullptr);
  keepShot(drawn(), "i103-custom-game-tile");

  // Its card gives the Brush the tile, and a click on the ground places it on cell (0, 0).
  const MyGUI::IntPoint ground = pixelOver(core(), 32.0f, 32.0f);
  const mw::IntPos cell = mw::cellUnder(core().screenToGround(ground.left, ground.top));
  clickAt(pIcon);
  ASSERT_TRUE(waitFor([&] { return core().getCurrentTile() == uKey; }));
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  frames(2);
  drive::button(ground.left, ground.top, false);
  ASSERT_TRUE(waitFor([&] { return world().getWorldData()->getTileHash(cell) == uKey; }));
  keepShot(drawn(), "i103-custom-game-tile-placed");

  // Save As: the name typed into the prompt names the world in the game's worlds folder.
  chord(SDL_SCANCODE_S, SDLK_s, true);
  ASSERT_TRUE(waitFor([] { return drive::visible("Input") != nullptr; }));
  ASSERT_TRUE(answerNamePrompt("Isle"));
  const fs::path saved = game / "Terrain/Worlds/Isle.world";
  ASSERT_TRUE(waitFor([&] { return fs::exists(saved) && fs::exists(game / "Terrain/Worlds/Isle.png"); }))
      << log.all();
  EXPECT_EQ(DirectoryManager::resolvePath(world().getWorldPath()), saved.string());
  EXPECT_FALSE(world().hasUnsavedChanges());
  Json::Value file;
  std::ifstream(saved) >> file;
  bool bFound = false;
  for (const Json::Value& saved : file["cellData"])
    if (saved["x"].asInt() == cell.x && saved["y"].asInt() == cell.y) {
      bFound = true;
      EXPECT_EQ(saved["path"].asString(), kTilePath);
    }
  EXPECT_TRUE(bFound) << file.toStyledString();
  // No world content of the player's was made for it.
  EXPECT_TRUE(!fs::exists(g_sWorldsPath) || fs::is_empty(g_sWorldsPath));
  // The list now offers the saved world.
  chord(SDL_SCANCODE_O, SDLK_o, false);
  ASSERT_TRUE(waitFor([&] { return screen().isWorldBrowserVisible() && pWorlds->getItems().size() == 2; }));
}

// The content the editor works on is installed for the preview, which learns the terrain assets its
// own asset sets define (a rock of its own), so that its tiles' assets are drawn.
TEST_F(MapwrightContent, TheGamesOwnAssetSetsReachThePreview) {
  const char* const kOwnRock = "8e2f4a60-1b3c-4d5e-9f70-a1b2c3d4e5f6";
  custom_game_folder::GameFolder game = madeGame(m_data);
  game.vecFiles.push_back({"Terrain/Database/assetsets.assetdb",
                           R"({ "assetSetList": [ { "assetSet": "$CONTENT_)" + game.sLocalId +
                               R"(/Terrain/Database/AssetSets/own.json" } ] })"});
  game.vecFiles.push_back(
      {"Terrain/Database/AssetSets/own.json",
       R"({ "assetListRenderable": [ { "uuid": ")" + std::string(kOwnRock) +
           R"(", "name": "asset_own_rock", "renderable": "$GAME_DATA/Terrain/Assets/rock_01.rend",)"
           R"( "slope": "rotate", "category": "Rocks" } ] })"});
  ASSERT_FALSE(custom_game_folder::write(g_sModsPath, game).empty());
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({"--ugc", game.sLocalId}));
  ASSERT_NE(program().getActiveContent(), nullptr) << log.all();
  ASSERT_FALSE(program().getActiveContent()->m_sAssetSetsPath.empty());
  const auto& pTerrain = world().getTerrain()->getTerrain3();
  ASSERT_TRUE(pTerrain && pTerrain->getAssets() && pTerrain->getAssets()->getRendering());
  const terrain::StaticAssetRendering& rendering = *pTerrain->getAssets()->getRendering();
  EXPECT_TRUE(waitFor([&] { return rendering.findAsset(Uuid::fromString(kOwnRock)) != nullptr; }))
      << log.all();
}

// A --ugc the editor cannot work on: it says so, and starts as it would without one.
struct Refused {
  const char* szName;
  const char* szGiven;
  const char* szLine;
};

class MapwrightContentRefused : public MapwrightProgramTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(MapwrightContentRefused, WithALineAndTheEditorStartsWithoutAContent) {
  // A custom game whose description does not read: the registry never lists it.
  custom_game_folder::GameFolder broken = madeGame(m_data);
  broken.sLocalId = "5e9f3b28-0c4e-4a7f-9b12-d3e4f5a6b7c8";
  const fs::path folder = custom_game_folder::write(g_sModsPath, broken);
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder / "description.json") << R"({ "name": "Broken", "type": )";
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(start({"--ugc", GetParam().szGiven}));
  EXPECT_TRUE(log.contains(GetParam().szLine)) << log.all();
  EXPECT_EQ(program().getActiveContent(), nullptr);
  EXPECT_EQ(program().getWindowTitle(), "Mapwright");
  EXPECT_TRUE(hasEntry(screen().getRightMenuBar(), "Share World"));
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(screen().getTileBrowser());
  ASSERT_NE(pTiles, nullptr);
  EXPECT_EQ(pTiles->getDataPaths().count({"User", "$CONTENT_"}), 1u);
  EXPECT_TRUE(waitFor([&] { return program().getRenderedFrames() > 2; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapwrightContentRefused,
    ::testing::Values(Refused{"NoUuid", "island", "--ugc 'island' is no content id"},
                      Refused{"NoContent", "6f0a4c39-1d5f-4b80-8c23-e4f5a6b7c8d9",
                              "--ugc 6f0a4c39-1d5f-4b80-8c23-e4f5a6b7c8d9: no installed content has that id"},
                      Refused{
                          "Unreadable", "5e9f3b28-0c4e-4a7f-9b12-d3e4f5a6b7c8",
                          "--ugc 5e9f3b28-0c4e-4a7f-9b12-d3e4f5a6b7c8: no installed content has that id"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.szName); });

// The panel's grey, darker than the sky and the ground and without their colour.
bool isPanel(const std::array<int, 3>& p) {
  return std::max({p[0], p[1], p[2]}) < 80 &&
         std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 20;
}

using MapwrightTileBrowserPlace = MapwrightProgramTest;

TEST_F(MapwrightTileBrowserPlace, ATenthInFromEitherSideAndAFifthHighAtBothSizesButNeverBelowARowOfCards) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
  struct Size {
    int iWidth, iHeight;
  };
  for (const Size size : {Size{1280, 720}, Size{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(size.iWidth) + " x " + std::to_string(size.iHeight));
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), size.iWidth, size.iHeight);
    ASSERT_TRUE(waitFor([&] { return core().m_camera.m_fViewWidth == float(size.iWidth); }));
    frames(3);
    // A fifth of 720 would cut the cards' names: the small view's panel is a row of cards high.
    const int iLeft = size.iWidth / 10,
              iHeight = std::max(size.iHeight / 5, mw::TileBrowserWindow::kMinimumHeight),
              iTop = size.iHeight - iHeight;
    const MyGUI::Widget* pWindow = screen().getTileBrowser()->getWindow();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->getAbsoluteCoord(), MyGUI::IntCoord(iLeft, iTop, size.iWidth - 2 * iLeft, iHeight));
    const Frame frame = drawn();
    ASSERT_TRUE(frame.valid());
    ASSERT_EQ(int(frame.uWidth), size.iWidth);
    keepShot(frame, "i103-tile-browser-" + std::to_string(size.iWidth));
    // The panel's caption strip is drawn across its width; the margins either side of it, and the
    // view just above it, show the world.
    const int iCaption = iTop + 8;
    EXPECT_GT(frame.share(iLeft + 4, iCaption, size.iWidth - 2 * iLeft - 8, 4, isPanel), 0.6);
    EXPECT_LT(frame.share(0, iCaption, iLeft - 4, iHeight - 16, isPanel), 0.1);
    EXPECT_LT(frame.share(size.iWidth - iLeft + 4, iCaption, iLeft - 4, iHeight - 16, isPanel), 0.1);
    EXPECT_LT(frame.share(iLeft + 4, iTop - 40, size.iWidth - 2 * iLeft - 8, 30, isPanel), 0.1);
  }
}

} // namespace

} // namespace mapwright_content_test
