// The Mapwright program's File and Editor menus and its share button, driven through its window
// with SDL's pointer and key events as a player uses them. Sharing: "Share World" refuses, each time
// with its message, a world that belongs to no world content, one with unsaved edits, one whose
// world file is gone and one that uses a tile nobody has shared; Ctrl+Shift+S saves the world as a
// world content of the player's; once the tile is shared too, the share asks first, and its yes
// draws the world's picture into the temporary folder and publishes the content into the local
// workshop folder. "Delete World" is offered (in red) only for a world content of the player's own
// and, after its question, leaves an empty world and the content's folder gone. "High Quality"
// draws the preview finer or coarser; the Editor menu offers the ground material sets. Each step waits for
// what the one before must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "renderer/RenderStateManager.h"
#include "support/TempDir.h"
#include "terrain/TerrainTileReader.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/Terrain3.h"
#include "world/Terrain3Surface.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace mapwright_menus_test {

namespace {

namespace fs = std::filesystem;
namespace drive = menu_driver;
using mapwright_driver::Frame;

void clickAt(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint at = drive::middle(pWidget);
  drive::click(at.left, at.top);
}

const PopUpManager::PopUpRequest* shown() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

std::string text(const std::string& sName) {
  return "This world uses content from " + sName + " which has not been uploaded.\nPlease upload " + sName +
         " before sharing this world with the community";
}

Json::Value readJson(const fs::path& path) {
  Json::Value root;
  std::ifstream file(path);
  Json::CharReaderBuilder builder;
  std::string sErrors;
  Json::parseFromStream(builder, file, &root, &sErrors);
  return root;
}

class MapwrightMenus : public mapwright_driver::MapwrightProgramTest {
protected:
  // A click on the tool bar's Tile Grab takes the keys from an open list, which then closes (a
  // click in a frame of its own: the menus take one click a frame).
  void closeMenus() {
    clickAt(screen().getCenterMenuBar()->findButton("Tile Grab"));
    frames(2);
  }
  // Opens the left bar's sub-menu of that caption; its entry of that key, shown.
  MyGUI::Widget* openEntry(const std::string& sMenu, const std::string& sEntry) {
    EditorMenu* pBar = screen().getLeftMenuBar();
    MyGUI::Widget* pMenu = pBar->findButton(sMenu);
    MyGUI::Widget* pEntry = pBar->findButton(sEntry);
    if (pMenu == nullptr || pEntry == nullptr) return nullptr;
    clickAt(pMenu);
    if (!waitFor([&] { return pEntry->getInheritedVisible(); })) return nullptr;
    drive::moveTo(drive::middle(pEntry).left, drive::middle(pEntry).top);
    if (!waitFor([&] { return MyGUI::InputManager::getInstance().getMouseFocusWidget() == pEntry; }))
      return nullptr;
    return pEntry;
  }
};

TEST_F(MapwrightMenus, RefusesWithItsMessagesThenAsksAndPublishesTheWorldWithItsPicture) {
  const std::string sLoose = saveWorld("Loose", {-3, -3}, {3, 3});
  ASSERT_FALSE(sLoose.empty());
  const std::string sTile = mapwright_driver::installTile(m_data, "sand_01.tile", 0);
  ASSERT_FALSE(sTile.empty());
  ASSERT_NO_FATAL_FAILURE(start({"--open", sLoose}));
  mw::Mapwright& core = this->core();
  mw::MapwrightInterface& screen = this->screen();
  mw::EditorWorld& world = this->world();
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());

  // The share button, and the message it brings up answered with its OK.
  MyGUI::Widget* pShare = screen.getRightMenuBar()->findButton("Share World");
  ASSERT_NE(pShare, nullptr);
  auto refusal = [&](const char* szWhen) -> std::pair<std::string, std::string> {
    clickAt(pShare);
    if (!waitFor([] { return shown() != nullptr; })) {
      ADD_FAILURE() << "no message " << szWhen;
      return {};
    }
    const std::pair<std::string, std::string> message{shown()->sTitle, shown()->sMessage};
    EXPECT_EQ(shown()->iKind, PopUpManager::Kind_Message) << szWhen;
    MyGUI::Widget* pOk = drive::visible("Button");
    EXPECT_NE(pOk, nullptr) << szWhen;
    if (pOk != nullptr) clickAt(pOk);
    EXPECT_TRUE(waitFor([] { return shown() == nullptr; })) << szWhen;
    return message;
  };

  // A world file of no world content.
  EXPECT_EQ(refusal("for a loose file"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), std::string("Error sharing world")));

  // The tile placed with the Brush: an unsaved edit.
  const uint64_t uKey = mw::TileTable::keyOf(sTile);
  core.selectTile(uKey);
  const MyGUI::IntPoint ground = mapwright_driver::pixelOver(core, 32.0f, 32.0f);
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  frames(1);
  drive::button(ground.left, ground.top, false);
  ASSERT_TRUE(waitFor([&] { return world.getWorldData()->getTileHash({0, 0}) == uKey; }));
  EXPECT_EQ(refusal("with an unsaved edit"),
            std::make_pair(std::string("#{MAPWRIGHT_WORLD_UNSAVED}"),
                           std::string("Save the world before publishing.")));

  // Ctrl+Shift+S asks for a name; the world becomes a world content of that name.
  drive::moveTo(960, 500);
  chord(SDL_SCANCODE_S, SDLK_s, true);
  ASSERT_TRUE(waitFor([] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->iKind, PopUpManager::Kind_TextInput);
  EXPECT_EQ(shown()->sTitle, "#{MAPWRIGHT_WORLD_SAVEAS}");
  ASSERT_TRUE(answerNamePrompt("Shared Lake"));
  ASSERT_TRUE(waitFor([&] { return world.getWorldPath().find("Shared Lake.world") != std::string::npos; }));
  EXPECT_FALSE(world.hasUnsavedChanges());
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(world.getWorldId());
  ASSERT_NE(pContent, nullptr);
  const fs::path worldFile = DirectoryManager::resolvePath(world.getWorldPath());
  EXPECT_EQ(fs::path(pContent->m_sFolderPath).lexically_normal(), worldFile.parent_path().lexically_normal());

  // Its world file gone: the content no longer holds a world.
  const fs::path aside = m_dir / "aside.world";
  fs::copy_file(worldFile, aside);
  ASSERT_TRUE(fs::remove(worldFile));
  EXPECT_EQ(refusal("without the world file"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), std::string("Failed to validate")));

  // The file back: the tile's content was never shared, and the message names it twice.
  fs::copy_file(aside, worldFile);
  EXPECT_EQ(refusal("with an unshared tile"),
            std::make_pair(std::string("#{ERRMSG_TITLE_WARNING}"), text("Tile 0")));

  // The tile shared (as the tile editor shares it): now the share asks first.
  const std::shared_ptr<UgcBase> pTile = g_rigworkUgcManager->getContentByPath(sTile);
  ASSERT_NE(pTile, nullptr);
  const uint64_t uTileItem = g_rigworkSteamWorkshopManager->publishItem(*pTile, "A sandy tile");
  ASSERT_NE(uTileItem, 0u);
  ASSERT_TRUE(waitFor([&] {
    return g_rigworkSteamWorkshopManager->getPublishState(uTileItem).uCode ==
               SteamWorkshopManager::Complete &&
           pTile->m_idPair.m_uFileId == uTileItem;
  }));
  clickAt(pShare);
  ASSERT_TRUE(waitFor([] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->iKind, PopUpManager::Kind_YesNo);
  EXPECT_EQ(shown()->sTitle, "#{MENU_YN_TITLE_ARE_YOU_SURE}");
  EXPECT_EQ(shown()->sMessage, "#{MENU_YN_MESSAGE_SHARE_WORLD}");
  // The player reads the question in words, not its key.
  ASSERT_NE(drive::visible("Message"), nullptr);
  EXPECT_EQ(drive::caption(drive::visible("Message")), "Share this world with everyone?");
  mapwright_driver::keepShot(drawn(), "h193-share");
  // The content's dependency carries the tile's workshop id now.
  ASSERT_EQ(pContent->getDependencies().size(), 1u);
  EXPECT_EQ(pContent->getDependencies()[0].m_uFileId, uTileItem);

  // Yes: the picture, the item in the workshop folder, the progress until it is there.
  const fs::path icon = fs::path(g_sTempPath) / "WorldWorkshopIcon.jpg";
  fs::remove(icon);
  ASSERT_NE(drive::visible("Yes"), nullptr);
  clickAt(drive::visible("Yes"));
  ASSERT_TRUE(waitFor([] { return shown() != nullptr && shown()->iKind == PopUpManager::Kind_LoadingBar; }));
  EXPECT_EQ(shown()->sTitle, "#{STEAM_WORKSHOP_UPLOADING}");
  ASSERT_TRUE(waitFor([&] { return shown() == nullptr && pContent->m_idPair.m_uFileId != 0; }));
  const uint64_t uItem = pContent->m_idPair.m_uFileId;
  EXPECT_NE(uItem, uTileItem);
  ASSERT_TRUE(fs::is_regular_file(icon));
  FIBITMAP* pIcon = FreeImage_Load(FreeImage_GetFileType(icon.c_str(), 0), icon.c_str(), 0);
  ASSERT_NE(pIcon, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(pIcon), 1920u);
  EXPECT_EQ(FreeImage_GetHeight(pIcon), 1080u);
  FreeImage_Unload(pIcon);
  const fs::path item = fs::path(g_rigworkSteamWorkshopManager->getFolder()) / std::to_string(uItem);
  EXPECT_TRUE(fs::is_regular_file(item / "Shared Lake.world"));
  EXPECT_TRUE(fs::is_regular_file(item / "preview.png"));
  const Json::Value description = readJson(item / "description.json");
  EXPECT_EQ(description["name"].asString(), "Shared Lake");
  EXPECT_EQ(description["localId"].asString(), pContent->m_idPair.m_localId.toString());
}

TEST_F(MapwrightMenus, DeleteWorldIsOfferedForThePlayersOwnWorldOnlyAndLeavesAnEmptyWorld) {
  const std::string sOwn = mapwright_driver::installWorld(m_data, "Doomed Dunes", 0);
  ASSERT_FALSE(
      mapwright_driver::installWorld(m_data, "Borrowed Bay", 1, mapwright_driver::kWorldPicture, 4711)
          .empty());
  // A custom game of the player's with two worlds in its worlds folder.
  const fs::path game = fs::path(g_sModsPath) / "5d2e6f31-4d5f-4e70-8192-b3c4d5e6f720";
  fs::create_directories(game / "Terrain/Worlds");
  std::ofstream(game / "description.json")
      << R"({ "name": "Isles", "type": "Custom Game", "version": 0, "localId": )"
      << R"("5d2e6f31-4d5f-4e70-8192-b3c4d5e6f720" })";
  std::ofstream(game / "config.json") << "{}";
  for (const char* szName : {"Isle", "Keep"}) {
    fs::copy_file(
        mapwright_driver::installWorld(m_data, std::string("Loose ") + szName, 2 + int(szName[0] == 'K')),
        game / "Terrain/Worlds" / (std::string(szName) + ".world"));
    fs::copy_file(m_data / "Data/Gui/Editor/tumb_terrain_custom.png",
                  game / "Terrain/Worlds" / (std::string(szName) + ".png"));
  }
  const std::string sCustomWorld = (game / "Terrain/Worlds/Isle.world").string();
  ASSERT_FALSE(sOwn.empty());
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
  // The workshop's item, installed into its own folder.
  ASSERT_TRUE(waitFor([] { return g_rigworkUgcManager->getContent({4711, Uuid()}) != nullptr; }));
  const std::string sSubscribed =
      (fs::path(g_rigworkUgcManager->getContent({4711, Uuid()})->m_sFolderPath) / "Borrowed Bay.world")
          .string();
  ASSERT_TRUE(fs::exists(sSubscribed));
  EditorMenu& bar = *screen().getLeftMenuBar();
  auto entryState = [&] {
    const auto* pData = bar.findButton("Delete World")->getUserData<EditorMenu::ButtonUserData>(false);
    return std::make_pair(pData != nullptr && pData->item.enabled,
                          pData != nullptr ? pData->item.caption : std::string());
  };
  // A world opened from its file; the menu follows at the next redraw.
  auto open = [&](const std::string& sPath) {
    core().openWorld(sPath);
    return waitFor([&] {
      return world().getWorldPath().find(fs::path(sPath).filename().string()) != std::string::npos;
    });
  };

  // A new world, never saved, and a world installed from the workshop: grey, and a click does nothing.
  for (const std::string& sPath : {std::string(), sSubscribed}) {
    SCOPED_TRACE(sPath);
    if (!sPath.empty()) {
      ASSERT_TRUE(open(sPath));
    }
    frames(1);
    EXPECT_EQ(entryState(), std::make_pair(false, std::string("\tDelete World")));
    MyGUI::Widget* pEntry = openEntry("\tFile\t", "Delete World");
    ASSERT_NE(pEntry, nullptr);
    clickAt(pEntry);
    frames(2);
    EXPECT_EQ(shown(), nullptr);
    closeMenus();
  }

  // The player's own world: red, and it asks first.
  ASSERT_TRUE(open(sOwn));
  frames(1);
  EXPECT_EQ(entryState(), std::make_pair(true, std::string("#ff5566\tDelete World")));
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContentByPath(sOwn);
  ASSERT_NE(pContent, nullptr);
  const fs::path folder = pContent->m_sFolderPath;
  MyGUI::Widget* pEntry = openEntry("\tFile\t", "Delete World");
  ASSERT_NE(pEntry, nullptr);
  mapwright_driver::keepShot(drawn(), "h193-delete-entry");
  clickAt(pEntry);
  ASSERT_TRUE(waitFor([] { return shown() != nullptr; }));
  EXPECT_EQ(shown()->iKind, PopUpManager::Kind_YesNo);
  EXPECT_EQ(shown()->sTitle, "#{MENU_YN_MESSAGE_CONFIRM}");
  EXPECT_EQ(shown()->sMessage, "This action will delete your local world.\nAny world on workshop will stay.");
  EXPECT_TRUE(fs::exists(folder)) << "nothing goes before the answer";
  ASSERT_NE(drive::visible("Yes"), nullptr);
  clickAt(drive::visible("Yes"));
  ASSERT_TRUE(waitFor([&] { return !fs::exists(folder); }));
  EXPECT_TRUE(world().getWorldPath().empty());
  EXPECT_EQ(world().getWorldData()->m_minCell.x, -4);
  EXPECT_EQ(world().getWorldData()->m_endCell.y, 4);
  EXPECT_EQ(g_rigworkUgcManager->getContent(pContent->m_idPair), nullptr);
  EXPECT_TRUE(fs::exists(sSubscribed)) << "the workshop's copy stays";
  EXPECT_EQ(entryState().first, false);
  // The world list no longer offers it.
  chord(SDL_SCANCODE_O, SDLK_o, false);
  ASSERT_TRUE(waitFor([&] { return screen().isWorldBrowserVisible(); }));
  const auto* pBrowser = dynamic_cast<const mw::WorldBrowserWindow*>(screen().getWorldBrowser());
  ASSERT_NE(pBrowser, nullptr);
  for (const mw::WorldBrowserItem& item : pBrowser->getItems())
    EXPECT_NE(item.sDisplayName, "Doomed Dunes");
  clickAt(screen().getWorldBrowser()->getWindow()->getCloseButton());
  ASSERT_TRUE(waitFor([&] { return !screen().isWorldBrowserVisible(); }));

  // A world of a custom game of the player's: the world and its picture go, the game stays.
  ASSERT_TRUE(fs::exists(sCustomWorld));
  ASSERT_TRUE(open(sCustomWorld));
  frames(1);
  EXPECT_EQ(entryState(), std::make_pair(true, std::string("#ff5566\tDelete World")));
  pEntry = openEntry("\tFile\t", "Delete World");
  ASSERT_NE(pEntry, nullptr);
  clickAt(pEntry);
  ASSERT_TRUE(waitFor([] { return drive::visible("Yes") != nullptr; }));
  clickAt(drive::visible("Yes"));
  ASSERT_TRUE(waitFor([&] { return !fs::exists(sCustomWorld); }));
  EXPECT_FALSE(fs::exists(fs::path(sCustomWorld).replace_extension(".png")));
  EXPECT_TRUE(fs::exists(fs::path(sCustomWorld).parent_path() / "Keep.world"));
  EXPECT_NE(g_rigworkUgcManager->getContentByPath(sCustomWorld), nullptr) << "the custom game stays";
  EXPECT_TRUE(world().getWorldPath().empty());
}

TEST_F(MapwrightMenus, OpeningAWorldContentFetchesItsTileFromTheWorkshopFirst) {
  // The world content uses a tile of a workshop item that is not on this machine yet.
  const std::string sTileId = "5e2a7c91-4b3d-4e6f-8a10-b2c3d4e5f607";
  const uint64_t uTileItem = 4242;
  const std::string sTilePath = "$CONTENT_" + sTileId + "/sand_01.tile";
  const std::string sWorldId = "8c3e6a12-5d4f-4e70-9182-b3c4d5e6f708";
  const fs::path worldFolder = fs::path(g_sWorldsPath) / sWorldId;
  fs::create_directories(worldFolder);
  std::ofstream(worldFolder / "description.json")
      << R"({ "name": "Fetched", "type": "World", "version": 0, "localId": ")" << sWorldId
      << R"(", "dependencies": [ { "fileId": )" << uTileItem << R"(, "localId": ")" << sTileId
      << R"(" } ] })";
  {
    mw::TileTable tiles;
    const uint64_t uKey = tiles.insert(mw::TileInfo{sTilePath, 1, "sand_01", "", {}, 5}, false);
    mw::WorldData layout({-2, -2}, {2, 2}, nullptr);
    layout.setTileTable(&tiles);
    ASSERT_TRUE(layout.placeTile({0, 0}, 0, uKey, false));
    ASSERT_TRUE(layout.saveAs("$TEMP_DATA/Fetched.world", {}));
  }
  fs::copy_file(DirectoryManager::resolvePath("$TEMP_DATA/Fetched.world"), worldFolder / "Fetched.world");
  fs::copy_file(m_data / "Data/Gui/Editor/tumb_terrain_custom.png", worldFolder / "Fetched.png");
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());

  // The item reaches the workshop folder after the workshop's scan: only a download brings it in.
  const fs::path source = m_data / "Data/Terrain/Tiles/ClassicCreativeTiles/sand_01.tile";
  Uuid tileUuid;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(source.string(), tileUuid));
  const fs::path item = fs::path(g_rigworkSteamWorkshopManager->getFolder()) / std::to_string(uTileItem);
  fs::create_directories(item);
  std::ofstream(item / "description.json")
      << R"({ "name": "Fetched tile", "type": "Tile", "version": 1, "localId": ")" << sTileId
      << R"(", "fileId": )" << uTileItem << " }";
  fs::copy_file(source, item / "sand_01.tile");
  fs::copy_file(m_data / "Data/Gui/Editor/checkerboard.png", item / (tileUuid.toString() + ".png"));
  const uint64_t uKey = mw::TileTable::keyOf(sTilePath);
  ASSERT_FALSE(core().getTiles().contains(uKey));

  const std::string sWorld = (worldFolder / "Fetched.world").string();
  core().openWorld(sWorld);
  // The world opens only once its tile is in: in the tile table, installed, laid out at its cell.
  bool bTileFirst = false;
  ASSERT_TRUE(waitFor([&] {
    if (world().getWorldPath().find("Fetched.world") == std::string::npos) return false;
    bTileFirst = core().getTiles().contains(uKey);
    return true;
  }));
  EXPECT_TRUE(bTileFirst) << "the world opened before its tile was fetched";
  const std::shared_ptr<UgcBase> pTile = g_rigworkUgcManager->getContentByLocalId(Uuid::fromString(sTileId));
  ASSERT_NE(pTile, nullptr);
  const auto& installed = g_rigworkUgcManager->getInstalledContents();
  EXPECT_NE(std::find(installed.begin(), installed.end(), pTile), installed.end());
  EXPECT_EQ(core().getTile(uKey).m_iSize, 1);
  EXPECT_EQ(world().getWorldData()->getTileHash({0, 0}), uKey);
  EXPECT_EQ(world().getWorldId().m_localId, Uuid::fromString(sWorldId));
}

TEST_F(MapwrightMenus, HighQualityDrawsThePreviewFinerAndItsUncheckCoarser) {
  const std::string sTile = mapwright_driver::installTile(m_data, "hill_01.tile", 0);
  ASSERT_FALSE(sTile.empty());
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_NO_FATAL_FAILURE(closeWorldBrowser());
  const std::shared_ptr<terrain::Terrain3> pTerrain = world().getTerrain()->getTerrain3();
  ASSERT_NE(pTerrain, nullptr);
  // The finest and coarsest level of the drawn ground, once nothing is left to build.
  auto levels = [&] {
    int iFinest = 99, iCoarsest = -1;
    for (const auto& [key, pHandle] : pTerrain->getSurface()->getTileMap()) {
      iFinest = std::min(iFinest, key.level);
      iCoarsest = std::max(iCoarsest, key.level);
    }
    return std::make_pair(iFinest, iCoarsest);
  };
  auto settled = [&](int iFinest) {
    size_t uLast = 0;
    int iSame = 0;
    return waitFor(
        [&] {
          const size_t uCount = pTerrain->getSurface()->getTileMap().size();
          iSame = uCount == uLast ? iSame + 1 : 0;
          uLast = uCount;
          return levels().first == iFinest && iSame >= 20;
        },
        800);
  };
  // A hill in the middle of the world.
  core().selectTile(mw::TileTable::keyOf(sTile));
  const MyGUI::IntPoint ground = mapwright_driver::pixelOver(core(), 32.0f, 32.0f);
  drive::moveTo(ground.left, ground.top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getMousePosition() == ground; }));
  drive::button(ground.left, ground.top, true);
  frames(1);
  drive::button(ground.left, ground.top, false);
  ASSERT_TRUE(waitFor([&] { return world().getWorldData()->getTileHash({0, 0}) != 0; }));
  // The camera close over the hill, as the wheel brings it.
  drive::moveTo(ground.left, 70);
  core().m_camera.m_fDistance = 160.0f;
  const MyGUI::IntPoint hill = [&] {
    frames(30);
    return mapwright_driver::pixelOver(core(), 32.0f, 32.0f);
  }();

  // Checked at start: the world's middle is drawn with samples 8 m apart.
  MyGUI::Widget* pEntry = screen().getLeftMenuBar()->findButton("\tHigh Quality");
  ASSERT_NE(pEntry, nullptr);
  ASSERT_NE(pEntry->getUserData<EditorMenu::ButtonUserData>(false), nullptr);
  EXPECT_TRUE(pEntry->getUserData<EditorMenu::ButtonUserData>(false)->item.checked);
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(levels(), std::make_pair(2, 3));
  EXPECT_EQ(world().getTerrain()->getDetailLevel(), 1);
  const Frame fine = drawn();
  mapwright_driver::keepShot(fine, "h193-high-quality-on");

  // Unchecked: 16 m apart, as a slower machine wants it.
  pEntry = openEntry("\tEditor\t", "\tHigh Quality");
  ASSERT_NE(pEntry, nullptr);
  clickAt(pEntry);
  frames(2);
  closeMenus();
  ASSERT_TRUE(settled(3)) << levels().first << "-" << levels().second << " detail "
                          << world().getTerrain()->getDetailLevel() << " finest "
                          << pTerrain->getSurface()->getFixedFinestLevel();
  EXPECT_FALSE(pEntry->getUserData<EditorMenu::ButtonUserData>(false)->item.checked);
  EXPECT_EQ(levels(), std::make_pair(3, 3));
  EXPECT_EQ(world().getTerrain()->getDetailLevel(), 2);
  const Frame coarse = drawn();
  mapwright_driver::keepShot(coarse, "h193-high-quality-off");
  // The hill is drawn otherwise: its shading moves over its cell.
  ASSERT_TRUE(fine.valid() && coarse.valid());
  int iMoved = 0, iCount = 0;
  for (int y = std::max(80, hill.top - 100); y < hill.top + 100; ++y)
    for (int x = hill.left - 150; x < hill.left + 150; ++x, ++iCount) {
      const std::array<int, 3> a = fine.at(x, y), b = coarse.at(x, y);
      iMoved += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12 ? 1 : 0;
    }
  EXPECT_GT(iMoved, iCount / 20) << iMoved << " of " << iCount << " pixels changed";

  // Checked again: fine again.
  pEntry = openEntry("\tEditor\t", "\tHigh Quality");
  ASSERT_NE(pEntry, nullptr);
  clickAt(pEntry);
  frames(2);
  closeMenus();
  ASSERT_TRUE(settled(2));
  EXPECT_EQ(world().getTerrain()->getDetailLevel(), 1);

  // The ground material sets of the data: the one the preview draws with is checked, and choosing
  // it keeps it so.
  ASSERT_EQ(screen().getGroundMaterialSets().size(), 1u);
  const auto [sName, sSet] = screen().getGroundMaterialSets().front();
  EXPECT_EQ(sName, "Standard");
  EXPECT_EQ(world().getTerrain()->getGroundMaterialSetPath(), sSet);
  auto checked = [](MyGUI::Widget* pWidget) {
    const auto* pData = pWidget->getUserData<EditorMenu::ButtonUserData>(false);
    return pData != nullptr && pData->item.checked;
  };
  pEntry = openEntry("\tEditor\t", sName);
  ASSERT_NE(pEntry, nullptr);
  EXPECT_TRUE(checked(pEntry));
  mapwright_driver::keepShot(drawn(), "h193-editor-menu");
  clickAt(pEntry);
  frames(2);
  closeMenus();
  EXPECT_TRUE(checked(pEntry));
  EXPECT_EQ(world().getTerrain()->getGroundMaterialSetPath(), sSet);
}

} // namespace

} // namespace mapwright_menus_test
